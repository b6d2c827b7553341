// Rows of ZARVINDO_CONNECTS: all 52 columns bound, or with `m_lightBinding` set before
// Open only the five leading ones (ID, MODE, NAME, ENABLED, ACCOUNTID) for lists.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/config/config_recordset.h"

class CZARVINDO_CONNECTS : public ConfigRecordset {
  public:
    explicit CZARVINDO_CONNECTS(ConfigDatabase& db);
    // On another database with the same columns (the export file); open it with the
    // table's name.
    explicit CZARVINDO_CONNECTS(odbc::Connection& db);

    bool m_lightBinding = false;

    std::int32_t m_ID = 0;
    std::int32_t m_MODE = 0;
    std::u16string m_NAME;
    std::int32_t m_ENABLED = 0;
    std::int32_t m_ACCOUNTID = -1;
    ByteArray m_FILTER;  // blob text: tag text SENDER, SUBJECT, IGNORE
    ByteArray m_ODBC;    // blob text of the enciphered target connect string
    std::u16string m_TABLE;
    ByteArray m_FIELDS;         // blob text: field definitions
    ByteArray m_SAMPLEMESSAGE;  // blob text
    std::int32_t m_OLDMSG = 0;
    std::u16string m_OLDFOLDER;
    std::array<std::u16string, 10> m_TEXT{};  // TEXT0 IMAP folder, TEXT1 attachment folder
    std::array<std::int32_t, 10> m_INT{};     // INT0 1 = no .eml copy, INT1 1 = no history
    std::array<ByteArray, 10> m_MEMO{};
    std::array<txt::Time, 10> m_DATE{};

  protected:
    void DoFieldExchange(FieldExchange& fx) override;
};

// Copies every bound column but ID, NULLs included, from `src` to `dst` (both fully
// bound; `dst` in Edit or AddNew).
void CopyConnectsRecord(const CZARVINDO_CONNECTS& src, CZARVINDO_CONNECTS& dst);
