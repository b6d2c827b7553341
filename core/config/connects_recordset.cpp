/*
 * Binds the CZARVINDO_CONNECTS members to the ZARVINDO_CONNECTS columns and copies one row's bound
 * columns into another. DoFieldExchange maps each member to its column name, and
 * CopyConnectsRecord walks the same members by hand, so a column added to one must also be added
 * to the other.
 */
#include "core/config/connects_recordset.h"

#include "core/config/reserve_columns.h"

CZARVINDO_CONNECTS::CZARVINDO_CONNECTS(ConfigDatabase& db) : ConfigRecordset(db, ConnectsTable()) {}

CZARVINDO_CONNECTS::CZARVINDO_CONNECTS(odbc::Connection& db)
    : ConfigRecordset(db, ConnectsTable()) {}

void CZARVINDO_CONNECTS::DoFieldExchange(FieldExchange& fx) {
    fx.Long(u"ID", m_ID);
    fx.Long(u"MODE", m_MODE);
    fx.Text(u"NAME", m_NAME);
    fx.Long(u"ENABLED", m_ENABLED);
    fx.Long(u"ACCOUNTID", m_ACCOUNTID);
    // Under light binding only the five leading columns are exchanged, and the remaining members
    // keep whatever they held. For that reason CopyConnectsRecord needs a fully bound source.
    if (m_lightBinding) {
        return;
    }
    fx.Bytes(u"FILTER", m_FILTER);
    fx.Bytes(u"ODBC", m_ODBC);
    fx.Text(u"TABLE", m_TABLE);
    fx.Bytes(u"FIELDS", m_FIELDS);
    fx.Bytes(u"SAMPLEMESSAGE", m_SAMPLEMESSAGE);
    fx.Long(u"OLDMSG", m_OLDMSG);
    fx.Text(u"OLDFOLDER", m_OLDFOLDER);
    ExchangeReserveColumns(fx, m_TEXT, m_INT, m_MEMO, m_DATE);
}

namespace {

template <typename T>
void CopyColumn(const CZARVINDO_CONNECTS& src, const T& from, CZARVINDO_CONNECTS& dst, T& to) {
    to = from;
    // NULL is carried over as NULL. Any other value is marked dirty so Update writes it, even when
    // it equals what `dst` already held.
    if (src.IsFieldNull(&from)) {
        dst.SetFieldNull(&to);
    } else {
        dst.SetFieldDirty(&to);
    }
}

template <typename T>
void CopyColumns(const CZARVINDO_CONNECTS& src, const std::array<T, 10>& from,
                 CZARVINDO_CONNECTS& dst, std::array<T, 10>& to) {
    // Each reserve array has ten slots, copied index by index through CopyColumn.
    for (std::size_t i = 0; i < from.size(); ++i) {
        CopyColumn(src, from[i], dst, to[i]);
    }
}

}  // namespace

void CopyConnectsRecord(const CZARVINDO_CONNECTS& src, CZARVINDO_CONNECTS& dst) {
    // ID is not copied, so `dst` keeps its own ID.
    CopyColumn(src, src.m_MODE, dst, dst.m_MODE);
    CopyColumn(src, src.m_NAME, dst, dst.m_NAME);
    CopyColumn(src, src.m_ACCOUNTID, dst, dst.m_ACCOUNTID);
    CopyColumn(src, src.m_ENABLED, dst, dst.m_ENABLED);
    CopyColumn(src, src.m_FILTER, dst, dst.m_FILTER);
    CopyColumn(src, src.m_ODBC, dst, dst.m_ODBC);
    CopyColumn(src, src.m_TABLE, dst, dst.m_TABLE);
    CopyColumn(src, src.m_FIELDS, dst, dst.m_FIELDS);
    CopyColumn(src, src.m_SAMPLEMESSAGE, dst, dst.m_SAMPLEMESSAGE);
    CopyColumn(src, src.m_OLDMSG, dst, dst.m_OLDMSG);
    CopyColumn(src, src.m_OLDFOLDER, dst, dst.m_OLDFOLDER);
    CopyColumns(src, src.m_TEXT, dst, dst.m_TEXT);
    CopyColumns(src, src.m_INT, dst, dst.m_INT);
    CopyColumns(src, src.m_MEMO, dst, dst.m_MEMO);
    CopyColumns(src, src.m_DATE, dst, dst.m_DATE);
}
