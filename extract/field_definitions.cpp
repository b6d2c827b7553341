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

std::u16string Key(std::u16string_view key, std::size_t i) {
    return txt::Format(u"%s%d", key, i);
}

std::int32_t ReadStoredMode(std::u16string_view text, std::size_t i) {
    const std::int32_t mode = ReadTagInt(text, Key(u"SMODE", i));
    return mode <= 999 ? SourceModeFromStored(mode) : mode;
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
    ClearFieldDefinitions(ctx);
    const std::int32_t n = ReadTagInt(fields, kCountTag);
    if (n <= 0 || n > kMaxFieldCount) {
        return;
    }
    const std::u16string defaultEnd = DefaultEndToken(state);
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        FieldDefinition f;
        f.nullable = ReadTagInt(fields, Key(u"TNULL", i));
        f.precision = ReadTagULong(fields, Key(u"TPREC", i));
        f.scale = ReadTagInt(fields, Key(u"TSCAL", i));
        f.sqlType = ReadTagInt(fields, Key(u"TSQLT", i));
        f.autoIncrement = ReadTagInt(fields, Key(u"TAUTO", i));
        f.name = DecodeColumnName(ReadTag(fields, Key(u"TNAME", i)), state);
        f.mode = ReadStoredMode(fields, i);
        f.label = ReadTag(fields, Key(u"SNAME", i));
        f.endText = ReadTag(fields, Key(u"SEND", i));
        if (f.endText.empty()) {
            f.endText = defaultEnd;
        }
        f.defaultValue = ReadTag(fields, Key(u"SDEFA", i));
        f.jumpText = ReadTag(fields, Key(u"SJUMP", i));
        ctx.AppendField(f);
    }
}

void MergeFieldDefinitions(DBFieldsContext& ctx, std::u16string_view storedFields,
                           CAppState& state) {
    const std::int32_t n = ReadTagInt(storedFields, kCountTag);
    if (n <= 0 || n > kMaxFieldCount) {
        return;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        if (ReadTagInt(storedFields, Key(u"TAUTO", i)) != 0) {
            continue;
        }
        const std::u16string endText = ReadTag(storedFields, Key(u"SEND", i));
        std::u16string name = DecodeColumnName(ReadTag(storedFields, Key(u"TNAME", i)), state);
        const std::u16string label = ReadTag(storedFields, Key(u"SNAME", i));
        const std::int32_t mode = ReadStoredMode(storedFields, i);
        const std::u16string defaultValue = ReadTag(storedFields, Key(u"SDEFA", i));
        const std::u16string jumpText = ReadTag(storedFields, Key(u"SJUMP", i));
        for (std::size_t j = 0; j < ctx.FieldCount(); ++j) {
            bool match = ctx.TNAME[j] == name;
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
    std::u16string out = MakeTag(kCountTag, txt::Format(u"%d", n));
    for (std::size_t i = 0; i < n; ++i) {
        out += MakeTagInt(Key(u"TNULL", i), ctx.TNULL[i]);
        out += MakeTagULong(Key(u"TPREC", i), ctx.TPREC[i]);
        out += MakeTagInt(Key(u"TSCAL", i), ctx.TSCAL[i]);
        out += MakeTagInt(Key(u"TSQLT", i), ctx.TSQLT[i]);
        out += MakeTagInt(Key(u"TAUTO", i), ctx.TAUTO[i]);
        out += MakeTag(Key(u"TNAME", i), EncodeColumnName(ctx.TNAME[i]));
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
    txt::Replace(s, u"\n", kLineFeedToken);
    txt::Replace(s, u" ", kSpaceToken);
    txt::Replace(s, u"\t", kTabToken);
    txt::Replace(s, std::u16string_view(&kOddNbsp, 1), kNbspToken);
    return s;
}

std::u16string DecodeColumnName(std::u16string_view stored, CAppState& state) {
    std::u16string d(stored);
    txt::Replace(d, kLineFeedToken, u"\n");
    txt::Replace(d, kSpaceToken, u" ");
    txt::Replace(d, kTabToken, u"\t");
    txt::Replace(d, kNbspToken, std::u16string_view(&kOddNbsp, 1));
    if (txt::TrimLeft(d) != d) {
        WriteMaskedLog(state, UiText(1451) + u" " + std::u16string(stored) + UiText(1452) + u" " +
                                  txt::Trim(d));
    }
    return d;
}
