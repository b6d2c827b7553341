// One POP3 session of a run: the mailbox is read in batches, new messages that pass the
// filter are fetched, stored and processed, and the written ones are deleted at the end of
// the session when the connection says so.
#pragma once

#include "mail/run_records.h"

class CAppState;

void FetchPop3Messages(CAppState& state, const ConnectionValues& connection,
                       const AccountValues& account, const ProcessMessageFn& process);
