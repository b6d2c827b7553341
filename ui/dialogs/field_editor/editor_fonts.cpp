#include "ui/dialogs/field_editor/editor_fonts.h"

#include <QString>

QFont EditorFont(const FontSpec& spec, const QFont& fallback) {
    if (spec.face.empty()) {
        return fallback;
    }
    QFont font(QString::fromStdU16String(spec.face));
    font.setStyleHint(spec.fixedPitch ? QFont::Monospace : QFont::SansSerif);
    if (spec.pointSize > 0) {
        font.setPointSize(spec.pointSize);
    }
    font.setBold(spec.bold);
    return font;
}

QFont HeadingFallback(QFont base) {
    base.setBold(true);
    if (base.pointSizeF() > 0) {
        base.setPointSizeF(base.pointSizeF() * 1.25);
    }
    return base;
}
