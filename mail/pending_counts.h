// Counts of written rows that the message history could not take when the row was written
// (another program held the configuration database, for example). They wait in a small
// file in the data folder until the history takes them, so that no later run takes their
// messages for new ones and writes them again.
//
// The file holds one line per count: connection ID, MUID and MSGID separated by tabs (the
// identities in printable ASCII, in the form earlier versions wrote or the kept one). Only
// the one run of a configuration uses it; each change still holds a lock on the file, and
// adding a count twice counts it once, so two programs that meet at it lose nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class CAppState;

struct PendingCount {
    int connectionId = 0;
    std::u16string muid;
    std::u16string msgid;
};

inline constexpr std::u16string_view kPendingCountsFileName = u"history_counts.pending";
// A larger file is not read, and no count is added to a file that would grow beyond it.
inline constexpr std::size_t kPendingCountsMaxBytes = 1 << 20;
// Damaged lines of the file are moved to the end of the file of damaged lines beside it,
// "<file>" + this, while that stays within kPendingDamagedMaxBytes.
inline constexpr std::string_view kDamagedLinesSuffix = ".damaged";
inline constexpr std::size_t kPendingDamagedMaxBytes = 8 * kPendingCountsMaxBytes;
// A file that cannot be read as counts at all is set aside whole as "<file>" + this, or
// with ".2" up to ".9" added where that is taken; none is ever replaced. A name of its own,
// so that damaged lines are never added to a file set aside.
inline constexpr std::string_view kSetAsideSuffix = ".unreadable";
inline constexpr int kSetAsideMaxFiles = 9;

// The file in the state's data folder.
std::u16string PendingCountsPath(const CAppState& state);

// Appends the count to the file (created private), synced with its folder before this
// returns; a last line cut short by a crash is ended first. Logs that the count was kept,
// or why it could not be, followed by `logSuffix`.
bool KeepPendingCount(CAppState& state, const PendingCount& count, const std::u16string& logSuffix);

// Adds the kept counts to the history and takes them out of the file once added (the file
// goes when none is left); logs how many. Damaged lines are moved to the end of the file
// of damaged lines (they stay in the file when that cannot be done); a file that cannot be
// read as one (not a file, a link, no access, beyond the bound) is set aside whole (see
// kSetAsideSuffix); all is logged. False,
// after a log line, when counts of `connectionId` stay because the history cannot take them
// now, and when the file cannot be read for a passing reason (no descriptors left, EIO): the
// connection's history must not be read then, and the file stays as it is.
bool ApplyPendingCounts(CAppState& state, int connectionId);
