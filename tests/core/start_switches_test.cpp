/*
 * Checks ParseStartSwitches against a table of program paths and argument lists, and asserts the
 * five fields of the returned StartSwitches for each row. The rows show several rules. Switches
 * match in any case. The unattended, connection and auto-start settings apply only when the
 * program's own file name is the expected one; that name appearing in a folder or an argument does
 * not count. A sleep switch sets pause unless a connection switch comes after it.
 */
#include "core/desktop/start_switches.h"

#include <gtest/gtest.h>

namespace {

TEST(StartSwitches, Table) {
    // A connectionId of -1 means no connection switch was applied, and an empty value after the
    // equals sign gives 0.
    struct Case {
        const char* name;
        std::u16string program;
        std::vector<std::u16string> args;
        bool unattended;
        int connectionId;
        bool pause;
        bool noTray;
        bool hidden;
    } cases[] = {
        {"no arguments", u"/opt/z/zarvindo", {}, false, -1, false, false, false},
        {"silent", u"/opt/z/zarvindo", {u"/silent"}, true, -1, false, false, false},
        {"upper case", u"/opt/z/zarvindo", {u"/SILENT", u"/CONID=7"}, true, 7, false, false, false},
        {"conid then sleep",
         u"/opt/z/zarvindo",
         {u"/silent", u"/conid=12", u"/sleep"},
         true,
         12,
         true,
         false,
         false},
        {"sleep before conid",
         u"/opt/z/zarvindo",
         {u"/silent", u"/sleep", u"/conid=12"},
         true,
         12,
         false,
         false,
         false},
        {"conid without digits",
         u"/opt/z/zarvindo",
         {u"/silent", u"/conid=", u"/sleep"},
         true,
         0,
         true,
         false,
         false},
        {"conid with sign and blank",
         u"zarvindo",
         {u"/silent", u"/conid= -3"},
         true,
         -3,
         false,
         false,
         false},
        {"sleep alone", u"zarvindo", {u"/silent", u"/sleep"}, true, -1, true, false, false},
        {"notray before conid",
         u"zarvindo",
         {u"/notray", u"/silent", u"/conid=2"},
         true,
         2,
         false,
         true,
         false},
        {"other program name", u"/usr/bin/mailer", {u"/silent"}, false, -1, false, false, false},
        {"name only in the folder",
         u"/opt/zarvindo/run",
         {u"/silent"},
         false,
         -1,
         false,
         false,
         false},
        {"name only in an argument",
         u"/usr/bin/mailer",
         {u"zarvindo", u"/silent"},
         false,
         -1,
         false,
         false,
         false},
        {"auto start", u"/opt/z/Zarvindo", {u"/auto"}, false, -1, false, false, true},
        {"auto, other name", u"/opt/z/other", {u"/auto"}, false, -1, false, false, false},
        {"switches inside one argument",
         u"zarvindo",
         {u"x/silentx/conid=5x"},
         true,
         5,
         false,
         false,
         false},
    };
    for (const auto& c : cases) {
        // The row name is attached to any failure, so a failing row can be found among the
        // fifteen.
        SCOPED_TRACE(c.name);
        // The last row shows switches are found as substrings: 'x/silentx/conid=5x' still gives
        // unattended and id 5, with the digits stopping at the trailing x.
        const StartSwitches s = ParseStartSwitches(c.program, c.args);
        EXPECT_EQ(s.unattended, c.unattended);
        EXPECT_EQ(s.connectionId, c.connectionId);
        EXPECT_EQ(s.pause, c.pause);
        EXPECT_EQ(s.noTray, c.noTray);
        // hiddenStart comes from the auto switch, which the 'auto, other name' row shows is also
        // tied to the program name.
        EXPECT_EQ(s.hiddenStart, c.hidden);
    }
}

}  // namespace
