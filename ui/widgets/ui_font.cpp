/*
 * Turns a FontSpec into a QFont. An empty face returns `fallback` unchanged, and a point size of 0
 * or less keeps the face's default size.
 */
#include "ui/widgets/ui_font.h"

QFont UiFont(const FontSpec& spec, const QFont& fallback) {
    if (spec.face.empty()) {
        return fallback;
    }
    QFont font(QString::fromStdU16String(spec.face));
    font.setStyleHint(spec.fixedPitch ? QFont::Monospace : QFont::SansSerif);
    font.setFixedPitch(spec.fixedPitch);
    if (spec.pointSize > 0) {
        font.setPointSize(spec.pointSize);
    }
    font.setBold(spec.bold);
    return font;
}
