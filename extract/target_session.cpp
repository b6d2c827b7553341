/*
 * Keeps one lock-wait budget per connection session in state.targetSession, shared by every
 * connect and statement step of that session. TargetSessionScope fills the budget from
 * targetLockWaitSec and clears the whole session when it ends; ConnectRunTarget and NoteLockWait
 * spend from it through SpendLockWait, which logs the remaining seconds once. Outside an active
 * session ConnectRunTarget just connects with the settings' options. A failed server connect is
 * kept and thrown again for each later connect of the same session.
 */
#include "extract/target_session.h"

#include <algorithm>

#include "core/state/app_state.h"
#include "core/texts/log_writer.h"
#include "core/texts/ui_text.h"
#include "extract/target_connect.h"
#include "extract/target_database.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/error.h"
#include "platform/text/format.h"

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr int kLockWaitLogged = 1470;
constexpr int kStayedLocked = 1473;

// A connect that took this share of its lock wait waited on a lock.
constexpr double kConnectWaitShare = 0.8;

void SpendLockWait(CAppState& state, steady_clock::duration waited) {
    TargetSession& session = state.targetSession;
    // Each spend counts at least 1 ms, so a step that hit the lock always shrinks the budget even
    // when its measured wait rounds to zero.
    session.lockWaitLeft -= std::max(duration_cast<milliseconds>(waited), milliseconds(1));
    // Logged once per session, and only while some wait remains.
    if (!session.lockWaitLogged && session.lockWaitLeft > milliseconds(0)) {
        session.lockWaitLogged = true;
        // Rounds up to whole seconds: 1500 ms left gives (1500 + 999) / 1000 = 2.
        const auto seconds = (session.lockWaitLeft.count() + 999) / 1000;
        WriteLog(state, txt::Format(u"%s %d", UiText(kLockWaitLogged), seconds));
    }
}

}  // namespace

TargetSessionScope::TargetSessionScope(CAppState& state) : state_(state) {
    TargetSession& session = state_.targetSession;
    session.active = true;
    // Widened before multiplying so a large setting in seconds does not overflow int.
    session.lockWaitLeft = milliseconds(static_cast<long long>(state_.targetLockWaitSec) * 1000);
    session.lockWaitLogged = false;
    session.connectFailure.reset();
}

TargetSessionScope::~TargetSessionScope() {
    // Resetting the whole struct also clears active, so later connects take the plain path.
    state_.targetSession = TargetSession{};
}

void ConnectRunTarget(odbc::Connection& connection, std::u16string_view connectString,
                      CAppState& state, bool noCreate) {
    TargetSession& session = state.targetSession;
    TargetOptions options = TargetOptionsOf(state, noCreate);
    if (!session.active) {
        ConnectTarget(connection, connectString, options);
        return;
    }
    if (session.connectFailure) {
        throw *session.connectFailure;
    }
    // HYT00 is the ODBC time-out state, so callers treat a spent budget like a wait that ran out.
    if (session.lockWaitLeft <= milliseconds(0)) {
        throw odbc::Error(u"HYT00", 0, UiText(kStayedLocked));
    }
    // One step waits at most kLockWaitStep: with 400 ms left it waits 400, with 5000 left it waits
    // 1000.
    options.lockWaitMs = static_cast<int>(std::min(session.lockWaitLeft, kLockWaitStep).count());
    const bool sqlite = DriverOf(connectString) == TargetDriver::Sqlite;
    const auto start = steady_clock::now();
    try {
        ConnectTarget(connection, connectString, options);
    } catch (const odbc::Error& e) {
        // An SQLite file fails at once, and a read-only connect may fail where a writing
        // one makes the file: only servers are not asked again.
        if (!sqlite) {
            session.connectFailure = e;
        }
        throw;
    }
    const auto took = steady_clock::now() - start;
    // The SQLite driver waits on a locked file while it connects and then succeeds.
    if (sqlite &&
        took >= milliseconds(static_cast<long long>(options.lockWaitMs * kConnectWaitShare))) {
        // With a 1000 ms step only a connect of 800 ms or more counts; quicker ones are taken as
        // normal connects.
        SpendLockWait(state, took);
    }
}

bool NoteLockWait(CAppState& state, const odbc::Error& error, steady_clock::duration waited) {
    // Other failures, or any failure outside a session, spend nothing and allow no retry.
    if (!state.targetSession.active || !IsLockedTarget(error.state(), error.text())) {
        return false;
    }
    SpendLockWait(state, waited);
    return state.targetSession.lockWaitLeft > milliseconds(0);
}
