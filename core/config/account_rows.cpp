/*
 * Deletes an account row or reads its EMAIL and SERVERTYPE by ID. The configuration database's
 * lock is held from before the database is opened until the recordset, declared after the lock,
 * has closed.
 */
#include "core/config/account_rows.h"

#include "core/config/accounts_recordset.h"
#include "core/config/config_setup.h"
#include "core/state/app_state.h"

namespace {}  // namespace

int DeleteAccount(CAppState& state, int id) {
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return 0;
    }
    CZARVINDO_ACCOUNTS rs(state.configDatabase);
    // DeleteById gives 0 when opening or deleting throws, and 1 otherwise, also when no row
    // matched.
    return DeleteById(rs, id);
}

std::u16string GetAccountEmail(CAppState& state, int id, std::int32_t* serverType) {
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return {};
    }
    CZARVINDO_ACCOUNTS rs(state.configDatabase);
    if (!OpenById(rs, id) || rs.IsEOF()) {
        return {};
    }
    if (serverType != nullptr) {
        *serverType = rs.m_SERVERTYPE;
    }
    return rs.m_EMAIL;
}
