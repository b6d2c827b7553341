/*
 * Tests the page template functions. ExtractPageText cuts the page out of a resource,
 * FillPlaceholders replaces "#NAME#" tokens from a table, and LoadPageTemplate reads the built-in
 * templates. ShowHtml passes whole pages to the state's browser view. Case tables are walked under
 * SCOPED_TRACE, so a failing row is reported by its name.
 */
#include "ui/pages/page_template.h"

#include <gtest/gtest.h>

#include <string>

#include "core/state/app_state.h"
#include "core/state/window_ports.h"
#include "platform/text/utf.h"
#include "tests/ui/ui_test_app.h"

namespace {

// Comparing UTF-8 copies makes a failing expectation print readable text.
std::string U8(const std::u16string& s) {
    return txt::ToUtf8(s);
}

// The page starts after the first opening marker and ends at the first closing marker after it; a
// missing marker means the start or end of the resource. The BOM and surrounding whitespace are
// trimmed, and CRLF becomes LF.
TEST(PageTemplateTest, PageTextIsCutFromTheMarkersAndTrimmed) {
    const struct {
        const char* name;
        std::u16string resource;
        std::u16string page;
    } cases[] = {
        {"both markers", u"\uFEFF\r\n<PLOVEX>\r\n<p>a</p>\r\n</PLOVEX>\r\ntail", u"<p>a</p>"},
        {"no markers", u"  <p>a</p>\r\n<p>b</p>  ", u"<p>a</p>\n<p>b</p>"},
        {"closing only", u"<p>a</p></PLOVEX><p>b</p>", u"<p>a</p>"},
        {"opening only", u"junk<PLOVEX><p>b</p>", u"<p>b</p>"},
        {"first of each", u"<PLOVEX>x<PLOVEX>y</PLOVEX>z</PLOVEX>", u"x<PLOVEX>y"},
        {"lone CR and LF stay", u"<PLOVEX>a\rb\nc\r\n</PLOVEX>", u"a\rb\nc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(ExtractPageText(c.resource)), U8(c.page));
    }
}

// NAME's value is itself a placeholder, so a single pass leaves "#ODBC1#" literal. In "#x#A1#",
// "#x#" is no name because x is lowercase, so its closing hash opens "#A1#", giving "#x" followed
// by "x".
TEST(PageTemplateTest, PlaceholdersAreFilledInOnePass) {
    const Placeholders values = {{u"NAME", u"#ODBC1#"}, {u"ODBC1", u"dsn"}, {u"A1", u"x"}};
    const struct {
        const char* name;
        std::u16string page;
        std::u16string filled;
    } cases[] = {
        {"every occurrence", u"<p>#A1#</p><b>#A1#</b>", u"<p>x</p><b>x</b>"},
        {"value never expanded", u"#NAME# / #ODBC1#", u"#ODBC1# / dsn"},
        {"unlisted names stay", u"#NOPE# #A1#", u"#NOPE# x"},
        {"not a name", u"&#160; color:#fff; #A1#", u"&#160; color:#fff; x"},
        {"closing hash opens the next", u"#x#A1#", u"#xx"},
        {"lone hash", u"a#b", u"a#b"},
        {"case-sensitive", u"#a1#", u"#a1#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(FillPlaceholders(c.page, values)), U8(c.filled));
    }
}

TEST(PageTemplateTest, TemplatesLoadFromTheResources) {
    uitest::App();
    for (const int id : {kStartPageTemplate, kAccountsPageTemplate, kConnectionsPageTemplate,
                         kConnectionPageTemplate}) {
        SCOPED_TRACE(id);
        const std::u16string page = LoadPageTemplate(id);
        // rfind with position 0 checks for a prefix.
        EXPECT_EQ(page.rfind(u"<!DOCTYPE html>", 0), 0u);
        EXPECT_EQ(page.find(u"PLOVEX"), std::u16string::npos);
        EXPECT_EQ(page.find(u'\r'), std::u16string::npos);
        EXPECT_TRUE(page.ends_with(u"</html>"));
    }
    // 1 is not a template id, so the result is an empty string.
    EXPECT_EQ(LoadPageTemplate(1), u"");
}

// A local copy of the fixture's recording view, because this file does not use the fixture.
class RecordingView : public BrowserView {
  public:
    void WritePage(const std::u16string& html) override { pages.push_back(html); }
    std::vector<std::u16string> pages;
};

TEST(PageTemplateTest, ShowHtmlWritesWholePagesIntoTheView) {
    CAppState state;
    // With no browser set, the page is dropped without failing, and it does not appear in the view
    // attached afterwards.
    ShowHtml(state, u"<p>no window</p>");
    RecordingView view;
    state.browser = &view;
    ShowHtml(state, u"<p>1</p>");
    ShowHtml(state, u"<p>2</p>");
    EXPECT_EQ(view.pages, (std::vector<std::u16string>{u"<p>1</p>", u"<p>2</p>"}));
}

}  // namespace
