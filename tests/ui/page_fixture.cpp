/*
 * Sets up and runs the page test fixture and its free helpers. SetUp builds a private data folder
 * in a temporary directory, points XDG_CONFIG_HOME inside it, loads the application state from it
 * and then routes page output into the recording view. TearDown detaches the view, closes the
 * configuration database and loads the English texts again. Exec and Count run one statement each
 * while holding the configuration database's lock.
 */
#include "tests/ui/page_fixture.h"

#include <regex>

#include "core/texts/language_file.h"
#include "core/texts/ui_text.h"
#include "platform/ini/ini_file.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/statement.h"
#include "platform/text/utf.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/ui/ui_test_app.h"

namespace uitest {

std::u16string ProgramPath() {
    return txt::FromUtf8(std::string(ZV_BINARY_DIR) + "/zarvindo");
}

std::vector<std::string> PlaceholdersLeft(const std::u16string& page) {
    // Only uppercase letters and digits may sit between the hashes, so text such as "#a1#" or
    // "color:#fff;" is never reported as a leftover placeholder.
    static const std::regex kPlaceholder("#[A-Z0-9]+#");
    const std::string text = txt::ToUtf8(page);
    std::vector<std::string> left;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kPlaceholder);
         it != std::sregex_iterator(); ++it) {
        left.push_back(it->str());
    }
    return left;
}

std::string U8(const std::u16string& s) {
    return txt::ToUtf8(s);
}

std::string Ui(int n) {
    return txt::ToUtf8(UiText(n));
}

void PageTest::SetUp() {
    App();
    fixtures::UsePrivateOdbcIni();
    dir = std::make_unique<fixtures::TempDir>("zvpages");
    // The variable points into the temporary folder, so the test never uses the user's real
    // configuration folder; the member keeps it set for the whole test.
    xdgConfig =
        std::make_unique<fixtures::ScopedEnv>("XDG_CONFIG_HOME", (dir->path() / "xdg").string());
    data = std::make_unique<runsetup::DataFolder>(dir->path());
    // ProgramPath gives the program file whose res/ folder holds the language files that Load
    // reads.
    data->Load(state, ProgramPath());
    // From here on, every page shown through the state is appended to view.pages.
    state.browser = &view;
}

void PageTest::TearDown() {
    // view is a member declared after state, so it is destroyed first; clearing the pointer keeps
    // state from holding a dangling browser.
    state.browser = nullptr;
    state.configDatabase.Close();
    // The language table belongs to the whole process, so a test that switched to German would
    // otherwise leave German texts for the next test.
    UseLanguage(u"english.lang");
}

std::string PageTest::LastPage() const {
    // EXPECT rather than ASSERT lets the test go on; an empty string is then returned.
    EXPECT_FALSE(view.pages.empty());
    return view.pages.empty() ? std::string() : txt::ToUtf8(view.pages.back());
}

int PageTest::AddAccount(const runsetup::AccountSpec& spec) {
    return runsetup::AddAccount(state, spec);
}

int PageTest::AddConnection(const runsetup::ConnectionSpec& spec) {
    return runsetup::AddConnection(state, spec);
}

void PageTest::Exec(const std::u16string& sql) {
    // The lock is declared before the statement, so it is released only after the statement is
    // destroyed.
    const auto lock = state.configDatabase.Lock();
    odbc::Statement st(state.configDatabase.connection());
    st.ExecDirect(sql);
}

std::int64_t PageTest::Count(const std::u16string& sql) {
    const auto lock = state.configDatabase.Lock();
    odbc::Statement st(state.configDatabase.connection());
    st.ExecDirect(sql);
    EXPECT_TRUE(st.Fetch());
    // Reads the first column of the first row; -1 when that column holds no value.
    return st.GetInt(1).value_or(-1);
}

std::string PageTest::Setting(const std::string& key) const {
    return txt::ToUtf8(ini::ReadString(state.settingsFile, u"CONFIG", txt::FromUtf8(key), u"-"));
}

void PageTest::UseLanguage(const std::u16string& fileName) {
    // The path is programFolder plus "res/", so programFolder must end with a separator; a failed
    // load stops the test.
    ASSERT_TRUE(LoadLanguageFile(state.programFolder + u"res/" + fileName));
}

}  // namespace uitest
