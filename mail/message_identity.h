// A message's identity in the message history and the steps of a run that use it.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "mail/run_records.h"

class CAppState;
struct MessageTexts;

struct MessageIdentity {
    std::u16string muid;   // server identity: POP3 UIDL or IMAP UID
    std::u16string msgid;  // Message-ID in the form the history keeps (message_id_form.h)
    // The Message-ID as earlier versions kept it, for their history rows; such a row counts
    // only together with `muid`, since other IDs share its form.
    std::u16string earlierMsgid;
};

// The server identity reduced to the identity characters and to the history column's
// length; the Message-ID in its kept and its earlier form.
MessageIdentity Pop3Identity(std::string_view uidl, std::u16string_view messageId);
// The UID written as an unsigned decimal number; -1 (no UID) as "1".
MessageIdentity ImapIdentity(std::int64_t uid, std::u16string_view messageId);

// True when the message is passed over: it was written for this connection already (never
// with the history off), or the history cannot be read, which is logged with the message's
// log suffix; such a message stays on the server and is tried again by the next run.
bool IsDuplicate(CAppState& state, const ConnectionValues& connection, const MessageIdentity& id,
                 const MessageTexts& texts);

// The same, told apart: New, Written (for this connection already), or Unreadable (the
// history cannot be read; logged as above).
enum class HistoryVerdict { New, Written, Unreadable };
HistoryVerdict CheckHistory(CAppState& state, const ConnectionValues& connection,
                            const MessageIdentity& id, const MessageTexts& texts);

// True only when the history can be read and knows nothing of the message; nothing is
// logged. For deciding ahead of time which messages are worth fetching.
bool IsNewToHistory(CAppState& state, const ConnectionValues& connection,
                    const MessageIdentity& id);

// The identities whose rows one session wrote, matched as the history matches them: a
// later message of the session that the history finds written is a twin of one of them
// when it is in here, else a message written by an earlier run.
class WrittenIdentities {
  public:
    void Add(const MessageIdentity& id) { keys_.insert(Key(id)); }
    bool Contains(const MessageIdentity& id) const { return keys_.count(Key(id)) > 0; }

  private:
    static std::u16string Key(const MessageIdentity& id);
    std::set<std::u16string> keys_;
};

// After a message's row was written: its history row counts it (unless the history is off;
// a count the history cannot take is logged with `logSuffix` and kept for later,
// pending_counts.h) and the run counter grows by one.
void CountWrittenMessage(CAppState& state, const ConnectionValues& connection,
                         const MessageIdentity& id, const std::u16string& logSuffix);
