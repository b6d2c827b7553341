// A parsed e-mail message: decoded header fields, the body choice, attachments and the
// raw MIME source, plus what the mail protocol knows about it (POP3 UIDL, IMAP UID and
// flags).
//
// A message is parsed once when it is made and is immutable afterwards; copies are cheap
// (they share the parsed data) and may be used on other threads. Only the protocol fields
// are per copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mailkit/mail_date.h"
#include "platform/mailkit/mime_limits.h"

namespace mailkit {

namespace detail {
struct ParsedEmail;
}

class Email {
  public:
    // Parses a whole message. The bytes are kept exactly as given (GetMime, SaveEml).
    // None when the message exceeds limits.MessageBytes() or cannot be parsed at all;
    // `error` then receives a short reason. Malformed MIME is parsed as far as it goes.
    static std::optional<Email> FromMime(std::string mime, const MimeLimits& limits = {},
                                         std::string* error = nullptr);
    // Parses only the header block (IMAP header fetch, POP3 TOP): bodies and attachments
    // stay empty; any bytes after the header block are kept in GetMime only.
    static std::optional<Email> FromHeaders(std::string headerBytes, const MimeLimits& limits = {},
                                            std::string* error = nullptr);

    bool IsHeaderOnly() const;

    // ---- Header fields (RFC 2047 decoded, unfolded, charsets decoded) ----
    // The first field of that name (case-insensitive); empty when the message lacks it.
    std::u16string GetHeaderField(std::string_view name) const;
    std::u16string Subject() const;
    // The whole From field, display name and address as the message has them.
    std::u16string From() const;
    // Display name and address of the first sender mailbox; empty when there is none.
    std::u16string FromName() const;
    std::u16string FromAddress() const;
    // To recipients, groups flattened; GetTo gives display name and address
    // ("Name <a@b>" or "a@b"), empty for an index out of range.
    int NumTo() const;
    std::u16string GetTo(int index) const;
    std::u16string GetToAddr(int index) const;
    std::u16string Cc() const;
    std::u16string ReplyTo() const;
    std::u16string MessageId() const;
    std::u16string InReplyTo() const;
    std::u16string XMailer() const;
    // The Date field; none when the message has no Date field that can be read.
    std::optional<DateTime> GetDt() const;

    // ---- Bodies (transfer encoding and charset decoded; line ends as in the message) ----
    bool HasHtmlBody() const;
    bool HasPlainTextBody() const;
    std::u16string GetHtmlBody() const;
    std::u16string GetPlainTextBody() const;
    // The HTML body when there is one, else the plain-text body.
    std::u16string Body() const;

    // ---- Attachments, in MIME order; an index out of range gives empty values ----
    int NumAttachments() const;
    // RFC 2231/2047 decoded, reduced to its last path component.
    std::u16string GetAttachmentFilename(int index) const;
    // Decoded byte count.
    std::size_t GetAttachmentSize(int index) const;
    // "type/subtype", lower case.
    std::u16string GetAttachmentContentType(int index) const;
    // Decoded bytes.
    const std::string& GetAttachmentData(int index) const;

    // ---- Source ----
    // The MIME source exactly as given.
    const std::string& GetMime() const;
    // The source as text: UTF-8 when it is valid UTF-8, else each byte as ISO-8859-1.
    std::u16string GetMimeText() const;
    // Writes the source to a new file (mode 0600). Refuses an existing file or link;
    // a partly written file is removed. False with `error` set on failure.
    bool SaveEml(const std::filesystem::path& path, std::string* error = nullptr) const;

    // ---- Protocol fields ----
    void SetUidl(std::string uidl) { uidl_ = std::move(uidl); }
    const std::string& Uidl() const { return uidl_; }
    // The message's number in the POP3 session that read it; 0 when unknown.
    void SetPop3Number(int number) { pop3Number_ = number; }
    int Pop3Number() const { return pop3Number_; }
    void SetImapUid(std::uint32_t uid) { imapUid_ = uid; }
    // -1 when the message carries no IMAP UID.
    std::int64_t GetImapUid() const { return imapUid_ ? std::int64_t{*imapUid_} : -1; }
    // Flags as the server sent them ("\\Seen", "\\Deleted", "$Label1").
    void SetImapFlags(std::vector<std::string> flags) { imapFlags_ = std::move(flags); }
    const std::optional<std::vector<std::string>>& ImapFlags() const { return imapFlags_; }
    // Whether a flag is set, by name with or without the backslash, case-insensitive;
    // none when the flags are not known.
    std::optional<bool> HasImapFlag(std::string_view name) const;

  private:
    explicit Email(std::shared_ptr<const detail::ParsedEmail> data);

    std::shared_ptr<const detail::ParsedEmail> data_;
    std::string uidl_;
    int pop3Number_ = 0;
    std::optional<std::uint32_t> imapUid_;
    std::optional<std::vector<std::string>> imapFlags_;
};

}  // namespace mailkit
