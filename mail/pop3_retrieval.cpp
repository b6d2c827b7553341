/*
 * Fetches the mail of one POP3 account for one connection and writes a row per new message.
 * FetchPop3Messages first adds the counts an earlier session kept, then a Pop3Session connects,
 * reads headers in batches, and for each message in mailbox order filters it, checks it against
 * the history, retrieves it whole only at its turn and hands it to the processing function. UIDLs
 * of written or already-written messages gather in one delete list, shared across batches with the
 * written identities and the session count. When old messages are to be deleted, that list is sent
 * in a single step at the end, after the stop wake is ignored.
 */
#include "mail/pop3_retrieval.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "core/config/connects_recordset.h"
#include "core/config/server_type.h"
#include "core/state/app_state.h"
#include "core/texts/log_writer.h"
#include "core/texts/ui_text.h"
#include "extract/field_sync.h"
#include "extract/process_message.h"
#include "mail/header_summary.h"
#include "mail/mail_transport.h"
#include "mail/message_filter.h"
#include "mail/message_identity.h"
#include "mail/message_masking.h"
#include "mail/message_store.h"
#include "mail/pending_counts.h"
#include "mail/server_error_text.h"
#include "mail/session_log.h"
#include "platform/mailkit/email.h"
#include "platform/mailkit/pop3_client.h"
#include "platform/text/format.h"
#include "platform/text/utf.h"

namespace {

constexpr int kHeaderBodyLines = 2;
// Serves both as the start of the log line and as the key under which log_.Repeated groups these
// failures.
constexpr std::u16string_view kFetchFailed = u"The whole message could not be read: message";
constexpr std::u16string_view kEarlierDeleted =
    u"Row written by an earlier run, message will be deleted from the server now";
constexpr std::u16string_view kTwinDeleted =
    u"Row written for a message with the same identity earlier in this run, message will be "
    u"deleted from the server now";

// Holds the state, connection, account and processing function by reference, so they must outlive
// the session.
class Pop3Session {
  public:
    // The filter lists are parsed once here and used for every message of the session.
    Pop3Session(CAppState& state, const ConnectionValues& connection, const AccountValues& account,
                const ProcessMessageFn& process)
        : state_(state),
          connection_(connection),
          account_(account),
          process_(process),
          filter_(ReadFilterLists(connection.filter)),
          log_(state) {}

    // True when the session ran to its end.
    bool Run();

  private:
    void Log(const std::u16string& text) { log_.Line(text); }
    // Processes one batch; false when the session must end (logged).
    bool ProcessBatch(int first, int to);
    // The client's failure; what the server said has the password hidden already, the
    // program's own words stay whole.
    std::u16string Error() const { return SimplifyPop3Error(client_.LastErrorText()); }
    // One message of a header batch, in mailbox order.
    struct BatchEntry {
        // The message's number in the mailbox, counted from 1.
        int number = 0;
        const mailkit::Pop3MessageData* data = nullptr;  // null: the server sent none
        HeaderSummary summary;
    };
    std::vector<BatchEntry> ReadBatch(int first, int to,
                                      const std::vector<mailkit::Pop3MessageData>& messages);
    // A server may count a retrieved message as downloaded (mark it read, archive or delete
    // it): RETR goes out only at the message's turn, never ahead.
    void ProcessMessage(const BatchEntry& e);

    CAppState& state_;
    const ConnectionValues& connection_;
    const AccountValues& account_;
    const ProcessMessageFn& process_;
    const FilterLists filter_;
    SessionLog log_;
    mailkit::Pop3Client client_;
    // UIDLs to delete at the end of the session; filled only when oldMsg is 1.
    std::vector<std::string> deleteList_;
    // Rows written in this session, logged after the last batch.
    int sessionCount_ = 0;
    // Identities written in this session; tells a twin from a row of an earlier run in the delete
    // log.
    WrittenIdentities written_;
};

bool Pop3Session::Run() {
    mailkit::Pop3Settings& settings = client_.Settings();
    settings.host = account_.server;
    settings.port = account_.port;
    settings.user = account_.user;
    settings.password = account_.password;
    settings.implicitTls = account_.serverType == server_type::kPop3Tls;
    settings.transport = MailTransport(state_);
    settings.transport.wakeFd = state_.stopWake.Fd();
    settings.limits = MailLimits(state_);
    settings.stop = &state_.stopRequest;

    const int n = client_.CheckMail();
    // A stop that ended the wait before a connection counts as a finished session, since nothing
    // was read.
    if (n == -1 && state_.stopRequest && !client_.IsConnected()) {
        return true;  // a stop ended the wait: nothing was read
    }
    if (n == -1) {
        Log(UiText(1415) + u" " + Error());
        client_.Pop3EndSession();
        return false;
    }
    Log(txt::Format(u"%d %s %s", n, UiText(1406), account_.email));
    if (n == 0) {
        client_.Pop3EndSession();
        return true;
    }

    // Cleared before the batches; ProcessBatch ends the session as soon as it is set again.
    state_.targetStop = TargetStop::None;
    bool ran = true;
    const int batch = BatchSize(account_.maxMsg);
    // A long long counter, so that adding the batch size to a count near the int maximum cannot
    // overflow. A stop skips each remaining batch, and the deletion below still runs.
    for (long long from = 1; from <= n && ran; from += batch) {
        if (state_.stopRequest) {
            continue;
        }
        const int first = static_cast<int>(from);
        const int to = static_cast<int>(std::min<long long>(from + batch - 1, n));
        ran = ProcessBatch(first, to);
    }

    log_.Flush();
    Log(txt::Format(u"%d %s", sessionCount_, UiText(1431)));
    // The deletion is not cut short by the stop; its steps have their own time limits.
    client_.IgnoreStopWake();
    if (connection_.oldMsg == 1 && !deleteList_.empty()) {
        Log(txt::Format(UiText(1438), static_cast<int>(deleteList_.size())));
        if (!client_.DeleteMultiple(deleteList_)) {
            Log(txt::Format(u"%s E: %s", UiText(1439), Error()));
        }
    }
    client_.Pop3EndSession();
    return ran;
}

// False ends the session. A failed header fetch while still connected skips only this batch and
// the next one is tried. FetchTopRange takes positions from 0, so numbers 1-50 are asked for as
// 0-49.
bool Pop3Session::ProcessBatch(int first, int to) {
    Log(txt::Format(u"%s %d-%d", UiText(1408), first, to));
    const auto messages = client_.FetchTopRange(kHeaderBodyLines, first - 1, to - 1);
    if (!messages) {
        if (state_.stopRequest && !client_.IsConnected()) {
            return true;  // stopped: the deletions at the end come over a new connection
        }
        Log(UiText(1417) + u" " + Error());
        if (!client_.IsConnected()) {
            Log(u"The connection to the server was lost; the session ends.");
            return false;
        }
        return true;
    }
    // An empty reply, as opposed to a failed one, ends the session.
    if (messages->empty()) {
        Log(txt::Format(u"The server sent no message header for %d-%d; the session ends.", first,
                        to));
        return false;
    }
    const std::vector<BatchEntry> entries = ReadBatch(first, to, *messages);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Stop, a target stop and a locked configuration end the loop between messages, never
        // within one.
        if (state_.stopRequest) {
            break;
        }
        if (state_.targetStop != TargetStop::None || state_.configLocked) {
            break;
        }
        // Checked before each message, so that a lost connection ends the session once instead of
        // failing every later message.
        if (!client_.IsConnected()) {
            log_.Flush();
            Log(u"The connection to the server was lost; the session ends: " + Error());
            return false;
        }
        const BatchEntry& e = entries[i];
        // A null data means the server sent no header, so the client's error is shown; otherwise
        // the header's own parse error. The message stays on the server.
        if (!e.summary.readable) {
            const std::u16string why =
                e.data == nullptr ? Error() : txt::FromUtf8(e.summary.parseError);
            log_.Repeated(UiText(1424), txt::Format(u"%s %d E: %s", UiText(1424), e.number, why));
            continue;
        }
        ProcessMessage(e);
    }
    if (state_.targetStop != TargetStop::None) {
        Log(TargetStopText(state_.targetStop));
        return false;
    }
    if (state_.configLocked) {
        Log(std::u16string(kConfigLocked));
        return false;
    }
    if (!client_.IsConnected()) {
        log_.Flush();
        Log(u"The connection to the server was lost; the session ends: " + Error());
        return false;
    }
    return true;
}

// One entry per number from first to to, in order, including numbers the server sent nothing for
// (data stays null). Where the server sent a number twice, the later one is used. The entries
// point into `messages`, which must outlive them.
std::vector<Pop3Session::BatchEntry> Pop3Session::ReadBatch(
    int first, int to, const std::vector<mailkit::Pop3MessageData>& messages) {
    std::map<int, const mailkit::Pop3MessageData*> byNumber;
    for (const auto& m : messages) {
        byNumber[m.number] = &m;
    }
    std::vector<BatchEntry> entries;
    for (int number = first; number <= to && number > 0; ++number) {
        BatchEntry& e = entries.emplace_back();
        e.number = number;
        const auto it = byNumber.find(number);
        if (it == byNumber.end()) {
            continue;
        }
        e.data = it->second;
        e.summary = SummariseHeader(e.data->raw);
    }
    return entries;
}

// Reached only for entries whose header summary is readable. The steps run in this order: filter,
// history, whole fetch, parse, write; any failure leaves the message on the server.
void Pop3Session::ProcessMessage(const BatchEntry& e) {
    const mailkit::Pop3MessageData& data = *e.data;
    const MessageTexts& texts = e.summary.texts;
    if (!PassesFilter(account_.mode, account_.email, filter_, texts.from, texts.subject,
                      texts.to)) {
        return;
    }
    const MessageIdentity id = Pop3Identity(data.uidl, e.summary.messageId);
    const HistoryVerdict seen = CheckHistory(state_, connection_, id, texts);
    // A message already written is queued for deletion without being retrieved; one without a UIDL
    // cannot be named in a deletion.
    if (seen == HistoryVerdict::Written && connection_.oldMsg == 1 && !data.uidl.empty()) {
        // Written for a twin in this session, or in a run whose deletion did not happen.
        deleteList_.push_back(data.uidl);
        Log(std::u16string(written_.Contains(id) ? kTwinDeleted : kEarlierDeleted) +
            MessageLogSuffix(state_, texts.from, texts.subject));
    }
    // Any verdict but New stops here, so RETR never goes out for it.
    if (seen != HistoryVerdict::New) {
        return;
    }
    auto whole = client_.FetchWhole(data);
    if (!whole) {
        ++state_.runUnwritten;  // stays on the server; the run is not done
        log_.Repeated(std::u16string(kFetchFailed),
                      txt::Format(u"%s %d. E: %s", kFetchFailed, data.number, Error()));
        return;
    }
    std::string parseError;
    auto full = mailkit::Email::FromMime(std::move(whole->raw), {}, &parseError);
    if (!full) {
        ++state_.runUnwritten;  // stays on the server; the run is not done
        log_.Repeated(
            std::u16string(kFetchFailed),
            txt::Format(u"%s %d. E: %s", kFetchFailed, data.number, txt::FromUtf8(parseError)));
        return;
    }
    // The UIDL of the whole fetch is kept on the parsed message.
    full->SetUidl(whole->uidl);

    const auto written =
        WriteFetchedMessage(state_, *full, connection_, account_, texts, id, process_);
    // Without a suffix nothing is counted or queued, so the message stays on the server.
    if (!written) {
        return;
    }
    const std::u16string& suffix = *written;
    ++sessionCount_;
    // Added after the write, so that a later twin in this session is logged as one.
    written_.Add(id);
    if (connection_.oldMsg == 1) {
        deleteList_.push_back(data.uidl);
        Log(UiText(1425) + suffix);
    }
}

}  // namespace

// A stop before the start returns true without connecting; a connection without labels is logged
// and skipped; false when the kept counts block this connection's history.
bool FetchPop3Messages(CAppState& state, const ConnectionValues& connection,
                       const AccountValues& account, const ProcessMessageFn& process) {
    if (state.stopRequest) {
        return true;
    }
    if (!connection.anyLabel) {
        WriteLog(state, UiText(426));
        return true;
    }
    // Counts an earlier session could not add, before the history is read.
    if (!ApplyPendingCounts(state, connection.id)) {
        return false;
    }
    return Pop3Session(state, connection, account, process).Run();
}

bool FetchPop3(CAppState& state, const CZARVINDO_CONNECTS& connection,
               const CZARVINDO_ACCOUNTS& account) {
    const ConnectionValues c = ReadConnectionValues(state, connection);
    const AccountValues a = ReadAccountValues(state, account);
    // Made at the first message and kept for the run.
    std::optional<MessageProcessor> processor;
    return FetchPop3Messages(state, c, a,
                             [&](const mailkit::Email& message, const std::u16string& emlPath) {
                                 if (!processor) {
                                     processor.emplace(connection, state);
                                 }
                                 return processor->Process(message, emlPath);
                             });
}
