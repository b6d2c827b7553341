/*
 * Binds the CZARVINDO_EML members to the eleven leading columns of the message history table. Both
 * constructors set RECEIVED to the current time, so a row added without setting it is stamped with
 * the time of construction.
 */
#include "core/config/eml_recordset.h"

CZARVINDO_EML::CZARVINDO_EML(ConfigDatabase& db)
    : ConfigRecordset(db, EmlTable()), m_RECEIVED(txt::Now()) {}

CZARVINDO_EML::CZARVINDO_EML(odbc::Connection& db)
    : ConfigRecordset(db, EmlTable()), m_RECEIVED(txt::Now()) {}

void CZARVINDO_EML::DoFieldExchange(FieldExchange& fx) {
    fx.Long(u"ID", m_ID);
    fx.Long(u"CONID", m_CONID);
    fx.Long(u"ACCID", m_ACCID);
    fx.Long(u"RECORDS", m_RECORDS);
    fx.Time(u"RECEIVED", m_RECEIVED);
    fx.Text(u"FROM", m_FROM);
    fx.Text(u"TO", m_TO);
    fx.Text(u"SUBJECT", m_SUBJECT);
    fx.Text(u"FILE", m_FILE);
    fx.Text(u"MUID", m_MUID);
    fx.Text(u"MSGID", m_MSGID);
}
