// The one entry through which mail retrieval hands a fetched message to extraction:
// one message, one connection, one row in the connection's target table.
#pragma once

#include <string_view>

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
