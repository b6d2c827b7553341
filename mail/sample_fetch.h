// The sample message of a connection for the field editor: the newest message of the
// account that passes the connection's filter, fetched in full. Nothing is stored, counted,
// flagged or deleted, and nothing is logged; connection and login failures are shown.
#pragma once

#include <optional>

#include "mail/run_records.h"
#include "platform/mailkit/email.h"
#include "platform/mailkit/stream.h"

class CAppState;
class CZARVINDO_ACCOUNTS;
class CZARVINDO_CONNECTS;
class MessageBoxPort;

// The field editor's entries: the loaded records; `state` gives the passphrase and the
// settings file (trusted CA file). For IMAP accounts (SERVERTYPE 0-2) and POP3 accounts (3, 4).
std::optional<mailkit::Email> FetchSampleImap(const CZARVINDO_CONNECTS& connection,
                                              const CZARVINDO_ACCOUNTS& account, CAppState& state,
                                              MessageBoxPort& boxes);
std::optional<mailkit::Email> FetchSamplePop3(const CZARVINDO_CONNECTS& connection,
                                              const CZARVINDO_ACCOUNTS& account, CAppState& state,
                                              MessageBoxPort& boxes);

// The same on values already read.

std::optional<mailkit::Email> FetchSampleImapMessage(const ConnectionValues& connection,
                                                     const AccountValues& account,
                                                     const mailkit::TransportSettings& transport,
                                                     MessageBoxPort& boxes);
std::optional<mailkit::Email> FetchSamplePop3Message(const ConnectionValues& connection,
                                                     const AccountValues& account,
                                                     const mailkit::TransportSettings& transport,
                                                     MessageBoxPort& boxes);
