// Processing runs: one worker thread works through a queue of connections; each connection
// is checked, its target test-opened and its mailbox handed to the POP3 or IMAP retrieval.
#pragma once

class CAppState;
class CZARVINDO_CONNECTS;
class MessageBoxPort;

// Starts a run of one connection (`connectionId`) or of every enabled connection (-1).
// Refused with a log line while a run is in progress. On acceptance the worker is stored
// in state.runWorker (joinable) before the call returns. Call from one thread only (the
// UI thread, or the main thread of an unattended start). `boxes` shows a failure to list
// the connections or to start the worker; null = headless.
// A `timed` run says a configuration database that another program holds only when it
// starts being held; a run asked for says it each time.
void StartRun(int connectionId, CAppState& state, MessageBoxPort* boxes = nullptr,
              bool timed = false);

// The worker's body; returns 0.
int RunQueueThread(CAppState& state);

// Processes one connection of the queue. False when it could not run to its end: missing
// row (logged when no connection has the ID), account or table, a target that cannot be
// opened or is locked, or a mail session that ended early; a disabled connection counts
// as run. Its steps share one wait for the target (target_session.h).
bool RunConnection(CAppState& state, int connectionId);

// Opens and closes the connection's target data source; false, after a log line, when it
// cannot be opened (at once when the connect of the field-list refresh failed).
bool TestTargetDatabase(const CZARVINDO_CONNECTS& connection, CAppState& state);
