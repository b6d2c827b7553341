// The fonts of the settings on the editor's widgets.
#pragma once

#include <QFont>

#include "core/state/app_state.h"

// The font of `spec`; `fallback` when the settings name no face.
QFont EditorFont(const FontSpec& spec, const QFont& fallback);
// A larger bold form of `base`, for headings when the settings name none.
QFont HeadingFallback(QFont base);
