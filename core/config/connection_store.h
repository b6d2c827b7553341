// Single-column reads and writes, flag toggles and row operations on connections
// (ZARVINDO_CONNECTS) by ID. Each call opens the configuration database on demand and
// holds its lock throughout; none shows or logs anything.
//
// Reads give the empty text when the database cannot be opened, the row cannot be read
// or no row has the ID. Writes and toggles return 0 when the database cannot be opened
// or reading, editing or writing the row fails (among others for a text over 255
// characters), otherwise 1, also when no row has the ID (nothing is written then).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CAppState;

// NAME of a row between its insertion and its renaming.
inline constexpr std::u16string_view kNewRowPlaceholder = u"NEW_PLOVEX_ZARVINDO_NEW";

std::u16string GetConnectionName(CAppState& state, int id);
std::u16string GetConnectionImapFolder(CAppState& state, int id);        // TEXT0
std::u16string GetConnectionAttachmentFolder(CAppState& state, int id);  // TEXT1
std::u16string GetConnectionTable(CAppState& state, int id);
std::u16string GetConnectionFields(CAppState& state, int id);  // blob text
std::u16string GetConnectionOdbc(CAppState& state, int id);    // deciphered
// 0 when the database cannot be opened or read; 1 otherwise, with both outputs set from
// the row, or untouched when no row has the ID.
int GetConnectionOldMessages(CAppState& state, int id, std::int32_t& mode, std::u16string& folder);
// 1 with both outputs set when the row was read (the filter "*" for an empty FILTER),
// else 0 with both untouched.
int GetConnectionAccountFilter(CAppState& state, int id, std::int32_t& accountId,
                               std::u16string& filter);

int SetConnectionName(CAppState& state, int id, const std::u16string& name);
int SetConnectionImapFolder(CAppState& state, int id, const std::u16string& folder);
// Stored trimmed; the empty text means the default attachment folder.
int SetConnectionAttachmentFolder(CAppState& state, int id, const std::u16string& folder);
int SetConnectionOldMessages(CAppState& state, int id, std::int32_t mode,
                             const std::u16string& folder);
// Stores the enciphered connect string; 0, keeping the old value, when enciphering fails.
int SetConnectionOdbc(CAppState& state, int id, const std::u16string& connectString);
int SetConnectionFields(CAppState& state, int id, const std::u16string& fields);
int SetConnectionSampleMessage(CAppState& state, int id, const std::u16string& sample);
int SetConnectionTable(CAppState& state, int id, const std::u16string& table);
int SetConnectionAccountFilter(CAppState& state, int id, std::int32_t accountId,
                               const std::u16string& filter);
int SetConnectionEnabled(CAppState& state, int id, bool enabled);
// INT0 (no .eml copy) and INT1 (no message history): 0 when it was 1, else 1.
int ToggleSaveEml(CAppState& state, int id);
int ToggleProcessingMode(CAppState& state, int id);

// A new connection with its defaults named `name`; its ID, or -1.
int AddConnection(CAppState& state, const std::u16string& name);
// A copy of every column but ID, named UI text #520, a blank and the source's name; the
// new ID, or -1 (also for a missing source).
int CopyConnection(CAppState& state, int sourceId);
// Deletes the row only (not its history rows or account); 0 on a database failure.
int DeleteConnection(CAppState& state, int id);
