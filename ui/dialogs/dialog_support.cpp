#include "ui/dialogs/dialog_support.h"

#include <QHBoxLayout>
#include <QWidget>

#include "ui/widgets/ui_font.h"

void SetFont(const FontSpec& spec, std::initializer_list<QWidget*> widgets) {
    for (QWidget* w : widgets) {
        if (!spec.face.empty()) {
            w->setFont(UiFont(spec, w->font()));
        }
    }
}

QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> leading, QWidget* ok, QWidget* cancel) {
    auto* row = new QHBoxLayout;
    for (QWidget* w : leading) {
        row->addWidget(w);
    }
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

void SetBusy(QWidget* dialog, bool busy, QWidget* keep) {
    for (QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w != keep) {
            w->setEnabled(!busy);
        }
    }
}
