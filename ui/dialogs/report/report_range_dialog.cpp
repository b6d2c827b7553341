/*
 * One dialog class serves both the report filter and the history reset, choosing texts, object
 * name, icon and default button by Kind. The constructor fills the connection combo from
 * ReportConnectionEntries, builds four date and time editors and then sets them through SetRange.
 * Connection, From and To read the widgets back, with each end joined again through local time.
 * accept() passes those values to ApplyReportFilter or ApplyHistoryReset and closes the dialog
 * only if that step allows it. RunReportFilter starts from the state's stored filter, while
 * RunHistoryReset starts from its own arguments.
 */
#include "ui/dialogs/report/report_range_dialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "core/state/app_state.h"
#include "core/texts/ui_text.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/field_editor/editor_fonts.h"

namespace {

// UiText ids for each visible string, in field order, with one set per Kind.
struct Texts {
    int caption, heading, between, andText, ok, cancel, all;
};
constexpr Texts kFilter{295, 298, 300, 301, 296, 297, 299};
constexpr Texts kReset{440, 441, 442, 443, 444, 445, 446};

// Splits a time into a local calendar date for QDateEdit. TimeOf does the same for the time of
// day, and Join reverses both.
QDate DateOf(txt::Time t) {
    const txt::LocalTime lt = txt::ToLocal(t);
    return QDate(lt.year, lt.month, lt.day);
}

QTime TimeOf(txt::Time t) {
    const txt::LocalTime lt = txt::ToLocal(t);
    return QTime(lt.hour, lt.minute, lt.second);
}

// The editors hold whole seconds only, so anything finer in the original time is lost on the round
// trip.
txt::Time Join(const QDate& d, const QTime& t) {
    return txt::FromLocal({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), 0});
}

}  // namespace

ReportRangeDialog::ReportRangeDialog(Kind kind, CAppState& state, MessageBoxPort& boxes,
                                     int connection, txt::Time from, txt::Time to, QWidget* parent)
    : QDialog(parent), kind_(kind), state_(state), boxes_(boxes) {
    // Binds to a constexpr global, so the reference stays valid for the whole constructor.
    const Texts& t = kind == Kind::Filter ? kFilter : kReset;
    setObjectName(kind == Kind::Filter ? QStringLiteral("reportFilter")
                                       : QStringLiteral("historyReset"));
    setWindowTitle(Tx(t.caption));
    const QFont dialogFont = UiFont(state.dialogFont, font());
    const QFont headingFont = UiFont(state.headingFont, HeadingFallback(dialogFont));
    setFont(dialogFont);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(style()
                        ->standardIcon(kind == Kind::Filter ? QStyle::SP_FileDialogContentsView
                                                            : QStyle::SP_BrowserReload)
                        .pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    auto* heading = new QLabel(Tx(t.heading));
    heading->setFont(headingFont);
    heading->setWordWrap(true);
    top->addWidget(heading, 1);
    layout->addLayout(top);

    connections_ = new QComboBox;
    connections_->setObjectName(QStringLiteral("connection"));
    // A reset opened for one connection lists only real connections, with no "all" entry, and
    // locks the combo to that one.
    const bool fixed = kind == Kind::Reset && connection != -1;
    const std::u16string all = UiText(t.all);
    for (const auto& e : ReportConnectionEntries(state, boxes, fixed ? nullptr : &all)) {
        connections_->addItem(QString::fromStdU16String(e.text), e.id);
    }
    // If `connection` matches no item, findData gives -1 and nothing is selected. Connection()
    // then reports -1.
    connections_->setCurrentIndex(connections_->findData(connection));
    connections_->setEnabled(!fixed);
    layout->addWidget(connections_);

    auto* between = new QLabel(Tx(t.between));
    between->setFont(headingFont);
    layout->addWidget(between);
    // Month comes first with US order and day first otherwise; the year always has four digits.
    const QString dateFormat =
        state.usDateOrder ? QStringLiteral("MM/dd/yyyy") : QStringLiteral("dd.MM.yyyy");
    // Captures `dateFormat` by reference. This holds because the lambda is only called inside this
    // constructor.
    const auto dateEdit = [&dateFormat] {
        auto* e = new QDateEdit;
        e->setDisplayFormat(dateFormat);
        e->setCalendarPopup(true);
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    const auto timeEdit = [] {
        auto* e = new QTimeEdit;
        e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    fromDate_ = dateEdit();
    fromTime_ = timeEdit();
    toDate_ = dateEdit();
    toTime_ = timeEdit();
    auto* range = new QGridLayout;
    range->addWidget(fromDate_, 0, 0);
    range->addWidget(fromTime_, 0, 1);
    auto* andLabel = new QLabel(Tx(t.andText));
    andLabel->setFont(headingFont);
    andLabel->setAlignment(Qt::AlignCenter);
    range->addWidget(andLabel, 1, 0, 1, 2);
    range->addWidget(toDate_, 2, 0);
    range->addWidget(toTime_, 2, 1);
    layout->addLayout(range);
    // Must come after all four editors exist, since SetRange writes into each of them.
    SetRange(from, to);

    auto* ok = new QPushButton(Tx(t.ok));
    ok->setObjectName(QStringLiteral("ok"));
    auto* cancel = new QPushButton(Tx(t.cancel));
    // The reset defaults to Cancel.
    ok->setDefault(kind == Kind::Filter);
    cancel->setDefault(kind == Kind::Reset);
    // Connects to the overridden accept below, so OK runs the apply step before the dialog can
    // close.
    connect(ok, &QPushButton::clicked, this, &ReportRangeDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &ReportRangeDialog::reject);
    auto* buttons = ButtonRow({}, ok, cancel);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

void ReportRangeDialog::SetRange(txt::Time from, txt::Time to) {
    fromDate_->setDate(DateOf(from));
    fromTime_->setTime(TimeOf(from));
    toDate_->setDate(DateOf(to));
    toTime_->setTime(TimeOf(to));
}

int ReportRangeDialog::Connection() const {
    // No selection counts as -1, the same value as the "all" entry.
    return connections_->currentIndex() < 0 ? -1 : connections_->currentData().toInt();
}

txt::Time ReportRangeDialog::From() const {
    return Join(fromDate_->date(), fromTime_->time());
}

txt::Time ReportRangeDialog::To() const {
    return Join(toDate_->date(), toTime_->time());
}

void ReportRangeDialog::accept() {
    if (kind_ == Kind::Filter) {
        ApplyReportFilter(state_, Connection(), From(), To());
    } else if (!ApplyHistoryReset(state_, boxes_, Connection(), From(), To())) {
        return;
    }
    QDialog::accept();
}

bool RunReportFilter(CAppState& state, MessageBoxPort& boxes, QWidget* parent) {
    // Starts from the filter last stored in the state. Cancelling leaves that filter untouched,
    // since only accept() writes to it.
    ReportRangeDialog dialog(ReportRangeDialog::Kind::Filter, state, boxes, state.reportConnection,
                             state.reportFrom, state.reportTo, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool RunHistoryReset(CAppState& state, MessageBoxPort& boxes, int connection, txt::Time from,
                     txt::Time to, QWidget* parent) {
    ReportRangeDialog dialog(ReportRangeDialog::Kind::Reset, state, boxes, connection, from, to,
                             parent);
    return dialog.exec() == QDialog::Accepted;
}
