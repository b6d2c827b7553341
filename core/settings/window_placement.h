// Saving and restoring the main window's rectangle in the [WINDOW] section of config.ini
// (screen coordinates; LEFT = TOP = RIGHT = BOTTOM = 1 means maximised).
#pragma once

#include <optional>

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
    virtual Rect FrameRect() const = 0;  // in screen coordinates, the frame included
    virtual bool IsMinimized() const = 0;
    virtual bool IsMaximized() const = 0;
    virtual void MoveTo(const Rect& r) = 0;  // `r` is the frame's rectangle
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

// The widths of the frame that the window manager draws around the client area.
struct FrameMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const FrameMargins&) const = default;
};

// A frame rectangle made into a window of the saved size exactly. The frame's margins are
// known only once the window manager has framed the shown window: the client rectangle is
// applied with the margins known at first and once more when they have changed since.
class FramePlacement {
  public:
    // Remembers `frame`; the client rectangle inside it for the margins known now.
    Rect Apply(const Rect& frame, const FrameMargins& now);
    // The client rectangle to apply again when the margins differ from those used; after
    // that nothing is left to do. Nothing when the margins are unchanged.
    std::optional<Rect> Settle(const FrameMargins& now);
    // The window is placed otherwise (maximised, by the user): nothing is left to do.
    void Drop() { frame_.reset(); }
    bool pending() const { return frame_.has_value(); }

  private:
    std::optional<Rect> frame_;
    FrameMargins used_;
};
