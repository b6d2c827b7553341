// The report filter and the history reset: a connection and a received-between range,
// each end a date and a time of day.
#pragma once

#include <QDialog>
#include <vector>

#include "platform/text/clock.h"
#include "ui/dialogs/report/report_dialogs_logic.h"

class CAppState;
class MessageBoxPort;
class QComboBox;
class QDateEdit;
class QTimeEdit;

class ReportRangeDialog : public QDialog {
    Q_OBJECT

  public:
    enum class Kind { Filter, Reset };
    // `connection` is preselected; for a reset other than -1 it cannot be changed.
    ReportRangeDialog(Kind kind, CAppState& state, MessageBoxPort& boxes, int connection,
                      txt::Time from, txt::Time to, QWidget* parent = nullptr);

    int Connection() const;
    txt::Time From() const;
    txt::Time To() const;

    QComboBox* ConnectionBox() const { return connections_; }
    void SetRange(txt::Time from, txt::Time to);

  public slots:
    void accept() override;

  private:
    Kind kind_;
    CAppState& state_;
    MessageBoxPort& boxes_;
    QComboBox* connections_ = nullptr;
    QDateEdit* fromDate_ = nullptr;
    QTimeEdit* fromTime_ = nullptr;
    QDateEdit* toDate_ = nullptr;
    QTimeEdit* toTime_ = nullptr;
};

// The report filter; on OK the state's filter is set.
bool RunReportFilter(CAppState& state, MessageBoxPort& boxes, QWidget* parent);
// The history reset of `connection` (-1: chosen in the dialog) over the range; on OK the
// rows are reset.
bool RunHistoryReset(CAppState& state, MessageBoxPort& boxes, int connection, txt::Time from,
                     txt::Time to, QWidget* parent);
