/*
 * Asks for an e-mail address and runs DetectMailServer on a worker thread when OK is pressed. The
 * worker gets copies of the address, the resolver and a shared cancel flag, and nothing of the
 * dialog itself. The completion callback stores the result and accepts the dialog. Reject and the
 * destructor set the flag and detach the shared worker link.
 */
#include "ui/dialogs/account/detect_server_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

DetectServerDialog::DetectServerDialog(CAppState& state, MessageBoxPort& boxes, ResolveFn resolves,
                                       const std::u16string& email, QWidget* parent)
    : QDialog(parent),
      boxes_(boxes),
      resolves_(std::move(resolves)),
      link_(std::make_shared<WorkerLink>(this)),
      cancel_flag_(std::make_shared<std::atomic<bool>>(false)) {
    setWindowTitle(Tx(108));
    auto* heading = new QLabel(Tx(109), this);
    heading->setWordWrap(true);
    address_ = new QLineEdit(Qs(email), this);
    address_->setMaxLength(kAccountTextLimit);
    ok_ = new QPushButton(Tx(178), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(Tx(179), this);

    auto* buttons = ButtonRow({}, ok_, cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(address_);
    layout->addStretch(1);
    layout->addLayout(buttons);
    SetFont(state.headingFont, {heading});
    setMinimumWidth(520);
    setTabOrder(address_, ok_);
    setTabOrder(ok_, cancel_);

    connect(ok_, &QPushButton::clicked, this, &DetectServerDialog::OnOk);
    connect(cancel_, &QPushButton::clicked, this, &DetectServerDialog::reject);
}

DetectServerDialog::~DetectServerDialog() {
    // Setting the flag ends DetectMailServer's wait within one 50 ms poll; detaching the link cuts
    // off the completion callback, which captures `this`.
    cancel_flag_->store(true);
    link_->Detach();
}

void DetectServerDialog::OnOk() {
    const std::u16string address = Us(address_->text());
    // An invalid address leaves the dialog open with no worker started.
    if (!IsAcceptableAddress(address)) {
        boxes_.Show(UiText(110), UiText(111), MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    const bool started = StartWorker<DetectedServer>(
        link_,
        [address, resolves = resolves_, cancel = cancel_flag_] {
            return DetectMailServer(address, resolves, cancel.get());
        },
        [this](DetectedServer found) {
            // The edit gets the address back, as typed, in place of the busy text shown while
            // detecting.
            detecting_ = false;
            address_->setText(Qs(found.email));
            result_ = std::move(found);
            accept();
        });
    if (!started) {
        // The dialog stays open with the address as typed.
        ShowWorkerNotStarted(boxes_, u"Detect Server");
        return;
    }
    // The busy state and the busy text are set only after the worker has started; the address was
    // captured before the edit is overwritten.
    detecting_ = true;
    SetBusy(this, true, cancel_);
    address_->setText(Tx(114));
}

void DetectServerDialog::reject() {
    // A detection still running keeps going on its own thread, but its result never reaches
    // result_ once the link is detached.
    cancel_flag_->store(true);
    link_->Detach();
    QDialog::reject();
}
