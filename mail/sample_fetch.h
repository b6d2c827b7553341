// The sample message of a connection for the field editor: the newest message of the
// account that passes the connection's filter, fetched in full. Nothing is stored, counted,
// flagged or deleted, and nothing is logged; connection and login failures are shown.
#pragma once

#include <optional>

#include "mail/run_records.h"
#include "platform/mailkit/email.h"
#include "platform/mailkit/stream.h"

class MessageBoxPort;

std::optional<mailkit::Email> FetchSampleImapMessage(const ConnectionValues& connection,
                                                     const AccountValues& account,
                                                     const mailkit::TransportSettings& transport,
                                                     MessageBoxPort& boxes);
std::optional<mailkit::Email> FetchSamplePop3Message(const ConnectionValues& connection,
                                                     const AccountValues& account,
                                                     const mailkit::TransportSettings& transport,
                                                     MessageBoxPort& boxes);
