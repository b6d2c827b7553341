/*
 * Keeps the message history in ZARVINDO_EML. It checks whether a message was already processed,
 * adds to the record count of its newest history row, reads a row's stored file, and resets or
 * clears history. A message is identified by its connection and message ID, plus its MUID for ID
 * forms that do not count alone. IdentityCondition writes that SQL and BindIdentity binds the
 * values in the same order, so the two must change together. The lookup and count calls give up at
 * once while state.configLocked is set.
 */
#include "core/config/message_history.h"

#include <cstdint>
#include <optional>

#include "core/config/config_setup.h"
#include "core/config/eml_recordset.h"
#include "core/config/message_id_form.h"
#include "core/state/app_state.h"
#include "core/state/message_box.h"
#include "core/texts/log_writer.h"
#include "core/texts/ui_text.h"
#include "platform/odbc/error.h"

// An ID counts alone only when it is not in the earlier form and its ID characters contain '@' and
// number more than ten. For example, eleven such characters with an '@' qualify, while ten do not.
bool MatchesOnMessageIdAlone(const std::u16string& msgId) {
    if (IsEarlierMessageIdForm(msgId)) {
        return false;
    }
    const std::u16string chars = IdCharsOfForm(msgId);
    return chars.find(u'@') != std::u16string::npos && chars.size() > 10;
}

namespace {

// The condition on one form of the message ID: with the MUID unless the ID alone counts.
std::u16string FormCondition(const std::u16string& msgId) {
    return MatchesOnMessageIdAlone(msgId) ? u"\"MSGID\" = ?" : u"(\"MUID\" = ? AND \"MSGID\" = ?)";
}

// The condition that finds a message's rows: its connection and either form of its ID
// (the IN keeps the search on the index of CONID and MSGID).
std::u16string IdentityCondition(const std::u16string& msgId,
                                 const std::u16string* otherForm = nullptr) {
    // With two forms the SQL reads CONID = ? AND MSGID IN (?, ?) AND (form A OR form B). The IN
    // adds two parameters, and each form adds one or two more depending on whether it needs the
    // MUID.
    return otherForm == nullptr
               ? u"\"CONID\" = ? AND " + FormCondition(msgId)
               : u"\"CONID\" = ? AND \"MSGID\" IN (?, ?) AND (" + FormCondition(msgId) + u" OR " +
                     FormCondition(*otherForm) + u")";
}

void BindForm(odbc::Statement& st, int& n, const std::u16string& muid,
              const std::u16string& msgId) {
    // This must make the same choice as FormCondition for the same ID, or the placeholders and the
    // bound values fall out of step.
    if (!MatchesOnMessageIdAlone(msgId)) {
        st.Bind(n++, muid);
    }
    st.Bind(n++, msgId);
}

void BindIdentity(odbc::Statement& st, int connectionId, const std::u16string& muid,
                  const std::u16string& msgId, const std::u16string* otherForm = nullptr) {
    // Parameter numbers start at 1. CONID comes first, then the two IN values, then each form's
    // MUID and ID, in the order IdentityCondition writes them.
    int n = 1;
    st.Bind(n++, std::int64_t{connectionId});
    if (otherForm != nullptr) {
        st.Bind(n++, msgId);
        st.Bind(n++, *otherForm);
    }
    BindForm(st, n, muid, msgId);
    if (otherForm != nullptr) {
        BindForm(st, n, muid, *otherForm);
    }
}

}  // namespace

std::optional<bool> IsMessageProcessed(CAppState& state, int connectionId,
                                       const std::u16string& muid, const std::u16string& msgId,
                                       std::int32_t noHistory,
                                       const std::optional<std::u16string>& earlierMsgId) {
    // A noHistory of 1 answers false without touching the database, so every message is treated as
    // new.
    if (noHistory == 1) {
        return false;
    }
    // An empty optional means the answer is unknown. It is kept apart from false, so a caller can
    // tell a locked or failed database from an unprocessed message.
    if (state.configLocked) {
        return std::nullopt;
    }
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return std::nullopt;
    }
    try {
        // The earlier form is searched as well only when it is given and differs from msgId; an
        // equal form would only repeat the condition.
        const std::u16string* otherForm =
            earlierMsgId && *earlierMsgId != msgId ? &*earlierMsgId : nullptr;
        odbc::Statement& st = state.configDatabase.Prepared(
            u"SELECT 1 FROM \"ZARVINDO_EML\" WHERE " + IdentityCondition(msgId, otherForm) +
            u" AND \"RECORDS\" > 0 LIMIT 1");
        BindIdentity(st, connectionId, muid, msgId, otherForm);
        st.Execute();
        const bool found = st.Fetch();
        // Closing the cursor lets the prepared statement run again on the next call.
        st.CloseCursor();
        return found;
    } catch (const odbc::Error& e) {
        NoteConfigLock(state, e);
        return std::nullopt;
    }
}

namespace {

std::u16string UpdateNewestRowSql(std::u16string_view assignment, std::u16string_view condition,
                                  const std::u16string& msgId) {
    // The subquery picks one ID, ordered by RECEIVED and then ID, both descending, so at most one
    // row is updated. `condition` is placed directly before the ID test, so it must be empty or
    // end in AND.
    return u"UPDATE \"ZARVINDO_EML\" SET " + std::u16string(assignment) + u" WHERE " +
           std::u16string(condition) + u"\"ID\" = (SELECT \"ID\" FROM \"ZARVINDO_EML\" WHERE " +
           IdentityCondition(msgId) + u" ORDER BY \"RECEIVED\" DESC, \"ID\" DESC LIMIT 1)";
}

// Sets `assignment` on the newest history row of the message where `condition` holds; of
// rows stored in the same second the later one counts as newer. The rows changed; none
// when the database could not be used.
std::optional<std::int64_t> UpdateNewestRow(CAppState& state, std::u16string_view assignment,
                                            std::u16string_view condition, int connectionId,
                                            const std::u16string& muid,
                                            const std::u16string& msgId) {
    if (state.configLocked) {
        return std::nullopt;
    }
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return std::nullopt;
    }
    try {
        odbc::Statement& st =
            state.configDatabase.Prepared(UpdateNewestRowSql(assignment, condition, msgId));
        BindIdentity(st, connectionId, muid, msgId);
        st.Execute();
        // A count of 0 means no history row matched, or `condition` did not hold on the newest
        // row.
        return st.RowCount();
    } catch (const odbc::Error& e) {
        NoteConfigLock(state, e);
        return std::nullopt;
    }
}

// COALESCE treats a NULL RECORDS as 0, so the first add sets it to 1.
constexpr std::u16string_view kAddOne = u"\"RECORDS\" = COALESCE(\"RECORDS\", 0) + 1";

}  // namespace

bool AddMessageRecords(CAppState& state, int connectionId, const std::u16string& muid,
                       const std::u16string& msgId) {
    // True only when a row actually changed; a locked or failing database and a missing row both
    // give false.
    const auto changed = UpdateNewestRow(state, kAddOne, u"", connectionId, muid, msgId);
    return changed && *changed > 0;
}

CountAdd AddMessageRecordsSoon(CAppState& state, int connectionId, const std::u16string& muid,
                               const std::u16string& msgId) {
    // This does not call OpenConfigDatabase. It prepares on a connection with the short lock wait
    // kCountLockWait, so a wait can be reported as Busy, separately from other failures.
    if (state.configLocked) {
        return CountAdd::Failed;
    }
    const auto lock = state.configDatabase.Lock();
    try {
        odbc::Statement& st = state.configDatabase.PreparedShortWait(
            WithLockWait(state.configConnectString, kCountLockWait),
            UpdateNewestRowSql(kAddOne, u"", msgId));
        BindIdentity(st, connectionId, muid, msgId);
        st.Execute();
        // No matching row is reported as Failed, the same as any database error that is not a
        // wait.
        return st.RowCount() > 0 ? CountAdd::Added : CountAdd::Failed;
    } catch (const odbc::Error& e) {
        return odbc::IsWaitError(e.state(), e.text()) ? CountAdd::Busy : CountAdd::Failed;
    }
}

KeptCount AddKeptMessageRecords(CAppState& state, int connectionId, const std::u16string& muid,
                                const std::u16string& msgId) {
    // Counted once however often it is applied.
    const auto changed = UpdateNewestRow(
        state, u"\"RECORDS\" = 1", u"COALESCE(\"RECORDS\", 0) = 0 AND ", connectionId, muid, msgId);
    if (!changed) {
        return KeptCount::Failed;
    }
    return *changed > 0 ? KeptCount::Counted : KeptCount::NothingToCount;
}

std::u16string GetMessageFile(CAppState& state, int historyId) {
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return {};
    }
    CZARVINDO_EML rs(state.configDatabase);
    if (!OpenById(rs, historyId)) {
        return {};
    }
    // A missing row gives the empty text, the same as a failed open.
    return rs.IsEOF() ? std::u16string() : rs.m_FILE;
}

int ResetMessageHistory(CAppState& state, int connectionId, txt::Time from, txt::Time to,
                        MessageBoxPort& boxes) {
    // A negative connection ID resets nothing and returns 0.
    if (connectionId < 0) {
        return 0;
    }
    int count = 0;
    std::u16string error;
    {
        const auto lock = state.configDatabase.Lock();
        if (!OpenConfigDatabase(state)) {
            return 0;
        }
        CZARVINDO_EML rs(state.configDatabase);
        rs.filter = u"([RECEIVED] BETWEEN ? AND ?) AND ([CONID] = ?)";
        // BETWEEN includes both ends, so rows received exactly at `from` or `to` are reset.
        rs.filterParams = {ConfigTimeParam(from), ConfigTimeParam(to), std::int64_t{connectionId}};
        rs.sort = u"[RECEIVED] DESC";
        try {
            rs.Open();
            while (!rs.IsEOF()) {
                rs.Edit();
                // Replacing MSGID and MUID with "R" keeps the rows, but IdentityCondition no
                // longer finds them under the message's real IDs. Those messages then count as
                // unprocessed again.
                rs.m_MSGID = u"R";
                rs.m_MUID = u"R";
                rs.Update();
                rs.MoveNext();
                ++count;
            }
        } catch (const odbc::Error& e) {
            // Rows changed before the error stay changed, and count holds how many there were. The
            // error text is kept for the message box.
            error = e.text();
        }
    }
    // Shown once the database is free again.
    if (!error.empty()) {
        boxes.Show(error, u"", MsgIcon::Error, MsgButtons::Ok);
    }
    return count;
}

bool ClearMessageHistory(CAppState& state, MessageBoxPort& boxes) {
    // Nothing is deleted unless the user answers Yes to UI text 738.
    if (boxes.Show(UiText(738), UiText(737), MsgIcon::Exclamation, MsgButtons::YesNo) !=
        MsgAnswer::Yes) {
        return false;
    }
    {
        const auto lock = state.configDatabase.Lock();
        if (!OpenConfigDatabase(state)) {
            return false;
        }
        try {
            // Removes every history row of every connection.
            state.configDatabase.connection().Execute(u"DELETE FROM \"ZARVINDO_EML\"");
        } catch (const odbc::Error&) {
            return false;
        }
    }
    // The log entry and the confirmation box follow only a successful delete, after the lock has
    // been released.
    WriteLog(state, UiText(1456));
    boxes.Show(UiText(739), UiText(737), MsgIcon::Exclamation, MsgButtons::Ok);
    return true;
}
