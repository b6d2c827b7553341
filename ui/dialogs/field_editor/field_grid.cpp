/*
 * Translates between stored source-mode numbers and the texts the grid shows, lists the end texts,
 * and moves field definitions into FieldGridGroup rows and back. Fixed modes come from kListed and
 * kMatched. Attachment modes come from kSlotModes, where slot n of a mode is its base value plus
 * n. BuildFieldGrid turns each mode into text with SourceModeText, and ApplyGridToFields turns
 * edited text back with SourceModeFromText.
 */
#include "ui/dialogs/field_editor/field_grid.h"

#include "core/state/app_state.h"
#include "core/texts/ui_text.h"
#include "extract/column_description.h"
#include "extract/end_tokens.h"
#include "extract/field_context.h"
#include "extract/source_modes.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace {

struct FixedMode {
    int text;
    std::int32_t mode;
};

// In the order the list shows them.
constexpr FixedMode kListed[] = {
    {351, srcmode::kLabelText},      {353, srcmode::kLabelTextOneLine},
    {354, srcmode::kLabelTextUpper}, {355, srcmode::kLabelTextLower},
    {352, srcmode::kProcessingTime}, {370, srcmode::kBody},
    {356, srcmode::kMimeText},       {357, srcmode::kMimeBytes},
};

// In the order a typed text is matched.
constexpr FixedMode kMatched[] = {
    {351, srcmode::kLabelText},        {352, srcmode::kProcessingTime},
    {353, srcmode::kLabelTextOneLine}, {354, srcmode::kLabelTextUpper},
    {355, srcmode::kLabelTextLower},   {356, srcmode::kMimeText},
    {357, srcmode::kMimeBytes},        {370, srcmode::kBody},
};

// Per attachment slot, in list and match order.
constexpr FixedMode kSlotModes[] = {
    {358, srcmode::kAttachmentName},  {362, srcmode::kAttachmentFile},
    {359, srcmode::kAttachmentSize},  {360, srcmode::kAttachmentType},
    {361, srcmode::kAttachmentBytes},
};

// Puts the decimal slot number in place of NUM, e.g. slot 3 replaces NUM with 3.
std::u16string SlotText(int textId, int slot) {
    return txt::Replaced(UiText(textId), u"NUM", txt::Format(u"%d", slot));
}

}  // namespace

// Fixed modes come first. Then, for each slot from 1 to kSlotCount, come the five attachment
// modes, each valued base + slot.
std::vector<SourceModeChoice> SourceModeChoices() {
    std::vector<SourceModeChoice> list;
    list.reserve(std::size(kListed) + std::size(kSlotModes) * srcmode::kSlotCount);
    for (const auto& m : kListed) {
        list.push_back({UiText(m.text), m.mode});
    }
    for (int slot = 1; slot <= srcmode::kSlotCount; ++slot) {
        for (const auto& m : kSlotModes) {
            list.push_back({SlotText(m.text, slot), m.mode + slot});
        }
    }
    return list;
}

// Fixed modes match by value. Slot modes need a value strictly above a base and below base + 100,
// and the first base in kSlotModes order that fits wins. The bare base value gives empty text. A
// slot above kSlotCount still gets a text here, though SourceModeFromText cannot map it back.
std::u16string SourceModeText(std::int32_t mode) {
    for (const auto& m : kListed) {
        if (m.mode == mode) {
            return UiText(m.text);
        }
    }
    for (const auto& m : kSlotModes) {
        // Modes up to base + 99 show their number, as the stored numbering allows.
        if (mode > m.mode && mode < m.mode + 100) {
            return SlotText(m.text, static_cast<int>(mode - m.mode));
        }
    }
    return {};
}

// Compares exactly with each fixed text in kMatched order, then with every slot text for slots 1
// to kSlotCount, and returns the first match.
std::optional<std::int32_t> SourceModeFromText(std::u16string_view text) {
    for (const auto& m : kMatched) {
        if (UiText(m.text) == text) {
            return m.mode;
        }
    }
    for (int slot = 1; slot <= srcmode::kSlotCount; ++slot) {
        for (const auto& m : kSlotModes) {
            if (SlotText(m.text, slot) == text) {
                return m.mode + slot;
            }
        }
    }
    return std::nullopt;
}

// Four line and space tokens in German or English, as state.germanUi says, then six punctuation
// marks, then text 403.
std::vector<std::u16string> EndTextChoices(const CAppState& state) {
    std::vector<std::u16string> list;
    if (state.germanUi != 0) {
        list = {std::u16string(endtoken::kZeilenende), std::u16string(endtoken::kZeilenumbruch),
                std::u16string(endtoken::kLeerzeile), std::u16string(endtoken::kLeerzeichen)};
    } else {
        list = {std::u16string(endtoken::kEndOfLine), std::u16string(endtoken::kLineBreak),
                std::u16string(endtoken::kBlankLine), std::u16string(endtoken::kSpace)};
    }
    for (const char16_t* s : {u"'", u"\"", u";", u".", u",", u"-"}) {
        list.emplace_back(s);
    }
    list.push_back(UiText(403));
    return list;
}

std::vector<FieldGridGroup> BuildFieldGrid(const DBFieldsContext& ctx, const CAppState& state) {
    std::vector<FieldGridGroup> grid;
    grid.reserve(ctx.FieldCount());
    for (std::size_t i = 0; i < ctx.FieldCount(); ++i) {
        FieldGridGroup g;
        g.column = ctx.TNAME[i];
        g.autoIncrement = ctx.TAUTO[i] != 0;
        g.mode = SourceModeText(ctx.SMODE[i]);
        g.label = ctx.SNAME[i];
        g.endText = ctx.SEND[i];
        g.defaultValue = ctx.SDEFA[i];
        g.jumpText = ctx.SJUMP[i];
        g.type = DescribeColumnType(i, ctx, state);
        g.nullable = DescribeNullable(i, ctx);
        grid.push_back(std::move(g));
    }
    return grid;
}

void ApplyGridToFields(std::vector<FieldGridGroup>& grid, DBFieldsContext& ctx) {
    // n keeps a grid and a context of different sizes in range; extra entries on either side are
    // left alone.
    const std::size_t n = std::min(grid.size(), ctx.FieldCount());
    for (std::size_t u = 0; u < n; ++u) {
        FieldGridGroup& g = grid[u];
        // An unknown mode text leaves SMODE as it was.
        if (const auto mode = SourceModeFromText(g.mode)) {
            ctx.SMODE[u] = *mode;
        }
        g.label = txt::Trim(g.label);
        g.endText = txt::Trim(g.endText);
        g.defaultValue = txt::Trim(g.defaultValue);
        g.jumpText = txt::Trim(g.jumpText);
        ctx.SNAME[u] = g.label;
        ctx.SEND[u] = g.endText;
        ctx.SDEFA[u] = g.defaultValue;
        ctx.SJUMP[u] = g.jumpText;
        const std::int32_t m = ctx.SMODE[u];
        // These modes, and any mode above 3000, store an empty label. Only ctx is cleared, so the
        // grid keeps the typed label.
        if (m == srcmode::kProcessingTime || m == srcmode::kMimeText || m == srcmode::kBody ||
            m == srcmode::kMimeBytes || m > 3000) {
            ctx.SNAME[u].clear();
        }
    }
}
