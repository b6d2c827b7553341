// The one entry through which mail retrieval hands a fetched message to extraction:
// one message, one connection, one row in the connection's target table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "extract/field_context.h"

class CAppState;
class CZARVINDO_CONNECTS;

namespace mailkit {
class Email;
}

// Reads the connection's target, table and field definitions from its current row,
// builds the message's extraction text, extracts the values and inserts one row. True
// when the row was inserted; failures of the target are logged by the writer.
// `relativeEml` is the path of the message's .eml copy below the copy folder, or empty.
bool ProcessMessage(const CZARVINDO_CONNECTS& connection, const mailkit::Email& email,
                    CAppState& state, std::u16string_view relativeEml);

// The same for every message of one connection run: the target, table and field
// definitions are read once, and the target connection stays open from the first row to
// the end of the run (it is opened again after a failed row). Log lines and results are
// those of ProcessMessage.
class MessageProcessor {
  public:
    MessageProcessor(const CZARVINDO_CONNECTS& connection, CAppState& state);
    MessageProcessor(const MessageProcessor&) = delete;
    MessageProcessor& operator=(const MessageProcessor&) = delete;

    bool Process(const mailkit::Email& email, std::u16string_view relativeEml);

  private:
    CAppState& state_;
    std::u16string attachmentFolder_;    // the connection's own, empty for the default
    std::vector<std::u16string> notes_;  // log lines of reading the definitions
    DBFieldsContext ctx_;
};
