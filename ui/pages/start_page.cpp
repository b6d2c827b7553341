/*
 * Builds the HTML of the start page by filling a page template's placeholders with UI texts and
 * with values read from the application state, the clock, the autostart setting and the database
 * driver reports. Each placeholder name is paired with its replacement text. The four repair and
 * force entries are added after the main list, and their content depends on whether the driver
 * report lists the engine marked " 2010 ". ShowStartPage notifies the page host, if there is one,
 * before it clears the current connection and hands the finished page to ShowHtml.
 */
#include "ui/pages/start_page.h"

#include "core/config/config_setup.h"
#include "core/desktop/autostart.h"
#include "core/state/app_state.h"
#include "core/texts/html_escape.h"
#include "core/texts/ui_text.h"
#include "platform/text/clock.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "ui/pages/list_read.h"
#include "ui/pages/page_context.h"
#include "ui/pages/page_html.h"
#include "ui/pages/page_template.h"

namespace {

// Version 6.4.0, released 06/2023.
constexpr int kVersionMajor = 6;
constexpr int kVersionMinor = 4;
constexpr int kVersionBuild = 0;
constexpr int kReleaseMonth = 6;
constexpr int kReleaseYear = 2023;

// Chooses between the texts of two UI text ids by a boolean setting and returns the text itself,
// not the id.
std::u16string OnOffText(bool on, int onText, int offText) {
    return on ? UiText(onText) : UiText(offText);
}

}  // namespace

std::u16string BuildStartPage(const PageContext& pages) {
    const CAppState& state = pages.state;
    // Only the month and year of this local time are used, for the DATE2 line.
    const txt::LocalTime now = txt::ToLocal(txt::Now());
    const bool autostart = IsAutostart();
    const std::u16string engines = AccessEngineReport();
    // The report must contain " 2010 " with a space on each side, so a "2010" at the very start or
    // end of the report, or one joined to other characters, does not count.
    const bool engine2010 = txt::Contains(engines, u" 2010 ");
    // Said beside the data folder, where another one can be chosen.
    const std::u16string held =
        ConfigDatabaseFree(pages) ? std::u16string() : u"<br>" + Span(u"red", UiText(1557));

    // Each pair is a placeholder name and its replacement. Folder paths and driver reports pass
    // through HtmlEscape because they go into markup. Texts from UiText, Span and ButtonLink are
    // inserted as given. In RELEASE2 and DATE2 the "%0.2d" pads the month to two digits, so month
    // 3 becomes "03". For TIMER2, 0 minutes gives text 203, and 15 minutes gives "15 " followed by
    // text 202.
    Placeholders values = {
        {u"TITLE", std::u16string(kProductName)},
        {u"VERSION", txt::Format(u" %d.%d", kVersionMajor, kVersionMinor)},
        {u"VER", UiText(37)},
        {u"VER2", txt::Format(u"%d.%d.%d", kVersionMajor, kVersionMinor, kVersionBuild)},
        {u"RELEASE", UiText(34)},
        {u"RELEASE2", txt::Format(u"%0.2d / %d", kReleaseMonth, kReleaseYear)},
        {u"DATE", UiText(36)},
        {u"DATE2", txt::Format(u"%0.2d / %d", now.month, now.year)},
        {u"FREEUPDATE", UiText(35)},
        {u"FREEUPDATE3", UiText(38)},
        {u"AUTOUPDATE", UiText(39)},
        {u"AUTOUPDATE2", state.autoUpdate ? Span(u"green", UiText(40)) : Span(u"red", UiText(41))},
        {u"AUTOUPDATE3", UiText(42)},
        {u"HOMEPAGE", UiText(53)},
        {u"HOMEPAGE2", UiText(54)},
        {u"HOMEPAGE3", UiText(55)},
        {u"DATA", UiText(64)},
        {u"DATA3", UiText(65)},
        {u"DATA2", HtmlEscape(state.dataFolder) + held},
        {u"LANG", UiText(71)},
        {u"LANG2", UiText(72)},
        {u"LANG3", UiText(73)},
        {u"DATEFORMAT", UiText(303)},
        {u"DATEFORMAT2", state.usDateOrder ? u"MM/DD/YYYY" : u"DD.MM.YYYY"},
        {u"DATEFORMAT3", UiText(304)},
        {u"SETTINGS", UiText(134)},
        {u"SETTINGS2", UiText(135)},
        {u"SETTINGS3", UiText(136)},
        {u"TIMER", UiText(201)},
        {u"TIMER2", state.timerMinutes != 0 ? txt::Format(u"%d %s", state.timerMinutes, UiText(202))
                                            : UiText(203)},
        {u"TIMER3", UiText(204)},
        {u"SERVER", UiText(700)},
        {u"SERVER2", UiText(701)},
        {u"SERVER3", UiText(702)},
        {u"TRAYNOTIFY", UiText(460)},
        {u"TRAYNOTIFY2", OnOffText(state.trayNotification, 461, 462)},
        {u"TRAYNOTIFY3", UiText(463)},
        {u"DBTOOLS", UiText(730)},
        {u"DBTOOLS2", UiText(731)},
        {u"CLEAREML", UiText(732)},
        {u"CLEAREML2", UiText(733)},
        {u"CLEAREML3", UiText(734)},
        {u"ODBC", UiText(679)},
        {u"ODBC2", UiText(680)},
        {u"ODBC3", UiText(681)},
        {u"REPAIRODBC", UiText(670)},
        {u"FORCE2010ODBC", UiText(688)},
        {u"INSTALLEDODBC", UiText(678)},
        {u"INSTALLEDODBC2", HtmlEscape(engines)},
        {u"INSTALLEDODBCDETAILS", UiText(687)},
        {u"INSTALLEDODBCDETAILS2", HtmlEscape(AccessDriverInfo(true))},
        {u"DLLDETAILS", UiText(692)},
        {u"DLLDETAILS2", HtmlEscape(AccessDriverInfo(false))},
        {u"AUTO", UiText(189)},
        {u"AUTO1", autostart ? UiText(190) : UiText(191)},
        {u"AUTO2", autostart ? ButtonLink(u"disableautostart", UiText(193))
                             : ButtonLink(u"enableautostart", UiText(192))},
        {u"DATAPROT1", UiText(590)},
        {u"DATAPROT2", UiText(591)},
        {u"DATAPROT3", UiText(592)},
        {u"ANONEMAIL", UiText(593)},
        {u"ANONEMAIL2", OnOffText(state.anonymizeEmail, 594, 595)},
        {u"ANONEMAIL3", UiText(596)},
        {u"ANONSUBJECT", UiText(599)},
        {u"ANONSUBJECT2", OnOffText(state.anonymizeSubject, 600, 601)},
        {u"ANONSUBJECT3", UiText(602)},
        {u"DPARCHIVE", UiText(597)},
        {u"DPARCHIVE2", UiText(598)},
        {u"LOGFILE", UiText(205)},
        {u"LOGFILE2", HtmlEscape(state.logFolder)},
        {u"LOGFILE3", UiText(206)},
        {u"LOGFILE4", UiText(207)},
        {u"MESSAGEFOLDER", UiText(208)},
        {u"MESSAGEFOLDER2", HtmlEscape(state.emlFolder)},
        {u"MESSAGEFOLDER3", UiText(209)},
        {u"ATTFOLDER", UiText(216)},
        {u"ATTFOLDER2", HtmlEscape(state.attachmentBaseFolder)},
        {u"ATTFOLDER3", UiText(217)},
        {u"FOLDERS", UiText(210)},
        {u"FOLDERS2", UiText(211)},
        {u"FOLDERS3", UiText(212)},
    };
    // Both branches add the same four names, so the template always finds all of them. Only when
    // the 2010 engine is present do they show the current setting and a button. Otherwise the two
    // settings show the same pair of texts, 685 and 686, and have no buttons.
    if (engine2010) {
        values.insert(values.end(),
                      {{u"REPAIRODBC2", OnOffText(state.autoRepairOdbc, 671, 672)},
                       {u"REPAIRODBC3", ButtonLink(u"autorepairodbc", UiText(673))},
                       {u"FORCE2010ODBC2", OnOffText(state.force2010Odbc, 689, 690)},
                       {u"FORCE2010ODBC3", ButtonLink(u"force2010odbc", UiText(691))}});
    } else {
        values.insert(values.end(), {{u"REPAIRODBC2", UiText(685)},
                                     {u"REPAIRODBC3", UiText(686)},
                                     {u"FORCE2010ODBC2", UiText(685)},
                                     {u"FORCE2010ODBC3", UiText(686)}});
    }
    // Every name in `values` is replaced in the start page template that LoadPageTemplate returns.
    return FillPlaceholders(LoadPageTemplate(kStartPageTemplate), values);
}

void ShowStartPage(const PageContext& pages) {
    // A context without a host skips this notice, and the page is still built and shown.
    if (pages.host != nullptr) {
        pages.host->PageShown(PageKind::Start);
    }
    // The start page belongs to no connection. After it, the run button calls StartRun with -1
    // instead of a connection id.
    pages.state.currentConnection = -1;
    // The page is rebuilt on every call, so it always reflects the state at the moment it is
    // shown.
    ShowHtml(pages.state, BuildStartPage(pages));
}
