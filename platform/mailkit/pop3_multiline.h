// Reading the data of a POP3 multi-line reply (after its "+OK" line): lines up to the lone
// "." line, with the leading "." of stuffed lines removed.
#pragma once

#include <string>
#include <string_view>

#include "platform/mailkit/protocol_limits.h"

namespace mailkit::pop3 {

class MultilineDecoder {
  public:
    enum class Status { NeedMore, Complete, Error };

    explicit MultilineDecoder(ProtocolLimits limits = {}) : limits_(limits) {}

    // Takes bytes from the front of `input` up to and including the terminating "." line and
    // removes them from it. NeedMore (all of `input` taken) is an ordinary result.
    Status Feed(std::string_view& input);
    // The data, line breaks as received, without the terminator. Starts the next reply.
    std::string Take();
    const std::string& Error() const { return errorText_; }

  private:
    Status Fail(std::string text);

    ProtocolLimits limits_;
    std::string data_;
    std::string line_;  // the incomplete current line
    bool complete_ = false;
    bool error_ = false;
    std::string errorText_;
};

}  // namespace mailkit::pop3
