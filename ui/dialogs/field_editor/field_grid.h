// The field editor's property grid as plain data: the texts of the source-mode and
// end-text lists, one group of rows per field, and the way edited rows go back into the
// field definitions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CAppState;
class DBFieldsContext;

struct SourceModeChoice {
    std::u16string text;
    std::int32_t mode = 0;
};

// The source-mode list in its shown order: the eight fixed modes, then five attachment
// modes for each of the 30 slots.
std::vector<SourceModeChoice> SourceModeChoices();
// The shown text of a mode; empty for a mode the list does not hold.
std::u16string SourceModeText(std::int32_t mode);
// The mode whose text is exactly `text`; none when no entry matches.
std::optional<std::int32_t> SourceModeFromText(std::u16string_view text);

// End texts offered in the list (tokens in the UI's language); others may be typed.
std::vector<std::u16string> EndTextChoices(const CAppState& state);

// One field's rows as the grid shows them. The five editable texts are what the user
// typed; the others are read-only descriptions of the column.
struct FieldGridGroup {
    std::u16string column;  // TNAME
    bool autoIncrement = false;
    std::u16string mode;  // shown text of the source mode
    std::u16string label;
    std::u16string endText;
    std::u16string defaultValue;
    std::u16string jumpText;
    std::u16string type;
    std::u16string nullable;
};

std::vector<FieldGridGroup> BuildFieldGrid(const DBFieldsContext& ctx, const CAppState& state);

// Copies the grid into the definitions, group u to field u: a known mode text sets the
// mode; the four texts are stored trimmed and the grid gets the trimmed text back; modes
// that take no label store an empty label (the grid keeps showing it).
void ApplyGridToFields(std::vector<FieldGridGroup>& grid, DBFieldsContext& ctx);
