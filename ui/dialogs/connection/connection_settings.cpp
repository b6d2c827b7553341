/*
 * Turns the FILTER tag text of a connection into three rules and back, joins typed lines into one
 * rule text, and flips rules on and off. It also lists accounts and connections for the combo
 * boxes. Both lists share one template, which holds the config database lock for the whole read.
 */
#include "ui/dialogs/connection/connection_settings.h"

#include <algorithm>

#include "core/config/accounts_recordset.h"
#include "core/config/config_setup.h"
#include "core/config/connects_recordset.h"
#include "core/state/app_state.h"
#include "core/texts/tag_text.h"
#include "core/texts/ui_text.h"
#include "platform/odbc/error.h"
#include "platform/text/text.h"

namespace {

FilterRule ListRule(std::u16string_view filter, std::u16string_view name) {
    // A rule counts as on when it has text; the check below turns it off again for empty or "*".
    FilterRule rule{true, txt::Trim(ReadTag(filter, name))};
    // " * " trims to "*", which gives the off rule {false, "*"}, as does a missing tag.
    if (rule.text.empty() || rule.text == u"*") {
        rule = {false, u"*"};
    }
    return rule;
}

template <typename Recordset, typename Row>
std::vector<ComboItem> List(CAppState& state, std::u16string* error, const std::u16string& sort,
                            bool light, const Row& row) {
    std::vector<ComboItem> items;
    // The lock is taken before the database is opened and held until the items are returned.
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        // A failed open returns an empty list and leaves `error` untouched.
        return items;
    }
    Recordset rs(state.configDatabase);
    // Light binding is set only on recordsets that have that member; other recordsets ignore
    // `light`.
    if constexpr (requires { rs.m_lightBinding; }) {
        rs.m_lightBinding = light;
    }
    rs.sort = sort;
    try {
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            items.push_back(row(rs));
        }
    } catch (const odbc::Error& e) {
        if (error) {
            *error = e.text();
        }
    }
    return items;
}

}  // namespace

FilterRules ReadFilterRules(std::u16string_view filter) {
    FilterRules rules;
    rules.sender = ListRule(filter, u"SENDER");
    rules.subject = ListRule(filter, u"SUBJECT");
    rules.ignore.text = txt::Trim(ReadTag(filter, u"IGNORE"));
    // The ignore rule is on exactly when its trimmed text is not empty.
    rules.ignore.on = !rules.ignore.text.empty();
    return rules;
}

std::u16string MakeFilterText(const FilterRules& rules) {
    return MakeTag(u"SENDER", rules.sender.text) + MakeTag(u"SUBJECT", rules.subject.text) +
           MakeTag(u"IGNORE", rules.ignore.text);
}

std::u16string JoinRuleLines(std::u16string_view text) {
    if (std::none_of(text.begin(), text.end(), txt::IsLineBreak)) {
        return std::u16string(text);
    }
    std::u16string joined;
    std::size_t start = 0;
    // Using <= also handles the part after the last break. "a\n\nb;\nc" gives "a", then "a;b;"
    // (";" added), then "a;b;c" (none added after "b;"); the blank line is dropped.
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !txt::IsLineBreak(text[end])) {
            ++end;
        }
        const std::u16string_view line = text.substr(start, end - start);
        const std::u16string trimmed = txt::Trim(line);
        if (!trimmed.empty()) {
            if (!joined.empty() && !txt::TrimRight(joined).ends_with(u';') &&
                trimmed.front() != u';') {
                joined += u';';
            }
            // Only the check uses the trimmed line; the line itself is appended untrimmed.
            joined += line;
        }
        start = end + 1;
    }
    return joined;
}

void SwitchListRule(FilterRule& rule, bool on) {
    rule.on = on;
    rule.text = on ? u"" : u"*";
}

void SwitchIgnoreRule(FilterRule& rule, bool on) {
    rule.on = on;
    if (!on) {
        rule.text.clear();
    }
}

std::vector<ComboItem> ListAccounts(CAppState& state, std::u16string* error) {
    return List<CZARVINDO_ACCOUNTS>(state, error, u"[EMAIL] ASC", false,
                                    [](const CZARVINDO_ACCOUNTS& rs) {
                                        return ComboItem{UiText(20) + u" " + rs.m_EMAIL, rs.m_ID};
                                    });
}

std::vector<ComboItem> ListConnections(CAppState& state, std::u16string* error) {
    return List<CZARVINDO_CONNECTS>(state, error, u"[NAME] ASC", true,
                                    [](const CZARVINDO_CONNECTS& rs) {
                                        return ComboItem{rs.m_NAME, rs.m_ID};
                                    });
}

OldMessages ChooseOldMessageMode(OldMessages current, int mode) {
    current.mode = mode;
    // Only mode 2 keeps the folder.
    if (mode != 2) {
        current.folder.clear();
    }
    return current;
}
