/*
 * Reads and writes a connection's field definitions as tag text: a count tag and eleven numbered
 * tags per field, such as TNAME0 or SMODE12. Reading clears the context and rebuilds it; merging
 * copies the user's settings from stored text onto fields already taken from the table; writing
 * turns the context back into text. Column names are stored with white space as bracketed tokens
 * and decoded on reading, with a log note for names that start with white space.
 */
#include "extract/field_definitions.h"

#include "core/texts/tag_text.h"
#include "core/texts/ui_text.h"
#include "extract/end_tokens.h"
#include "extract/field_context.h"
#include "extract/field_values.h"
#include "extract/secret_mask.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace {

constexpr std::u16string_view kCountTag = u"ZARVINDO_NOF";
constexpr std::u16string_view kLineFeedToken = u"[\\n]";
constexpr std::u16string_view kTabToken = u"[\\t]";
constexpr std::u16string_view kSpaceToken = u"[SPACE]";
constexpr std::u16string_view kNbspToken = u"[NBSP]";
// Not the no-break space U+00A0: a code unit that once stood for it.
constexpr char16_t kOddNbsp = u'\uC2A0';

// Appends i in decimal: each pass inserts the lowest remaining digit at the key's old end, ahead
// of the digits already added. For i = 12 this gives "SMODE2" then "SMODE12"; the do-while still
// writes "0" for i = 0.
std::u16string Key(std::u16string_view key, std::size_t i) {
    std::u16string k(key);
    const std::size_t digits = k.size();
    do {
        k.insert(k.begin() + static_cast<std::ptrdiff_t>(digits),
                 static_cast<char16_t>(u'0' + i % 10));
        i /= 10;
    } while (i != 0);
    return k;
}

// Values up to 999 are in the stored numbering and are mapped to the working one; larger values
// pass as they are.
std::int32_t ReadStoredMode(const TagIndex& tags, std::size_t i) {
    const std::int32_t mode = tags.ReadInt(Key(u"SMODE", i));
    return mode <= 999 ? SourceModeFromStored(mode) : mode;
}

// The stored name decoded; the log line for a name starting with white space, if any,
// goes to `note`.
std::u16string DecodeName(std::u16string_view stored, std::u16string& note) {
    std::u16string d(stored);
    txt::Replace(d, kLineFeedToken, u"\n");
    txt::Replace(d, kSpaceToken, u" ");
    txt::Replace(d, kTabToken, u"\t");
    txt::Replace(d, kNbspToken, std::u16string_view(&kOddNbsp, 1));
    note.clear();
    // Leading white space is judged after decoding, so a stored "[SPACE]Name" is noted too; the
    // name returned keeps it, and only the note shows the trimmed form.
    if (txt::TrimLeft(d) != d) {
        note = UiText(1451) + u" " + std::u16string(stored) + UiText(1452) + u" " + txt::Trim(d);
    }
    return d;
}

}  // namespace

void ClearFieldDefinitions(DBFieldsContext& ctx) {
    ctx.TNULL.clear();
    ctx.TPREC.clear();
    ctx.TSCAL.clear();
    ctx.TSQLT.clear();
    ctx.TAUTO.clear();
    ctx.TNAME.clear();
    ctx.SMODE.clear();
    ctx.SNAME.clear();
    ctx.SEND.clear();
    ctx.SDEFA.clear();
    ctx.SJUMP.clear();
    FreeFieldValues(ctx);
    ctx.values.clear();
    ctx.paramNumbers.clear();
}

void ReadFieldDefinitions(DBFieldsContext& ctx, std::u16string_view fields, CAppState& state) {
    std::vector<std::u16string> notes;
    ReadFieldDefinitions(ctx, fields, state, notes);
    for (const auto& note : notes) {
        WriteMaskedLog(state, note);
    }
}

void ReadFieldDefinitions(DBFieldsContext& ctx, std::u16string_view fields, CAppState& state,
                          std::vector<std::u16string>& notes) {
    // Clearing first means an out-of-range count leaves no fields, never the previous ones.
    ClearFieldDefinitions(ctx);
    const TagIndex tags(fields);
    const std::int32_t n = tags.ReadInt(kCountTag);
    if (n <= 0 || n > kMaxFieldCount) {
        return;
    }
    const std::u16string defaultEnd = DefaultEndToken(state);
    std::u16string note;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        FieldDefinition f;
        f.nullable = tags.ReadInt(Key(u"TNULL", i));
        f.precision = tags.ReadULong(Key(u"TPREC", i));
        f.scale = tags.ReadInt(Key(u"TSCAL", i));
        f.sqlType = tags.ReadInt(Key(u"TSQLT", i));
        f.autoIncrement = tags.ReadInt(Key(u"TAUTO", i));
        f.name = DecodeName(tags.Read(Key(u"TNAME", i)), note);
        if (!note.empty()) {
            notes.push_back(note);
        }
        f.mode = ReadStoredMode(tags, i);
        f.label = tags.Read(Key(u"SNAME", i));
        f.endText = tags.Read(Key(u"SEND", i));
        // An empty stored end text takes the UI language's default token.
        if (f.endText.empty()) {
            f.endText = defaultEnd;
        }
        f.defaultValue = tags.Read(Key(u"SDEFA", i));
        f.jumpText = tags.Read(Key(u"SJUMP", i));
        ctx.AppendField(f);
    }
}

void MergeFieldDefinitions(DBFieldsContext& ctx, std::u16string_view storedFields,
                           CAppState& state) {
    const TagIndex tags(storedFields);
    const std::int32_t n = tags.ReadInt(kCountTag);
    if (n <= 0 || n > kMaxFieldCount) {
        return;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        // Fields stored as auto-increment are skipped, judged by the stored flag, so their
        // settings never reach the context.
        if (tags.ReadInt(Key(u"TAUTO", i)) != 0) {
            continue;
        }
        const std::u16string endText = tags.Read(Key(u"SEND", i));
        std::u16string name = DecodeColumnName(tags.Read(Key(u"TNAME", i)), state);
        const std::u16string label = tags.Read(Key(u"SNAME", i));
        const std::int32_t mode = ReadStoredMode(tags, i);
        const std::u16string defaultValue = tags.Read(Key(u"SDEFA", i));
        const std::u16string jumpText = tags.Read(Key(u"SJUMP", i));
        for (std::size_t j = 0; j < ctx.FieldCount(); ++j) {
            bool match = ctx.TNAME[j] == name;
            // An exact match is tried before a trimmed one; after a trimmed match `name` stays
            // trimmed for the remaining fields. Every matching field is updated, not only the
            // first.
            if (!match && txt::Trim(ctx.TNAME[j]) == txt::Trim(name)) {
                match = true;
                name = txt::Trim(name);
            }
            if (match) {
                ctx.SMODE[j] = mode;
                ctx.SDEFA[j] = defaultValue;
                ctx.SJUMP[j] = jumpText;
                ctx.SEND[j] = endText;
                ctx.SNAME[j] = label;
            }
        }
    }
}

std::u16string WriteFieldDefinitions(const DBFieldsContext& ctx) {
    const std::size_t n = ctx.FieldCount();
    // Reading this text back would give no fields if the count exceeded kMaxFieldCount.
    std::u16string out = MakeTag(kCountTag, txt::Format(u"%d", n));
    for (std::size_t i = 0; i < n; ++i) {
        out += MakeTagInt(Key(u"TNULL", i), ctx.TNULL[i]);
        out += MakeTagULong(Key(u"TPREC", i), ctx.TPREC[i]);
        out += MakeTagInt(Key(u"TSCAL", i), ctx.TSCAL[i]);
        out += MakeTagInt(Key(u"TSQLT", i), ctx.TSQLT[i]);
        out += MakeTagInt(Key(u"TAUTO", i), ctx.TAUTO[i]);
        out += MakeTag(Key(u"TNAME", i), EncodeColumnName(ctx.TNAME[i]));
        // Modes are written in the stored numbering, which ReadStoredMode maps back on reading.
        out += MakeTagInt(Key(u"SMODE", i), SourceModeToStored(ctx.SMODE[i]));
        out += MakeTag(Key(u"SNAME", i), ctx.SNAME[i]);
        out += MakeTag(Key(u"SEND", i), ctx.SEND[i]);
        out += MakeTag(Key(u"SDEFA", i), ctx.SDEFA[i]);
        out += MakeTag(Key(u"SJUMP", i), ctx.SJUMP[i]);
    }
    return out;
}

std::u16string EncodeColumnName(std::u16string_view name) {
    std::u16string s(name);
    // The tokens put in hold no line feed, blank or tab, so later replacements never touch earlier
    // tokens.
    txt::Replace(s, u"\n", kLineFeedToken);
    txt::Replace(s, u" ", kSpaceToken);
    txt::Replace(s, u"\t", kTabToken);
    txt::Replace(s, std::u16string_view(&kOddNbsp, 1), kNbspToken);
    return s;
}

// Logs the note at once; the four-argument ReadFieldDefinitions collects notes instead.
std::u16string DecodeColumnName(std::u16string_view stored, CAppState& state) {
    std::u16string note;
    std::u16string d = DecodeName(stored, note);
    if (!note.empty()) {
        WriteMaskedLog(state, note);
    }
    return d;
}
