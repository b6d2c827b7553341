/*
 * Edits which account a connection reads and its three filter rules. Index 0 of checks_ and edits_
 * is the sender rule, 1 the subject rule and 2 the ignore rule; Show, rules and OnRule all use
 * that order. The constructor reads the stored filter and account, and OnOk writes them back
 * through the connection store. The account list is reloaded after a new account is added through
 * the callback.
 */
#include "ui/dialogs/connection/connection_account_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/config/connection_store.h"
#include "ui/widgets/dialog_text_edit.h"

namespace {

// Index of the ignore rule in checks_ and edits_.
constexpr int kIgnore = 2;

QLabel* WrappedLabel(int text, QWidget* parent) {
    auto* label = new QLabel(Tx(text), parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

ConnectionAccountDialog::ConnectionAccountDialog(CAppState& state, MessageBoxPort& boxes,
                                                 int connectionId, std::function<int()> addAccount,
                                                 QWidget* parent)
    : QDialog(parent),
      state_(state),
      boxes_(boxes),
      connectionId_(connectionId),
      addAccount_(std::move(addAccount)) {
    setWindowTitle(Tx(167));
    auto* heading = WrappedLabel(170, this);
    accounts_ = new QComboBox(this);
    add_ = new QPushButton(Tx(180), this);
    add_->setAutoDefault(false);
    auto* accountHint = WrappedLabel(181, this);
    const int checkTexts[] = {182, 183, 213};
    const int hintTexts[] = {184, 185, 214};
    QLabel* hints[3];
    for (int i = 0; i < 3; ++i) {
        checks_[i] = new QCheckBox(Tx(checkTexts[i]), this);
        edits_[i] = new DialogTextEdit(this);
        // Three text lines plus 12 pixels for the frame.
        edits_[i]->setFixedHeight(edits_[i]->fontMetrics().lineSpacing() * 3 + 12);
        hints[i] = WrappedLabel(hintTexts[i], this);
        connect(checks_[i], &QCheckBox::clicked, this, [this, i](bool on) { OnRule(i, on); });
        // setPlainText fires textChanged again, but the text is then within the limit, so the
        // truncation runs only once per change.
        connect(edits_[i], &QPlainTextEdit::textChanged, this, [edit = edits_[i]] {
            if (edit->toPlainText().size() > kFilterTextLimit) {
                // Truncating resets the cursor to the start, because the text is replaced as a
                // whole.
                edit->setPlainText(edit->toPlainText().left(kFilterTextLimit));
            }
        });
    }
    ok_ = new QPushButton(Tx(168), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(Tx(169), this);

    auto* accountRow = new QHBoxLayout;
    accountRow->addWidget(accounts_, 1);
    accountRow->addWidget(add_);
    auto* buttons = ButtonRow({}, ok_, cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(accountRow);
    layout->addSpacing(12);
    layout->addWidget(accountHint);
    for (int i = 0; i < 3; ++i) {
        layout->addWidget(checks_[i]);
        layout->addWidget(edits_[i]);
        layout->addWidget(hints[i]);
    }
    layout->addStretch(1);
    layout->addLayout(buttons);
    SetFont(state.headingFont, {heading, accountHint});
    SetFont(state.fieldFont, {edits_[0], edits_[1], edits_[2]});
    setMinimumWidth(680);

    // Chains focus through the controls in the order they are laid out.
    QWidget* order[] = {accounts_, add_,       checks_[0], edits_[0], checks_[1],
                        edits_[1], checks_[2], edits_[2],  ok_,       cancel_};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }

    std::int32_t accountId = -1;
    std::u16string filter;
    GetConnectionAccountFilter(state_, connectionId_, accountId, filter);
    // The rules come from the stored FILTER text; ReadFilterRules gives an off sender or subject
    // rule the text "*".
    Show(ReadFilterRules(filter));
    // If the stored account ID is not in the list, no entry is selected and OK will refuse.
    FillAccounts(accountId);

    connect(add_, &QPushButton::clicked, this, &ConnectionAccountDialog::OnAdd);
    connect(ok_, &QPushButton::clicked, this, &ConnectionAccountDialog::OnOk);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // With no accounts at all, the dialog is disabled and the new-account flow runs from the event
    // loop 100 ms after construction.
    if (accounts_->count() == 0) {
        setEnabled(false);
        QTimer::singleShot(100, this, [this] {
            OnAdd();
            // Re-enabled whether or not an account was added; if none was added, the list stays
            // empty and OK shows the warning.
            setEnabled(true);
        });
    }
}

void ConnectionAccountDialog::Show(const FilterRules& rules) {
    const FilterRule* all[] = {&rules.sender, &rules.subject, &rules.ignore};
    for (int i = 0; i < 3; ++i) {
        checks_[i]->setChecked(all[i]->on);
        edits_[i]->setPlainText(Qs(all[i]->text));
        edits_[i]->setEnabled(all[i]->on);
    }
}

FilterRules ConnectionAccountDialog::rules() const {
    FilterRules r;
    FilterRule* all[] = {&r.sender, &r.subject, &r.ignore};
    for (int i = 0; i < 3; ++i) {
        all[i]->on = checks_[i]->isChecked();
        all[i]->text = JoinRuleLines(Us(edits_[i]->toPlainText()));
    }
    return r;
}

int ConnectionAccountDialog::accountId() const {
    // An empty list or no selection gives -1; otherwise the ID stored with the entry.
    return accounts_->currentIndex() < 0 ? -1 : accounts_->currentData().toInt();
}

void ConnectionAccountDialog::FillAccounts(int select) {
    accounts_->clear();
    std::u16string error;
    for (const ComboItem& item : ListAccounts(state_, &error)) {
        accounts_->addItem(Qs(item.text), item.id);
    }
    // The driver's error is shown but any rows read before it stay in the list.
    if (!error.empty()) {
        boxes_.Show(error, u"", MsgIcon::Error, MsgButtons::Ok);
    }
    // findData gives -1 for an ID not in the list, which leaves nothing selected.
    accounts_->setCurrentIndex(accounts_->findData(select));
}

void ConnectionAccountDialog::OnAdd() {
    // Without a callback nothing is added; on -1 the list and selection stay as they were.
    const int id = addAccount_ ? addAccount_() : -1;
    if (id != -1) {
        FillAccounts(id);
    }
}

void ConnectionAccountDialog::OnRule(int rule, bool on) {
    // The current rules are read from all the controls, but only the clicked rule's edit is
    // written back.
    FilterRules r = rules();
    FilterRule* all[] = {&r.sender, &r.subject, &r.ignore};
    if (rule == kIgnore) {
        // Unticking ignore empties its text. Ticking subject empties it, and unticking subject
        // puts "*" back.
        SwitchIgnoreRule(*all[rule], on);
    } else {
        SwitchListRule(*all[rule], on);
    }
    edits_[rule]->setPlainText(Qs(all[rule]->text));
    edits_[rule]->setEnabled(on);
}

void ConnectionAccountDialog::OnOk() {
    const int id = accountId();
    // Without an account nothing is stored and the dialog stays open.
    if (id == -1) {
        boxes_.Show(UiText(551), UiText(550), MsgIcon::Exclamation, MsgButtons::Ok);
        return;
    }
    // Each rule's text goes in as rules() gives it, line breaks already joined; an off sender or
    // subject rule is stored as "*".
    SetConnectionAccountFilter(state_, connectionId_, id, MakeFilterText(rules()));
    accept();
}
