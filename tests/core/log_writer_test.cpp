/*
 * Tests WriteLog, NormalizeSpaces and ShowTrayBalloon, with the clock fixed through
 * txt::SetClockForTest and the log folder in a temporary directory. WriteLog is expected to append
 * one line per call to a UTF-16LE day file named after the clock's date, with the clock's time in
 * front, and to mirror the line into an attached LogList. RecordingLogList stands in for that list
 * by recording the calls. TearDown resets the clock so later tests see the real time again.
 */
#include "core/texts/log_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "core/state/app_state.h"
#include "core/state/tray_icon.h"
#include "core/state/window_ports.h"
#include "platform/text/clock.h"
#include "platform/text/utf.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// AddLine returns the index of the new line, and the expectations show the writer passes that
// index to EnsureVisible. DeleteFirst removes the oldest line, which moves every index down by
// one.
class RecordingLogList : public LogList {
  public:
    int AddLine(const std::u16string& line) override {
        lines.push_back(line);
        return static_cast<int>(lines.size()) - 1;
    }
    void DeleteFirst() override { lines.erase(lines.begin()); }
    void EnsureVisible(int index) override { visible = index; }

    std::vector<std::u16string> lines;
    int visible = -1;
};

txt::Time At(int year, int month, int day, int hour, int minute, int second) {
    return txt::FromLocal({year, month, day, hour, minute, second, 0});
}

class LogWriterTest : public ::testing::Test {
  protected:
    // The log folder is the temporary directory, so the day files land where DayFile reads them.
    void SetUp() override { state_.logFolder = dir_.folder(); }
    void TearDown() override { txt::SetClockForTest({}); }

    void SetClock(txt::Time t) {
        // Every read of the clock returns the same instant t.
        txt::SetClockForTest([t] { return t; });
    }
    std::string DayFile(const char* date) const {
        return fixtures::ReadFileBytes(dir_.path() / (std::string(date) + ".txt"));
    }

    fixtures::TempDir dir_;
    CAppState state_;
};

TEST_F(LogWriterTest, DayFileHoldsExactBytes) {
    SetClock(At(2026, 3, 4, 9, 5, 7));
    WriteLog(state_, u"Run started");
    // CR LF becomes two spaces and the tab becomes one, so the text after the line break cannot
    // appear as a separate line with its own time.
    WriteLog(state_, u"Grüße\r\nforged 10:00:00 line\tend");
    // Only one byte-order mark comes before both lines: the mark starts the file and is not
    // written again with each line.
    const std::string expected = "\xFF\xFE" + txt::ToUtf16LeBytes(
                                                  u"09:05:07 Run started\r\n"
                                                  u"09:05:07 Grüße  forged 10:00:00 line end\r\n");
    EXPECT_EQ(DayFile("2026-03-04"), expected);
}

TEST_F(LogWriterTest, MidnightRollsToANewFile) {
    SetClock(At(2026, 12, 31, 23, 59, 59));
    WriteLog(state_, u"before");
    // Moving the clock one second forward across the year end has to start a new file named after
    // the new date.
    SetClock(At(2027, 1, 1, 0, 0, 0));
    WriteLog(state_, u"after");
    EXPECT_EQ(DayFile("2026-12-31"), "\xFF\xFE" + txt::ToUtf16LeBytes(u"23:59:59 before\r\n"));
    EXPECT_EQ(DayFile("2027-01-01"), "\xFF\xFE" + txt::ToUtf16LeBytes(u"00:00:00 after\r\n"));
}

TEST_F(LogWriterTest, TwoThreadsWriteWholeLines) {
    SetClock(At(2026, 6, 1, 12, 0, 0));
    constexpr int kLines = 2000;
    // Each line is 40 copies of a single letter, so a torn or interleaved write shows up as a
    // mixed line that matches neither pattern.
    auto writer = [this](char16_t tag) {
        for (int i = 0; i < kLines; ++i) {
            WriteLog(state_, std::u16string(40, tag));
        }
    };
    std::thread a(writer, u'a');
    std::thread b(writer, u'b');
    a.join();
    b.join();
    const std::u16string text = txt::FromUtf16LeBytes(DayFile("2026-06-01"));
    ASSERT_EQ(text.substr(0, 1), u"\uFEFF");
    int countA = 0;
    int countB = 0;
    // Starts at 1 to skip the byte-order mark unit. Each loop step takes the text up to the next
    // CR LF as one line.
    std::size_t pos = 1;
    while (pos < text.size()) {
        const std::size_t end = text.find(u"\r\n", pos);
        ASSERT_NE(end, std::u16string::npos);
        const std::u16string line = text.substr(pos, end - pos);
        if (line == u"12:00:00 " + std::u16string(40, u'a')) {
            ++countA;
        } else if (line == u"12:00:00 " + std::u16string(40, u'b')) {
            ++countB;
        } else {
            FAIL() << "torn line: " << txt::ToUtf8(line);
        }
        pos = end + 2;
    }
    EXPECT_EQ(countA, kLines);
    EXPECT_EQ(countB, kLines);
}

TEST_F(LogWriterTest, LogListKeeps201LinesAndFollowsTheRules) {
    RecordingLogList list;
    state_.logList = &list;
    for (int i = 0; i < 202; ++i) {
        WriteLog(state_, u"line " + txt::FromUtf8(std::to_string(i)));
    }
    ASSERT_EQ(list.lines.size(), 201u);
    EXPECT_TRUE(list.lines.front().ends_with(u"line 1"));
    EXPECT_TRUE(list.lines.back().ends_with(u"line 201"));
    EXPECT_EQ(list.visible, 200);

    // With the third argument set, the line goes to the file only. In unattended mode a line also
    // stays out of the list, so the last line in the list is unchanged.
    WriteLog(state_, u"file only", true);
    state_.unattended = true;
    WriteLog(state_, u"unattended");
    EXPECT_TRUE(list.lines.back().ends_with(u"line 201"));
}

// The folder cannot be created, so the test only checks that WriteLog returns without throwing or
// crashing.
TEST_F(LogWriterTest, UnwritableFolderLosesTheLineQuietly) {
    state_.logFolder = u"/nonexistent/zarvindo/logs/";
    WriteLog(state_, u"lost");
    SUCCEED();
}

// The cases show runs of blanks and line breaks folded to one space and ends trimmed. A run of 82
// spaces becomes one space, but a run of 83 leaves two, and a bare CR LF becomes empty.
TEST(NormalizeSpaces, FoldsDriverMessages) {
    struct Case {
        std::u16string in, out;
    } cases[] = {
        {u"[unixODBC]\r\n\t[SQLite]  no such table:\n   X  ",
         u"[unixODBC] [SQLite] no such table: X"},
        {u"a" + std::u16string(82, u' ') + u"b", u"a b"},
        {u"a" + std::u16string(83, u' ') + u"b", u"a  b"},
        {u"\r\n", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NormalizeSpaces(c.in), c.out);
    }
}

// Nothing is shown without a tray icon or with notifications off. The 300-unit text is cut to 255
// units, the 70-unit title is cut to 63, and the balloon stays up for 10 seconds.
TEST(TrayBalloon, ShownOnlyWithIconAndNotificationsOn) {
    CAppState state;
    HeadlessTrayIcon tray;
    ShowTrayBalloon(state, u"no icon", u"t");  // no tray icon: nothing happens
    tray.Create(u"tip", false);
    state.trayIcon = &tray;
    ShowTrayBalloon(state, u"off", u"t");
    EXPECT_TRUE(tray.balloons().empty());
    state.trayNotification = true;
    ShowTrayBalloon(state, std::u16string(300, u'x'), std::u16string(70, u'y'));
    ASSERT_EQ(tray.balloons().size(), 1u);
    EXPECT_EQ(tray.balloons()[0].text.size(), 255u);
    EXPECT_EQ(tray.balloons()[0].title.size(), 63u);
    EXPECT_EQ(tray.balloons()[0].timeoutSeconds, 10);
}

}  // namespace
