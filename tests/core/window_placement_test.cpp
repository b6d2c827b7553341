/*
 * Checks how a window rectangle is picked from saved values or replaced by a fallback, how a frame
 * rectangle is applied again once the frame margins are known, and how saving and restoring go
 * through an INI settings file. ChoosePlacement is driven by a table of cases against fixed screen
 * metrics. FramePlacement is stepped through Apply, Settle and Drop in order, and its pending flag
 * is checked between the steps. The file tests pair SaveWindowPlacement with
 * RestoreWindowPlacement on a FakeWindow that records moves and shows, with the settings file kept
 * in a temporary folder.
 */
#include "core/settings/window_placement.h"

#include <gtest/gtest.h>

#include "platform/ini/ini_file.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// Screen metrics for every case that does not override them. The cases show the third value bounds
// the left edge (3900 is refused against 3840) and the fourth bounds the top (1100 is refused
// against 1080); with both at zero, a left of 3900 is kept.
constexpr ScreenMetrics kScreens{1920, 1080, 3840, 1080};
// Rectangle returned whenever the saved one is refused, and also for a saved maximised window.
constexpr Rect kFallback{100, 25, 1820, 1030};

TEST(WindowPlacement, ChoosesTheSavedRectangleOrTheFallback) {
    // saved is the stored rectangle and rect/maximized the expected result; all four sides at 1 is
    // the mark of a maximised window, as the save test below writes it.
    struct Case {
        const char* name;
        Rect saved;
        ScreenMetrics screens;
        Rect rect;
        bool maximized;
    } cases[] = {
        {"maximised", {1, 1, 1, 1}, kScreens, kFallback, true},
        {"defaults", {50, 50, 1820, 980}, kScreens, {50, 50, 1820, 980}, false},
        {"smallest allowed", {0, 0, 1000, 570}, kScreens, {0, 0, 1000, 570}, false},
        {"too narrow", {50, 50, 1049, 980}, kScreens, kFallback, false},
        {"too low", {50, 50, 1820, 619}, kScreens, kFallback, false},
        {"second monitor", {2000, 50, 3500, 1000}, kScreens, {2000, 50, 3500, 1000}, false},
        {"left beyond all monitors", {3900, 50, 5000, 1000}, kScreens, kFallback, false},
        {"top beyond all monitors", {50, 1100, 1500, 1900}, kScreens, kFallback, false},
        {"monitor left of the primary", {-1800, 50, -100, 1000}, kScreens, kFallback, false},
        {"negative top", {50, -5, 1500, 1000}, kScreens, kFallback, false},
        {"virtual screen unknown",
         {3900, 50, 5000, 1000},
         {1920, 1080, 0, 0},
         {3900, 50, 5000, 1000},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 1000 by 570 is the smallest size kept: "smallest allowed" is exactly 1000 wide and 570
        // high, while "too narrow" is 1049 − 50 = 999 wide and "too low" 619 − 50 = 569 high, so
        // both get kFallback.
        const Placement p = ChoosePlacement(c.saved, c.screens, 1000, 570);
        EXPECT_EQ(p.rect, c.rect);
        EXPECT_EQ(p.maximized, c.maximized);
    }
}

// The frame's margins are known only after the first show: the saved frame rectangle is
// applied once more then, and only then.
TEST(WindowPlacement, TheFrameRectangleIsAppliedAgainOnceTheMarginsAreKnown) {
    const Rect saved{100, 50, 1230, 700};
    const FrameMargins frame{1, 24, 1, 1};
    FramePlacement placement;
    // With empty margins Apply returns the saved rectangle unchanged and leaves the placement
    // pending.
    EXPECT_EQ(placement.Apply(saved, {}), saved);
    EXPECT_TRUE(placement.pending());
    // Margins still unknown: Settle gives nothing and keeps waiting.
    EXPECT_FALSE(placement.Settle({}).has_value());
    // Known margins shift the frame once: left 100 + 1 = 101, top 50 + 24 = 74, right 1230 − 1 =
    // 1229, bottom 700 − 1 = 699.
    EXPECT_EQ(placement.Settle(frame), (Rect{101, 74, 1229, 699}));
    EXPECT_FALSE(placement.pending());
    // Once settled, later margin changes give nothing.
    EXPECT_FALSE(placement.Settle({2, 30, 2, 2}).has_value());

    // Margins known from the start: nothing to do later.
    EXPECT_EQ(placement.Apply(saved, frame), (Rect{101, 74, 1229, 699}));
    // Apply already used the known margins, so nothing was left pending for Settle.
    EXPECT_FALSE(placement.Settle(frame).has_value());
    placement.Drop();
    EXPECT_FALSE(placement.pending());
    EXPECT_FALSE(placement.Settle({}).has_value());
}

// Records what the placement code does: MoveTo keeps the last rectangle in moved, and Show counts
// calls and keeps the maximised flag it was given. frame, minimized and maximized are the values
// the code reads.
class FakeWindow : public PlacedWindow {
  public:
    ScreenMetrics Screens() const override { return kScreens; }
    Rect FrameRect() const override { return frame; }
    bool IsMinimized() const override { return minimized; }
    bool IsMaximized() const override { return maximized; }
    void MoveTo(const Rect& r) override { moved = r; }
    void Show(bool max) override {
        ++shows;
        shownMaximized = max;
    }

    Rect frame{};
    bool minimized = false;
    bool maximized = false;
    Rect moved{};
    int shows = 0;
    bool shownMaximized = false;
};

class WindowPlacementFile : public ::testing::Test {
  protected:
    fixtures::TempDir dir_{"zv-placement"};
    CAppState state_;
    FakeWindow window_;
    // Each test writes config.ini in its own temporary folder, so no test sees another's file.
    void SetUp() override { state_.settingsFile = dir_.folder() + u"config.ini"; }
};

TEST_F(WindowPlacementFile, RestoreUsesTheDefaultsWithoutASettingsFile) {
    // No config.ini exists yet, so the default rectangle is used and is also copied into
    // state_.windowRect.
    RestoreWindowPlacement(state_, window_);
    EXPECT_EQ(window_.moved, (Rect{50, 50, 1820, 980}));
    EXPECT_EQ(state_.windowRect, window_.moved);
    EXPECT_EQ(window_.shows, 1);
    EXPECT_FALSE(window_.shownMaximized);
}

TEST_F(WindowPlacementFile, SavedMaximisedWindowOpensMaximised) {
    window_.maximized = true;
    window_.frame = {0, 0, 1920, 1080};
    // A maximised window is saved as the all-ones mark rather than its frame, in exactly this byte
    // layout.
    SaveWindowPlacement(window_, state_);
    EXPECT_EQ(fixtures::ReadFileBytes(dir_.path() / "config.ini"),
              "[WINDOW]\nTOP=1\nBOTTOM=1\nLEFT=1\nRIGHT=1\n");
    RestoreWindowPlacement(state_, window_);
    // On restore the mark gives the fallback as the normal size, and the window is shown
    // maximised.
    EXPECT_EQ(window_.moved, kFallback);
    EXPECT_TRUE(window_.shownMaximized);
}

TEST_F(WindowPlacementFile, SaveWritesTheFrameAndNothingWhenMinimised) {
    window_.frame = {120, 80, 1400, 900};
    SaveWindowPlacement(window_, state_);
    window_.minimized = true;
    window_.frame = {-32000, -32000, -31840, -31970};
    // The second save, of a minimised window with its off-screen frame, must leave the values of
    // the first save in the file.
    SaveWindowPlacement(window_, state_);
    // Lower-case section and key names find the upper-case entries the save wrote.
    EXPECT_EQ(ini::ReadInt(state_.settingsFile, u"window", u"left", 0), 120);
    EXPECT_EQ(ini::ReadInt(state_.settingsFile, u"window", u"top", 0), 80);
    EXPECT_EQ(ini::ReadInt(state_.settingsFile, u"window", u"right", 0), 1400);
    EXPECT_EQ(ini::ReadInt(state_.settingsFile, u"window", u"bottom", 0), 900);

    state_.hiddenStart = true;
    // With hiddenStart set, the window is still moved to the saved rectangle but is not shown.
    RestoreWindowPlacement(state_, window_);
    EXPECT_EQ(window_.moved, (Rect{120, 80, 1400, 900}));
    EXPECT_EQ(window_.shows, 0);
}

}  // namespace
