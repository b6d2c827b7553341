#include "extract/message_text.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/state/app_state.h"
#include "extract/message_text_passes.h"
#include "platform/mailkit/email.h"
#include "platform/mailkit/html_to_text.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace {

constexpr auto npos = std::u16string::npos;
constexpr int kHtmlWrapWidth = 4096;

struct ViewHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view v) const {
        return std::hash<std::u16string_view>{}(v);
    }
};

// How many of the last `back` output units t[w - back, w) start an opening part that
// runs on into the unread text t[r, ...): the units to move back; 0 for none.
std::size_t JoinedOpening(const std::u16string& t, std::size_t w, std::size_t r, std::size_t back,
                          std::u16string_view open) {
    for (std::size_t move = back; move > 0; --move) {
        bool match = r + (open.size() - move) <= t.size();
        for (std::size_t i = 0; match && i < open.size(); ++i) {
            const char16_t c = i < move ? t[w - move + i] : t[r + i - move];
            match = c == open[i];
        }
        if (match) {
            return move;
        }
    }
    return 0;
}

void Pass(std::u16string& s, std::u16string_view from, std::u16string_view to) {
    txt::Replace(s, from, to);
}

// The HTML source as one line with tables and paragraphs turned into line breaks and
// blanks, for the HTML-to-text conversion.
std::u16string FlattenHtml(std::u16string_view html) {
    std::u16string b = msgtext::FlattenHtmlLine(html);
    for (const std::u16string_view open :
         {u"<table", u"<thead", u"<tbody", u"<tr", u"<th", u"<td", u"</table", u"</thead",
          u"</tbody", u"</tr", u"</th", u"</td"}) {
        b = RemoveTag(std::move(b), open, u">");
    }
    Pass(b, u"</p", u"<br></p");
    b = RemoveTag(std::move(b), u"<p", u">");
    b = RemoveTag(std::move(b), u"</p", u">");
    return b;
}

// The first position at or after `from` where `lower` (lower case) stands in `text` with
// A-Z read as a-z; npos when none.
std::size_t FindFolded(std::u16string_view text, std::u16string_view lower, std::size_t from) {
    // A first unit outside a-z only matches itself: the scan jumps from one to the next.
    const bool exactFirst = !lower.empty() && (lower[0] < u'a' || lower[0] > u'z');
    for (std::size_t i = from; i + lower.size() <= text.size(); ++i) {
        if (exactFirst) {
            i = txt::Find(text, lower[0], i);
            if (i == npos || i + lower.size() > text.size()) {
                return npos;
            }
        }
        std::size_t k = 0;
        while (k < lower.size() && txt::ToLower(text[i + k]) == lower[k]) {
            ++k;
        }
        if (k == lower.size()) {
            return i;
        }
    }
    return npos;
}

bool LooksLikeHtml(std::u16string_view body) {
    const std::size_t open = FindFolded(body, u"<html", 0);
    return open != npos && FindFolded(body, u"</html>", open) != npos;
}

// Calendar fields printed with the date order's formats; empty without a date.
struct DateLines {
    std::u16string dateTime;
    std::u16string date;
    std::u16string time;
};

DateLines FormatDate(const std::optional<txt::LocalTime>& fields, bool usDateOrder) {
    if (!fields) {
        return {};
    }
    txt::LocalTime f = *fields;
    if (f.year < 1900) {
        f = txt::ToLocal(0);
    }
    const std::u16string date = usDateOrder
                                    ? txt::Format(u"%0.2d/%0.2d/%0.4d", f.month, f.day, f.year)
                                    : txt::Format(u"%0.2d.%0.2d.%0.4d", f.day, f.month, f.year);
    const std::u16string time = txt::Format(u"%0.2d:%0.2d:%0.2d", f.hour, f.minute, f.second);
    return {date + u" " + time, date, time};
}

// The plain rounds: the first chunk is removed everywhere, again from the start.
std::u16string RemoveTagRounds(std::u16string t, std::u16string_view open,
                               std::u16string_view close) {
    for (;;) {
        const std::size_t p = txt::Find(t, open);
        if (p == npos) {
            return t;
        }
        const std::size_t e = txt::Find(t, close, p);
        if (e == npos) {
            return t;
        }
        txt::Replace(t, t.substr(p, e + close.size() - p), u"");
    }
}

}  // namespace

// The rounds of the plain algorithm (find the first chunk, remove it everywhere, start
// again) done in one pass. The text is a gap buffer: t[0, w) is finished output, t[r, n)
// is still to be read; their concatenation is the text the rounds work on. Positions
// of that text ("virtual" positions) stay put while the gap moves. A chunk that a round
// removed everywhere is removed where it is met, as of that round: an occurrence counts
// only when every join inside it (two units brought together by a removal) is older
// than the round. Linear in practice: each chunk is looked at a few times. It relies on a
// closing part of one unit that the opening part does not hold (">" after a tag name);
// other pairs take the plain rounds.
std::u16string RemoveTag(std::u16string t, std::u16string_view open, std::u16string_view close) {
    if (open.empty() || close.empty()) {
        return t;
    }
    if (close.size() != 1 || open.find(close) != npos) {
        return RemoveTagRounds(std::move(t), open, close);
    }
    struct Join {
        std::size_t pos;    // virtual position of the unit after the join
        std::size_t round;  // the round whose removal made it
    };
    const std::size_t len = open.size();
    std::size_t w = 0;
    std::size_t r = 0;
    std::unordered_map<std::u16string, std::vector<std::size_t>, ViewHash, std::equal_to<>>
        rounds;  // chunk -> the rounds that removed it
    std::size_t roundCount = 0;
    std::vector<Join> joins;
    const auto at = [&t](std::size_t i) { return t.begin() + static_cast<std::ptrdiff_t>(i); };
    const auto virt = [&w, &r](std::size_t i) { return i - (r - w); };  // for i >= r
    for (;;) {
        // The leftmost opening part may start in the last len - 1 units of the output,
        // joined by a removal with what follows.
        const std::size_t back = std::min(w, len - 1);
        const std::size_t move = JoinedOpening(t, w, r, back, open);
        if (move != 0) {
            std::copy_backward(at(w - move), at(w), at(r));
            w -= move;
            r -= move;
        } else {
            const std::size_t q = txt::Find(t, open, r);
            if (q == npos) {
                break;
            }
            std::copy(at(r), at(q), at(w));
            w += q - r;
            r = q;
        }
        const std::size_t e = txt::Find(t, close, r);
        if (e == npos) {
            break;
        }
        const std::size_t end = e + close.size();

        // Chunks starting here or inside this one end at the same closing part. The one
        // an earlier round removed first goes first; otherwise this chunk is a new round.
        std::size_t best = npos;
        std::size_t bestRound = 0;
        // Only openings that start at or before the closing part count: no need to look
        // further.
        const std::u16string_view upToClose =
            std::u16string_view(t).substr(0, std::min(t.size(), e + len));
        for (std::size_t q = r; q != npos && q <= e; q = txt::Find(upToClose, open, q + 1)) {
            const auto it = rounds.find(std::u16string_view(t).substr(q, end - q));
            if (it == rounds.end()) {
                continue;
            }
            bool joined = false;
            std::size_t newest = 0;
            for (const Join& j : joins) {
                if (j.pos > virt(q) && j.pos < virt(end)) {
                    newest = joined ? std::max(newest, j.round) : j.round;
                    joined = true;
                }
            }
            const auto& list = it->second;
            const auto round =
                joined ? std::upper_bound(list.begin(), list.end(), newest) : list.begin();
            if (round != list.end() && (best == npos || *round < bestRound)) {
                best = q;
                bestRound = *round;
            }
        }
        if (best == npos) {
            best = r;
            bestRound = roundCount++;
            rounds[t.substr(r, end - r)].push_back(bestRound);
        }

        // Remove [best, end) and note the join it makes.
        // A join at either end of the removed part merges into the new one, which exists
        // from the later of the two removals on.
        const std::size_t from = virt(best);
        const std::size_t to = virt(end);
        std::size_t joinRound = bestRound;
        for (const Join& j : joins) {
            if (j.pos == from || j.pos == to) {
                joinRound = std::max(joinRound, j.round);
            }
        }
        std::erase_if(joins, [from, to, w, len](const Join& j) {
            return (j.pos >= from && j.pos <= to) || j.pos + len < w;
        });
        for (Join& j : joins) {
            if (j.pos > to) {
                j.pos -= to - from;
            }
        }
        joins.push_back({from, joinRound});
        if (best == r) {
            r = end;
        } else {
            std::copy_backward(at(r), at(best), at(end));
            r += end - best;
        }
    }
    std::copy(at(r), t.end(), at(w));
    t.resize(w + (t.size() - r));
    return t;
}

std::u16string BuildMessageText(const CAppState& state, const mailkit::Email* email,
                                std::u16string_view relativeEml) {
    if (email == nullptr) {
        return {};
    }
    std::u16string body = email->Body();
    bool html = LooksLikeHtml(body) || email->HasHtmlBody();
    if (html) {
        mailkit::HtmlToTextOptions options;
        options.wrapWidth = kHtmlWrapWidth;
        body = txt::Trim(mailkit::HtmlToText(FlattenHtml(body), options));
        if (body.empty()) {
            body = email->GetPlainTextBody();
            html = false;
        }
    } else {
        Pass(body, u"\r\n", u"\n");
    }

    const std::u16string address = email->FromAddress();
    const std::size_t at = address.find(u'@');
    const std::u16string domain = at == npos ? address : address.substr(at + 1);
    std::optional<txt::LocalTime> local;
    std::optional<txt::LocalTime> utc;
    if (const auto dt = email->GetDt()) {
        local = dt->ToLocalFields();
        utc = dt->ToUtcFields();
    }
    const DateLines l = FormatDate(local, state.usDateOrder);
    const DateLines u = FormatDate(utc, state.usDateOrder);
    const std::u16string eml(relativeEml);

    std::u16string text;
    text.reserve(body.size() + 2048);
    const auto line = [&text](std::u16string_view key, std::u16string_view value) {
        text += key;
        text += value;
        text += u'\n';
    };
    line(u"Header-From-Line: ", email->GetHeaderField("From"));
    line(u"Header-From-Name: ", email->FromName());
    line(u"Header-From-Address: ", address);
    line(u"Header-From-Domain: ", domain);
    line(u"Header-To-Line: ", email->GetHeaderField("TO"));
    line(u"Header-CC-Line: ", email->GetHeaderField("CC"));
    line(u"Header-Reply-To: ", email->GetHeaderField("Reply-To"));
    line(u"Header-Date: ", l.dateTime);
    line(u"Header-Date-Date: ", l.date);
    line(u"Header-Date-Time: ", l.time);
    line(u"UTC-Header-Date: ", u.dateTime);
    line(u"UTC-Header-Date-Date: ", u.date);
    line(u"UTC-Header-Date-Time: ", u.time);
    line(u"Header-Subject: ", email->GetHeaderField("Subject"));
    line(u"Header-Message-ID: ", email->GetHeaderField("Message-ID"));
    line(u"Header-In-Reply-To: ", email->GetHeaderField("In-Reply-To"));
    line(u"Header-X-Mailer: ", email->GetHeaderField("X-Mailer"));
    text += html ? u"Body-Source-Format: HTML\n" : u"Body-Source-Format: TEXT\n";
    line(u"EML-Folder-Path: ", eml);
    line(u"EML-Save-Path: ", eml.empty() ? eml : state.emlFolder + eml);
    text += u"\nFULL-MESSAGE-START\n\n";
    text += body;
    text += u"\n\nFULL-MESSAGE-END\n";

    return txt::Trim(msgtext::CollapseBlankRuns(text));
}
