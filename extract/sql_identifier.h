// Table and column names written into SQL text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The name between two `quote`s with every quote inside doubled. Without a quote
// character (empty or a blank, as drivers report "none") only a plain identifier
// (letters, digits and "_", not starting with a digit) is accepted, written bare.
// Nothing for a name that cannot be written safely.
std::optional<std::u16string> QuoteIdentifier(std::u16string_view name, std::u16string_view quote);
