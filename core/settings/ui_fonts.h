// The four user-interface fonts as face and size; the window turns them into fonts.
#pragma once

#include <functional>
#include <string_view>

#include "core/state/app_state.h"

using FontCheck = std::function<bool(std::u16string_view face)>;

// Whether a font family of that name is installed (fontconfig).
bool FontInstalled(std::u16string_view face);

struct UiFonts {
    FontSpec dialog;
    FontSpec heading;
    FontSpec logList;
    FontSpec field;
};

// Dialog and heading fonts in "Segoe UI" when installed, else "MS Shell Dlg"; log list and
// field fonts in "Consolas" when installed, else "Verdana", asking for a fixed pitch.
// Sizes are points: the cell heights 18, 34 / 26 and 16 / 15 at 96 dpi, times 3/5. The
// window system scales points with the screen's resolution.
UiFonts ChooseUiFonts(const FontCheck& installed);

void SetUiFonts(CAppState& state, const UiFonts& fonts);
