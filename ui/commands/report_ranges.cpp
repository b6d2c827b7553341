/*
 * Computes the report's from and to times in local time. The end is always the last second of
 * today, and the start depends on the chosen range. AtTime keeps the local date of t and replaces
 * only the time of day.
 */
#include "ui/commands/report_ranges.h"

#include "core/state/app_state.h"

namespace {

constexpr txt::Time kDay = 86400;

txt::Time AtTime(txt::Time t, int hour, int minute, int second) {
    txt::LocalTime lt = txt::ToLocal(t);
    lt.hour = hour;
    lt.minute = minute;
    lt.second = second;
    return txt::FromLocal(lt);
}

}  // namespace

txt::Time StartOfDay(txt::Time t) {
    return AtTime(t, 0, 0, 0);
}

txt::Time EndOfDay(txt::Time t) {
    return AtTime(t, 23, 59, 59);
}

void ApplyReportRange(CAppState& state, ReportRange range, txt::Time now) {
    // The end is set before the switch, so every range shares it.
    state.reportTo = EndOfDay(now);
    switch (range) {
        case ReportRange::AllToday:
            state.reportConnection = -1;
            state.reportFrom = StartOfDay(now);
            break;
        case ReportRange::Today:
            state.reportFrom = StartOfDay(now);
            break;
        case ReportRange::LastHour:
            // LastHour is the only range that is not snapped to a day or month start.
            state.reportFrom = now - 3600;
            break;
        case ReportRange::Last7Days:
            // For example, if now is Wednesday 15:00, the start is local midnight of the Wednesday
            // before, which covers seven whole days plus today.
            state.reportFrom = StartOfDay(now - 7 * kDay);
            break;
        case ReportRange::Last31Days:
            state.reportFrom = StartOfDay(now - 31 * kDay);
            break;
        case ReportRange::ThisMonth: {
            txt::LocalTime lt = txt::ToLocal(now);
            // The month start is built from local fields, so it follows the local calendar.
            lt.day = 1;
            lt.hour = lt.minute = lt.second = 0;
            state.reportFrom = txt::FromLocal(lt);
            break;
        }
    }
}
