// The frame that the window manager draws around the main window. Offscreen there is
// none; tests bring a frame of known margins.
#pragma once

#include "core/settings/window_placement.h"

class QWidget;

class WindowFrame {
  public:
    virtual ~WindowFrame() = default;
    // The margins of the frame around `window`'s client area as far as known now: none
    // until the window manager has framed the shown window.
    virtual FrameMargins Margins(const QWidget& window) const = 0;
};

// The frame as the window system reports it.
class SystemFrame : public WindowFrame {
  public:
    FrameMargins Margins(const QWidget& window) const override;
};
