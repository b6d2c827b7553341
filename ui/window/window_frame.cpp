/*
 * Derives the frame margins per side from the offsets between the window's frame rectangle and its
 * client rectangle.
 */
#include "ui/window/window_frame.h"

#include <QWidget>

FrameMargins SystemFrame::Margins(const QWidget& window) const {
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}
