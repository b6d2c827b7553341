// What an IMAP session knows of its move folder, so that after a stop a COPY whose reply
// was never read can be told from other mail in that folder. The search by Message-ID is a
// substring search that ignores letter case, and the folder may hold a resent order, the
// copy of a twin or another client's mail under the same ID: a message found there counts
// as the copy only when it came in after the session's first look at the folder, is no copy
// the server named for another message, has the same Message-ID field value, size and
// internal date as the source message, and its bytes, read back from the server, are those
// of the source message. Anything less and the message is copied again: at worst a second
// copy, never a loss. A message whose own bytes cannot be read again is left for the next
// run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mailkit {
class ImapClient;
struct ImapCopyUid;
}  // namespace mailkit

// SHA-256 of a message's bytes.
using MessageDigest = std::array<unsigned char, 32>;
// None when the digest cannot be made.
std::optional<MessageDigest> DigestOfMessage(std::string_view bytes);

// A found message is looked at only while there are no more such candidates than this.
inline constexpr std::size_t kMaxCopyCandidates = 100;

class MoveFolderLedger {
  public:
    // Takes UIDVALIDITY and UIDNEXT of the move folder; before the session's first COPY.
    // Without them no copy is ever taken as made.
    void Begin(mailkit::ImapClient& client, std::u16string_view moveFolder);
    // A COPY of the session was answered; `copy` is where the server says it went.
    void NoteCopy(const std::u16string& messageId, const std::optional<mailkit::ImapCopyUid>& copy);

    // A message of the source folder whose COPY may or may not have been made.
    struct Owed {
        std::uint32_t uid = 0;
        std::u16string messageId;  // as the session read it from the header
        // Of the bytes the session fetched; none: they are read again from the server.
        std::optional<MessageDigest> digest{};
    };
    struct Found {
        std::set<std::uint32_t> made;  // source UIDs whose copy is in the move folder
        // Source UIDs whose copy could not be looked for (the server refused to send the
        // message again): neither copied nor removed, left for the next run.
        std::set<std::uint32_t> left;
        std::u16string leftError;           // the client's error text for those
        std::vector<std::u16string> notes;  // to be logged
    };
    // Looks for the copies with the source folder selected, and selects it again at the
    // end (its UIDVALIDITY is the caller's to check). None when the connection was lost or
    // the source folder could not be selected again. The messages are read whole, one at a
    // time, within the client's bounds.
    std::optional<Found> FindCopies(mailkit::ImapClient& client, std::u16string_view moveFolder,
                                    std::u16string_view sourceFolder,
                                    const std::vector<Owed>& owed) const;

  private:
    std::optional<std::uint32_t> validity_;
    std::uint32_t uidNext_ = 0;
    std::set<std::uint32_t> copiedUids_;      // copies the server named
    std::set<std::u16string> copiedUnnamed_;  // Message-IDs of copies it did not name
};

// The value of the first Message-ID field of a header text, unfolded and without the
// blanks around it; empty when there is none.
std::string MessageIdFieldValue(std::string_view header);
