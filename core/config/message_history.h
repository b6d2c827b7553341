// The message history (ZARVINDO_EML): the duplicate check and the count of a run, the
// .eml path of a row, the reset of a connection's rows and the deletion of all rows.
// Message identities reach the database as bound values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/text/clock.h"

class CAppState;
class MessageBoxPort;

// A history row matches on MSGID alone when MSGID is in the kept form and its identity
// characters (IdCharsOfForm, message_id_form.h) contain "@" and are more than 10, otherwise
// on MUID and MSGID together. A row in an earlier form stands only for the message it was
// written for, so it always needs its MUID; so does a count kept in that form.
bool MatchesOnMessageIdAlone(const std::u16string& msgId);

// True when a matching row of the connection has RECORDS > 0; always false with
// `noHistory` 1. A row that an earlier version wrote matches with `earlierMsgId` in place
// of `msgId` (same rule: with its MUID). None when the database cannot be opened
// or the rows cannot be read (at once while state.configLocked is set): the caller cannot
// tell a new message from one already written.
std::optional<bool> IsMessageProcessed(CAppState& state, int connectionId,
                                       const std::u16string& muid, const std::u16string& msgId,
                                       std::int32_t noHistory,
                                       const std::optional<std::u16string>& earlierMsgId = {});

// Adds 1 to RECORDS of the newest matching row. False on a database failure (at once while
// state.configLocked is set) and when no row matches.
bool AddMessageRecords(CAppState& state, int connectionId, const std::u16string& muid,
                       const std::u16string& msgId);

// The same on a connection that gives up after about kCountLockWait (config_setup.h) when
// another program holds the database: Busy then, without a change and without setting
// state.configLocked. Failed on any other failure and when no row matches (at once while
// state.configLocked is set).
enum class CountAdd { Added, Busy, Failed };
CountAdd AddMessageRecordsSoon(CAppState& state, int connectionId, const std::u16string& muid,
                               const std::u16string& msgId);

// Adds a count that was kept because the history could not take it when its row was
// written: RECORDS of the newest matching row becomes 1 when it is 0. A row counted already
// is left alone, so a count applied twice counts once.
enum class KeptCount {
    Counted,
    NothingToCount,  // no matching row, or the newest one is counted already
    Failed,          // a database failure (at once while state.configLocked is set)
};
KeptCount AddKeptMessageRecords(CAppState& state, int connectionId, const std::u16string& muid,
                                const std::u16string& msgId);

// FILE of the history row; empty when none or on failure.
std::u16string GetMessageFile(CAppState& state, int historyId);

// Marks the connection's rows received from `from` to `to` (inclusive) with MUID and MSGID
// "R", so that their messages count as new; returns how many. A negative ID does nothing.
// A database error is shown with the driver's text and ends the reset.
int ResetMessageHistory(CAppState& state, int connectionId, txt::Time from, txt::Time to,
                        MessageBoxPort& boxes);

// Asks first; deletes every history row (IDs are not reused), logs and confirms. False when
// the user says no or the rows cannot be deleted.
bool ClearMessageHistory(CAppState& state, MessageBoxPort& boxes);
