// The Test button of the account dialog: resolve the server, then connect and log in
// (IMAP also opens Inbox); the outcome as the message box that reports it. Runs on a
// worker thread; shows nothing itself.
#pragma once

#include <string>

#include "core/state/message_box.h"
#include "platform/mailkit/stream.h"
#include "ui/dialogs/account/account_logic.h"
#include "ui/dialogs/account/mail_server_detection.h"

struct DialogMessage {
    std::u16string text;
    std::u16string caption;
    MsgIcon icon = MsgIcon::Information;
    bool operator==(const DialogMessage&) const = default;
};

// Connect and read time-out of the test, in seconds.
inline constexpr int kAccountTestTimeoutSec = 10;

// `transport` gives the trusted CA file; its time-outs are replaced by the test's. The
// password never appears in the result.
DialogMessage TestAccount(const AccountFields& account, const ResolveFn& resolves,
                          mailkit::TransportSettings transport);
