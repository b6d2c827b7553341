// A font of the settings (face, points, bold, fixed pitch) as a Qt font; a missing face
// falls back to the platform's sans-serif or fixed-pitch family.
#pragma once

#include <QFont>

#include "core/state/app_state.h"

QFont UiFont(const FontSpec& spec, const QFont& fallback = QFont());
