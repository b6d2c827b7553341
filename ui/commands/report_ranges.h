// The quick ranges of the report page: the report filter set from the current time.
#pragma once

#include "platform/text/clock.h"

class CAppState;

enum class ReportRange { AllToday, Today, LastHour, Last7Days, ThisMonth, Last31Days };

// Local midnight and the last second of the day that `t` falls on.
txt::Time StartOfDay(txt::Time t);
txt::Time EndOfDay(txt::Time t);

// Sets the report range for `now`; AllToday also sets the report connection to -1, the
// others keep it.
void ApplyReportRange(CAppState& state, ReportRange range, txt::Time now);
