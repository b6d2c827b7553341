/*
 * Turns one assembled server response into a Response value, and a Response back into text.
 * ParseResponse looks at the first character to choose continuation, untagged or tagged, then
 * reads an optional message number (untagged only) and the upper-cased name. Status names go
 * through ReadStatusText for the optional bracketed code and the free text. Numbered FETCH lines
 * become the items of their parenthesised list, and the names in ReadsValues have their values
 * tokenized; any other response keeps its raw rest. All lexing is done by the tokenizer functions,
 * which throw ParseError on malformed input.
 */
#include "platform/mailkit/imap_response.h"

#include <array>
#include <utility>

namespace mailkit::imap {
namespace {

// ASCII only: bytes outside a-z, including non-ASCII ones, pass through unchanged, so the result
// does not depend on the locale.
std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

// Matching is exact, so the name must already be upper-cased: "ok" matches nothing until Upper has
// run. Any name other than these five gives Status::None.
Status StatusOf(const std::string& upperName) {
    static const std::array<std::pair<const char*, Status>, 5> kNames = {{
        {"OK", Status::Ok},
        {"NO", Status::No},
        {"BAD", Status::Bad},
        {"BYE", Status::Bye},
        {"PREAUTH", Status::Preauth},
    }};
    for (const auto& [n, s] : kNames) {
        if (upperName == n) {
            return s;
        }
    }
    return Status::None;
}

// resp-text: optional "[code]" and the free text.
void ReadStatusText(std::string_view line, std::size_t& pos, Response& r) {
    SkipSpaces(line, pos);
    // Nested brackets and quoted strings are tracked so that a ']' inside them does not end the
    // code. For example, [BADCHARSET ("a]b")] done gives the code BADCHARSET ("a]b") and the text
    // "done".
    if (pos < line.size() && line[pos] == '[') {
        std::size_t p = pos + 1;
        int depth = 0;
        bool quoted = false;
        for (; p < line.size(); ++p) {
            const char c = line[p];
            if (quoted) {
                if (c == '\\') {
                    // Steps over the escaped character so that an escaped quote does not end the
                    // quoted part.
                    ++p;
                } else if (c == '"') {
                    quoted = false;
                }
            } else if (c == '"') {
                quoted = true;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                if (depth == 0) {
                    break;
                }
                --depth;
            }
        }
        // The line ended before a ']' at depth zero; the error points at the opening bracket.
        if (p >= line.size()) {
            throw ParseError("Missing ']'", line, pos);
        }
        r.code = std::string(line.substr(pos + 1, p - pos - 1));
        pos = p + 1;
        SkipSpaces(line, pos);
    }
    // The text is the rest of the line and is empty when nothing follows. pos is then set to the
    // end, so callers have no leftover input to check.
    r.text = std::string(line.substr(pos < line.size() ? pos : line.size()));
    pos = line.size();
}

// Only these untagged names have their rest split into Values; every other unnumbered name keeps
// its rest as raw text, so adding a name here moves its content from text to data.
bool ReadsValues(const std::string& name) {
    return name == "CAPABILITY" || name == "FLAGS" || name == "SEARCH" || name == "LIST" ||
           name == "LSUB" || name == "ENABLED" || name == "ID";
}

}  // namespace

// The tag and the number are left out. For example, name NO, code TRYCREATE and text "no folder"
// give "NO [TRYCREATE] no folder".
std::string StatusLine(const Response& r) {
    std::string out = r.name;
    if (!r.code.empty()) {
        out += " [" + r.code + "]";
    }
    if (!r.text.empty()) {
        out += " " + r.text;
    }
    return out;
}

// The text is printed in braces to set it apart from the data values, and a continuation prints
// only "+ " and its text.
std::ostream& operator<<(std::ostream& os, const Response& r) {
    switch (r.kind) {
        case Response::Kind::Tagged:
            os << r.tag;
            break;
        case Response::Kind::Untagged:
            os << '*';
            break;
        case Response::Kind::Continuation:
            return os << "+ " << r.text;
    }
    if (r.number) {
        os << ' ' << *r.number;
    }
    os << ' ' << r.name;
    if (!r.code.empty()) {
        os << " [" << r.code << ']';
    }
    if (!r.text.empty()) {
        os << " {" << r.text << '}';
    }
    for (const Value& v : r.data) {
        os << ' ' << v;
    }
    return os;
}

Response ParseResponse(std::string_view line) {
    Response r;
    std::size_t pos = 0;
    if (line.empty()) {
        throw ParseError("Empty response", line, 0);
    }
    // Everything after the '+' and its blanks becomes the text, with no further parsing.
    if (line[0] == '+') {
        r.kind = Response::Kind::Continuation;
        pos = 1;
        SkipSpaces(line, pos);
        r.text = std::string(line.substr(pos));
        return r;
    }
    if (line[0] == '*') {
        r.kind = Response::Kind::Untagged;
        pos = 1;
    } else {
        r.kind = Response::Kind::Tagged;
        // The tag is read as an atom, so it ends at the first blank, parenthesis, quote, brace or
        // ']'.
        r.tag = ReadAtom(line, pos);
    }
    ExpectSpace(line, pos);
    // Only untagged responses may carry a number: "* 3 EXISTS" gives number 3 and name EXISTS.
    if (r.kind == Response::Kind::Untagged && pos < line.size() && line[pos] >= '0' &&
        line[pos] <= '9') {
        r.number = ReadNumber(line, pos);
        ExpectSpace(line, pos);
    }
    r.name = Upper(ReadAtom(line, pos));
    // A numbered response is never treated as a status, whatever its name.
    r.status = r.number ? Status::None : StatusOf(r.name);
    // A tagged line must be a completion, so a tagged BYE or PREAUTH throws; those statuses are
    // accepted only untagged.
    if (r.kind == Response::Kind::Tagged && r.status != Status::Ok && r.status != Status::No &&
        r.status != Status::Bad) {
        throw ParseError("Tagged response without OK, NO or BAD", line, 0);
    }
    if (r.status != Status::None) {
        ReadStatusText(line, pos, r);
        return r;
    }
    if (r.number) {
        // The whole list is read, including literals embedded in the line, and anything after it
        // is an error. For example, * 2 FETCH (UID 7 FLAGS (\Seen)) gives data UID, 7, FLAGS and
        // the list (\Seen).
        if (r.name == "FETCH") {
            ExpectSpace(line, pos);
            if (pos >= line.size() || line[pos] != '(') {
                throw ParseError("Expected '('", line, pos);
            }
            Value list = ReadValue(line, pos);
            r.data = std::move(list.items);
            SkipSpaces(line, pos);
            if (!AtEnd(line, pos)) {
                throw ParseError("Unexpected data after FETCH", line, pos);
            }
            return r;
        }
        // Other numbered responses, such as EXISTS or EXPUNGE, keep whatever follows as raw text.
        SkipSpaces(line, pos);
        r.text = std::string(line.substr(pos));
        return r;
    }
    if (ReadsValues(r.name)) {
        r.data = ReadValues(line, pos);
        return r;
    }
    SkipSpaces(line, pos);
    r.text = std::string(line.substr(pos));
    return r;
}

}  // namespace mailkit::imap
