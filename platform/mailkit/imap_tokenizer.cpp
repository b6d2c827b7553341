/*
 * Lexes IMAP response syntax over one assembled response held in memory. Each reader takes the
 * line and a position, consumes only the token it recognises, moves the position past it, and
 * throws ParseError with the line and position on malformed input. Readers do not skip leading
 * blanks, so callers use SkipSpaces or ExpectSpace between tokens. ReadValue dispatches on the
 * first character to lists, strings, NIL or atoms, recursing into nested lists. A literal's "{n}"
 * marker, its line break and its n bytes are expected to be in the same string.
 */
#include "platform/mailkit/imap_tokenizer.h"

namespace mailkit::imap {
namespace {

[[noreturn]] void Throw(const char* message, std::string_view line, std::size_t pos) {
    throw ParseError(message, line, pos);
}

// The stops are control characters, the space, DEL and ( ) { " ]. The '[' is not a stop: ReadAtom
// takes a bracketed section whole.
bool IsAtomStop(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f || c == '(' || c == ')' || c == '{' || c == '"' || c == ']';
}

// NIL is matched without regard to case and must end at a stop or at the end of the line, so
// "NILS" stays an atom. pos must not exceed line.size().
bool IsNil(std::string_view line, std::size_t pos) {
    if (line.size() - pos < 3) {
        return false;
    }
    const std::string_view w = line.substr(pos, 3);
    if ((w[0] != 'N' && w[0] != 'n') || (w[1] != 'I' && w[1] != 'i') ||
        (w[2] != 'L' && w[2] != 'l')) {
        return false;
    }
    return pos + 3 == line.size() || IsAtomStop(line[pos + 3]);
}

std::string ReadQuoted(std::string_view line, std::size_t& pos) {
    std::string out;
    std::size_t p = pos + 1;
    for (;;) {
        if (p >= line.size()) {
            Throw("Missing '\"'", line, p);
        }
        const char c = line[p];
        if (c == '"') {
            pos = p + 1;
            return out;
        }
        if (c == '\r' || c == '\n') {
            Throw("Line break in quoted string", line, p);
        }
        if (c == '\\') {
            if (p + 1 >= line.size() || (line[p + 1] != '"' && line[p + 1] != '\\')) {
                Throw("Bad escape in quoted string", line, p);
            }
            out.push_back(line[p + 1]);
            p += 2;
            continue;
        }
        out.push_back(c);
        ++p;
    }
}

// pos points at '{'. A '+' before the '}' is accepted, and either CRLF or a bare LF may follow the
// '}'. The bytes are taken as they are, line breaks included: {5}\r\nhello gives "hello", with pos
// just past the final 'o'.
std::string ReadLiteral(std::string_view line, std::size_t& pos) {
    std::size_t p = pos + 1;
    std::size_t size = 0;
    const std::size_t digits = p;
    while (p < line.size() && line[p] >= '0' && line[p] <= '9') {
        // Caps the size at twelve digits before any arithmetic on the remaining length.
        if (p - digits >= 12) {
            Throw("Literal too large", line, p);
        }
        size = size * 10 + static_cast<std::size_t>(line[p] - '0');
        ++p;
    }
    if (p == digits) {
        Throw("Missing literal size", line, p);
    }
    if (p < line.size() && line[p] == '+') {
        ++p;
    }
    if (p >= line.size() || line[p] != '}') {
        Throw("Missing '}'", line, p);
    }
    ++p;
    if (p < line.size() && line[p] == '\r') {
        ++p;
    }
    if (p >= line.size() || line[p] != '\n') {
        Throw("Missing line break after literal size", line, p);
    }
    ++p;
    // Compares the remaining length with the size rather than adding the size to p, so a large
    // size cannot wrap the sum.
    if (line.size() - p < size) {
        Throw("Literal runs past the response", line, p);
    }
    pos = p + size;
    return std::string(line.substr(p, size));
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Value& v) {
    switch (v.kind) {
        case Value::Kind::Atom:
            return os << v.text;
        case Value::Kind::String:
            return os << '"' << v.text << '"';
        case Value::Kind::Nil:
            return os << "NIL";
        case Value::Kind::List:
            break;
    }
    os << '(';
    for (std::size_t i = 0; i < v.items.size(); ++i) {
        os << (i == 0 ? "" : " ") << v.items[i];
    }
    return os << ')';
}

bool AtEnd(std::string_view line, std::size_t pos) {
    return pos >= line.size();
}

// The return value tells whether any blank was skipped; ExpectSpace relies on it.
bool SkipSpaces(std::string_view line, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < line.size() && line[pos] == ' ') {
        ++pos;
    }
    return pos != start;
}

void ExpectSpace(std::string_view line, std::size_t& pos) {
    if (!SkipSpaces(line, pos)) {
        Throw("Expected a blank", line, pos);
    }
}

// A leading backslash is allowed for flags such as \Seen. A bracketed section, and a following
// <...> partial, belong to the atom even when they hold blanks or parentheses, so
// BODY[HEADER.FIELDS (MESSAGE-ID)]<0> comes back as one atom. An empty atom or a lone backslash
// throws.
std::string ReadAtom(std::string_view line, std::size_t& pos) {
    std::size_t p = pos;
    if (p < line.size() && line[p] == '\\') {
        ++p;
    }
    while (p < line.size()) {
        const char c = line[p];
        if (c == '[') {
            // Takes the first ']' after the '[', with no nesting.
            const std::size_t close = line.find(']', p);
            if (close == std::string_view::npos) {
                Throw("Missing ']'", line, p);
            }
            p = close + 1;
            if (p < line.size() && line[p] == '<') {
                const std::size_t gt = line.find('>', p);
                if (gt == std::string_view::npos) {
                    Throw("Missing '>'", line, p);
                }
                p = gt + 1;
            }
            continue;
        }
        if (c == '*' && p == pos + 1 && line[pos] == '\\') {
            ++p;  // "\*"
            continue;
        }
        if (IsAtomStop(c)) {
            break;
        }
        ++p;
    }
    if (p == pos || (p == pos + 1 && line[pos] == '\\')) {
        Throw("Expected an atom", line, pos);
    }
    std::string out(line.substr(pos, p - pos));
    pos = p;
    return out;
}

// Reads an unsigned 32-bit value and checks it after each digit, so 4294967296 throws. The digits
// must be followed by a stop or by the end of the line, so "12a" throws instead of giving 12.
// Errors point at the first digit.
std::uint32_t ReadNumber(std::string_view line, std::size_t& pos) {
    std::size_t p = pos;
    std::uint64_t n = 0;
    while (p < line.size() && line[p] >= '0' && line[p] <= '9') {
        n = n * 10 + static_cast<std::uint64_t>(line[p] - '0');
        if (n > 0xFFFFFFFFu) {
            Throw("Number too large", line, pos);
        }
        ++p;
    }
    if (p == pos || (p < line.size() && !IsAtomStop(line[p]))) {
        Throw("Expected a number", line, pos);
    }
    pos = p;
    return static_cast<std::uint32_t>(n);
}

// Accepts only quoted strings and literals; NIL is handled by ReadNString.
std::string ReadString(std::string_view line, std::size_t& pos) {
    if (pos < line.size() && line[pos] == '"') {
        return ReadQuoted(line, pos);
    }
    if (pos < line.size() && line[pos] == '{') {
        return ReadLiteral(line, pos);
    }
    Throw("Expected a string", line, pos);
}

// NIL gives nullopt, which keeps it apart from an empty quoted string.
std::optional<std::string> ReadNString(std::string_view line, std::size_t& pos) {
    if (IsNil(line, pos)) {
        pos += 3;
        return std::nullopt;
    }
    return ReadString(line, pos);
}

// Reads a string when the line starts with a quote or brace, and an atom otherwise.
std::string ReadAString(std::string_view line, std::size_t& pos) {
    if (pos < line.size() && (line[pos] == '"' || line[pos] == '{')) {
        return ReadString(line, pos);
    }
    return ReadAtom(line, pos);
}

// Strings are checked before NIL, and NIL before atoms. Inside a list, blanks after '(' are
// skipped and a blank is required between items, so "(a b )" reads as two items, while an item
// followed directly by another throws.
Value ReadValue(std::string_view line, std::size_t& pos) {
    if (pos >= line.size()) {
        Throw("Unexpected end of response", line, pos);
    }
    const char c = line[pos];
    if (c == '(') {
        ++pos;
        std::vector<Value> items;
        SkipSpaces(line, pos);
        while (pos < line.size() && line[pos] != ')') {
            items.push_back(ReadValue(line, pos));
            if (pos < line.size() && line[pos] != ')') {
                ExpectSpace(line, pos);
            }
        }
        if (pos >= line.size()) {
            Throw("Missing ')'", line, pos);
        }
        ++pos;
        return Value::List(std::move(items));
    }
    if (c == '"' || c == '{') {
        return Value::String(ReadString(line, pos));
    }
    if (IsNil(line, pos)) {
        pos += 3;
        return Value::Nil();
    }
    return Value::Atom(ReadAtom(line, pos));
}

// Reads blank-separated values to the end of the line; trailing blanks are allowed, and an empty
// rest gives an empty vector.
std::vector<Value> ReadValues(std::string_view line, std::size_t& pos) {
    std::vector<Value> values;
    SkipSpaces(line, pos);
    while (!AtEnd(line, pos)) {
        values.push_back(ReadValue(line, pos));
        if (!AtEnd(line, pos)) {
            ExpectSpace(line, pos);
        }
    }
    return values;
}

}  // namespace mailkit::imap
