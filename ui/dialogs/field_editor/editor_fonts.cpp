/*
 * Makes a bold heading font from a base font, scaled by 1.25 only when the base has a point size.
 */
#include "ui/dialogs/field_editor/editor_fonts.h"

QFont HeadingFallback(QFont base) {
    base.setBold(true);
    if (base.pointSizeF() > 0) {
        base.setPointSizeF(base.pointSizeF() * 1.25);
    }
    return base;
}
