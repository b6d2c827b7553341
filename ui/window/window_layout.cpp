/*
 * Lays out the header, page and log rectangles for a client size, shrinking each tab to
 * action-button width below narrowBelow().
 */
#include "ui/window/window_layout.h"

WindowLayout ComputeWindowLayout(int wc, int hc, const HeaderSizes& sizes) {
    const int bh = sizes.height;
    const int aw = sizes.actionWidth;
    const int w = wc < sizes.narrowBelow() ? aw : sizes.tabWidth;
    WindowLayout l;
    for (int i = 0; i < 4; ++i) {
        l.tabs[static_cast<std::size_t>(i)] = QRect(i * (w + 1), 0, w, bh);
    }
    // Slots are placed from the right edge: at width 1000 with action width 60, run starts at 757,
    // timer at 818, help at 879, exit at 940, one-pixel gaps between them.
    l.runSlot = QRect(wc - 4 * aw - 3, 0, aw, bh);
    l.timer = QRect(wc - 3 * aw - 2, 0, aw, bh);
    l.help = QRect(wc - 2 * aw - 1, 0, aw, bh);
    l.exit = QRect(wc - aw, 0, aw, bh);
    l.page = QRect(0, bh + 1, wc, hc - bh - kLogListHeight - 2);
    l.log = QRect(0, hc - kLogListHeight, wc, kLogListHeight);
    return l;
}
