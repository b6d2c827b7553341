/*
 * A dialog for editing a mail account. It has a form for server type, server, port, address,
 * recipient filter, user and password, a Test button, four help buttons that open addresses, and
 * OK and Cancel. fields() reads the controls back into AccountFields. OK and Test both check them
 * first with IsValidAccount. Test runs TestAccount on a worker through the dialog's WorkerLink and
 * keeps the dialog busy until the result is shown. reject and the destructor detach the link, so a
 * late result is dropped.
 */
#include "ui/dialogs/account/account_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "mail/mail_transport.h"
#include "ui/commands/open_for_user.h"

namespace {

QLabel* Heading(int text, QWidget* parent) {
    auto* label = new QLabel(Tx(text), parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

AccountDialog::AccountDialog(CAppState& state, MessageBoxPort& boxes, ResolveFn resolves,
                             const AccountFields& account, QWidget* parent)
    : QDialog(parent),
      state_(state),
      boxes_(boxes),
      resolves_(std::move(resolves)),
      link_(std::make_shared<WorkerLink>(this)) {
    setWindowTitle(Tx(97));
    auto* heading = Heading(98, this);
    type_ = new QComboBox(this);
    // Texts 92 to 96 fill indexes 0 to 4, so a list index is the server type number itself.
    for (int n = 92; n <= 96; ++n) {
        type_->addItem(Tx(n));
    }
    server_ = new QLineEdit(this);
    server_->setMaxLength(kAccountTextLimit);
    port_ = new QLineEdit(this);
    // The validator still allows empty or partly typed text, so fields() has to handle text that
    // does not parse.
    port_->setValidator(new QIntValidator(0, kMaxPort, port_));
    email_ = new QLineEdit(this);
    email_->setMaxLength(kAccountTextLimit);
    recipient_ = new QCheckBox(Tx(107), this);
    user_ = new QLineEdit(this);
    user_->setMaxLength(kAccountTextLimit);
    password_ = new QLineEdit(this);
    password_->setMaxLength(kAccountTextLimit);
    password_->setEchoMode(QLineEdit::Password);
    test_ = new QPushButton(Tx(115), this);
    auto* testHint = new QLabel(Tx(220), this);
    testHint->setWordWrap(true);
    auto* helpHeading = Heading(750, this);
    ok_ = new QPushButton(Tx(100), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(Tx(101), this);

    auto* form = new QGridLayout;
    // Text 0 marks a row without a label, because the check box carries its own text.
    const std::pair<int, QWidget*> rows[] = {{99, type_},     {102, server_},  {103, port_},
                                             {106, email_},   {0, recipient_}, {104, user_},
                                             {105, password_}};
    int row = 0;
    for (const auto& [text, field] : rows) {
        if (text != 0) {
            auto* label = new QLabel(Tx(text), this);
            label->setBuddy(field);
            form->addWidget(label, row, 0);
        }
        form->addWidget(field, row, 1);
        ++row;
    }
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(test_);
    testRow->addWidget(testHint, 1);
    // The test row goes in the form's next free row, under the password.
    form->addLayout(testRow, row, 1);
    form->setColumnStretch(1, 1);

    auto* help = new QGridLayout;
    // Each pair holds a button's text and the UI text holding the address it opens.
    const std::pair<int, int> links[] = {{751, 752}, {753, 754}, {755, 756}, {757, 758}};
    std::vector<QPushButton*> helpButtons;
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(Tx(links[i].first), this);
        button->setAutoDefault(false);
        const int address = links[i].second;
        connect(button, &QPushButton::clicked, this,
                [this, address] { OpenAddressForUser(*this, state_, boxes_, UiText(address)); });
        // i % 2 gives the row and i / 2 the column, so buttons 0 and 1 fill column 0 and buttons 2
        // and 3 fill column 1. The stretch on column 2 keeps them to the left.
        help->addWidget(button, i % 2, i / 2);
        helpButtons.push_back(button);
    }
    help->setColumnStretch(2, 1);

    auto* buttons = ButtonRow({}, ok_, cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(form);
    layout->addSpacing(12);
    layout->addWidget(helpHeading);
    layout->addLayout(help);
    layout->addStretch(1);
    layout->addLayout(buttons);

    SetFont(state_.headingFont, {heading, helpHeading});
    setMinimumWidth(780);

    QWidget* order[] = {type_, server_,   port_, email_, recipient_,
                        user_, password_, test_, ok_,    cancel_};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
    // The help buttons come after Cancel in the tab order.
    QWidget* last = cancel_;
    for (QPushButton* b : helpButtons) {
        setTabOrder(last, b);
        last = b;
    }

    // A stored type outside 0 to 4 leaves nothing selected, which is index -1, and fields() then
    // returns -1.
    type_->setCurrentIndex(account.serverType >= 0 && account.serverType <= 4 ? account.serverType
                                                                              : -1);
    server_->setText(Qs(account.server));
    port_->setText(QString::number(account.port));
    email_->setText(Qs(account.email));
    recipient_->setChecked(account.recipientFilter);
    user_->setText(Qs(account.user));
    password_->setText(Qs(account.password));

    // textEdited fires only for the user's edits and not for setText, so the lowercasing does not
    // trigger itself. The cursor is restored because setText moves it to the end.
    connect(server_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int cursor = server_->cursorPosition();
        server_->setText(text.toLower());
        server_->setCursorPosition(cursor);
    });
    // activated fires only on the user's choice, so loading a stored type does not replace the
    // stored port.
    connect(type_, &QComboBox::activated, this, &AccountDialog::OnServerType);
    connect(ok_, &QPushButton::clicked, this, &AccountDialog::OnOk);
    connect(cancel_, &QPushButton::clicked, this, &AccountDialog::reject);
    connect(test_, &QPushButton::clicked, this, &AccountDialog::OnTest);
}

AccountDialog::~AccountDialog() {
    link_->Detach();
}

AccountFields AccountDialog::fields() const {
    AccountFields a;
    a.serverType = type_->currentIndex();
    a.server = Us(server_->text());
    bool ok = false;
    a.port = port_->text().toInt(&ok);
    // Empty or unparsable text becomes -1, which fails the port range check in IsValidAccount.
    if (!ok) {
        a.port = -1;
    }
    a.email = Us(email_->text());
    a.recipientFilter = recipient_->isChecked();
    a.user = Us(user_->text());
    a.password = Us(password_->text());
    return a;
}

void AccountDialog::reject() {
    // Detaching before closing keeps a test result that arrives after Cancel from being shown.
    link_->Detach();
    QDialog::reject();
}

void AccountDialog::OnServerType(int index) {
    // DefaultPort gives 143 for index -1 or any unknown index.
    port_->setText(QString::number(DefaultPort(index)));
}

bool AccountDialog::Validate() {
    if (IsValidAccount(fields())) {
        return true;
    }
    // The dialog stays open so the user can correct the fields.
    boxes_.Show(UiText(112), UiText(113), MsgIcon::Information, MsgButtons::Ok);
    return false;
}

void AccountDialog::OnOk() {
    if (Validate()) {
        accept();
    }
}

void AccountDialog::OnTest() {
    if (!Validate()) {
        return;
    }
    const bool started = StartWorker<DialogMessage>(
        link_,
        [account = fields(), resolves = resolves_, transport = MailTransport(state_)] {
            return TestAccount(account, resolves, transport);
        },
        [this](DialogMessage message) {
            ShowMessage(boxes_, message);
            SetBusy(this, false, cancel_);
            testRunning_ = false;
        });
    // The dialog has not been made busy yet, so a start failure only needs reporting.
    if (!started) {
        ShowWorkerNotStarted(boxes_, u"Test Email Account");
        return;
    }
    testRunning_ = true;
    SetBusy(this, true, cancel_);
}
