// What the run worker has met on the target of the connection it runs, so that the steps
// of one connection (field-list refresh, target test, inserts) share one lock wait and do
// not wait again for a target whose connect failed. Reset at each connection of a run;
// extract/target_session.h works on it.
#pragma once

#include <chrono>
#include <optional>

#include "platform/odbc/error.h"

struct TargetSession {
    bool active = false;
    // Lock wait the session may still spend.
    std::chrono::milliseconds lockWaitLeft{0};
    // The wait was logged once.
    bool lockWaitLogged = false;
    // The error of the session's target connect that failed.
    std::optional<odbc::Error> connectFailure;
};

// Why the target writer ended a retrieval's session.
enum class TargetStop { None, Locked, Unreachable, TimedOut };
