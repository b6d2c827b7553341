// An IMAP client with the operations the mail runs use: connect (plain, implicit TLS or
// STARTTLS), log in, select or create a folder, read headers of a sequence range with UIDs
// and flags, read one message by UID, flag, copy, expunge, log out.
//
// Every operation returns its result; a failure leaves a last-error text of the form
//   "<Operation> failed.\r\n<detail>"
// where the detail is "serverResponse: <server's status line without tag>" for a refusal
// ("loginResponse: ..." for LOGIN), "Socket operation timeout.", or another short line; a
// failed connect is "Connect function failed.\r\nhostname: H\r\nport: P\r\n<reason>" with
// "WSAHOST_NOT_FOUND: ..." or "Nothing is listening at the remote host:port" as the reason
// where they apply. The text never holds a command that was sent.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mailkit/command_deadline.h"
#include "platform/mailkit/email.h"
#include "platform/mailkit/email_bundle.h"
#include "platform/mailkit/imap_assembler.h"
#include "platform/mailkit/imap_response.h"
#include "platform/mailkit/mime_limits.h"
#include "platform/mailkit/protocol_limits.h"
#include "platform/mailkit/socket_stream.h"
#include "platform/mailkit/stream.h"

namespace mailkit {

struct ImapSettings {
    int port = 0;              // 0: 993 with implicit TLS, else 143
    bool implicitTls = false;  // TLS from the start
    bool startTls = false;     // STARTTLS after the greeting (ignored with implicit TLS)
    TransportSettings transport;
    ProtocolLimits limits;
    MimeLimits mime;  // for the messages made from fetched bytes
    // When set and true, a command stops waiting for the replies still owed to fetches asked
    // for ahead of it: at the next response the connection is dropped unread and the command
    // fails (StoppedUnread() tells so). Its own reply is waited for as usual. A stop that
    // wakes a wait (transport.wakeFd) ends it the same way, and so it ends the connect and
    // every other command but those of the message at hand (its fetch, flag and copy), whose
    // own replies are still awaited; a fetch whose message has come whole is taken then
    // without its completion (the connection is dropped, StoppedUnread tells so).
    const std::atomic<bool>* stop = nullptr;
};

// One message of a header fetch.
struct ImapHeaderData {
    std::uint32_t sequence = 0;
    std::uint32_t uid = 0;
    std::vector<std::string> flags;     // as sent: "\\Seen", "\\Deleted", keywords
    bool flagsKnown = false;            // false when the server did not report the flags
    std::string header;                 // the raw header, byte for byte
    std::optional<std::uint64_t> size;  // RFC822.SIZE of the whole message, when sent
};

// One whole message fetched by UID.
struct ImapMessageData {
    std::uint32_t uid = 0;
    std::vector<std::string> flags;
    std::string raw;  // the whole message, byte for byte
};

// UIDVALIDITY and UIDNEXT of a folder (STATUS).
struct ImapFolderStatus {
    std::uint32_t uidValidity = 0;
    std::uint32_t uidNext = 0;
};

// Where the server says a copy went (COPYUID, where UIDPLUS is offered).
struct ImapCopyUid {
    std::uint32_t uidValidity = 0;
    std::uint32_t uid = 0;
};

// What tells one message from another with the same Message-ID: its size, its internal
// date and its Message-ID field, as the server sends them.
struct ImapMessageFacts {
    std::uint32_t uid = 0;
    std::optional<std::uint64_t> size;  // RFC822.SIZE
    std::string internalDate;           // INTERNALDATE as sent
    std::string messageIdField;         // BODY[HEADER.FIELDS (MESSAGE-ID)] as sent
};

// True when `flags` holds the flag `name`; "Deleted" and "\\Deleted" name the same system flag.
// Case-insensitive, as IMAP flags are.
bool HasImapFlag(const std::vector<std::string>& flags, std::string_view name);

class ImapClient {
  public:
    explicit ImapClient(ImapSettings settings = {}, Connector connector = ConnectStream);
    ImapClient(const ImapClient&) = delete;
    ImapClient& operator=(const ImapClient&) = delete;
    ~ImapClient();

    // Settings take effect at the next Connect.
    ImapSettings& Settings() { return settings_; }

    // Connects, reads the greeting and the capabilities and, when asked, starts TLS.
    bool Connect(std::u16string_view host);
    bool IsConnected() const { return stream_ != nullptr; }
    bool Login(std::u16string_view user, std::u16string_view password);
    // Sends one command (without tag or line break) and waits for its completion. True when
    // it was answered OK; `reply` receives the server's response lines as sent.
    bool SendRawCommand(std::u16string_view command, std::string* reply = nullptr);
    bool CreateMailbox(std::u16string_view name);
    bool SelectMailbox(std::u16string_view name);
    // Messages in the selected folder (EXISTS), 0 before a selection.
    std::uint32_t MessageCount() const { return messageCount_; }
    // UIDVALIDITY of the selected folder, when the server named it.
    std::optional<std::uint32_t> UidValidity() const { return uidValidity_; }
    // STATUS of a folder that is not the selected one; nullopt on failure or when the
    // server left a value out.
    std::optional<ImapFolderStatus> FolderStatus(std::u16string_view mailbox);

    // Header, UID and flags of sequence numbers first .. first + count - 1, in sequence
    // order (messages the server does not report are absent); nullopt on failure.
    std::optional<std::vector<ImapHeaderData>> FetchHeaderRange(std::uint32_t first,
                                                                std::uint32_t count);
    // The whole message with this UID; nullopt on failure or when there is no such message.
    std::optional<ImapMessageData> FetchMessageByUid(std::uint32_t uid);
    // Pipelined full fetches: QueueFetchByUid sends the fetch and returns at once (false when
    // the connection failed); TakeFetchedByUid reads its reply, as FetchMessageByUid does.
    // Other commands may be run meanwhile: the replies that come before theirs are held until
    // taken (within ProtocolLimits::maxHeldBytes; a reply let go beyond it is fetched again
    // when taken), and their time limit starts when those replies have arrived. Every queued
    // fetch must be taken or dropped by DropQueuedFetches.
    bool QueueFetchByUid(std::uint32_t uid);
    std::optional<ImapMessageData> TakeFetchedByUid(std::uint32_t uid);
    bool IsFetchQueued(std::uint32_t uid) const;
    std::size_t QueuedFetches() const;
    // Bytes of the replies held for queued fetches (responses as sent, plus a fixed cost each).
    std::size_t HeldBytes() const { return heldBytes_; }
    // Reads and drops the reply of the queued fetch of this UID (none: nothing to do), or
    // of every queued fetch; false when the connection failed.
    bool DropQueuedFetch(std::uint32_t uid);
    bool DropQueuedFetches();
    // Sets (or clears) a flag ("Deleted", "\\Seen", a keyword) on the message with this UID.
    bool StoreFlagByUid(std::uint32_t uid, std::string_view flag, bool set);
    // `copied` (when given) receives the copy's UID where the server names it.
    bool Copy(std::uint32_t uid, std::u16string_view mailbox,
              std::optional<ImapCopyUid>* copied = nullptr);
    // Size, internal date and Message-ID field of the messages of the selected folder with
    // these UIDs (those the server reports); nullopt on failure.
    std::optional<std::vector<ImapMessageFacts>> FetchFactsByUid(
        const std::vector<std::uint32_t>& uids);
    // UIDs of the messages of the selected folder whose header `field` contains `value`
    // (UID SEARCH HEADER); nullopt on failure.
    std::optional<std::vector<std::uint32_t>> SearchHeader(std::string_view field,
                                                           std::string_view value);
    // True when the last command failed because the stop came while it waited behind
    // replies owed to fetches asked for ahead, or woke a wait that it ends (see
    // ImapSettings::stop); the connection was dropped.
    bool StoppedUnread() const { return stoppedUnread_; }
    // From now on no wait heeds the stop or its wake, on this connection and the next ones:
    // the session's end steps have time limits of their own.
    void IgnoreStopWake();
    // True while a command sent has not been answered.
    bool RepliesOwed() const;

    // The same as messages: header-only copies carrying their UID and flags, in sequence
    // order (a header that cannot be parsed is left out); nullopt on failure.
    std::optional<EmailBundle> FetchSequenceHeaders(std::uint32_t first, std::uint32_t count);
    // The whole message with this UID, carrying its UID and flags.
    std::optional<Email> FetchSingle(std::uint32_t uid);
    // 1 when the message carries the flag ("Deleted", "\\Seen", a keyword), 0 when not, -1
    // when its flags are not known.
    int GetMailFlag(const Email& email, std::string_view flag) const;
    // Sets (value 1) or clears (0) a flag on the message, found by its UID.
    bool SetMailFlag(const Email& email, std::string_view flag, int value);

    // Removes the messages flagged Deleted and closes the folder.
    bool ExpungeAndClose();
    // Logs out (best effort) and closes the connection. Keeps the last-error text. While
    // replies are still owed, LOGOUT is sent and not waited for.
    void Disconnect();

    // The last failure: the client's own words, and what the server answered with the
    // password given to Login hidden in it (txt::HideSecretWord).
    std::u16string LastErrorText() const;
    const std::vector<std::string>& Capabilities() const { return capabilities_; }

  private:
    struct Part {
        std::string text;
        bool literal = false;  // sent as a synchronising literal
    };
    struct Reply {
        imap::Response done;                   // the tagged completion
        std::vector<imap::Response> untagged;  // everything untagged before it
        bool letGo = false;                    // its data was let go while held
        bool unconfirmed = false;              // taken at a stop before its completion came
    };
    // A command sent and not yet answered, or answered and not yet taken.
    struct Pending {
        std::string tag;
        std::optional<std::uint32_t> fetchUid;  // a queued full fetch
        Reply reply;
        std::size_t bytes = 0;  // of the untagged responses it collected, for its limits
        std::size_t responses = 0;
        std::size_t held = 0;  // of those kept in `reply` while another command was awaited
        bool done = false;
    };

    std::optional<Reply> Run(std::string_view operation, const std::vector<Part>& parts);
    // Sends a command of one line (tag added) and leaves it pending.
    bool SendCommand(std::string_view operation, std::string_view command, std::string& tag,
                     std::optional<std::uint32_t> fetchUid = std::nullopt);
    // Reads responses until the command with `tag` is answered; earlier pending commands
    // collect their own responses on the way. Each command's data counts against its own
    // limits; the time limit starts again whenever an earlier command is answered.
    std::optional<Reply> Await(std::string_view operation, const std::string& tag);
    // Keeps a response of a queued fetch that is not the one awaited, within the held bound.
    void Hold(Pending& owner, imap::Response&& r, std::size_t size);
    // True when the stop is set and the next reply due belongs to a fetch asked for ahead
    // of the command with `tag`.
    bool StopsWaiting(const std::string& tag) const;
    // True when a wait of `operation` that the stop woke ends (see ImapSettings::stop).
    bool StopEndsWait(std::string_view operation) const;
    // True when the stop is set and the fetch awaited by `operation` holds its whole message,
    // so that it is taken without waiting for its completion.
    bool TakesWholeAtStop(std::string_view operation) const;
    // Takes the reply of the command with `tag` as it stands and drops the connection.
    std::optional<Reply> TakeAtStop(std::string_view operation, const std::string& tag);
    Pending* FindPending(std::string_view tag);
    Pending& OwnerOf(const imap::Response& r);
    std::optional<ImapMessageData> MessageFromReply(std::uint32_t uid, Reply reply);
    std::optional<Reply> RunOk(std::string_view operation, const std::vector<Part>& parts,
                               std::string_view refusalLabel = "serverResponse");
    std::optional<imap::Response> ReadResponse(std::string_view operation);
    // Reads more bytes within the command's deadline; false (connection dropped) on failure.
    bool ReadMore(std::string_view operation);
    void StartDeadline();
    void NoteUntagged(const imap::Response& r);
    bool Send(std::string_view operation, std::string_view bytes);
    bool ReadCapabilities(std::string_view operation);
    bool HasCapability(std::string_view name) const;
    bool ConnectFailed(std::string_view detail);
    void Fail(std::string_view operation, std::string_view detail);
    void FailNet(std::string_view operation, const NetStatus& status);
    // The server's status line, the password hidden in it.
    std::string ServerLine(const imap::Response& r) const;
    void DropConnection();
    std::string NextTag();

    ImapSettings settings_;
    Connector connector_;
    std::unique_ptr<Stream> stream_;
    imap::ResponseAssembler assembler_;
    std::string inbox_;  // bytes read and not yet assembled
    std::vector<std::string> capabilities_;
    std::uint32_t messageCount_ = 0;
    std::optional<std::uint32_t> uidValidity_;
    std::uint32_t tagCounter_ = 0;
    std::string host_;
    int port_ = 0;
    bool loggingOut_ = false;
    bool stoppedUnread_ = false;
    bool wholeAtStop_ = false;                 // a read ended as TakesWholeAtStop says
    std::string awaitedTag_;                   // of the command being awaited, if any
    std::string* rawSink_ = nullptr;           // collects raw responses for SendRawCommand
    std::deque<Pending> pending_;              // in the order sent
    std::size_t heldBytes_ = 0;                // of the responses held in pending_
    std::optional<CommandDeadline> deadline_;  // of the command being run
    std::size_t announcedMark_ = 0;            // assembler's announced bytes already counted
    std::size_t lastResponseSize_ = 0;
    std::string lastError_;
    std::string secret_;  // the password given to Login, hidden in what the server says
};

}  // namespace mailkit
