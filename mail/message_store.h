// Storing a fetched message before its row is written: the .eml copy (unless switched
// off) and its message-history row with RECORDS 0 (unless the history is off).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/state/target_session.h"
#include "mail/message_identity.h"
#include "mail/run_records.h"

class CAppState;

struct MessageTexts {
    std::u16string from;  // whole From header
    std::u16string subject;
    std::u16string to;  // first To recipient
};

// True when the message may be processed. `emlPath` receives the copy's path relative to
// the message copy folder, or the empty text when no copy is saved.
bool StoreMessage(CAppState& state, const mailkit::Email& message,
                  const ConnectionValues& connection, const AccountValues& account,
                  const MessageTexts& texts, int records, const std::u16string& muid,
                  const std::u16string& msgid, std::u16string& emlPath);

// The middle of both retrievals for one fetched message: store it, write its row, log
// the row and count it. The message's log suffix when the row was written; otherwise the
// message counts in state.runUnwritten.
std::optional<std::u16string> WriteFetchedMessage(CAppState& state, const mailkit::Email& message,
                                                  const ConnectionValues& connection,
                                                  const AccountValues& account,
                                                  const MessageTexts& texts,
                                                  const MessageIdentity& id,
                                                  const ProcessMessageFn& process);

// Logged when a retrieval ends its session because the target stayed locked.
inline constexpr std::u16string_view kTargetLocked =
    u"The target database is locked by another program; the session ends. The messages "
    u"stay on the server and are written by a later run.";

// Logged when a retrieval ends its session because the configuration database stayed
// locked beyond its wait.
inline constexpr std::u16string_view kConfigLocked =
    u"The configuration database (zarvindo.db) is locked by another program; the session "
    u"ends. The messages stay on the server and are written by a later run.";
// The line a retrieval logs when the target writer ended its session (kTargetLocked, or
// that the target cannot be reached).
std::u16string TargetStopText(TargetStop why);

// At most 255 UTF-16 units, never ending inside a surrogate pair.
std::u16string FitColumn(std::u16string_view text);
