// One IMAP session of a run: the connection's folder is read in batches, new messages that
// pass the filter are fetched, stored and processed, then left, flagged for deletion or
// moved as the connection says.
#pragma once

#include "mail/run_records.h"
#include "platform/mailkit/protocol_limits.h"

class CAppState;
class CZARVINDO_CONNECTS;
class CZARVINDO_ACCOUNTS;

// The run's entry: the loaded connection and account records; every outcome is logged.
// False when the session ended early (connection, login, folder, a server beyond the
// client's bounds, a lost connection).
bool FetchImap(CAppState& state, const CZARVINDO_CONNECTS& connection,
               const CZARVINDO_ACCOUNTS& account);

// The same on values already read; `process` writes a stored message's row.
bool FetchImapMessages(CAppState& state, const ConnectionValues& connection,
                       const AccountValues& account, const ProcessMessageFn& process);
// The same with the client's bounds given, in place of those of the settings file.
bool FetchImapMessages(CAppState& state, const ConnectionValues& connection,
                       const AccountValues& account, const ProcessMessageFn& process,
                       const mailkit::ProtocolLimits& limits);

// "Inbox" for an empty TEXT0 or one that reads inbox / posteingang in any case, else the
// trimmed name.
std::u16string ImapSourceFolder(std::u16string_view text0);
