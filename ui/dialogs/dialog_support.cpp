#include "ui/dialogs/dialog_support.h"

#include <QFont>
#include <QWidget>

void SetFont(const FontSpec& spec, std::initializer_list<QWidget*> widgets) {
    for (QWidget* w : widgets) {
        if (spec.face.empty()) {
            continue;
        }
        QFont font = w->font();
        font.setFamily(Qs(spec.face));
        if (spec.pointSize > 0) {
            font.setPointSize(spec.pointSize);
        }
        font.setBold(spec.bold);
        font.setFixedPitch(spec.fixedPitch);
        w->setFont(font);
    }
}

void SetBusy(QWidget* dialog, bool busy, QWidget* keep) {
    for (QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w != keep) {
            w->setEnabled(!busy);
        }
    }
}
