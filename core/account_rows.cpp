/*
 * Deletes an account row or reads its EMAIL and SERVERTYPE, each finding the row by ID through a
 * ZARVINDO_ACCOUNTS recordset under the configuration database's lock. The lock is taken before
 * the database is opened. The recordset is declared after the lock, so it closes before the lock
 * is released.
 */
#include "core/account_rows.h"

#include "core/accounts_recordset.h"
#include "core/app_state.h"
#include "core/config_setup.h"
#include "platform/odbc/error.h"

namespace {

// Filters on a bound ID parameter. Gives false when the query or the first row read throws
// odbc::Error, and Open has closed the recordset by then.
bool OpenById(CZARVINDO_ACCOUNTS& rs, int id) {
    rs.filter = u"[ID] = ?";
    rs.filterParams = {std::int64_t{id}};
    try {
        rs.Open();
        return true;
    } catch (const odbc::Error&) {
        return false;
    }
}

}  // namespace

int DeleteAccount(CAppState& state, int id) {
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return 0;
    }
    CZARVINDO_ACCOUNTS rs(state.configDatabase);
    if (!OpenById(rs, id)) {
        return 0;
    }
    // No row with the ID is not a failure: nothing is deleted and 1 is returned.
    if (!rs.IsEOF()) {
        try {
            rs.Delete();
        } catch (const odbc::Error&) {
            return 0;
        }
    }
    return 1;
}

std::u16string GetAccountEmail(CAppState& state, int id, std::int32_t* serverType) {
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return {};
    }
    CZARVINDO_ACCOUNTS rs(state.configDatabase);
    // A failed open and an empty result both give the empty text.
    if (!OpenById(rs, id) || rs.IsEOF()) {
        return {};
    }
    if (serverType != nullptr) {
        *serverType = rs.m_SERVERTYPE;
    }
    return rs.m_EMAIL;
}
