/*
 * Carries out the report dialogs' widget-free steps. It builds the connection choices with an
 * optional "all" entry first, merges a calendar day with a time of day through local time, and on
 * OK either stores the filter or resets history rows.
 */
#include "ui/dialogs/report/report_dialogs_logic.h"

#include "core/config/message_history.h"
#include "core/state/app_state.h"
#include "core/state/message_box.h"
#include "core/texts/ui_text.h"
#include "ui/dialogs/connection/connection_settings.h"
#include "ui/pages/list_read.h"
#include "ui/pages/page_context.h"

std::vector<ConnectionEntry> ReportConnectionEntries(CAppState& state, MessageBoxPort& boxes,
                                                     const std::u16string* allText) {
    std::vector<ConnectionEntry> list;
    if (allText != nullptr) {
        // The id -1 stands for "all". The dialog's findData then selects this entry when the
        // stored filter is -1.
        list.push_back({*allText, -1});
    }
    std::u16string error;
    for (const ComboItem& item : ListConnections(state, &error)) {
        list.push_back({item.text, item.id});
    }
    ListProblems problems;
    if (!error.empty()) {
        problems.error = error;
    }
    // Any read error goes into the problems record to be reported. The list returned still holds
    // the "all" entry if one was asked for.
    ReportListProblems(PageContext{state, boxes, nullptr}, problems);
    return list;
}

// Example: a date at 10:00 on some day joined with a time reading 14:30:15 gives that same day at
// 14:30:15 local. Year, month and day always come from `date`.
txt::Time JoinDateAndTime(txt::Time date, txt::Time time) {
    txt::LocalTime day = txt::ToLocal(date);
    const txt::LocalTime clock = txt::ToLocal(time);
    day.hour = clock.hour;
    day.minute = clock.minute;
    day.second = clock.second;
    return txt::FromLocal(day);
}

void ApplyReportFilter(CAppState& state, int connection, txt::Time from, txt::Time to) {
    state.reportConnection = connection;
    state.reportFrom = from;
    state.reportTo = to;
}

bool ApplyHistoryReset(CAppState& state, MessageBoxPort& boxes, int connection, txt::Time from,
                       txt::Time to) {
    // -1 is the "all" entry, which a reset cannot act on. Returning false keeps the dialog open.
    if (connection == -1) {
        boxes.Show(UiText(553), UiText(552), MsgIcon::Exclamation, MsgButtons::Ok);
        return false;
    }
    ResetMessageHistory(state, connection, from, to, boxes);
    return true;
}
