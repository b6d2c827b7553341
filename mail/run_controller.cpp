#include "mail/run_controller.h"

#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/config/accounts_recordset.h"
#include "core/config/blob_text.h"
#include "core/config/config_setup.h"
#include "core/config/connects_recordset.h"
#include "core/config/enciphered_text.h"
#include "core/config/server_type.h"
#include "core/state/app_state.h"
#include "core/state/message_box.h"
#include "core/state/tray_icon.h"
#include "core/state/window_ports.h"
#include "core/texts/log_writer.h"
#include "core/texts/ui_text.h"
#include "extract/field_sync.h"
#include "extract/process_message.h"
#include "extract/target_database.h"
#include "extract/target_session.h"
#include "mail/detached_records.h"
#include "mail/imap_retrieval.h"
#include "mail/pop3_retrieval.h"
#include "platform/odbc/error.h"
#include "platform/sqlite/driver_guard.h"
#include "platform/text/clock.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace {

constexpr int kTrayFrameMs = 500;
constexpr int kNoSuchConnection = 1471;

void ShowControl(RunControl* control, bool visible) {
    if (control != nullptr) {
        control->Show(visible);
    }
}

// Another program holds the configuration database: said in the log (not in a box, which
// a timed run would bring again and again); a timed run says it only when it starts being
// held.
void SayHeldForRun(CAppState& state, bool timed) {
    const bool saidBefore = state.runsSawHeld.exchange(true);
    if (!timed || !saidBefore) {
        WriteLog(state, HeldConfigDatabaseText(state) + u" " + UiText(1541));
    }
}

// Whether the configuration database can be used by the run; says why not.
bool ConfigDatabaseForRun(CAppState& state, bool timed) {
    bool opened = false;
    {
        const auto lock = state.configDatabase.Lock();
        opened = OpenConfigDatabase(state);
    }
    if (!opened && state.configHeld) {
        SayHeldForRun(state, timed);
        return false;
    }
    if (!opened) {
        WriteLog(state, UiText(69));
        return false;
    }
    if (state.runsSawHeld.exchange(false)) {
        WriteLog(state, UiText(1565) + u" " + state.dataFolder +
                            std::u16string(kConfigDatabaseFileName) + u".");
    }
    return true;
}

// The IDs of a run of all connections, in name order; disabled ones are logged. False when
// the connections could not be listed.
bool QueueEnabledConnections(CAppState& state, MessageBoxPort& boxes, bool timed) {
    std::vector<std::u16string> disabled;
    std::optional<std::u16string> failure;
    bool held = false;
    {
        const auto lock = state.configDatabase.Lock();
        CZARVINDO_CONNECTS rs(state.configDatabase);
        rs.sort = u"[NAME] ASC";
        try {
            rs.Open();
            for (; !rs.IsEOF(); rs.MoveNext()) {
                if (rs.m_ENABLED == 1) {
                    state.runQueue.push_back(static_cast<unsigned>(rs.m_ID));
                } else {
                    disabled.push_back(rs.m_NAME);
                }
            }
        } catch (const odbc::Error& e) {
            state.runQueue.clear();
            disabled.clear();
            held = odbc::IsWaitError(e.state(), e.text());
            if (!held) {
                failure = e.text();
            }
        }
    }
    if (held) {
        SayHeldForRun(state, timed);
        return false;
    }
    for (const auto& name : disabled) {
        WriteLog(state, UiText(1450) + u" " + name);
    }
    if (failure) {
        boxes.Show(*failure, u"", MsgIcon::Error, MsgButtons::Ok);
    }
    return !failure;
}

// Loads the row with this ID into `rs`; false when there is none or it cannot be read.
template <typename Recordset>
bool LoadRow(Recordset& rs, int id) {
    return OpenById(rs, id) && rs.IsOpen() && !rs.IsEOF();
}

}  // namespace

void StartRun(int connectionId, CAppState& state, MessageBoxPort* boxes, bool timed) {
    bool expected = false;
    if (!state.runInProgress.compare_exchange_strong(expected, true)) {
        WriteLog(state, UiText(1401));
        return;
    }
    // The previous worker cleared the flag as its last step; collect its thread.
    if (state.runWorker.joinable()) {
        state.runWorker.join();
    }
    state.runQueue.clear();
    state.stopRequest = false;
    state.stopWake.Clear();
    state.runCounter = 0;
    state.runFailures = 0;
    state.runUnwritten = 0;

    HeadlessMessageBoxes headless(state);
    MessageBoxPort& box = (boxes != nullptr && !state.unattended) ? *boxes : headless;
    if (!ConfigDatabaseForRun(state, timed)) {
        ++state.runFailures;
    } else if (connectionId != -1) {
        state.runQueue.push_back(static_cast<unsigned>(connectionId));
    } else {
        // Connections that cannot be listed are not run: the run is not done.
        if (!QueueEnabledConnections(state, box, timed)) {
            ++state.runFailures;
        }
    }

    try {
        state.runWorker = std::thread([&state] { RunQueueThread(state); });
    } catch (const std::system_error&) {
        state.runInProgress = false;
        box.Show(u"Process could not be started!", u"Run", MsgIcon::Error, MsgButtons::Ok);
    }
}

int RunQueueThread(CAppState& state) {
    // A stop also ends a database statement of the run that does not end by itself.
    const sqliteguard::StopScope stopStatements(state.stopRequest);
    state.runInProgress = true;
    TrayIcon* tray = state.trayIcon.load();
    if (!state.unattended && tray != nullptr) {
        tray->StartAnimation(kTrayFrameMs);
    }
    ShowControl(state.runControl.load(), false);
    ShowControl(state.stopControl.load(), true);

    for (const unsigned id : state.runQueue) {
        if (!state.stopRequest && !RunConnection(state, static_cast<int>(id))) {
            ++state.runFailures;
        }
    }
    if (state.stopRequest) {
        WriteLog(state, UiText(1404));
        state.stopRequest = false;
        state.stopWake.Clear();
    }

    ShowControl(state.stopControl.load(), false);
    ShowControl(state.runControl.load(), true);
    if (!state.unattended && tray != nullptr) {
        tray->StopAnimation();
    }
    WriteLog(state, UiText(1403));
    state.timerReference = txt::Now();
    if (state.runCounter > 0) {
        ShowTrayBalloon(state, txt::Format(u"%d %s", state.runCounter.load(), UiText(1308)),
                        UiText(1300));
    }
    state.runInProgress = false;
    return 0;
}

namespace {

// A row by ID, copied while the configuration database is held and used after it is
// released (nothing that logs runs while it is held). `missing` is set when the table
// was read and holds no row with this ID.
std::unique_ptr<DetachedConnection> LoadConnection(CAppState& state, int id, bool& missing) {
    missing = false;
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return nullptr;
    }
    CZARVINDO_CONNECTS rs(state.configDatabase);
    if (!OpenById(rs, id) || !rs.IsOpen()) {
        return nullptr;
    }
    if (rs.IsEOF()) {
        missing = true;
        return nullptr;
    }
    return std::make_unique<DetachedConnection>(rs);
}

std::unique_ptr<DetachedAccount> LoadAccount(CAppState& state, int id) {
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return nullptr;
    }
    CZARVINDO_ACCOUNTS rs(state.configDatabase);
    if (!LoadRow(rs, id)) {
        return nullptr;
    }
    return std::make_unique<DetachedAccount>(rs);
}

}  // namespace

bool RunConnection(CAppState& state, int connectionId) {
    // Each connection waits for a locked configuration database once.
    state.configLocked = false;
    // The steps below share one wait for the connection's target.
    const TargetSessionScope targetSession(state);
    SyncFieldList(state, connectionId, true);

    bool missing = false;
    const auto loaded = LoadConnection(state, connectionId, missing);
    if (!loaded) {
        if (missing) {
            WriteLog(state, txt::Format(u"%s %d", UiText(kNoSuchConnection), connectionId));
        }
        return false;
    }
    CZARVINDO_CONNECTS& connection = loaded->record();
    WriteLog(state, UiText(1402) + u" " + connection.m_NAME);
    if (connection.m_INT[1] != 0 && connection.m_INT[1] != 1) {
        connection.m_INT[1] = 0;
    }
    if (connection.m_ENABLED != 1) {
        WriteLog(state, UiText(1441));
        return true;
    }
    WriteLog(state, UiText(connection.m_INT[0] == 1 ? 1447 : 1446));
    WriteLog(state, UiText(connection.m_INT[1] == 1 ? 1461 : 1460));
    if (connection.m_ACCOUNTID == -1) {
        WriteLog(state, UiText(1444));
        return false;
    }
    if (connection.m_TABLE.empty()) {
        WriteLog(state, UiText(1445));
        return false;
    }
    const auto account = LoadAccount(state, connection.m_ACCOUNTID);
    if (!account) {
        return false;
    }
    if (!TestTargetDatabase(connection, state)) {
        return false;
    }
    if (account->record().m_TYPE != 0) {
        return true;
    }
    switch (account->record().m_SERVERTYPE) {
        case server_type::kImap:
        case server_type::kImapTls:
        case server_type::kImapStartTls:
            return FetchImap(state, connection, account->record());
        case server_type::kPop3:
        case server_type::kPop3Tls:
            return FetchPop3(state, connection, account->record());
        default:
            return true;
    }
}

bool TestTargetDatabase(const CZARVINDO_CONNECTS& connection, CAppState& state) {
    const std::u16string connect =
        DecryptText(ReadBlobText(connection.m_ODBC), state.cryptPassphrase);
    DBFieldsDatabase target;
    try {
        target.Open(connect, state);
    } catch (const odbc::Error& e) {
        WriteLog(state, UiText(1440) + u" " + NormalizeSpaces(e.text()));
        if (txt::Contains(connect, u"Excel") || txt::Contains(connect, u"Access")) {
            WriteLog(state, UiText(1442));
        }
        return false;
    }
    target.Close();
    return true;
}
