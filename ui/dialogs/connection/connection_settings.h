// What the account-and-filter, IMAP-source and old-message dialogs edit of a connection:
// the three filter rules and their text, the account and connection lists of the combo
// boxes, the folder and the old-message mode.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CAppState;

// Longest text of a rule's edit.
inline constexpr int kFilterTextLimit = 4096;

// One rule of the filter: "*" (sender, subject) or the empty text (ignore) while off.
struct FilterRule {
    bool on = false;
    std::u16string text;
    bool operator==(const FilterRule&) const = default;
};

struct FilterRules {
    FilterRule sender;
    FilterRule subject;
    FilterRule ignore;
    bool operator==(const FilterRules&) const = default;
};

// The rules of a FILTER text, each trimmed.
FilterRules ReadFilterRules(std::u16string_view filter);
// SENDER, SUBJECT, IGNORE as tag text, the texts as they stand.
std::u16string MakeFilterText(const FilterRules& rules);
// A rule's text as typed or pasted, on one line: a line break between two items becomes
// the separator ";" (none is added beside a ";" already there) and blank lines go; a text
// without line breaks stays as it is.
std::u16string JoinRuleLines(std::u16string_view text);
// Ticking a sender or subject rule empties its text; clearing it puts "*" back.
void SwitchListRule(FilterRule& rule, bool on);
// Clearing the ignore rule empties its text; ticking it keeps the text.
void SwitchIgnoreRule(FilterRule& rule, bool on);

struct ComboItem {
    std::u16string text;
    int id = -1;
    bool operator==(const ComboItem&) const = default;
};

// "Account <EMAIL>" per account, by address; `error` receives the driver's text when the
// table cannot be read (the list is empty then).
std::vector<ComboItem> ListAccounts(CAppState& state, std::u16string* error = nullptr);
// NAME per connection, by name.
std::vector<ComboItem> ListConnections(CAppState& state, std::u16string* error = nullptr);

// What happens to a processed message: 0 leave it, 1 delete it, 2 move it to `folder`.
struct OldMessages {
    int mode = 0;
    std::u16string folder;
    bool operator==(const OldMessages&) const = default;
};
// Choosing a mode: leaving or deleting empties the folder.
OldMessages ChooseOldMessageMode(OldMessages current, int mode);
