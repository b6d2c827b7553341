#include "extract/message_text_passes.h"

#include <vector>

namespace msgtext {

namespace {

// Folded form of the tag name that starts at h[i] after "<" or "</": the lower-case
// name and the units it takes; {} when the form is not one of those folded. Only
// lower-case, capitalised and upper-case forms count.
struct Fold {
    std::u16string_view name;
    std::size_t length = 0;
};

bool At(std::u16string_view h, std::size_t i, std::u16string_view s) {
    return h.substr(i, s.size()) == s;
}

Fold FoldedName(std::u16string_view h, std::size_t i) {
    if (i >= h.size()) {
        return {};
    }
    if (h[i] == u'P') {
        return {u"p", 1};
    }
    if (At(h, i, u"Table") || At(h, i, u"TABLE")) {
        return {u"table", 5};
    }
    if (h[i] != u'T' || i + 1 >= h.size()) {
        return {};
    }
    switch (h[i + 1]) {
        case u'r':
        case u'R':
            return {u"tr", 2};
        case u'd':
        case u'D':
            return {u"td", 2};
        case u'h':
        case u'H':
            return {u"th", 2};
        default:
            return {};
    }
}

// "</p></td>" in the folded text: "</p" or "</P", then "></", then "td", "Td" or "TD", ">".
bool ParagraphEndsCell(std::u16string_view h, std::size_t i) {
    if (i + 9 > h.size() || h[i + 1] != u'/' || (h[i + 2] != u'p' && h[i + 2] != u'P') ||
        h.substr(i + 3, 3) != u"></") {
        return false;
    }
    const std::u16string_view cell = h.substr(i + 6, 3);
    return cell == u"td>" || cell == u"Td>" || cell == u"TD>";
}

// The lower-case name of an opening tag that these passes care about: "tr", "td" or "th"
// written in lower case or folded, and the units it takes.
Fold RowOrCell(std::u16string_view h, std::size_t i) {
    if (i + 1 < h.size() && h[i] == u't') {
        switch (h[i + 1]) {
            case u'r':
                return {u"tr", 2};
            case u'd':
                return {u"td", 2};
            case u'h':
                return {u"th", 2};
            default:
                return {};
        }
    }
    const Fold f = FoldedName(h, i);
    return f.length == 2 ? f : Fold{};
}

struct Run {
    bool lineFeeds = false;
    std::size_t count = 0;
};

// Appends a run, merging it into the last one of the same kind.
void Push(std::vector<Run>& runs, Run r) {
    if (r.count == 0) {
        return;
    }
    if (!runs.empty() && runs.back().lineFeeds == r.lineFeeds) {
        runs.back().count += r.count;
    } else {
        runs.push_back(r);
    }
}

void Merge(std::vector<Run>& runs) {
    std::vector<Run> merged;
    merged.reserve(runs.size());
    for (const Run& r : runs) {
        Push(merged, r);
    }
    runs.swap(merged);
}

// One round of the collapse on the blank and line-feed runs of a stretch between other
// units. A replace pass of k units by m within one run of c units makes c / k * m + c % k.
void CollapseRound(std::vector<Run>& runs) {
    for (Run& r : runs) {
        if (!r.lineFeeds) {
            for (const std::size_t k : {5U, 4U, 3U, 2U, 2U}) {
                r.count = r.count / k + r.count % k;
            }
        }
    }
    // " \n" to "\n": each blank run before a line feed loses its last blank.
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
        if (!runs[i].lineFeeds) {
            --runs[i].count;
        }
    }
    Merge(runs);
    // "\n " to "\n": each blank run after a line feed loses its first blank.
    for (std::size_t i = 1; i < runs.size(); ++i) {
        if (!runs[i].lineFeeds) {
            --runs[i].count;
        }
    }
    Merge(runs);
    for (Run& r : runs) {
        if (r.lineFeeds) {
            for (const std::size_t k : {5U, 4U, 3U, 3U}) {
                r.count = r.count / k * 2 + r.count % k;
            }
        }
    }
}

void AppendCollapsed(std::u16string& out, std::vector<Run>& runs) {
    if (runs.size() == 1 && runs[0].count == 1) {
        out += runs[0].lineFeeds ? u'\n' : u' ';
    } else {
        CollapseRound(runs);
        CollapseRound(runs);
        for (const Run& r : runs) {
            out.append(r.count, r.lineFeeds ? u'\n' : u' ');
        }
    }
    runs.clear();
}

}  // namespace

std::u16string FlattenHtmlLine(std::u16string_view h) {
    std::u16string out;
    out.reserve(h.size() + h.size() / 8);
    std::size_t i = 0;
    while (i < h.size()) {
        const char16_t c = h[i];
        if (c == u'\r' && i + 1 < h.size() && h[i + 1] == u'\n') {
            out += u' ';
            i += 2;
            continue;
        }
        if (c == u'\n' || c == u'\t') {
            out += u' ';
            ++i;
            continue;
        }
        if (c != u'<') {
            // The units up to the next one that the cases here look at, copied as they are.
            std::size_t j = i + 1;
            while (j < h.size() && h[j] != u'<' && h[j] != u'\r' && h[j] != u'\n' &&
                   h[j] != u'\t') {
                ++j;
            }
            out.append(h.substr(i, j - i));
            i = j;
            continue;
        }
        if (i + 1 < h.size() && h[i + 1] == u'/') {
            if (ParagraphEndsCell(h, i)) {
                out += u"</td>";
                i += 9;
                continue;
            }
            const Fold f = FoldedName(h, i + 2);
            const bool tableEnd = f.name == u"table" || At(h, i + 2, u"table");
            out += tableEnd ? u"<br></" : u"</";
            out += f.name;
            i += 2 + f.length;
            continue;
        }
        if (const Fold f = RowOrCell(h, i + 1); f.length != 0) {
            out += f.name == u"tr" ? u"<br><" : u" <";
            out += f.name;
            i += 1 + f.length;
            continue;
        }
        const Fold f = FoldedName(h, i + 1);
        out += u'<';
        out += f.name;
        i += 1 + f.length;
    }
    return out;
}

std::u16string CollapseBlankRuns(std::u16string_view t) {
    std::u16string out;
    out.reserve(t.size());
    std::vector<Run> runs;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char16_t c = t[i];
        if (c == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') {
            Push(runs, {true, 1});
            ++i;
        } else if (c == u'\n') {
            Push(runs, {true, 1});
        } else if (c == u' ' || c == u'\t') {
            Push(runs, {false, 1});
        } else {
            if (!runs.empty()) {
                AppendCollapsed(out, runs);
            }
            out += c;
        }
    }
    if (!runs.empty()) {
        AppendCollapsed(out, runs);
    }
    return out;
}

}  // namespace msgtext
