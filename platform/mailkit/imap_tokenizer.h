// Reading the tokens of one assembled IMAP response (see ResponseAssembler): free functions
// over (line, pos) that read one token at `pos` and move `pos` past it. Literals ("{n}" CRLF and
// n bytes) may stand wherever a string may. On bad input they throw ParseError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mailkit::imap {

class ParseError : public std::runtime_error {
  public:
    ParseError(const std::string& message, std::string_view line, std::size_t offset)
        : std::runtime_error(message), line_(line), offset_(offset) {}
    const std::string& line() const { return line_; }
    std::size_t offset() const { return offset_; }

  private:
    std::string line_;
    std::size_t offset_;
};

// A parsed token: an atom (numbers and flags included), a string (quoted or literal), NIL or
// a parenthesised list.
struct Value {
    enum class Kind { Atom, String, Nil, List };
    Kind kind = Kind::Nil;
    std::string text;          // Atom and String
    std::vector<Value> items;  // List

    static Value Atom(std::string s) { return {Kind::Atom, std::move(s), {}}; }
    static Value String(std::string s) { return {Kind::String, std::move(s), {}}; }
    static Value Nil() { return {}; }
    static Value List(std::vector<Value> v) { return {Kind::List, {}, std::move(v)}; }
    bool operator==(const Value&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Value& v);

bool AtEnd(std::string_view line, std::size_t pos);
// Skips one or more blanks; false when there was none.
bool SkipSpaces(std::string_view line, std::size_t& pos);
// Requires at least one blank.
void ExpectSpace(std::string_view line, std::size_t& pos);

// An atom. A "[...]" part is read whole, blanks included, and a "<...>" part right after it,
// so "BODY[HEADER.FIELDS (FROM)]<0>" is one atom; a leading "\" is allowed ("\Seen", "\*").
std::string ReadAtom(std::string_view line, std::size_t& pos);
std::uint32_t ReadNumber(std::string_view line, std::size_t& pos);
// A quoted string (escapes \" and \\) or a literal.
std::string ReadString(std::string_view line, std::size_t& pos);
// A string, or NIL (nullopt).
std::optional<std::string> ReadNString(std::string_view line, std::size_t& pos);
// An atom or a string.
std::string ReadAString(std::string_view line, std::size_t& pos);
// Any value: "(" list ")", NIL, a string or an atom.
Value ReadValue(std::string_view line, std::size_t& pos);
// Values separated by blanks up to the end of the line.
std::vector<Value> ReadValues(std::string_view line, std::size_t& pos);

}  // namespace mailkit::imap
