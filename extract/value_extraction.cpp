#include "extract/value_extraction.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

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

// The texts field i searches for; made again only when its definition has changed (an
// empty definition gives empty texts, a line label is at least "\n").
const DBFieldsContext::SearchTexts& SearchTextsOf(DBFieldsContext& ctx, std::size_t i) {
    if (ctx.searchTexts.size() < ctx.FieldCount()) {
        ctx.searchTexts.resize(ctx.FieldCount());
    }
    DBFieldsContext::SearchTexts& s = ctx.searchTexts[i];
    if (s.lineLabel.empty() || s.name != ctx.SNAME[i]) {
        s.name = ctx.SNAME[i];
        s.lineLabel = u"\n" + ApplyLabelTokens(txt::Trim(s.name));
    }
    if (s.jumpName != ctx.SJUMP[i]) {
        s.jumpName = ctx.SJUMP[i];
        s.jump = ApplyLabelTokens(txt::Trim(s.jumpName));
    }
    if (s.endName != ctx.SEND[i]) {
        s.endName = ctx.SEND[i];
        s.end = ApplyEndTokens(s.endName);
    }
    return s;
}

// The lines of a text grouped by their first two and their first eight units: finding the
// first line at or after a position that starts with a text of two or more units looks
// at few lines, even where many lines start alike ("Item 1:", "Item 2:", ...).
class LineIndex {
  public:
    explicit LineIndex(std::u16string_view t) : t_(t) {
        for (std::size_t q = txt::Find(t, u'\n'); q != npos; q = txt::Find(t, u'\n', q + 1)) {
            const std::size_t rest = t.size() - q - 1;  // units after the line feed
            if (rest >= 2) {
                short_.push_back({Key(t.substr(q + 1, 2)), q});
            }
            if (rest >= kLong) {
                long_.push_back({Key(t.substr(q + 1, kLong)), q});
            }
        }
        std::sort(short_.begin(), short_.end());
        std::sort(long_.begin(), long_.end());
    }

    // txt::Find(t, lineLabel, from) for a line label ("\n" + label) of three or more units.
    std::size_t Find(std::u16string_view lineLabel, std::size_t from) const {
        const std::u16string_view label = lineLabel.substr(1);
        const bool isLong = label.size() >= kLong;
        const std::vector<Line>& lines = isLong ? long_ : short_;
        const Line first{Key(label.substr(0, isLong ? kLong : 2)), from};
        for (auto it = std::lower_bound(lines.begin(), lines.end(), first);
             it != lines.end() && it->key == first.key; ++it) {
            if (t_.substr(it->pos, lineLabel.size()) == lineLabel) {
                return it->pos;
            }
        }
        return npos;
    }

  private:
    static constexpr std::size_t kLong = 8;
    struct Line {
        std::uint64_t key;
        std::size_t pos;
        auto operator<=>(const Line&) const = default;
    };
    // FNV-1a; lines whose keys collide are told apart by the comparison.
    static std::uint64_t Key(std::u16string_view units) {
        std::uint64_t h = 0xCBF29CE484222325ULL;
        for (const char16_t c : units) {
            h = (h ^ c) * 0x100000001B3ULL;
        }
        return h;
    }

    std::u16string_view t_;
    std::vector<Line> short_;
    std::vector<Line> long_;
};

// Finds the value of text field i in `t`. In the preview `t` is the marked text, which
// gets this field's label and value marked; otherwise `t` is left alone and `lines`
// indexes it.
void ExtractOne(DBFieldsContext& ctx, std::size_t i, std::u16string& t, const LineIndex* lines) {
    const bool preview = lines == nullptr;
    const DBFieldsContext::SearchTexts& search = SearchTextsOf(ctx, i);
    const std::u16string& lineLabel = search.lineLabel;
    const std::u16string_view label = std::u16string_view(lineLabel).substr(1);
    const std::u16string& jump = search.jump;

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
    std::size_t p = npos;
    if (start <= t.size()) {
        p = lines != nullptr && lineLabel.size() >= 3 ? lines->Find(lineLabel, start)
                                                      : txt::Find(t, lineLabel, start);
    }
    if (!jump.empty() && j == npos) {
        p = npos;
    }
    if (preview && p != npos) {
        const std::size_t marked =
            txt::Find(t, u"\n" + std::u16string(kLabelStartMarker) + std::u16string(label), start);
        if (marked != npos && marked < p) {
            p = npos;
        }
    }
    if (label.empty() || p == npos) {
        return;
    }

    const std::u16string& endText = search.end;
    std::size_t b = 0;
    std::size_t e = npos;
    if (preview) {
        const std::u16string marked = u"\n" + std::u16string(kLabelStartMarker) +
                                      std::u16string(label) + std::u16string(kLabelEndMarker);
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
    std::optional<LineIndex> lines;
    for (std::size_t i = 0; i < ctx.FieldCount(); ++i) {
        if (IsUntrimmedTextField(ctx, i)) {
            // Without the preview every field searches the unmarked text, which `t` stays.
            if (!preview && !lines) {
                lines.emplace(t);
            }
            ExtractOne(ctx, i, t, preview ? nullptr : &*lines);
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
