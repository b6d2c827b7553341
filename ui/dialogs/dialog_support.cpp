#include "ui/dialogs/dialog_support.h"

#include <QWidget>

#include "ui/widgets/ui_font.h"

void SetFont(const FontSpec& spec, std::initializer_list<QWidget*> widgets) {
    for (QWidget* w : widgets) {
        if (!spec.face.empty()) {
            w->setFont(UiFont(spec, w->font()));
        }
    }
}

void SetBusy(QWidget* dialog, bool busy, QWidget* keep) {
    for (QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w != keep) {
            w->setEnabled(!busy);
        }
    }
}
