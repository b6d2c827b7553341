/*
 * Finds one sample message for a connection by logging in over IMAP or POP3 and walking the
 * mailbox in header batches from its newest end. The first message that passes the connection's
 * filter is fetched in full and returned, and the session is closed on every return path. A
 * connect or login failure is shown in an information box. Other failures, and a mailbox with no
 * passing message, give an empty result. The record-based overloads only read the row values and
 * the state's transport settings before delegating.
 */
#include "mail/sample_fetch.h"

#include <algorithm>

#include "core/config/server_type.h"
#include "core/state/message_box.h"
#include "core/texts/ui_text.h"
#include "mail/imap_retrieval.h"
#include "mail/mail_transport.h"
#include "mail/message_filter.h"
#include "mail/server_error_text.h"
#include "platform/mailkit/email_bundle.h"
#include "platform/mailkit/imap_client.h"
#include "platform/mailkit/pop3_client.h"
#include "platform/text/text.h"

namespace {

// Body lines asked for with each POP3 TOP header, beyond the header itself.
constexpr int kHeaderBodyLines = 2;

// `error` is the client's failure, with the password hidden in what the server said.
void ShowFailure(MessageBoxPort& boxes, int textId, int captionId, const std::u16string& error) {
    boxes.Show(UiText(textId) + error, UiText(captionId), MsgIcon::Information, MsgButtons::Ok);
}

bool Passes(const AccountValues& account, const FilterLists& filter,
            const mailkit::Email& message) {
    return PassesFilter(account.mode, account.email, filter, message.From(), message.Subject(),
                        message.GetTo(0));
}

// The header ranges of the walk from the end of the mailbox: start..top, top falling by
// the batch size; each range starts where the previous one started.
struct Range {
    int start;
    int top;
};

// Example with count 250 and batch 100: the ranges are 150..250, 50..150 and 1..50. Each range's
// top is the previous range's start, so that one message falls in both. A count of 0 gives no
// ranges.
std::vector<Range> SampleRanges(int count, int batch) {
    std::vector<Range> ranges;
    for (long long top = count; top >= 1; top -= batch) {
        ranges.push_back(
            {static_cast<int>(std::max<long long>(1, top - batch)), static_cast<int>(top)});
    }
    return ranges;
}

}  // namespace

std::optional<mailkit::Email> FetchSampleImapMessage(const ConnectionValues& connection,
                                                     const AccountValues& account,
                                                     const mailkit::TransportSettings& transport,
                                                     MessageBoxPort& boxes) {
    mailkit::ImapClient client;
    client.Settings().port = account.port;
    client.Settings().implicitTls = account.serverType == server_type::kImapTls;
    client.Settings().startTls = account.serverType == server_type::kImapStartTls;
    client.Settings().transport = transport;
    if (!client.Connect(account.server)) {
        ShowFailure(boxes, 411, 410, SimplifyImapError(client.LastErrorText()));
        return std::nullopt;
    }
    // Sends an IMAP ID command before login only when the server name contains "yahoo".
    if (txt::Contains(account.server, u"yahoo")) {
        client.SendRawCommand(u"ID (\"GUID\" \"1\")");
    }
    if (!client.Login(account.user, account.password)) {
        ShowFailure(boxes, 412, 410, SimplifyImapError(client.LastErrorText()));
        client.Disconnect();
        return std::nullopt;
    }
    // A folder that cannot be selected ends the attempt without a message box.
    if (!client.SelectMailbox(ImapSourceFolder(connection.sourceFolder))) {
        client.Disconnect();
        return std::nullopt;
    }
    const FilterLists filter = ReadFilterLists(connection.filter);
    // The server's count is clamped to the int range so the ranges cannot overflow.
    const auto count = static_cast<int>(std::min<std::uint32_t>(client.MessageCount(), 0x7FFFFFFF));
    for (const Range r : SampleRanges(count, BatchSize(account.maxMsg))) {
        // Converts the range to a start and a length: 150..250 asks for 101 headers.
        const auto headers = client.FetchHeaderRange(
            static_cast<std::uint32_t>(r.start), static_cast<std::uint32_t>(r.top - r.start + 1));
        // A failed header fetch ends the whole walk, not just this batch.
        if (!headers) {
            break;
        }
        mailkit::EmailBundle bundle;
        for (const auto& h : *headers) {
            if (auto m = mailkit::Email::FromHeaders(h.header)) {
                m->SetImapUid(h.uid);
                if (h.flagsKnown) {
                    m->SetImapFlags(h.flags);
                }
                bundle.Add(std::move(*m));
            }
        }
        // Sorts the batch by date before the filter is applied, so the newest passing message of
        // the batch is the one chosen.
        bundle.SortByDate(false);
        for (int i = 0; i < bundle.MessageCount(); ++i) {
            const auto m = bundle.GetEmail(i);
            // A message whose flags are unknown counts as deleted and is skipped.
            if (!m || m->HasImapFlag("Deleted").value_or(true) || !Passes(account, filter, *m)) {
                continue;
            }
            std::optional<mailkit::Email> full;
            if (const auto data =
                    client.FetchMessageByUid(static_cast<std::uint32_t>(m->GetImapUid()))) {
                full = mailkit::Email::FromMime(data->raw);
                if (full) {
                    full->SetImapUid(data->uid);
                    full->SetImapFlags(data->flags);
                }
            }
            // The first passing message ends the search even when its full fetch or MIME parse
            // fails, and the result is then empty.
            client.Disconnect();
            return full;
        }
    }
    client.Disconnect();
    return std::nullopt;
}

std::optional<mailkit::Email> FetchSamplePop3Message(const ConnectionValues& connection,
                                                     const AccountValues& account,
                                                     const mailkit::TransportSettings& transport,
                                                     MessageBoxPort& boxes) {
    mailkit::Pop3Client client;
    auto& s = client.Settings();
    s.host = account.server;
    s.port = account.port;
    s.user = account.user;
    s.password = account.password;
    s.implicitTls = account.serverType == server_type::kPop3Tls;
    s.transport = transport;
    // CheckMail reports failure as -1; otherwise it returns the message count.
    const int count = client.CheckMail();
    if (count == -1) {
        ShowFailure(boxes, 414, 413, SimplifyPop3Error(client.LastErrorText()));
        client.Pop3EndSession();
        return std::nullopt;
    }
    const FilterLists filter = ReadFilterLists(connection.filter);
    for (const Range r : SampleRanges(count, BatchSize(account.maxMsg))) {
        // TOP takes zero-based positions, so range 1..50 asks for positions 0..49.
        const auto messages = client.FetchTopRange(kHeaderBodyLines, r.start - 1, r.top - 1);
        if (!messages) {
            break;
        }
        // Header copies with their message numbers, newest first as the kit's bundle sorts
        // (undated ones last); the number finds a message that has no UIDL.
        std::vector<std::pair<mailkit::Email, const mailkit::Pop3MessageData*>> walk;
        for (const auto& data : *messages) {
            if (auto m = mailkit::Email::FromHeaders(data.raw)) {
                m->SetUidl(data.uidl);
                walk.emplace_back(std::move(*m), &data);
            }
        }
        // A header the server did not show (or that cannot be read) has no date: the walk
        // meets it last, and it ends the fetch.
        const bool missing = static_cast<int>(walk.size()) < r.top - r.start + 1;
        // Puts dated headers first, newest first. Undated ones keep their order behind them,
        // because the comparison never puts an undated header before another one.
        std::stable_sort(walk.begin(), walk.end(), [](const auto& a, const auto& b) {
            const auto da = a.first.GetDt();
            const auto db = b.first.GetDt();
            return da && (!db || da->UnixTime() > db->UnixTime());
        });
        for (const auto& [m, data] : walk) {
            if (!Passes(account, filter, m)) {
                continue;
            }
            std::optional<mailkit::Email> full;
            // The whole message is fetched through the header's own entry, which holds its message
            // number.
            if (const auto whole = client.FetchWhole(*data)) {
                full = mailkit::Email::FromMime(whole->raw);
                if (full) {
                    full->SetUidl(whole->uidl);
                }
            }
            client.Pop3EndSession();
            return full;
        }
        // Once the batch offers no passing message, a short batch stops the walk instead of moving
        // to older ranges.
        if (missing) {
            break;
        }
    }
    client.Pop3EndSession();
    return std::nullopt;
}

// Reads the record values and the transport settings, then calls the value-based fetch.
std::optional<mailkit::Email> FetchSampleImap(const CZARVINDO_CONNECTS& connection,
                                              const CZARVINDO_ACCOUNTS& account, CAppState& state,
                                              MessageBoxPort& boxes) {
    return FetchSampleImapMessage(ReadConnectionValues(state, connection),
                                  ReadAccountValues(state, account), MailTransport(state), boxes);
}

std::optional<mailkit::Email> FetchSamplePop3(const CZARVINDO_CONNECTS& connection,
                                              const CZARVINDO_ACCOUNTS& account, CAppState& state,
                                              MessageBoxPort& boxes) {
    return FetchSamplePop3Message(ReadConnectionValues(state, connection),
                                  ReadAccountValues(state, account), MailTransport(state), boxes);
}
