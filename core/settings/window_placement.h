// Saving and restoring the main window's rectangle in the [WINDOW] section of config.ini
// (screen coordinates; LEFT = TOP = RIGHT = BOTTOM = 1 means maximised).
#pragma once

#include "core/state/app_state.h"

struct ScreenMetrics {
    int primaryWidth = 0;
    int primaryHeight = 0;
    int virtualWidth = 0;  // all monitors together
    int virtualHeight = 0;
};

// What the placement needs of the main window.
class PlacedWindow {
  public:
    virtual ~PlacedWindow() = default;
    virtual ScreenMetrics Screens() const = 0;
    virtual Rect FrameRect() const = 0;  // in screen coordinates
    virtual bool IsMinimized() const = 0;
    virtual bool IsMaximized() const = 0;
    virtual void MoveTo(const Rect& r) = 0;
    virtual void Show(bool maximized) = 0;
};

struct Placement {
    Rect rect;
    bool maximized = false;
};

// The rule of restoring: a saved rectangle (1, 1, 1, 1) opens maximised; one that starts
// beyond the virtual screen, at a negative edge or is smaller than the minimum size is
// replaced by (100, 25, cx - 100, cy - 50) of the primary screen.
Placement ChoosePlacement(const Rect& saved, const ScreenMetrics& screens, int minWidth,
                          int minHeight);

// Reads [WINDOW] (defaults 50, 50, cx - 100, cy - 100) into the state's window rectangle,
// moves the window and shows it unless the start is hidden.
void RestoreWindowPlacement(CAppState& state, PlacedWindow& window);

// Writes the window's rectangle, (1, 1, 1, 1) when maximised, nothing when minimised.
void SaveWindowPlacement(const PlacedWindow& window, const CAppState& state);
