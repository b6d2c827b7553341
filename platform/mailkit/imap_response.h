// One IMAP server response as a value: tagged status, untagged data or continuation.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mailkit/imap_tokenizer.h"

namespace mailkit::imap {

enum class Status { None, Ok, No, Bad, Bye, Preauth };

struct Response {
    enum class Kind { Tagged, Untagged, Continuation };

    Kind kind = Kind::Untagged;
    std::string tag;                      // Tagged
    Status status = Status::None;         // OK, NO, BAD, BYE, PREAUTH (tagged or untagged)
    std::optional<std::uint32_t> number;  // "* 3 EXISTS", "* 2 FETCH (...)"
    std::string name;                     // upper-cased: "OK", "EXISTS", "FETCH", "CAPABILITY"...
    std::string code;                     // status responses: the text inside "[...]", as sent
    std::string text;                     // status and continuation text; raw rest of others
    std::vector<Value> data;              // FETCH: the items of its list; CAPABILITY, FLAGS,
                                          // SEARCH, LIST and the like: the values that follow

    bool operator==(const Response&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Response& r);

// Parses one assembled response (without its final line break). Throws ParseError.
// Untagged responses of kinds this client does not read keep their rest as raw `text`.
Response ParseResponse(std::string_view raw);

// The status line of a completion without the tag: "NO [CODE] text".
std::string StatusLine(const Response& r);

}  // namespace mailkit::imap
