// Where the main window's controls go for a client size: four tabs from the left (full
// width, or as narrow as an action button when the window is narrower than the width
// that fits them), four action-button slots from the right, the page view in the middle
// and the log list along the bottom, one-pixel gaps between them.
#pragma once

#include <QRect>
#include <array>

struct WindowLayout {
    // In screen order: connections, accounts, report, start.
    std::array<QRect, 4> tabs;
    QRect runSlot;  // Run and Stop share it
    QRect timer;
    QRect help;
    QRect exit;
    QRect page;
    QRect log;
};

struct HeaderSizes {
    int tabWidth = 230;
    int height = 60;
    int actionWidth = 60;
    // Client width at which the four full tabs, the four slots and their gaps just fit.
    int narrowBelow() const { return 4 * (actionWidth + tabWidth) + 7; }
};

inline constexpr int kLogListHeight = 149;

WindowLayout ComputeWindowLayout(int clientWidth, int clientHeight, const HeaderSizes& sizes);
