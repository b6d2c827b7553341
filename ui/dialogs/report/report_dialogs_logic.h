// What the report filter and the history reset dialogs decide, without widgets: the
// connection list, a date joined with a time of day, and the checks before storing.
#pragma once

#include <string>
#include <vector>

#include "platform/text/clock.h"

class CAppState;
class MessageBoxPort;

struct ConnectionEntry {
    std::u16string text;
    int id = -1;
    bool operator==(const ConnectionEntry&) const = default;
};

// The connections by name; with `allText` first an entry of that text for all (-1).
// A read error is shown and gives the list without connections.
std::vector<ConnectionEntry> ReportConnectionEntries(CAppState& state, MessageBoxPort& boxes,
                                                     const std::u16string* allText);

// The calendar day of `date` at the time of day of `time`, local time.
txt::Time JoinDateAndTime(txt::Time date, txt::Time time);

// The report filter's OK: stores connection and range in the state.
void ApplyReportFilter(CAppState& state, int connection, txt::Time from, txt::Time to);

// The reset's OK: without a connection (-1) the user is told to choose one and false comes
// back (the dialog stays); otherwise the history rows are reset and true comes back.
bool ApplyHistoryReset(CAppState& state, MessageBoxPort& boxes, int connection, txt::Time from,
                       txt::Time to);
