// The FIELDS text of a connection: its field definitions as tag text, and the column
// names in their stored form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/state/app_state.h"

class DBFieldsContext;

// A FIELDS text claiming more fields than this is taken as holding none.
inline constexpr int kMaxFieldCount = 4096;

// Empties the definitions, the parameter buffers, the values and the parameter numbers.
void ClearFieldDefinitions(DBFieldsContext& ctx);
// Replaces the context's definitions by those of the text.
void ReadFieldDefinitions(DBFieldsContext& ctx, std::u16string_view fields,
                          CAppState& state = AppState());
// The same; the log lines about column names that start with white space go to `notes`
// instead of the log, for a caller that writes them when the definitions are used.
void ReadFieldDefinitions(DBFieldsContext& ctx, std::u16string_view fields, CAppState& state,
                          std::vector<std::u16string>& notes);
// Copies mode, label, end text, default and jump text of each stored non-auto field onto
// the context's fields of the same column name (or the same name trimmed).
void MergeFieldDefinitions(DBFieldsContext& ctx, std::u16string_view storedFields,
                           CAppState& state = AppState());
std::u16string WriteFieldDefinitions(const DBFieldsContext& ctx);

// Line feeds, blanks, tabs and the code unit U+C2A0 as tokens that survive trimming.
std::u16string EncodeColumnName(std::u16string_view name);
// The name back; a name starting with white space is returned as is and logged once.
std::u16string DecodeColumnName(std::u16string_view stored, CAppState& state = AppState());
