// Headings of the editor's dialogs when the settings name no heading font.
#pragma once

#include <QFont>

#include "ui/widgets/ui_font.h"

// A larger bold form of `base`.
QFont HeadingFallback(QFont base);
