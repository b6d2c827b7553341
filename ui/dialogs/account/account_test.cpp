/*
 * Tests an account's settings. TestAccount first checks that the server name resolves and stops
 * with a notice if it does not. It then sets its own time-outs on the caller's transport and
 * passes the account to the POP3 test or the IMAP test, chosen by server type. Each test builds a
 * client from the fields and returns the first step that failed, with the client's error text
 * simplified, or a success message.
 */
#include "ui/dialogs/account/account_test.h"

#include "core/config/server_type.h"
#include "core/texts/ui_text.h"
#include "mail/server_error_text.h"
#include "platform/mailkit/imap_client.h"
#include "platform/mailkit/pop3_client.h"
#include "platform/text/text.h"

namespace {

// `detail` is the client's failure, with the password hidden in what the server said.
DialogMessage Failure(int textId, const std::u16string& detail, int captionId) {
    // The message is the failed step's text, a line break, then the simplified detail, shown with
    // an error icon.
    return {UiText(textId) + u"\n" + detail, UiText(captionId), MsgIcon::Error};
}

DialogMessage TestImap(const AccountFields& a, const mailkit::TransportSettings& transport) {
    mailkit::ImapSettings settings;
    settings.port = a.port;
    // Only kImapTls gets implicit TLS and only kImapStartTls gets STARTTLS; any other type
    // connects without either.
    settings.implicitTls = a.serverType == server_type::kImapTls;
    settings.startTls = a.serverType == server_type::kImapStartTls;
    settings.transport = transport;
    mailkit::ImapClient client(settings);
    // Success is the starting result; each failed step below overwrites it, so the first failure
    // is the one reported.
    DialogMessage result{UiText(116), UiText(117), MsgIcon::Information};
    if (!client.Connect(a.server)) {
        result = Failure(118, SimplifyImapError(client.LastErrorText()), 117);
    } else {
        // The extra ID command goes out only when the server name contains "yahoo", between
        // connecting and logging in.
        if (txt::Contains(a.server, u"yahoo")) {
            client.SendRawCommand(u"ID (\"GUID\" \"1\")");
        }
        if (!client.Login(a.user, a.password)) {
            result = Failure(119, SimplifyImapError(client.LastErrorText()), 117);
        } else if (!client.SelectMailbox(u"Inbox")) {
            result = Failure(120, SimplifyImapError(client.LastErrorText()), 117);
        }
    }
    // Runs on every path, including after a failed Connect, so the client is always closed before
    // the result is returned.
    client.Disconnect();
    return result;
}

DialogMessage TestPop3(const AccountFields& a, const mailkit::TransportSettings& transport) {
    mailkit::Pop3Settings settings;
    settings.host = a.server;
    settings.port = a.port;
    settings.user = a.user;
    settings.password = a.password;
    settings.implicitTls = a.serverType == server_type::kPop3Tls;
    settings.transport = transport;
    mailkit::Pop3Client client(settings);
    // A single call does the whole POP3 check.
    if (client.VerifyPopLogin()) {
        return {UiText(122), UiText(123), MsgIcon::Information};
    }
    return Failure(124, SimplifyPop3Error(client.LastErrorText()), 123);
}

}  // namespace

DialogMessage TestAccount(const AccountFields& account, const ResolveFn& resolves,
                          mailkit::TransportSettings transport) {
    // An unresolved host gives an information box, not an error, and no connection is tried.
    if (!resolves(account.server)) {
        return {UiText(121) + u" " + account.server, UiText(117), MsgIcon::Information};
    }
    // `transport` is a by-value copy, so the shorter time-outs never reach the caller's settings.
    transport.connectTimeoutSec = kAccountTestTimeoutSec;
    transport.readTimeoutSec = kAccountTestTimeoutSec;
    // Any type IsPop3 does not accept, unknown values included, goes to the IMAP test.
    if (server_type::IsPop3(account.serverType)) {
        return TestPop3(account, transport);
    }
    return TestImap(account, transport);
}
