#include "core/config/message_history.h"

#include "core/config/config_setup.h"
#include "core/config/eml_recordset.h"
#include "core/state/app_state.h"
#include "core/state/message_box.h"
#include "core/texts/log_writer.h"
#include "core/texts/ui_text.h"
#include "platform/odbc/error.h"

namespace {

// Sets the identity filter; with `processedOnly` only rows that wrote target rows.
void FilterByIdentity(CZARVINDO_EML& rs, int connectionId, const std::u16string& muid,
                      const std::u16string& msgId, bool processedOnly) {
    rs.filter = processedOnly ? u"[CONID] = ? AND [RECORDS] > 0" : u"[CONID] = ?";
    rs.filterParams = {std::int64_t{connectionId}};
    if (!MatchesOnMessageIdAlone(msgId)) {
        rs.filter += u" AND [MUID] = ?";
        rs.filterParams.emplace_back(muid);
    }
    rs.filter += u" AND [MSGID] = ?";
    rs.filterParams.emplace_back(msgId);
}

}  // namespace

bool MatchesOnMessageIdAlone(const std::u16string& msgId) {
    return msgId.find(u'@') != std::u16string::npos && msgId.size() > 10;
}

std::optional<bool> IsMessageProcessed(CAppState& state, int connectionId,
                                       const std::u16string& muid, const std::u16string& msgId,
                                       std::int32_t noHistory) {
    if (noHistory == 1) {
        return false;
    }
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return std::nullopt;
    }
    CZARVINDO_EML rs(state.configDatabase);
    FilterByIdentity(rs, connectionId, muid, msgId, true);
    try {
        rs.Open();
    } catch (const odbc::Error&) {
        return std::nullopt;
    }
    return !rs.IsEOF();
}

bool AddMessageRecords(CAppState& state, int connectionId, const std::u16string& muid,
                       const std::u16string& msgId) {
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return false;
    }
    CZARVINDO_EML rs(state.configDatabase);
    FilterByIdentity(rs, connectionId, muid, msgId, false);
    // Of rows stored in the same second the later one counts as newer.
    rs.sort = u"[RECEIVED] DESC, [ID] DESC";
    try {
        rs.Open();
        if (rs.IsEOF()) {
            return false;
        }
        rs.Edit();
        rs.m_RECORDS += 1;
        rs.Update();
    } catch (const odbc::Error&) {
        return false;
    }
    return true;
}

std::u16string GetMessageFile(CAppState& state, int historyId) {
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return {};
    }
    CZARVINDO_EML rs(state.configDatabase);
    if (!OpenById(rs, historyId)) {
        return {};
    }
    return rs.IsEOF() ? std::u16string() : rs.m_FILE;
}

int ResetMessageHistory(CAppState& state, int connectionId, txt::Time from, txt::Time to,
                        MessageBoxPort& boxes) {
    if (connectionId < 0) {
        return 0;
    }
    int count = 0;
    std::u16string error;
    {
        const auto lock = state.configDatabase.Lock();
        if (!OpenConfigDatabase(state)) {
            return 0;
        }
        CZARVINDO_EML rs(state.configDatabase);
        rs.filter = u"([RECEIVED] BETWEEN ? AND ?) AND ([CONID] = ?)";
        rs.filterParams = {ConfigTimeParam(from), ConfigTimeParam(to), std::int64_t{connectionId}};
        rs.sort = u"[RECEIVED] DESC";
        try {
            rs.Open();
            while (!rs.IsEOF()) {
                rs.Edit();
                rs.m_MSGID = u"R";
                rs.m_MUID = u"R";
                rs.Update();
                rs.MoveNext();
                ++count;
            }
        } catch (const odbc::Error& e) {
            error = e.text();
        }
    }
    // Shown once the database is free again.
    if (!error.empty()) {
        boxes.Show(error, u"", MsgIcon::Error, MsgButtons::Ok);
    }
    return count;
}

bool ClearMessageHistory(CAppState& state, MessageBoxPort& boxes) {
    if (boxes.Show(UiText(738), UiText(737), MsgIcon::Exclamation, MsgButtons::YesNo) !=
        MsgAnswer::Yes) {
        return false;
    }
    {
        const auto lock = state.configDatabase.Lock();
        if (!OpenConfigDatabase(state)) {
            return false;
        }
        try {
            state.configDatabase.connection().Execute(u"DELETE FROM \"ZARVINDO_EML\"");
        } catch (const odbc::Error&) {
            return false;
        }
    }
    WriteLog(state, UiText(1456));
    boxes.Show(UiText(739), UiText(737), MsgIcon::Exclamation, MsgButtons::Ok);
    return true;
}
