// The run's writes to the message history beyond the history store's own operations.
#pragma once

#include <string>

class CAppState;

struct HistoryRow {
    int connectionId = 0;
    int accountId = 0;
    int records = 0;
    std::u16string from;
    std::u16string to;
    std::u16string subject;
    std::u16string file;
    std::u16string muid;
    std::u16string msgid;
};

enum class HistoryAdd {
    Added,
    Unavailable,  // the database or the history table could not be opened: no row
    Failed,       // adding the row failed
};

// Adds one row with RECEIVED = now. Failed at once while state.configLocked is set.
HistoryAdd AddHistoryRow(CAppState& state, const HistoryRow& row);
