// The Run or the Stop button as the run worker shows and hides it: the change is queued
// to the UI thread, then `after` runs there with the new visibility.
#pragma once

#include <QPointer>
#include <functional>

#include "core/state/window_ports.h"
#include "ui/widgets/image_button.h"

class QueuedRunControl : public RunControl {
  public:
    QueuedRunControl(CStaticMenu& button, std::function<void(bool)> after = {})
        : button_(&button), after_(std::move(after)) {}

    void Show(bool visible) override {
        QMetaObject::invokeMethod(
            button_.data(),
            [this, visible] {
                button_->setVisible(visible);
                if (after_) {
                    after_(visible);
                }
            },
            Qt::QueuedConnection);
    }

  private:
    QPointer<CStaticMenu> button_;
    std::function<void(bool)> after_;
};
