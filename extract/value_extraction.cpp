#include "extract/value_extraction.h"

#include "extract/end_tokens.h"
#include "extract/field_context.h"
#include "platform/text/clock.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace {

constexpr auto npos = std::u16string::npos;

std::u16string ProcessingTime() {
    const txt::LocalTime lt = txt::ToLocal(txt::Now());
    return txt::Format(u"%0.2d/%0.2d/%0.4d %0.2d:%0.2d:%0.2d", lt.month, lt.day, lt.year, lt.hour,
                       lt.minute, lt.second);
}

bool IsUntrimmedTextField(const DBFieldsContext& ctx, std::size_t i) {
    return srcmode::IsTextMode(ctx.SMODE[i]) && ctx.TAUTO[i] == 0;
}

// Finds the value of text field i in `t`. In the preview `t` is the marked text, which
// gets this field's label and value marked; otherwise `t` is left alone.
void ExtractOne(DBFieldsContext& ctx, std::size_t i, std::u16string& t, bool preview) {
    const std::u16string label = ApplyLabelTokens(txt::Trim(ctx.SNAME[i]));
    const std::u16string jump = ApplyLabelTokens(txt::Trim(ctx.SJUMP[i]));

    std::size_t start = 0;
    std::size_t j = npos;
    if (!jump.empty()) {
        j = txt::Find(t, u"\n" + jump);
        if (j != npos && j > 0) {
            // From the third code unit after the line feed before the jump text.
            start = j + 3;
        }
        if (j == npos && preview) {
            const std::u16string markedJump = u"\n" + std::u16string(kLabelStartMarker) + jump;
            j = txt::Find(t, markedJump);
            if (j != npos && j > 0) {
                start = j + kLabelStartMarker.size() + 3;
            }
        }
    }
    const std::u16string lineLabel = u"\n" + label;
    std::size_t p = start <= t.size() ? txt::Find(t, lineLabel, start) : npos;
    if (!jump.empty() && j == npos) {
        p = npos;
    }
    if (preview && p != npos) {
        const std::size_t marked =
            txt::Find(t, u"\n" + std::u16string(kLabelStartMarker) + label, start);
        if (marked != npos && marked < p) {
            p = npos;
        }
    }
    if (label.empty() || p == npos) {
        return;
    }

    const std::u16string endText = ApplyEndTokens(ctx.SEND[i]);
    std::size_t b = 0;
    std::size_t e = npos;
    if (preview) {
        const std::u16string marked =
            u"\n" + std::u16string(kLabelStartMarker) + label + std::u16string(kLabelEndMarker);
        t.replace(p, 1 + label.size(), marked);
        b = p + marked.size();
    } else {
        // The marked label would not be searched again; only its length counts.
        b = p + lineLabel.size();
    }
    e = txt::Find(t, endText, b);
    if (e == npos) {
        return;
    }
    std::u16string v = t.substr(b, e - b);
    switch (ctx.SMODE[i]) {
        case srcmode::kLabelTextOneLine:
            txt::Replace(v, u"\n", u" ");
            break;
        case srcmode::kLabelTextUpper:
            v = txt::ToUpper(v);
            break;
        case srcmode::kLabelTextLower:
            v = txt::ToLower(v);
            break;
        default:
            break;
    }
    if (preview) {
        t.replace(b, e - b,
                  std::u16string(kValueStartMarker) + v + std::u16string(kValueEndMarker));
    }
    ctx.values[i] = std::move(v);
}

}  // namespace

void ResetFieldValues(DBFieldsContext& ctx) {
    for (std::size_t i = 0; i < ctx.FieldCount(); ++i) {
        ctx.values.emplace_back();
        ctx.paramNumbers.push_back(0);
    }
}

bool ExtractFieldValues(DBFieldsContext& ctx, std::u16string_view text, std::u16string* output) {
    ctx.values.clear();
    ctx.paramNumbers.clear();
    ResetFieldValues(ctx);
    if (text.empty()) {
        return false;
    }
    std::u16string t = u"\n" + std::u16string(text) + u"\n";
    const bool preview = output != nullptr;
    for (std::size_t i = 0; i < ctx.FieldCount(); ++i) {
        if (IsUntrimmedTextField(ctx, i)) {
            // Without the preview every field searches the unmarked text, which `t` stays.
            ExtractOne(ctx, i, t, preview);
        } else if (ctx.SMODE[i] == srcmode::kProcessingTime) {
            ctx.values[i] = ProcessingTime();
        }
    }
    if (preview) {
        *output = txt::Trim(t);
    }
    return true;
}

bool GuessFieldLabels(DBFieldsContext& ctx, std::u16string_view text) {
    if (text.empty()) {
        return false;
    }
    const std::u16string t = u"\n" + std::u16string(text) + u"\n";
    for (std::size_t i = 0; i < ctx.FieldCount(); ++i) {
        if (IsUntrimmedTextField(ctx, i) && !txt::Trim(ctx.SNAME[i]).empty()) {
            return false;
        }
    }
    bool any = false;
    for (std::size_t i = 0; i < ctx.FieldCount(); ++i) {
        if (ctx.SMODE[i] != srcmode::kLabelText || ctx.TAUTO[i] != 0) {
            continue;
        }
        std::u16string h = txt::Trim(ctx.TNAME[i]);
        if (h.empty()) {
            continue;
        }
        if (h.back() == u':' || h.back() == u'=') {
            h.pop_back();
            h = txt::Trim(h);
            if (h.empty()) {
                continue;
            }
        }
        std::vector<std::u16string> bases{h, txt::ToUpper(h), txt::ToLower(h)};
        if (h.size() >= 2) {
            std::u16string capital = txt::ToLower(h);
            capital[0] = txt::ToUpper(capital[0]);
            bases.push_back(std::move(capital));
        }
        bool found = false;
        for (const auto& base : bases) {
            for (const std::u16string_view ending : {u"=", u" =", u":", u" :"}) {
                const std::u16string candidate = base + std::u16string(ending);
                if (txt::Find(t, u"\n" + candidate) != npos) {
                    ctx.SNAME[i] = candidate;
                    found = true;
                    break;
                }
            }
            if (found) {
                break;
            }
        }
        any = any || found;
    }
    return any;
}
