// One POP3 session of a run: the mailbox is read in batches, new messages that pass the
// filter are fetched, stored and processed, and the written ones are deleted at the end of
// the session when the connection says so.
#pragma once

#include "mail/run_records.h"

class CAppState;
class CZARVINDO_CONNECTS;
class CZARVINDO_ACCOUNTS;

// The run's entry: the loaded connection and account records; every outcome is logged.
// False when the session ended early (connection, login, a server beyond the client's
// bounds, a lost connection).
bool FetchPop3(CAppState& state, const CZARVINDO_CONNECTS& connection,
               const CZARVINDO_ACCOUNTS& account);

// The same on values already read; `process` writes a stored message's row.
bool FetchPop3Messages(CAppState& state, const ConnectionValues& connection,
                       const AccountValues& account, const ProcessMessageFn& process);
