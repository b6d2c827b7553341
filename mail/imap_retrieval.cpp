#include "mail/imap_retrieval.h"

#include <algorithm>
#include <map>
#include <optional>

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
#include "mail/move_folder_ledger.h"
#include "mail/pending_counts.h"
#include "mail/server_error_text.h"
#include "mail/session_log.h"
#include "platform/mailkit/email.h"
#include "platform/mailkit/imap_client.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"

namespace {

// INBOX names the same folder in any case; other names are compared exactly.
bool SameImapFolder(std::u16string_view a, std::u16string_view b) {
    if (txt::ToLower(a) == u"inbox" && txt::ToLower(b) == u"inbox") {
        return true;
    }
    return a == b;
}

class ImapSession {
  public:
    ImapSession(CAppState& state, const ConnectionValues& connection, const AccountValues& account,
                const ProcessMessageFn& process, const mailkit::ProtocolLimits& limits)
        : state_(state),
          connection_(connection),
          account_(account),
          process_(process),
          filter_(ReadFilterLists(connection.filter)),
          log_(state),
          source_(ImapSourceFolder(connection.sourceFolder)),
          moveFolder_(connection.oldMsg == 2 ? txt::Trim(connection.oldFolder) : u"") {
        client_.Settings().limits = limits;
    }

    // True when the session ran to its end.
    bool Run();

  private:
    void Log(const std::u16string& text) { log_.Line(text); }
    bool Ended(const std::u16string& text) {
        Log(text);
        client_.Disconnect();
        return false;
    }
    // The client's failure; what the server said has the password hidden already, the
    // program's own words stay whole.
    std::u16string Error() const { return SimplifyImapError(client_.LastErrorText()); }
    // A stop ended a wait before the messages: nothing to say, nothing to remove.
    bool StoppedEarly() {
        if (!state_.stopRequest || !client_.StoppedUnread()) {
            return false;
        }
        client_.Disconnect();
        stoppedEarly_ = true;
        return true;
    }
    // Opens the session: connects, sends the ID command where the server wants it, logs in
    // and selects the source folder. The run's opening also makes the move folder and logs
    // as it goes, a failure included (disconnected then); the end steps' opening leaves the
    // failure in Error().
    enum class Opening { Run, EndSteps };
    bool Open(Opening opening);
    // One message of a header batch, in sequence order.
    struct BatchEntry {
        std::uint32_t sequence = 0;
        const mailkit::ImapHeaderData* header = nullptr;  // null: the server sent none
        HeaderSummary summary;
        bool wanted = false;  // passes flags, filter and history: fetched ahead
    };

    void ProcessBatch(std::uint32_t from, std::uint32_t to,
                      const std::vector<mailkit::ImapHeaderData>& headers);
    std::vector<BatchEntry> ReadBatch(std::uint32_t from, std::uint32_t to,
                                      const std::vector<mailkit::ImapHeaderData>& headers);
    // True when the server reported the message's flags, Deleted is not among them and it
    // passes the connection's filter.
    bool Passes(const BatchEntry& e) const;
    // Keeps whole messages of the wanted entries from `current` on asked for ahead.
    void FetchAhead(const std::vector<BatchEntry>& entries, std::size_t current);
    std::optional<mailkit::ImapMessageData> FetchWhole(std::uint32_t uid);
    // The message's fetch asked for ahead is over: taken or dropped.
    void ForgetAhead(std::uint32_t uid);
    // Fetches, stores and writes the message; its log suffix when the row was written. The
    // message is let go on return, before it is flagged or moved: those commands may have
    // to read the replies of the fetches queued before them.
    std::optional<std::u16string> WriteMessage(const BatchEntry& e, const MessageIdentity& id);
    void ProcessMessage(const BatchEntry& e);
    // Flags the message Deleted, or copies it to the move folder and flags it, as the
    // connection says; logs `deletedLine` or `movedLine` with the folder. What a stop cuts
    // short is kept for EndAfterStop.
    void RemoveFromFolder(std::uint32_t uid, const std::u16string& messageId,
                          std::u16string_view deletedLine, std::u16string_view movedLine,
                          const std::u16string& suffix);
    // The session's end after a stop that left replies owed: they are not read; the
    // removals cut short and the expunge are done on a new connection, provided the source
    // folder's UIDVALIDITY is named and unchanged.
    void EndAfterStop();
    // Of the removals whose copy may have been made before the stop, marks those whose
    // copy is in the move folder as copied, and those whose copy could not be looked for as
    // left; false when the connection was lost or the source folder not selected again.
    bool FindCopies();
    // True when the selected source folder's UIDs are those of the session: the server
    // named the same UIDVALIDITY in both.
    bool SameUids();

    CAppState& state_;
    const ConnectionValues& connection_;
    const AccountValues& account_;
    const ProcessMessageFn& process_;
    const FilterLists filter_;
    SessionLog log_;
    mailkit::ImapClient client_;
    const std::u16string source_;
    const std::u16string moveFolder_;
    bool moveAllowed_ = false;
    bool stoppedEarly_ = false;                 // a stop ended a wait before the messages
    std::optional<std::uint32_t> uidValidity_;  // of the source folder
    MoveFolderLedger ledger_;
    int sessionCount_ = 0;
    WrittenIdentities written_;
    bool expunge_ = false;
    std::size_t nextAhead_ = 0;     // entry index the next fetch ahead starts from
    std::uint64_t aheadBytes_ = 0;  // announced sizes of the fetches asked for ahead
    std::map<std::uint32_t, std::uint64_t> aheadSizes_;  // UID -> announced size
    // A processed message whose deletion or move a stop cut short.
    struct Removal {
        std::uint32_t uid = 0;
        std::u16string messageId;
        std::u16string line;                    // logged when done; empty: logged already
        bool copied = false;                    // move mode: the copy is made
        bool mayCopy = false;                   // move mode: the COPY was sent, its reply not read
        bool left = false;                      // move mode: the copy could not be looked for
        std::optional<MessageDigest> digest{};  // move mode: of the bytes fetched in the session
    };
    std::vector<Removal> cutShort_;
    // Move mode: the digest of the message written last, for its copy's check after a stop.
    std::optional<std::pair<std::uint32_t, MessageDigest>> writtenDigest_;
};

constexpr std::u16string_view kFetchFailed = u"The whole message could not be read: UID";
constexpr std::u16string_view kEarlierDeleted =
    u"Row written by an earlier run, message marked as deleted now";
constexpr std::u16string_view kEarlierMoved =
    u"Row written by an earlier run, message moved now to the folder";
constexpr std::u16string_view kTwinDeleted =
    u"Row written for a message with the same identity earlier in this run, message marked "
    u"as deleted now";
constexpr std::u16string_view kTwinMoved =
    u"Row written for a message with the same identity earlier in this run, message moved "
    u"now to the folder";

bool ImapSession::Open(Opening opening) {
    const bool run = opening == Opening::Run;
    if (!client_.Connect(account_.server)) {
        if (run && !StoppedEarly()) {
            Log(UiText(1414) + u" " + Error());
        }
        return false;
    }
    if (txt::Contains(account_.server, u"yahoo")) {
        client_.SendRawCommand(u"ID (\"GUID\" \"1\")");
    }
    if (!client_.Login(account_.user, account_.password)) {
        return run && !StoppedEarly() && Ended(UiText(1410) + u" " + Error());
    }
    if (run && !moveFolder_.empty() && client_.CreateMailbox(moveFolder_)) {
        Log(UiText(1409) + u" " + moveFolder_);
    }
    if (run && source_ != u"Inbox") {
        Log(UiText(1428) + u" " + source_);
    }
    if (!client_.SelectMailbox(source_)) {
        return run && !StoppedEarly() &&
               Ended(UiText(source_ == u"Inbox" ? 1411 : 1416) + u" " + Error());
    }
    return true;
}

bool ImapSession::Run() {
    mailkit::ImapSettings& settings = client_.Settings();
    settings.port = account_.port;
    settings.implicitTls = account_.serverType == server_type::kImapTls;
    settings.startTls = account_.serverType == server_type::kImapStartTls;
    settings.transport = MailTransport(state_);
    settings.transport.wakeFd = state_.stopWake.Fd();
    settings.stop = &state_.stopRequest;

    if (!Open(Opening::Run)) {
        return stoppedEarly_;
    }
    uidValidity_ = client_.UidValidity();
    if (!moveFolder_.empty()) {
        moveAllowed_ = !SameImapFolder(moveFolder_, source_);
        if (!moveAllowed_) {
            Log(u"The move folder is the source folder; processed messages stay in it: " +
                moveFolder_);
        }
    }

    const auto n = client_.MessageCount();
    Log(txt::Format(u"%d %s %s", n, UiText(1406), account_.email));
    if (n == 0) {
        client_.Disconnect();
        return true;
    }
    if (moveAllowed_) {
        ledger_.Begin(client_, moveFolder_);
    }

    state_.targetStop = TargetStop::None;
    bool ran = true;
    const auto batch = static_cast<std::uint32_t>(BatchSize(account_.maxMsg));
    for (std::uint64_t from = 1; from <= n; from += batch) {
        if (state_.stopRequest) {
            continue;
        }
        const auto first = static_cast<std::uint32_t>(from);
        const std::uint32_t to = std::min<std::uint64_t>(from + batch - 1, n) & 0xFFFFFFFFu;
        Log(txt::Format(u"%s %d-%d", UiText(1407), first, to));
        const auto headers = client_.FetchHeaderRange(first, to - first + 1);
        if (!headers && state_.stopRequest && client_.StoppedUnread()) {
            break;  // what earlier batches flagged is expunged over a new connection
        }
        if (!headers) {
            return Ended(UiText(1412) + u" " + Error());
        }
        if (headers->empty()) {
            return Ended(txt::Format(
                u"The server sent no message header for %d-%d; the session ends.", first, to));
        }
        ProcessBatch(first, to, *headers);
        if (state_.targetStop != TargetStop::None) {
            Log(TargetStopText(state_.targetStop));
            ran = false;
            break;
        }
        if (state_.configLocked) {
            Log(std::u16string(kConfigLocked));
            ran = false;
            break;
        }
        if (!client_.IsConnected() && !(state_.stopRequest && client_.StoppedUnread())) {
            log_.Flush();
            return Ended(u"The connection to the server was lost; the session ends: " + Error());
        }
    }

    // The session's end is not cut short by the stop; its steps have their own time limits.
    client_.IgnoreStopWake();
    if (state_.stopRequest && (client_.RepliesOwed() || !client_.IsConnected())) {
        EndAfterStop();
    } else if (expunge_ && client_.ExpungeAndClose()) {
        Log(UiText(1413));
    }
    log_.Flush();
    Log(txt::Format(u"%d %s", sessionCount_, UiText(1431)));
    client_.Disconnect();
    return ran;
}

std::vector<ImapSession::BatchEntry> ImapSession::ReadBatch(
    std::uint32_t from, std::uint32_t to, const std::vector<mailkit::ImapHeaderData>& headers) {
    std::map<std::uint32_t, const mailkit::ImapHeaderData*> bySequence;
    for (const auto& h : headers) {
        bySequence[h.sequence] = &h;
    }
    std::vector<BatchEntry> entries;
    entries.reserve(to - from + 1);
    for (std::uint32_t seq = from; seq <= to && seq != 0; ++seq) {
        BatchEntry& e = entries.emplace_back();
        e.sequence = seq;
        const auto it = bySequence.find(seq);
        if (it == bySequence.end()) {
            continue;
        }
        e.header = it->second;
        e.summary = SummariseHeader(e.header->header);
        // Only a message the history knows nothing of is worth fetching ahead; the history
        // is asked again when its turn comes, as an earlier message may have been written
        // under the same identity meanwhile.
        e.wanted = e.summary.readable && Passes(e) &&
                   IsNewToHistory(
                       state_, connection_,
                       ImapIdentity(static_cast<std::int64_t>(e.header->uid), e.summary.messageId));
    }
    return entries;
}

bool ImapSession::Passes(const BatchEntry& e) const {
    // Flagged for deletion, or flags the server did not report.
    if (!e.header->flagsKnown || mailkit::HasImapFlag(e.header->flags, "Deleted")) {
        return false;
    }
    return PassesFilter(account_.mode, account_.email, filter_, e.summary.texts.from,
                        e.summary.texts.subject, e.summary.texts.to);
}

void ImapSession::FetchAhead(const std::vector<BatchEntry>& entries, std::size_t current) {
    const mailkit::ProtocolLimits& limits = client_.Settings().limits;
    nextAhead_ = std::max(nextAhead_, current);
    while (nextAhead_ < entries.size() && client_.IsConnected() &&
           client_.QueuedFetches() < limits.fetchAheadCount) {
        const BatchEntry& e = entries[nextAhead_];
        if (!e.wanted) {
            ++nextAhead_;
            continue;
        }
        const std::uint64_t size = e.header->size.value_or(0);
        if (client_.QueuedFetches() > 0 && (aheadBytes_ + size > limits.fetchAheadBytes ||
                                            client_.HeldBytes() > limits.fetchAheadBytes)) {
            return;
        }
        if (!client_.QueueFetchByUid(e.header->uid)) {
            return;  // the connection is lost: the session notices
        }
        aheadBytes_ += size;
        aheadSizes_[e.header->uid] = size;
        ++nextAhead_;
    }
}

void ImapSession::ForgetAhead(std::uint32_t uid) {
    if (const auto it = aheadSizes_.find(uid); it != aheadSizes_.end()) {
        aheadBytes_ -= it->second;
        aheadSizes_.erase(it);
    }
}

std::optional<mailkit::ImapMessageData> ImapSession::FetchWhole(std::uint32_t uid) {
    ForgetAhead(uid);
    if (client_.IsFetchQueued(uid)) {
        return client_.TakeFetchedByUid(uid);
    }
    return client_.FetchMessageByUid(uid);
}

void ImapSession::ProcessBatch(std::uint32_t from, std::uint32_t to,
                               const std::vector<mailkit::ImapHeaderData>& headers) {
    const std::vector<BatchEntry> entries = ReadBatch(from, to, headers);
    nextAhead_ = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (state_.stopRequest || !client_.IsConnected() || state_.targetStop != TargetStop::None ||
            state_.configLocked) {
            break;
        }
        const BatchEntry& e = entries[i];
        if (e.header == nullptr) {
            log_.Repeated(UiText(1423), txt::Format(u"%s %d(%d). E: %s", UiText(1423),
                                                    e.sequence - from, from, Error()));
            continue;
        }
        if (!e.summary.readable) {
            log_.Repeated(UiText(1423),
                          txt::Format(u"%s %d(%d). E: %s", UiText(1423), e.sequence - from, from,
                                      txt::FromUtf8(e.summary.parseError)));
            continue;
        }
        FetchAhead(entries, i);
        ProcessMessage(e);
        if (e.wanted && client_.IsFetchQueued(e.header->uid) && !state_.stopRequest) {
            ForgetAhead(e.header->uid);  // not needed after all
            client_.DropQueuedFetch(e.header->uid);
        }
    }
    aheadBytes_ = 0;
    aheadSizes_.clear();
    // After a stop the replies asked for ahead are not read (see EndAfterStop).
    if (client_.IsConnected() && !state_.stopRequest) {
        client_.DropQueuedFetches();
    }
}

void ImapSession::ProcessMessage(const BatchEntry& e) {
    const mailkit::ImapHeaderData& header = *e.header;
    const MessageTexts& texts = e.summary.texts;
    if (!Passes(e)) {
        return;
    }
    const MessageIdentity id =
        ImapIdentity(static_cast<std::int64_t>(header.uid), e.summary.messageId);
    const HistoryVerdict seen = CheckHistory(state_, connection_, id, texts);
    if (seen == HistoryVerdict::Written) {
        // Written for a twin in this session, or in a run whose delete or move did not
        // happen.
        const bool twin = written_.Contains(id);
        RemoveFromFolder(header.uid, e.summary.messageId, twin ? kTwinDeleted : kEarlierDeleted,
                         twin ? kTwinMoved : kEarlierMoved,
                         MessageLogSuffix(state_, texts.from, texts.subject));
    }
    if (seen != HistoryVerdict::New) {
        return;
    }
    const auto written = WriteMessage(e, id);
    if (!written) {
        return;
    }
    ++sessionCount_;
    written_.Add(id);
    RemoveFromFolder(header.uid, e.summary.messageId, UiText(1426), UiText(1427), *written);
}

std::optional<std::u16string> ImapSession::WriteMessage(const BatchEntry& e,
                                                        const MessageIdentity& id) {
    const std::uint32_t uid = e.header->uid;
    auto data = FetchWhole(uid);
    if (!data) {
        if (client_.StoppedUnread()) {
            return std::nullopt;  // a stop came while it waited behind replies asked for ahead
        }
        ++state_.runUnwritten;  // stays on the server; the run is not done
        log_.Repeated(std::u16string(kFetchFailed),
                      txt::Format(u"%s %u. E: %s", kFetchFailed, uid, Error()));
        return std::nullopt;
    }
    writtenDigest_.reset();
    if (connection_.oldMsg == 2 && moveAllowed_) {
        if (const auto digest = DigestOfMessage(data->raw)) {
            writtenDigest_.emplace(uid, *digest);
        }
    }
    std::string parseError;
    auto full = mailkit::Email::FromMime(std::move(data->raw), {}, &parseError);
    if (!full) {
        ++state_.runUnwritten;  // stays on the server; the run is not done
        log_.Repeated(std::u16string(kFetchFailed),
                      txt::Format(u"%s %u. E: %s", kFetchFailed, uid, txt::FromUtf8(parseError)));
        return std::nullopt;
    }
    full->SetImapUid(data->uid);
    full->SetImapFlags(data->flags);
    return WriteFetchedMessage(state_, *full, connection_, account_, e.summary.texts, id, process_);
}

void ImapSession::RemoveFromFolder(std::uint32_t uid, const std::u16string& messageId,
                                   std::u16string_view deletedLine, std::u16string_view movedLine,
                                   const std::u16string& suffix) {
    const bool move = connection_.oldMsg == 2 && moveAllowed_;
    if (connection_.oldMsg != 1 && !move) {
        return;
    }
    const std::u16string line = move ? std::u16string(movedLine) + u" " + moveFolder_ + suffix
                                     : std::u16string(deletedLine) + suffix;
    // Stopped with replies owed: the command would wait behind them; or the stop took the
    // message without its fetch's completion and dropped the connection.
    if (state_.stopRequest && (client_.RepliesOwed() || !client_.IsConnected())) {
        cutShort_.push_back({uid, messageId, line, false, false});
        return;
    }
    if (!move) {
        if (client_.StoreFlagByUid(uid, "Deleted", true)) {
            expunge_ = true;
            Log(line);
        } else if (client_.StoppedUnread()) {
            cutShort_.push_back({uid, messageId, line, false, false});
        }
        return;
    }
    std::optional<mailkit::ImapCopyUid> copy;
    if (client_.Copy(uid, moveFolder_, &copy)) {
        ledger_.NoteCopy(messageId, copy);
        expunge_ = true;
        Log(line);
        if (!client_.StoreFlagByUid(uid, "Deleted", true) && client_.StoppedUnread()) {
            cutShort_.push_back({uid, messageId, {}, true, false});
        }
    } else if (client_.StoppedUnread()) {
        Removal& r = cutShort_.emplace_back(Removal{uid, messageId, line, false, true});
        if (writtenDigest_ && writtenDigest_->first == uid) {
            r.digest = writtenDigest_->second;
        }
    }
}

bool ImapSession::FindCopies() {
    std::vector<MoveFolderLedger::Owed> owed;
    for (const Removal& r : cutShort_) {
        if (r.mayCopy) {
            owed.push_back({r.uid, r.messageId, r.digest});
        }
    }
    const auto found = ledger_.FindCopies(client_, moveFolder_, source_, owed);
    if (!found) {
        return false;
    }
    for (const std::u16string& note : found->notes) {
        Log(note);
    }
    for (Removal& r : cutShort_) {
        r.copied = r.copied || found->made.count(r.uid) > 0;
        r.left = found->left.count(r.uid) > 0;
        if (r.left) {
            Log(UiText(1591) + u" " + r.messageId + u". E: " +
                SimplifyImapError(found->leftError));
        }
    }
    return true;
}

bool ImapSession::SameUids() {
    // Without UIDVALIDITY a server need not keep its UIDs from one session to the next.
    const auto now = client_.UidValidity();
    if (uidValidity_ && now == uidValidity_) {
        return true;
    }
    if (!uidValidity_ || !now) {
        Log(UiText(1588) + u" " + source_);
        return false;
    }
    Log(u"The folder " + source_ +
        u" was made anew on the server during the session (its UIDVALIDITY changed): its "
        u"messages are left as they are for the next run.");
    return false;
}

void ImapSession::EndAfterStop() {
    client_.Disconnect();
    if (cutShort_.empty() && !expunge_) {
        return;
    }
    Log(UiText(1567));
    const bool mayCopy =
        std::any_of(cutShort_.begin(), cutShort_.end(), [](const Removal& r) { return r.mayCopy; });
    if (!Open(Opening::EndSteps)) {
        Log(u"The processed messages could not be removed from the server: " + Error());
        client_.Disconnect();
        return;
    }
    if (!SameUids()) {
        client_.Disconnect();
        return;
    }
    if (mayCopy && !FindCopies()) {
        Log(u"The processed messages could not be removed from the server: " + Error());
        client_.Disconnect();
        return;
    }
    if (mayCopy && !SameUids()) {
        client_.Disconnect();
        return;
    }
    for (const Removal& r : cutShort_) {
        if (r.left) {
            continue;
        }
        if (connection_.oldMsg == 2 && !r.copied && !client_.Copy(r.uid, moveFolder_)) {
            continue;
        }
        if (client_.StoreFlagByUid(r.uid, "Deleted", true)) {
            expunge_ = true;
            if (!r.line.empty()) {
                Log(r.line);
            }
        }
    }
    if (expunge_ && client_.ExpungeAndClose()) {
        Log(UiText(1413));
    }
}

}  // namespace

std::u16string ImapSourceFolder(std::u16string_view text0) {
    std::u16string folder = txt::Trim(text0);
    const std::u16string lower = txt::ToLower(folder);
    if (folder.empty() || lower == u"inbox" || lower == u"posteingang") {
        return u"Inbox";
    }
    return folder;
}

bool FetchImapMessages(CAppState& state, const ConnectionValues& connection,
                       const AccountValues& account, const ProcessMessageFn& process) {
    return FetchImapMessages(state, connection, account, process, MailLimits(state));
}

bool FetchImapMessages(CAppState& state, const ConnectionValues& connection,
                       const AccountValues& account, const ProcessMessageFn& process,
                       const mailkit::ProtocolLimits& limits) {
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
    return ImapSession(state, connection, account, process, limits).Run();
}

bool FetchImap(CAppState& state, const CZARVINDO_CONNECTS& connection,
               const CZARVINDO_ACCOUNTS& account) {
    const ConnectionValues c = ReadConnectionValues(state, connection);
    const AccountValues a = ReadAccountValues(state, account);
    // Made at the first message and kept for the run.
    std::optional<MessageProcessor> processor;
    return FetchImapMessages(state, c, a,
                             [&](const mailkit::Email& message, const std::u16string& emlPath) {
                                 if (!processor) {
                                     processor.emplace(connection, state);
                                 }
                                 return processor->Process(message, emlPath);
                             });
}
