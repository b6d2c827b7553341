// Collects the bytes of one IMAP server response: a line, and after each line that ends in
// a literal announcement "{n}" the n literal bytes and the line that follows them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/mailkit/protocol_limits.h"

namespace mailkit::imap {

class ResponseAssembler {
  public:
    enum class Status { NeedMore, Complete, Error };

    explicit ResponseAssembler(ProtocolLimits limits = {}) : limits_(limits) {}

    // Takes bytes from the front of `input` up to the end of one response and removes them
    // from it. NeedMore: all of `input` was taken and the response is not complete yet (an
    // ordinary result). Complete: Take() returns the response. Error: a limit was broken;
    // Error() says which, and the assembler stays in error until Reset().
    Status Feed(std::string_view& input);

    // The completed response without its final line break (literal announcements and literal
    // bytes stay in place, as the tokenizer reads them). Starts the next response.
    std::string Take();

    // True when no part of a response is held.
    bool Idle() const { return current_.empty() && !error_; }
    // Literal bytes announced so far ("{n}"), over every response fed since construction.
    std::size_t Announced() const { return announced_; }
    const std::string& Error() const { return errorText_; }
    void Reset();

  private:
    Status Fail(std::string text);
    // Called at each line end: starts a literal or completes the response.
    Status EndOfLine();

    ProtocolLimits limits_;
    std::string current_;
    std::size_t lineStart_ = 0;    // where the current line segment begins in current_
    std::size_t literalLeft_ = 0;  // literal bytes still to take
    std::size_t announced_ = 0;
    bool inLiteral_ = false;
    bool complete_ = false;
    bool error_ = false;
    std::string errorText_;
};

}  // namespace mailkit::imap
