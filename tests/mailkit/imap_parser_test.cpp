// The IMAP reading tiers: assembler (line + literals), tokenizer, response values.
#include <gtest/gtest.h>

#include "platform/mailkit/imap_assembler.h"
#include "platform/mailkit/imap_response.h"
#include "platform/mailkit/imap_tokenizer.h"

namespace mailkit::imap {
namespace {

// Tests the IMAP reading stack from the bottom up. ResponseAssembler cuts a raw byte stream into
// complete responses, including any literals inside them. The tokenizer reads single values from a
// position within a line, and ParseResponse turns a whole response into a Response of kind, tag,
// status, name, code, data and text. The small builders A, S, L, Tagged, Untagged and
// UntaggedStatus construct the expected values that parsed results are compared against. Malformed
// input surfaces as a ParseError that carries the byte offset and the whole line.
Value A(std::string s) {
    return Value::Atom(std::move(s));
}
Value S(std::string s) {
    return Value::String(std::move(s));
}
Value L(std::vector<Value> v) {
    return Value::List(std::move(v));
}

// Sets only the tag and status fields; number and data keep their defaults, which is exactly how a
// parsed tagged reply must look.
Response Tagged(std::string tag, Status st, std::string name, std::string code, std::string text) {
    Response r;
    r.kind = Response::Kind::Tagged;
    r.tag = std::move(tag);
    r.status = st;
    r.name = std::move(name);
    r.code = std::move(code);
    r.text = std::move(text);
    return r;
}

// Leaves kind at its default, so the expected untagged responses rely on a default-constructed
// Response being untagged.
Response Untagged(std::optional<std::uint32_t> number, std::string name,
                  std::vector<Value> data = {}, std::string text = {}) {
    Response r;
    r.number = number;
    r.name = std::move(name);
    r.data = std::move(data);
    r.text = std::move(text);
    return r;
}

// Reuses Tagged with an empty tag, then switches the kind, because untagged OK, NO and BYE carry
// the same status fields.
Response UntaggedStatus(Status st, std::string name, std::string code, std::string text) {
    Response r = Tagged({}, st, std::move(name), std::move(code), std::move(text));
    r.kind = Response::Kind::Untagged;
    return r;
}

struct ParseCase {
    const char* name;
    std::string raw;
    Response expected;
};

TEST(ImapResponse, ParsesTheResponsesTheClientReads) {
    Response continuation;
    continuation.kind = Response::Kind::Continuation;
    Response continuationText = continuation;
    continuationText.text = "Ready for literal";

    // The cases pin down several rules. Status and response names come back upper-cased (for
    // example "no" and "expunge"). A "]" inside a quoted string does not end the response code.
    // Unknown responses keep their arguments as raw text. A literal {n} is followed by CRLF or a
    // bare LF and then exactly n bytes, and "{2}\r" inside literal data is plain data. NIL matches
    // case-insensitively.
    const std::vector<ParseCase> cases = {
        {"tagged-ok", "a1 OK LOGIN completed",
         Tagged("a1", Status::Ok, "OK", "", "LOGIN completed")},
        {"tagged-no-with-code", "a2 no [AUTHENTICATIONFAILED] Authentication failed.",
         Tagged("a2", Status::No, "NO", "AUTHENTICATIONFAILED", "Authentication failed.")},
        {"tagged-bad-without-text", "a3 BAD", Tagged("a3", Status::Bad, "BAD", "", "")},
        {"code-with-list-and-bracket-in-quotes", "* OK [BADCHARSET (\"x]\" UTF-8)] hm",
         UntaggedStatus(Status::Ok, "OK", "BADCHARSET (\"x]\" UTF-8)", "hm")},
        {"greeting-with-capabilities", "* OK [CAPABILITY IMAP4rev1 STARTTLS] Ready.",
         UntaggedStatus(Status::Ok, "OK", "CAPABILITY IMAP4rev1 STARTTLS", "Ready.")},
        {"bye", "* BYE Server shutting down",
         UntaggedStatus(Status::Bye, "BYE", "", "Server shutting down")},
        {"exists", "* 23 EXISTS", Untagged(23, "EXISTS")},
        {"expunge", "* 4 expunge", Untagged(4, "EXPUNGE")},
        {"capability", "* CAPABILITY IMAP4rev1 LITERAL+ AUTH=PLAIN",
         Untagged({}, "CAPABILITY", {A("IMAP4rev1"), A("LITERAL+"), A("AUTH=PLAIN")})},
        {"flags-with-backslash-star", "* FLAGS (\\Answered \\Deleted $Forwarded \\*)",
         Untagged({}, "FLAGS", {L({A("\\Answered"), A("\\Deleted"), A("$Forwarded"), A("\\*")})})},
        {"id-nil", "* ID NIL", Untagged({}, "ID", {Value::Nil()})},
        {"unknown-kept-raw", "* STATUS blurdybloop (MESSAGES 231)",
         Untagged({}, "STATUS", {}, "blurdybloop (MESSAGES 231)")},
        {"fetch-quoted-with-escapes", "* 1 FETCH (UID 7 BODY[HEADER] \"a\\\"b\\\\c\")",
         Untagged(1, "FETCH", {A("UID"), A("7"), A("BODY[HEADER]"), S("a\"b\\c")})},
        {"fetch-literal-at-end", "* 2 FETCH (UID 9 BODY[] {5}\r\nab\r\nc)",
         Untagged(2, "FETCH", {A("UID"), A("9"), A("BODY[]"), S("ab\r\nc")})},
        {"fetch-literal-in-middle", "* 3 FETCH (BODY[HEADER] {4}\r\n{2}\r FLAGS (\\Seen))",
         Untagged(3, "FETCH", {A("BODY[HEADER]"), S("{2}\r"), A("FLAGS"), L({A("\\Seen")})})},
        {"fetch-empty-literal", "* 3 FETCH (BODY[] {0}\r\n UID 1)",
         Untagged(3, "FETCH", {A("BODY[]"), S(""), A("UID"), A("1")})},
        {"fetch-nil-and-lf-only-literal", "* 4 FETCH (BODY[HEADER] NIL X {1}\nz)",
         Untagged(4, "FETCH", {A("BODY[HEADER]"), Value::Nil(), A("X"), S("z")})},
        {"fetch-section-with-blanks", "* 5 FETCH (BODY[HEADER.FIELDS (FROM TO)]<0> \"x\")",
         Untagged(5, "FETCH", {A("BODY[HEADER.FIELDS (FROM TO)]<0>"), S("x")})},
        {"fetch-nested-lists", "* 6 FETCH (X ((a \"b\") nil ()))",
         Untagged(6, "FETCH", {A("X"), L({L({A("a"), S("b")}), Value::Nil(), L({})})})},
        {"fetch-8bit-quoted", "* 7 FETCH (X \"Gr\xC3\xBC\xC3\x9F\x65\")",
         Untagged(7, "FETCH", {A("X"), S("Gr\xC3\xBC\xC3\x9F\x65")})},
        {"continuation-bare", "+", continuation},
        {"continuation-text", "+ Ready for literal", continuationText},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The catch turns an exception into a single failure, so the remaining cases still run.
        try {
            EXPECT_EQ(ParseResponse(c.raw), c.expected);
        } catch (const ParseError& e) {
            ADD_FAILURE() << e.what() << " at " << e.offset();
        }
    }
}

TEST(ImapResponse, RejectsMalformedInputWithTheOffset) {
    // Each offset is the byte index where parsing gave up. For "* 1 FETCH (X {x}" the offset 14
    // points at the x. For the bad escape, 15 is the backslash. For the overlong literal, 18 is
    // where its data starts. For "* 1 FETCH (UID 1) junk", 18 is the j, because the single space
    // after ")" is consumed first.
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"", 0},
        {"a1 MAYBE later", 0},             // a tag needs OK, NO or BAD
        {"* 1 FETCH (UID 1", 16},          // missing ")"
        {"* 1 FETCH (X \"abc)", 18},       // unterminated quoted string
        {"* 1 FETCH (X \"a\\nb\")", 15},   // only \" and \\ are escapes
        {"* 1 FETCH (X {9}\r\nabc)", 18},  // literal runs past the end
        {"* 1 FETCH (X {x}\r\nabc)", 14},  // no literal size
        {"* 1 FETCH UID 1", 10},           // FETCH data must be a list
        {"* 1 FETCH (UID 1) junk", 18},    // data after the list
        {"* OK [ALERT unterminated", 5},   // missing "]"
        {"* 99999999999 EXISTS", 2},       // number beyond 32 bits
    };
    // Every case must throw, and the error has to report the complete input line along with the
    // offset.
    for (const auto& [raw, offset] : cases) {
        SCOPED_TRACE(raw);
        try {
            ParseResponse(raw);
            ADD_FAILURE() << "no error";
        } catch (const ParseError& e) {
            EXPECT_EQ(e.offset(), offset) << e.what();
            EXPECT_EQ(e.line(), raw);
        }
    }
}

// ReadNString returns nullopt for NIL and a string for quoted or literal input. ExpectSpace moves
// past one space, and AtEnd confirms the whole line was consumed.
TEST(ImapTokenizer, ReadsStringsNilAndAtoms) {
    const std::string line = "NIL \"q\" {2}\r\nxy atom NILS";
    std::size_t pos = 0;
    EXPECT_EQ(ReadNString(line, pos), std::nullopt);
    ExpectSpace(line, pos);
    EXPECT_EQ(ReadAString(line, pos), "q");
    ExpectSpace(line, pos);
    EXPECT_EQ(ReadNString(line, pos), std::optional<std::string>("xy"));
    ExpectSpace(line, pos);
    EXPECT_EQ(ReadAString(line, pos), "atom");
    ExpectSpace(line, pos);
    EXPECT_EQ(ReadValue(line, pos), Value::Atom("NILS"));  // NIL only as a whole word
    EXPECT_TRUE(AtEnd(line, pos));
}

// Feeds `input` one byte at a time; returns the completed responses and the bytes left over.
std::vector<std::string> FeedBytewise(ResponseAssembler& a, std::string_view input,
                                      std::vector<std::size_t>* completedAt = nullptr) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < input.size(); ++i) {
        // Feed consumes from the view it is given, so an empty view after each call shows the
        // single byte was accepted.
        std::string_view one = input.substr(i, 1);
        const auto st = a.Feed(one);
        EXPECT_TRUE(one.empty());
        EXPECT_NE(st, ResponseAssembler::Status::Error) << a.Error();
        if (st == ResponseAssembler::Status::Complete) {
            // Take hands back the finished response without its line terminator.
            out.push_back(a.Take());
            if (completedAt != nullptr) {
                completedAt->push_back(i);
            }
        }
    }
    return out;
}

TEST(ImapAssembler, CompletesOnlyAfterTheLastLineOfTheResponse) {
    // {11} covers "line\r\n{3}\r\n", which is 4+2+3+2 bytes, so the inner "{3}" is data. {0} is an
    // empty literal, after which ")" and the CRLF end the response. The second response ends in a
    // bare LF.
    const std::string first = "* 1 FETCH (BODY[] {11}\r\nline\r\n{3}\r\n UID 5 X {0}\r\n)\r\n";
    const std::string second = "a1 OK done\n";
    ResponseAssembler a;
    std::vector<std::size_t> at;
    const auto got = FeedBytewise(a, first + second, &at);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], first.substr(0, first.size() - 2));
    EXPECT_EQ(got[1], "a1 OK done");
    EXPECT_EQ(at[0], first.size() - 1);  // "need more" up to the final line feed
    // Idle means nothing is buffered after the last complete response.
    EXPECT_TRUE(a.Idle());
    // The literal's inner "{3}" line did not start another literal.
    EXPECT_EQ(ParseResponse(got[0]).data.at(1), Value::String("line\r\n{3}\r\n"));
}

TEST(ImapAssembler, LeavesTheNextResponseInTheInput) {
    ResponseAssembler a;
    std::string_view in = "* 3 EXISTS\r\n* 1 RECENT\r\na2 OK";
    // Feed stops right after the first complete response and leaves the rest of the view untouched
    // for the next call.
    EXPECT_EQ(a.Feed(in), ResponseAssembler::Status::Complete);
    EXPECT_EQ(a.Take(), "* 3 EXISTS");
    EXPECT_EQ(in, "* 1 RECENT\r\na2 OK");
    EXPECT_EQ(a.Feed(in), ResponseAssembler::Status::Complete);
    EXPECT_EQ(a.Take(), "* 1 RECENT");
    // "a2 OK" has no line end yet, so it stays buffered, and the assembler is therefore not idle.
    EXPECT_EQ(a.Feed(in), ResponseAssembler::Status::NeedMore);
    EXPECT_TRUE(in.empty());
    EXPECT_FALSE(a.Idle());
}

TEST(ImapAssembler, EnforcesItsLimits) {
    ProtocolLimits limits;
    limits.maxLineLength = 20;
    limits.maxLiteralSize = 10;
    limits.maxResponseSize = 40;
    struct Case {
        const char* name;
        std::string input;
        const char* error;  // nullptr: accepted
    };
    const std::vector<Case> cases = {
        {"line-at-limit", std::string(20, 'x') + "\r\n", nullptr},
        {"line-over-limit", std::string(21, 'x') + "\r\n", "Line too long"},
        {"line-over-limit-before-lf", std::string(30, 'x'), "Line too long"},
        {"literal-at-limit", "* 1 FETCH (X {10}\r\n0123456789)\r\n", nullptr},
        {"literal-over-limit", "* 1 FETCH (X {11}\r\n", "Literal too large"},
        {"absurd-literal", "* {99999999999999}\r\n", "Literal too large"},
        {"response-over-limit", "* 1 FETCH (X {10}\r\n0123456789 Y {10}\r\n", "Response too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResponseAssembler a(limits);
        std::string_view in = c.input;
        const auto st = a.Feed(in);
        if (c.error == nullptr) {
            EXPECT_EQ(st, ResponseAssembler::Status::Complete);
        } else {
            EXPECT_EQ(st, ResponseAssembler::Status::Error);
            EXPECT_EQ(a.Error(), c.error);
            std::string_view more = "\r\n";
            // The error state is sticky, so later input cannot restart the assembler.
            EXPECT_EQ(a.Feed(more), ResponseAssembler::Status::Error);  // stays in error
        }
    }
}

}  // namespace
}  // namespace mailkit::imap
