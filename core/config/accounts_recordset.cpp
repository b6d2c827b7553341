/*
 * Binds each ZARVINDO_ACCOUNTS column to its member. The order of the calls in DoFieldExchange is
 * the order of the columns the recordset selects and reads back by position, and the four reserve
 * arrays follow the fixed columns.
 */
#include "core/config/accounts_recordset.h"

#include "core/config/reserve_columns.h"

CZARVINDO_ACCOUNTS::CZARVINDO_ACCOUNTS(ConfigDatabase& db) : ConfigRecordset(db, AccountsTable()) {}

CZARVINDO_ACCOUNTS::CZARVINDO_ACCOUNTS(odbc::Connection& db)
    : ConfigRecordset(db, AccountsTable()) {}

void CZARVINDO_ACCOUNTS::DoFieldExchange(FieldExchange& fx) {
    fx.Long(u"ID", m_ID);
    fx.Long(u"TYPE", m_TYPE);
    fx.Text(u"EMAIL", m_EMAIL);
    fx.Long(u"MODE", m_MODE);
    fx.Long(u"SERVERTYPE", m_SERVERTYPE);
    fx.Text(u"SERVER", m_SERVER);
    fx.Long(u"PORT", m_PORT);
    fx.Bytes(u"USER", m_USER);
    fx.Bytes(u"PASS", m_PASS);
    fx.Long(u"MAXMSG", m_MAXMSG);
    ExchangeReserveColumns(fx, m_TEXT, m_INT, m_MEMO, m_DATE);
}
