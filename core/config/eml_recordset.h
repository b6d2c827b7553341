// Rows of ZARVINDO_EML, the message history: the eleven leading columns bound; the
// reserve columns are never bound, so new rows leave them NULL.
#pragma once

#include <cstdint>
#include <string>

#include "core/config/config_recordset.h"

class CZARVINDO_EML : public ConfigRecordset {
  public:
    // RECEIVED starts as the time of construction.
    explicit CZARVINDO_EML(ConfigDatabase& db);
    explicit CZARVINDO_EML(odbc::Connection& db);

    std::int32_t m_ID = 0;
    std::int32_t m_CONID = 0;
    std::int32_t m_ACCID = 0;
    std::int32_t m_RECORDS = 0;
    txt::Time m_RECEIVED = 0;
    std::u16string m_FROM;
    std::u16string m_TO;
    std::u16string m_SUBJECT;
    std::u16string m_FILE;
    std::u16string m_MUID;
    std::u16string m_MSGID;

  protected:
    void DoFieldExchange(FieldExchange& fx) override;
};
