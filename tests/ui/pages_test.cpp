/*
 * Tests the four page builders and the Show functions on the PageTest fixture. Accounts and
 * connections are added through runsetup and sometimes altered afterwards with raw SQL. The built
 * HTML is then searched for fragments made from UI texts via Ui(n). The checks cover complete
 * placeholder filling in both languages, HTML escaping of user data, row order and status links,
 * the rows that depend on the account type and field modes, and the tab and current-connection
 * changes made by showing pages.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/state/app_state.h"
#include "platform/text/utf.h"
#include "tests/ui/page_fixture.h"
#include "ui/pages/accounts_page.h"
#include "ui/pages/connection_page.h"
#include "ui/pages/connections_page.h"
#include "ui/pages/start_page.h"

namespace uitest {
namespace {

using runsetup::AccountSpec;
using runsetup::ConnectionSpec;
using runsetup::FieldSpec;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The name holds each of <, > and &; the expected form escapes only those, and the quotes stay as
// they are.
const std::u16string kNastyName = u"<b>&\"x\"</b>";
const std::string kNastyEscaped = "&lt;b&gt;&amp;\"x\"&lt;/b&gt;";

// With no server type given, the account is IMAP.
AccountSpec Account(const std::u16string& email, int serverType = runsetup::kImap) {
    AccountSpec spec;
    spec.email = email;
    spec.serverType = serverType;
    return spec;
}

ConnectionSpec Connection(const std::u16string& name) {
    ConnectionSpec spec;
    spec.name = name;
    return spec;
}

// The mode is stored as given; the tests use numbers such as 1000, 3101 and 6003 to pick field
// kinds.
FieldSpec Field(const std::u16string& column, std::int32_t mode,
                const std::u16string& label = u"") {
    FieldSpec f;
    f.column = column;
    f.mode = mode;
    f.label = label;
    return f;
}

std::u16string Id(int id) {
    return txt::FromUtf8(std::to_string(id));
}

// Occurrences of `part` in `text`.
int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    // The search restarts one character after each hit, so overlapping hits count: "aa" occurs
    // twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

using PagesTest = PageTest;

// One connection has every part set, one has none, and id 999 does not exist, so every branch of
// the connection page is built. The connections page is built with the help box on and off because
// its content differs.
TEST_F(PagesTest, EveryPageIsFilledCompletelyInBothLanguages) {
    ConnectionSpec full = Connection(u"Orders");
    full.accountId = AddAccount(Account(u"a@example.org", runsetup::kPop3));
    full.sender = u"shop@example.org";
    full.connectString = u"DRIVER={SQLite3};Database=/tmp/t.db";
    full.table = u"orders";
    full.fields = {Field(u"id", 1000, u"Order:"), Field(u"file", 3101)};
    full.noHistory = 1;
    const int fullId = AddConnection(full);
    const int emptyId = AddConnection(Connection(u"New"));
    for (const char16_t* language : {u"english.lang", u"deutsch.lang"}) {
        SCOPED_TRACE(U8(language));
        UseLanguage(language);
        for (const bool help : {true, false}) {
            state.showConnectionHelp = help;
            EXPECT_THAT(PlaceholdersLeft(BuildConnectionsPage(pages)), IsEmpty());
        }
        EXPECT_THAT(PlaceholdersLeft(BuildStartPage(pages)), IsEmpty());
        EXPECT_THAT(PlaceholdersLeft(BuildAccountsPage(pages)), IsEmpty());
        for (const int id : {fullId, emptyId, 999}) {
            SCOPED_TRACE(id);
            EXPECT_THAT(PlaceholdersLeft(BuildConnectionPage(pages, id)), IsEmpty());
        }
    }
    // Building a page must not open any message box, not even for the missing connection.
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(PagesTest, UserDataIsEscapedAndNeverExpanded) {
    AccountSpec account = Account(u"<i>a&b@example.org");
    account.server = u"mail&<x>";
    ConnectionSpec nasty = Connection(kNastyName);
    nasty.accountId = AddAccount(account);
    nasty.sender = u"<script>";
    nasty.connectString = u"DRIVER={x&y};PWD=secret<1>;UID=u";
    nasty.table = u"t<1>";
    nasty.fields = {Field(u"c&d", 1000, u"<L>")};
    nasty.oldMsg = 2;
    nasty.oldFolder = u"Done&<Old>";
    nasty.sourceFolder = u"In&<box>";
    const int id = AddConnection(nasty);
    // The name looks like placeholders but must come out verbatim, which shows that user data is
    // never expanded as a template.
    AddConnection(Connection(u"#CLOSE# #ODBC1# #LISTCONNECTS#"));
    state.attachmentFolder = u"/tmp/a&<b>/";

    const std::string list = U8(BuildConnectionsPage(pages));
    EXPECT_THAT(list, HasSubstr(kNastyEscaped));
    EXPECT_THAT(list, HasSubstr("&lt;i&gt;a&amp;b@example.org"));
    EXPECT_THAT(list, HasSubstr("#CLOSE# #ODBC1# #LISTCONNECTS#"));

    const std::string accounts = U8(BuildAccountsPage(pages));
    EXPECT_THAT(accounts, HasSubstr("mail&amp;&lt;x&gt;"));

    const std::string page = U8(BuildConnectionPage(pages, id));
    // The connection's name appears twice on its own page, and both copies are escaped.
    EXPECT_EQ(Occurrences(page, kNastyEscaped), 2);
    // The last fragment shows that the password in the connect string is replaced by *** and that
    // the rest of the string is escaped.
    for (const char* escaped :
         {"&lt;script&gt;", "t&lt;1&gt;", "c&amp;d", "&lt;L&gt;", "Done&amp;&lt;Old&gt;",
          "In&amp;&lt;box&gt;", "/tmp/a&amp;&lt;b&gt;/", "DRIVER={x&amp;y};PWD=***;UID=u"}) {
        EXPECT_THAT(page, HasSubstr(escaped));
    }
    for (const std::string& shown : {list, accounts, page}) {
        // The password raw or escaped ("secret" alone is in the program's path when the
        // build folder lies below a folder of that name).
        for (const char* raw :
             {"<b>&", "<script>", "<i>a", "<L>", "secret<1>", "secret&lt;1&gt;", "=secret"}) {
            EXPECT_THAT(shown, Not(HasSubstr(raw)));
        }
    }
}

TEST_F(PagesTest, StartPageShowsTheSettings) {
    state.dataFolder = u"/data/a&b<c>/";
    // A timer of 0 minutes is shown as text 203 rather than as a number of minutes.
    state.timerMinutes = 0;
    state.usDateOrder = false;
    std::string page = U8(BuildStartPage(pages));
    EXPECT_THAT(page, HasSubstr("<td>" + Ui(203) + "</td>"));
    EXPECT_THAT(page, HasSubstr("DD.MM.YYYY"));
    EXPECT_THAT(page, HasSubstr("/data/a&amp;b&lt;c&gt;/"));
    EXPECT_THAT(page, HasSubstr("http://zarvindo.invalid/enableautostart"));
    EXPECT_THAT(page, Not(HasSubstr("disableautostart")));
    // No 2010 engine here: no repair links.
    EXPECT_EQ(Occurrences(page, "<td>" + Ui(685) + "</td>"), 2);
    EXPECT_THAT(page, Not(HasSubstr("autorepairodbc")));
    EXPECT_THAT(page, Not(HasSubstr("force2010odbc")));

    // The start page is built again after the timer and date order change, so the same page
    // reflects the new settings.
    state.timerMinutes = 15;
    state.usDateOrder = true;
    page = U8(BuildStartPage(pages));
    EXPECT_THAT(page, HasSubstr("<td>15 " + Ui(202) + "</td>"));
    EXPECT_THAT(page, HasSubstr("MM/DD/YYYY"));
}

TEST_F(PagesTest, AccountsAreListedByAddressWithTheirType) {
    // With no accounts, the list holds a single row spanning all five columns with text 91.
    EXPECT_THAT(U8(AccountRows(pages)), HasSubstr("<td colspan=\"5\">" + Ui(91) + "</td>"));
    const int b = AddAccount(Account(u"b@example.org", runsetup::kPop3Tls));
    const int a = AddAccount(Account(u"a@example.org", runsetup::kImap));
    const int odd = AddAccount(Account(u"c@example.org"));
    const int other = AddAccount(Account(u"0-not-mail@example.org"));
    // Server type 7 matches no known type, so this account's type cell is expected to be empty.
    Exec(u"UPDATE ZARVINDO_ACCOUNTS SET SERVERTYPE = 7 WHERE ID = " + Id(odd));
    // An account with TYPE 1 is left out of the list, although its address would sort first.
    Exec(u"UPDATE ZARVINDO_ACCOUNTS SET TYPE = 1 WHERE ID = " + Id(other));

    const std::string rows = U8(AccountRows(pages));
    EXPECT_THAT(rows, Not(HasSubstr("not-mail")));
    // Rows are ordered by address, not by the order in which the accounts were added.
    EXPECT_LT(rows.find("a@example.org"), rows.find("b@example.org"));
    EXPECT_LT(rows.find("b@example.org"), rows.find("c@example.org"));
    EXPECT_THAT(rows,
                HasSubstr("editaccount?" + std::to_string(a) +
                          "\">a@example.org</a></td><td>127.0.0.1</td><td>" + Ui(92) + "</td>"));
    EXPECT_THAT(rows, HasSubstr("<td>" + Ui(96) + "</td>"));
    EXPECT_THAT(rows, HasSubstr("c@example.org</a></td><td>127.0.0.1</td><td></td>"));
    // Each row carries a delete link with its account id.
    EXPECT_THAT(rows, HasSubstr("deleteaccount?" + std::to_string(b) + "\""));
}

TEST_F(PagesTest, ConnectionsAreListedByNameWithAccountAndStatus) {
    // An empty list again shows text 91.
    EXPECT_THAT(U8(ConnectionRows(pages)), HasSubstr(Ui(91)));
    const int account = AddAccount(Account(u"in@example.org"));
    const int gone = AddAccount(Account(u"gone@example.org"));
    ConnectionSpec spec = Connection(u"b-enabled");
    spec.accountId = account;
    const int on = AddConnection(spec);
    spec = Connection(u"a-disabled");
    spec.enabled = 0;
    spec.accountId = gone;
    const int off = AddConnection(spec);
    const int none = AddConnection(Connection(u"c-none"));
    // Deleting the account row leaves "a-disabled" pointing at an account that no longer exists.
    Exec(u"DELETE FROM ZARVINDO_ACCOUNTS WHERE ID = " + Id(gone));

    const std::string rows = U8(ConnectionRows(pages));
    // Rows are sorted by name, regardless of enabled state or id.
    EXPECT_LT(rows.find("a-disabled"), rows.find("b-enabled"));
    EXPECT_LT(rows.find("b-enabled"), rows.find("c-none"));
    EXPECT_THAT(rows, HasSubstr("<td>" + Ui(20) + " in@example.org</td>"));
    // Both the connection whose account was deleted and the one that never had an account show
    // text 166 in red.
    EXPECT_EQ(Occurrences(rows, "<span class=\"red\">" + Ui(166) + "</span>"), 2);
    const std::string onId = std::to_string(on);
    const std::string offId = std::to_string(off);
    // The status cell links to the opposite command: an enabled connection shows a green status
    // that disables it, and a disabled one shows a red status that enables it.
    EXPECT_THAT(rows, HasSubstr("disableconnect?" + onId + "\"><span class=\"green\">" + Ui(151)));
    EXPECT_THAT(rows, HasSubstr("enableconnect?" + offId + "\"><span class=\"red\">" + Ui(152)));
    // Besides the status cell, each row has a separate enable or disable link with texts 148 and
    // 149.
    EXPECT_THAT(rows, HasSubstr("enableconnect?" + offId + "\">" + Ui(148) + "</a>"));
    EXPECT_THAT(rows, HasSubstr("disableconnect?" + onId + "\">" + Ui(149) + "</a>"));
    // Every row carries these commands, including a connection that has no account.
    for (const char* command :
         {"runconnect", "editconnect", "reportconnect", "copyconnect", "deleteconnect"}) {
        EXPECT_THAT(rows, HasSubstr(std::string(command) + "?" + std::to_string(none) + "\""));
    }
}

TEST_F(PagesTest, ConnectionsPageHeaderAndHelpBox) {
    state.timerMinutes = 30;
    state.showConnectionHelp = true;
    std::string page = U8(BuildConnectionsPage(pages));
    // The timer minutes sit between texts 455 and 456 in the header.
    EXPECT_THAT(page, HasSubstr(Ui(455) + " 30 " + Ui(456)));
    EXPECT_THAT(page, HasSubstr("hideconhelp"));
    EXPECT_THAT(page, HasSubstr("coninfoopenmanual"));
    EXPECT_THAT(page, HasSubstr("res/info.png"));
    const std::u16string programFolder = state.programFolder;
    // The folder holds &, a space and #, so the image path must be HTML-escaped and
    // percent-encoded in the file URL.
    state.programFolder = u"/opt/a&b #1/";
    EXPECT_THAT(U8(BuildConnectionsPage(pages)),
                HasSubstr("src=\"file:///opt/a&amp;b%20%231/res/info.png\""));
    // The real folder is put back because TearDown loads the English texts from programFolder's
    // res/ folder.
    state.programFolder = programFolder;

    state.showConnectionHelp = false;
    page = U8(BuildConnectionsPage(pages));
    EXPECT_THAT(page, Not(HasSubstr("hideconhelp")));
    EXPECT_THAT(page, Not(HasSubstr("info.png")));
}

TEST_F(PagesTest, NewConnectionShowsWhatIsMissing) {
    const int id = AddConnection(Connection(u"New"));
    const std::string page = U8(BuildConnectionPage(pages, id));
    // A bare connection shows three red markers for what it still lacks.
    for (const int text : {166, 229, 247}) {
        EXPECT_THAT(page, HasSubstr("<span class=\"red\">" + Ui(text) + "</span>"));
    }
    EXPECT_THAT(page, HasSubstr("<tr><td colspan=\"4\">" + Ui(269) + "</td>"));
    EXPECT_THAT(page, HasSubstr("<tr><td colspan=\"4\">" + Ui(647)));
    // A connection without fields shows a count of 0.
    EXPECT_THAT(page, HasSubstr("<td>0 " + Ui(320) + "</td>"));
    EXPECT_THAT(page, HasSubstr("<td>" + Ui(620) + "</td><td>&nbsp;</td>"));
    EXPECT_THAT(page, HasSubstr("<td>" + Ui(382) + "</td><td>&nbsp;</td>"));
    // Without noHistory, the page offers the link that resets the message history.
    EXPECT_THAT(page, HasSubstr("editconresetmsg"));
}

// Each case adds its own connection. The folder and old-message rows depend on whether the account
// is IMAP or POP3.
TEST_F(PagesTest, ConnectionPageFollowsTheAccountType) {
    const int imap = AddAccount(Account(u"i@example.org", runsetup::kImapTls));
    const int pop3 = AddAccount(Account(u"p@example.org", runsetup::kPop3));
    const struct {
        const char* name;
        int account;
        int oldMsg;
        std::u16string sourceFolder;
        std::string folderText;
        std::string oldText;
    } cases[] = {
        {"IMAP, default folder", imap, 0, u"", Ui(622), Ui(383)},
        {"IMAP, own folder", imap, 1, u" Orders ", "Orders", Ui(384)},
        {"IMAP, move", imap, 2, u"", Ui(622), Ui(385) + " Done"},
        {"IMAP, unknown mode", imap, 5, u"", Ui(622), "&nbsp;"},
        {"POP3 delete", pop3, 1, u"Orders", Ui(628), Ui(386)},
        {"POP3 keep", pop3, 2, u"", Ui(628), Ui(387)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionSpec spec = Connection(u"Orders");
        spec.accountId = c.account;
        spec.oldMsg = c.oldMsg;
        spec.oldFolder = u"Done";
        spec.sourceFolder = c.sourceFolder;
        const std::string page = U8(BuildConnectionPage(pages, AddConnection(spec)));
        EXPECT_THAT(page, HasSubstr("<td>" + Ui(620) + "</td><td>" + c.folderText + "</td>"));
        EXPECT_THAT(page, HasSubstr("<td>" + Ui(382) + "</td><td>" + c.oldText + "</td>"));
        EXPECT_THAT(page, HasSubstr(c.account == imap ? " (IMAP)" : " (POP3)"));
    }
}

TEST_F(PagesTest, ConnectionPageSettingsRows) {
    ConnectionSpec spec = Connection(u"Orders");
    spec.subject = u"Order";
    spec.noEmlCopy = 1;
    spec.noHistory = 1;
    const int id = AddConnection(spec);
    const std::string page = U8(BuildConnectionPage(pages, id));
    // An empty sender is shown as "*", and an empty value for the row with text 215 as a single
    // space.
    EXPECT_THAT(page, HasSubstr("<tr><td>" + Ui(186) + "</td><td>*</td>"));
    EXPECT_THAT(page, HasSubstr("<tr><td>" + Ui(187) + "</td><td>Order</td>"));
    EXPECT_THAT(page, HasSubstr("<tr><td>" + Ui(215) + "</td><td> </td>"));
    EXPECT_THAT(page, HasSubstr("<td>" + Ui(582) + "</td>"));
    EXPECT_THAT(page, HasSubstr("<td>" + Ui(438) + "</td>"));
    // With noHistory set, the reset link for the message history is gone.
    EXPECT_THAT(page, Not(HasSubstr("editconresetmsg")));
    EXPECT_THAT(page, HasSubstr("editconchangepmode"));
    // The connection's id appears in a cell of its own.
    EXPECT_THAT(page, HasSubstr("<td>" + std::to_string(id) + "</td>"));
}

TEST_F(PagesTest, FieldAndAttachmentRows) {
    ConnectionSpec spec = Connection(u"Orders");
    // Modes 31xx and 60xx choose attachment slots by their last digits: 3102 is slot 2, while 6003
    // and 3103 both belong to slot 3, and slot 3 is listed twice through 6003.
    spec.fields = {Field(u"customer", 1000, u"Name:"),
                   Field(u"received", 1001),
                   Field(u"path2", 3102),
                   Field(u"data3", 6003),
                   Field(u"again3", 6003),
                   Field(u"saved3", 3103)};
    const std::string page = U8(BuildConnectionPage(pages, AddConnection(spec)));
    EXPECT_THAT(page, HasSubstr("<tr><td>Name:</td><td>customer</td>"));
    EXPECT_THAT(page, HasSubstr("<span class=\"iauto\">" + Ui(352) + "</span>"));
    std::string path2 = Ui(362);
    // Text 362 holds "NUM", which the page replaces with the slot number, here 2.
    path2.replace(path2.find("NUM"), 3, "2");
    EXPECT_THAT(page,
                HasSubstr("<td><span class=\"iauto\">" + path2 + "</span></td><td>path2</td>"));
    EXPECT_THAT(page, HasSubstr("editconfield?2\""));
    // All six fields count, including the two in the same slot.
    EXPECT_THAT(page, HasSubstr("<td>6 " + Ui(320) + "</td>"));
    // Slot 2 is saved only; slot 3 saved and written to its last column.
    EXPECT_THAT(page, HasSubstr("<td>" + Ui(646) + " 2:</td><td>" + Ui(644) + "</td><td>" +
                                Ui(645) + "</td>"));
    // Slot 3 gets one row even though two fields name it, and that row shows the later column,
    // again3.
    EXPECT_EQ(Occurrences(page, "<td>" + Ui(646) + " 3:</td>"), 1);
    EXPECT_THAT(page,
                HasSubstr("<td>" + Ui(646) + " 3:</td><td>" + Ui(644) + "</td><td>again3</td>"));
}

TEST_F(PagesTest, ShowingAPageSetsTabsAndCurrentConnection) {
    const int id = AddConnection(Connection(u"Shown"));
    // Showing a connection page makes it current; the start and accounts pages reset the current
    // connection to -1.
    ShowConnectionPage(pages, id);
    EXPECT_EQ(state.currentConnection, id);
    EXPECT_THAT(LastPage(), HasSubstr("<p class=\"title\">Shown</p>"));
    ShowStartPage(pages);
    EXPECT_EQ(state.currentConnection, -1);
    ShowConnectionPage(pages, id);
    ShowAccountsPage(pages);
    EXPECT_EQ(state.currentConnection, -1);
    ShowConnectionsPage(pages);
    // The host records one page kind per Show call, in order, and each call writes one page into
    // the view.
    EXPECT_EQ(host.shown,
              (std::vector<PageKind>{PageKind::Connection, PageKind::Start, PageKind::Connection,
                                     PageKind::Accounts, PageKind::Connections}));
    EXPECT_EQ(PagesShown(), 5u);
}

}  // namespace
}  // namespace uitest
