#include "mail/message_history.h"

#include "core/app_state.h"
#include "core/config_setup.h"
#include "core/eml_recordset.h"
#include "platform/odbc/error.h"
#include "platform/text/clock.h"

HistoryAdd AddHistoryRow(CAppState& state, const HistoryRow& row) {
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return HistoryAdd::Unavailable;
    }
    CZARVINDO_EML rs(state.configDatabase);
    // Only a new row is written: select none of the existing ones.
    rs.filter = u"1 = 0";
    try {
        rs.Open();
    } catch (const odbc::Error&) {
        return HistoryAdd::Unavailable;
    }
    try {
        rs.AddNew();
        rs.m_CONID = row.connectionId;
        rs.m_ACCID = row.accountId;
        rs.m_RECORDS = row.records;
        rs.m_RECEIVED = txt::Now();
        rs.m_FROM = row.from;
        rs.m_TO = row.to;
        rs.m_SUBJECT = row.subject;
        rs.m_FILE = row.file;
        rs.m_MUID = row.muid;
        rs.m_MSGID = row.msgid;
        // Empty texts are stored as empty texts, not as NULL.
        for (const void* member : {static_cast<const void*>(&rs.m_RECORDS),
                                   static_cast<const void*>(&rs.m_FROM),
                                   static_cast<const void*>(&rs.m_TO),
                                   static_cast<const void*>(&rs.m_SUBJECT),
                                   static_cast<const void*>(&rs.m_FILE),
                                   static_cast<const void*>(&rs.m_MUID),
                                   static_cast<const void*>(&rs.m_MSGID)}) {
            rs.SetFieldDirty(member);
        }
        rs.Update();
    } catch (const odbc::Error&) {
        return HistoryAdd::Failed;
    }
    return HistoryAdd::Added;
}
