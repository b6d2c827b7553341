// A POP3 client with the operations the mail runs use: log in (USER/PASS), count (STAT),
// header-only copies (TOP), whole messages (RETR), deletion by UIDL (UIDL, DELE, QUIT).
// The session opens on the first operation that needs it and stays open until Pop3EndSession.
//
// A failure leaves a last-error text "<Operation> failed.\r\n<detail>": the detail is
// "serverResponse: <the server's -ERR line>" for a refusal, "Socket operation timeout.", or
// another short line; a failed connect is "Connect function failed.\r\nhostname: H\r\n
// port: P\r\n<reason>" (see ImapClient). The text never holds a command that was sent.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mailkit/command_deadline.h"
#include "platform/mailkit/email.h"
#include "platform/mailkit/email_bundle.h"
#include "platform/mailkit/mime_limits.h"
#include "platform/mailkit/pop3_multiline.h"
#include "platform/mailkit/protocol_limits.h"
#include "platform/mailkit/socket_stream.h"
#include "platform/mailkit/stream.h"

namespace mailkit {

struct Pop3Settings {
    std::u16string host;
    int port = 0;  // 0: 995 with implicit TLS, else 110
    std::u16string user;
    std::u16string password;
    bool implicitTls = false;
    TransportSettings transport;
    ProtocolLimits limits;
    MimeLimits mime;  // for the messages made from fetched bytes
    // When set and true, FetchTopRange reads no more replies: it drops the connection and
    // fails. A stop that wakes a wait (transport.wakeFd) ends it the same way, and so it ends
    // the connect and every other command but RETR of the message at hand.
    const std::atomic<bool>* stop = nullptr;
};

// One message as read from the server: its number in this session, its UIDL (empty when the
// server has none) and its raw bytes (header and the asked body lines, or the whole message).
struct Pop3MessageData {
    int number = 0;
    std::string uidl;
    std::string raw;
};

class Pop3Client {
  public:
    explicit Pop3Client(Pop3Settings settings = {}, Connector connector = ConnectStream);
    Pop3Client(const Pop3Client&) = delete;
    Pop3Client& operator=(const Pop3Client&) = delete;
    ~Pop3Client();

    // Settings take effect when the next session opens.
    Pop3Settings& Settings() { return settings_; }

    // Opens the session if needed and returns the number of messages; -1 on failure.
    int CheckMail();
    // Opens a session, logs in and ends it again. True when the login works.
    bool VerifyPopLogin();
    // Messages with 0-based indexes firstIndex .. lastIndex (clipped to the mailbox), each
    // with its header and `bodyLines` lines of its body (TOP), in mailbox order. A message
    // the server refuses to show is left out. nullopt on failure, and on a stop (see
    // Pop3Settings::stop).
    std::optional<std::vector<Pop3MessageData>> FetchTopRange(int bodyLines, int firstIndex,
                                                              int lastIndex);
    // The whole message that `headerOnly` came from: found by its UIDL in this session, or
    // by its number when it has none. nullopt on failure. RETR is never sent ahead: a
    // server may count a retrieved message as downloaded.
    std::optional<Pop3MessageData> FetchWhole(const Pop3MessageData& headerOnly);

    // The same as messages: header-only copies carrying their UIDL and session number (a
    // header that cannot be parsed is left out), and the whole message of such a copy.
    std::optional<EmailBundle> GetHeaders(int bodyLines, int firstIndex, int lastIndex);
    std::optional<Email> GetFullEmail(const Email& headerOnly);

    // Marks the messages with these UIDLs deleted (found through UIDL in this session) and
    // ends the session with QUIT; true only when QUIT was answered +OK, since the server
    // removes them only then. UIDLs no longer on the server are passed over. When one DELE
    // is refused nothing is deleted (RSET) and the result is false.
    bool DeleteMultiple(const std::vector<std::string>& uidls);
    // QUIT (best effort) and close. True when the server said +OK or there was no session.
    bool Pop3EndSession();
    bool IsConnected() const { return stream_ != nullptr; }
    // From now on no wait heeds the stop's wake, in this session and the next ones: the
    // session's end steps have time limits of their own.
    void IgnoreStopWake();

    // The last failure: the client's own words, and what the server answered with the
    // password of the settings hidden in it (txt::HideSecretWord).
    std::u16string LastErrorText() const;

  private:
    bool EnsureSession();
    bool Connect();
    // Sends `line` (without line break) and reads the status line; true on "+OK".
    bool Command(std::string_view operation, std::string_view line, std::string* status = nullptr,
                 std::string_view refusalLabel = "serverResponse");
    bool ReadStatusLine(std::string_view operation, std::string& line);
    bool ReadMultiline(std::string_view operation, std::string& data);
    // Reads more bytes within the command's deadline; false (connection dropped) on failure.
    bool ReadMore(std::string_view operation);
    bool LoadUidls(std::string_view operation);
    // True when the server offers PIPELINING (asks CAPA the first time in a session).
    bool Pipelining(std::string_view operation);
    // Sends `line` without reading the reply.
    bool SendOnly(std::string_view operation, std::string_view line);
    // Reads the reply of a command sent ahead: status line and, on +OK, the multi-line data.
    // nullopt when the connection failed; `ok` tells +OK from -ERR (then the error is set).
    std::optional<std::string> ReadQueuedReply(std::string_view operation, bool& ok);
    std::optional<int> NumberOf(const Pop3MessageData& message);
    void Fail(std::string_view operation, std::string_view detail);
    void FailNet(std::string_view operation, const NetStatus& status);
    // A line the server sent, the password hidden in it.
    std::string ServerLine(std::string_view line) const;
    void DropConnection();

    Pop3Settings settings_;
    Connector connector_;
    std::unique_ptr<Stream> stream_;
    std::string inbox_;
    std::string host_;
    int port_ = 0;
    int messageCount_ = -1;  // from STAT, this session
    bool uidlsLoaded_ = false;
    bool uidlSupported_ = true;
    std::map<int, std::string> uidls_;         // number -> UIDL, this session
    std::optional<bool> pipelining_;           // from CAPA, this session
    std::optional<CommandDeadline> deadline_;  // of the command being run
    std::string lastError_;
};

}  // namespace mailkit
