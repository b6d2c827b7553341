// Quoted-printable (RFC 2045) of arbitrary bytes, as the kit's string encoding does it.
#pragma once

#include <string>
#include <string_view>

namespace mailkit {

// Printable ASCII except "=" stays as it is; every other byte, CR and LF included, becomes
// "=XX" (upper-case hex), and so does a blank or tab that would end a line. Lines are cut
// with soft breaks "=\r\n" to at most 76 characters.
std::string QuotedPrintableEncode(std::string_view bytes);

// Reverses any RFC 2045 encoding: "=XX" in either case, soft breaks "=\r\n" and "=\n"
// removed, blanks and tabs before a line end dropped, hard line breaks kept. An "=" that
// starts no valid escape is kept as it is.
std::string QuotedPrintableDecode(std::string_view text);

// The decoding of a message part's quoted-printable content, as the MIME parser's own
// decoder does it: "=XX" in either case, soft breaks "=\n" and "=\r\n" removed, any
// other "=" with the two units after it kept as it stands, an "=" sequence cut off by the
// end dropped. Blanks before line ends stay.
std::string QuotedPrintableDecodePart(std::string_view text);

}  // namespace mailkit
