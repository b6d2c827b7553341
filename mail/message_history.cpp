#include "mail/message_history.h"

#include "core/config/config_recordset.h"
#include "core/config/config_setup.h"
#include "core/state/app_state.h"
#include "platform/odbc/error.h"
#include "platform/odbc/statement.h"
#include "platform/text/clock.h"

namespace {

// One INSERT of the bound columns; the reserve columns stay NULL. A run writes one row per
// stored message, so this does without the recordset's key selection and re-read, and
// the statement is prepared once per connection.
constexpr std::u16string_view kInsert =
    u"INSERT INTO \"ZARVINDO_EML\" (\"CONID\", \"ACCID\", \"RECORDS\", \"RECEIVED\", \"FROM\", "
    u"\"TO\", \"SUBJECT\", \"FILE\", \"MUID\", \"MSGID\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Whether the row just inserted is there.
constexpr std::u16string_view kKept =
    u"SELECT COUNT(*) FROM \"ZARVINDO_EML\" WHERE _ROWID_ = last_insert_rowid()";

bool TableExists(odbc::Connection& db) {
    odbc::Statement st(db);
    st.ExecDirect(
        u"SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
        u"name = 'ZARVINDO_EML'");
    return st.Fetch() && st.GetInt(1).value_or(0) == 1;
}

}  // namespace

HistoryAdd AddHistoryRow(CAppState& state, const HistoryRow& row) {
    if (state.configLocked) {
        return HistoryAdd::Failed;
    }
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return HistoryAdd::Unavailable;
    }
    odbc::Connection& db = state.configDatabase.connection();
    try {
        odbc::Statement& st = state.configDatabase.Prepared(kInsert);
        st.Bind(1, std::int64_t{row.connectionId});
        st.Bind(2, std::int64_t{row.accountId});
        st.Bind(3, std::int64_t{row.records});
        st.Bind(4, ConfigTimeParam(txt::Now()));
        st.Bind(5, row.from);
        st.Bind(6, row.to);
        st.Bind(7, row.subject);
        st.Bind(8, row.file);
        st.Bind(9, row.muid);
        st.Bind(10, row.msgid);
        st.Execute();
        // A trigger of a database from elsewhere may drop the row without an error, before
        // the insert (nothing changed) or after it.
        if (st.RowCount() != 1) {
            return HistoryAdd::Failed;
        }
        odbc::Statement& kept = state.configDatabase.Prepared(kKept);
        kept.Execute();
        const bool there = kept.Fetch() && kept.GetInt(1).value_or(0) == 1;
        kept.CloseCursor();
        if (!there) {
            return HistoryAdd::Failed;
        }
    } catch (const odbc::Error& e) {
        if (NoteConfigLock(state, e)) {
            return HistoryAdd::Failed;
        }
        // A missing table counts as a history that cannot be opened.
        try {
            if (!TableExists(db)) {
                return HistoryAdd::Unavailable;
            }
        } catch (const odbc::Error&) {
            return HistoryAdd::Unavailable;
        }
        return HistoryAdd::Failed;
    }
    return HistoryAdd::Added;
}
