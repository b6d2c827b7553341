// Rows of ZARVINDO_ACCOUNTS: all 50 columns bound.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/config/config_recordset.h"

// Both constructors use the table description AccountsTable(). The one taking ConfigDatabase holds
// that database's lock until the recordset is destroyed; the one taking a bare connection takes no
// lock.
class CZARVINDO_ACCOUNTS : public ConfigRecordset {
  public:
    explicit CZARVINDO_ACCOUNTS(ConfigDatabase& db);
    explicit CZARVINDO_ACCOUNTS(odbc::Connection& db);

    std::int32_t m_ID = 0;
    std::int32_t m_TYPE = 0;
    std::u16string m_EMAIL;
    std::int32_t m_MODE = 0;
    std::int32_t m_SERVERTYPE = 0;
    std::u16string m_SERVER;
    std::int32_t m_PORT = 0;
    ByteArray m_USER;  // enciphered blob text
    ByteArray m_PASS;  // enciphered blob text
    std::int32_t m_MAXMSG = 0;
    // Ten each of reserve texts, numbers, byte columns and times, bound by ExchangeReserveColumns
    // after MAXMSG.
    std::array<std::u16string, 10> m_TEXT{};
    std::array<std::int32_t, 10> m_INT{};
    std::array<ByteArray, 10> m_MEMO{};
    std::array<txt::Time, 10> m_DATE{};

  protected:
    void DoFieldExchange(FieldExchange& fx) override;
};
