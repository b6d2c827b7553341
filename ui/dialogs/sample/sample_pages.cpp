/*
 * Fills and reads the HTML sample preview pages. Placeholders such as #FROM1# in a template are
 * replaced by UI texts and escaped values, and the mail body sits between the START and END
 * comment markers. PageEscape and PageUnescape form a pair, so SampleText can recover the body
 * from a page that SamplePage filled. BuildSamplePreview takes that body, lets field extraction
 * mark labels and values, and turns the marks into spans inside the page. SamplePageInUiLanguage
 * relabels a stored page by matching it against a fresh template.
 */
#include "ui/dialogs/sample/sample_pages.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/settings/system_folders.h"
#include "core/state/app_state.h"
#include "core/texts/html_escape.h"
#include "core/texts/tag_text.h"
#include "core/texts/ui_text.h"
#include "extract/field_context.h"
#include "extract/value_extraction.h"
#include "platform/text/clock.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace {

// PageEscape rewrites both '<' and '-', so escaped body text can never contain either marker.
constexpr std::u16string_view kBodyStart = u"<!-- START -->";
constexpr std::u16string_view kBodyEnd = u"<!-- END -->";

void Fill(std::u16string& page, std::u16string_view name, std::u16string_view value) {
    txt::Replace(page, name, value);
}

}  // namespace

// '&' is replaced first so the entities added after it are not escaped again. Example: "a-b <c>"
// becomes "a&#45;b&nbsp;&lt;c&gt;".
std::u16string PageEscape(std::u16string_view text) {
    std::u16string s(text);
    txt::Replace(s, u"&", u"&amp;");
    txt::Replace(s, u"<", u"&lt;");
    txt::Replace(s, u">", u"&gt;");
    txt::Replace(s, u" ", u"&nbsp;");
    txt::Replace(s, u"\n", u"<br>");
    txt::Replace(s, u"-", u"&#45;");
    return s;
}

// Reverses PageEscape in the opposite order, with '&amp;' last. A literal "&lt;" in the text,
// stored as "&amp;lt;", therefore comes back as "&lt;" and not as "<".
std::u16string PageUnescape(std::u16string_view page) {
    std::u16string s(page);
    txt::Replace(s, u"&#45;", u"-");
    txt::Replace(s, u"<br>", u"\n");
    txt::Replace(s, u"&nbsp;", u" ");
    txt::Replace(s, u"&gt;", u">");
    txt::Replace(s, u"&lt;", u"<");
    txt::Replace(s, u"&amp;", u"&");
    return s;
}

// Empty when no copy is kept. Otherwise it is the computer name, then today's local date as a
// %Y-%m-%d folder, then example.eml.
std::u16string ExampleEmlPath(bool noEmlCopy) {
    if (noEmlCopy) {
        return {};
    }
    return txt::Format(u"%s/%s/example.eml", ComputerName(),
                       txt::FormatLocal(txt::Now(), "%Y-%m-%d"));
}

std::u16string LoadingPage(std::u16string page, const CAppState& state) {
    Fill(page, u"#LOADSAMPLE1#", UiText(309));
    Fill(page, u"#LOADSAMPLE2#", UiText(310));
    // No separator is added, so `programFolder` must already end in a slash.
    Fill(page, u"#LOADSAMPLE3#", state.programFolder + u"res/load.gif");
    return page;
}

std::u16string SamplePage(std::u16string page, std::u16string_view from, std::u16string_view to,
                          std::u16string_view subject, std::u16string_view text) {
    Fill(page, u"#FROM1#", UiText(311));
    Fill(page, u"#FROM2#", HtmlEscape(from));
    Fill(page, u"#TO1#", UiText(312));
    Fill(page, u"#TO2#", HtmlEscape(to));
    Fill(page, u"#SUBJECT1#", UiText(313));
    Fill(page, u"#SUBJECT2#", HtmlEscape(subject));
    // The body uses PageEscape rather than HtmlEscape, so SampleText can get it back with
    // PageUnescape and newlines show as <br>.
    Fill(page, u"#BODY#", PageEscape(text));
    return page;
}

// Example: template "<b>#FROM1#</b> #FROM2#" gives pieces "<b>", "</b> " and "", with names
// #FROM1# and #FROM2#. A stored "<b>Von</b> x" yields the values "Von" and "x", and the result
// puts UiText(311) in place of "Von".
std::u16string SamplePageInUiLanguage(std::u16string_view stored, std::u16string_view page) {
    // The template as literal pieces between its placeholders; the stored page must hold
    // the same pieces in order, and what lies between them are the values once filled in.
    std::vector<std::u16string_view> pieces;
    std::vector<std::u16string> names;
    std::size_t from = 0;
    // A placeholder is '#', one or more capital letters or digits, then '#'. Any other '#' stays
    // part of the literal text.
    for (std::size_t at = page.find(u'#'); at != std::u16string_view::npos;) {
        std::size_t end = at + 1;
        while (end < page.size() && ((page[end] >= u'A' && page[end] <= u'Z') ||
                                     (page[end] >= u'0' && page[end] <= u'9'))) {
            ++end;
        }
        if (end < page.size() && page[end] == u'#' && end > at + 1) {
            pieces.push_back(page.substr(from, at - from));
            names.emplace_back(page.substr(at, end + 1 - at));
            from = end + 1;
            at = page.find(u'#', from);
        } else {
            // Searches again one past this '#', so a '#' that did not close a placeholder can
            // still open the next one.
            at = page.find(u'#', at + 1);
        }
    }
    pieces.push_back(page.substr(from));
    // With no placeholders or a different start, the stored page comes back unchanged, the same as
    // on every later mismatch.
    if (names.empty() || !stored.starts_with(pieces.front())) {
        return std::u16string(stored);
    }
    std::size_t pos = pieces.front().size();
    std::vector<std::u16string_view> values;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::u16string_view next = pieces[i + 1];
        const bool last = i + 1 == names.size();
        // The last value runs to where the final piece must end the page. Each earlier value ends
        // at the first occurrence of the next piece after `pos`.
        const std::size_t found =
            last ? stored.size() - std::min(next.size(), stored.size()) : stored.find(next, pos);
        // `found < pos` rejects a final piece that would overlap values already read.
        if (found == std::u16string_view::npos || found < pos ||
            stored.substr(found, next.size()) != next) {
            return std::u16string(stored);
        }
        values.push_back(stored.substr(pos, found - pos));
        pos = found + next.size();
    }
    // Only these label placeholders take the current UI text; every other value keeps its stored
    // form.
    const std::pair<std::u16string_view, int> labels[] = {
        {u"#FROM1#", 311}, {u"#TO1#", 312}, {u"#SUBJECT1#", 313}};
    std::u16string result(pieces.front());
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::u16string_view value = values[i];
        for (const auto& [name, text] : labels) {
            if (names[i] == name) {
                value = UiText(text);
            }
        }
        result += value;
        result += pieces[i + 1];
    }
    return result;
}

std::u16string NoSamplePage(std::u16string page, std::u16string_view email,
                            std::u16string_view filterTags) {
    // The address comes from the user's own account row; it is escaped all the same.
    const std::u16string address = HtmlEscape(email);
    std::u16string sender = ReadTag(filterTags, u"SENDER");
    std::u16string subject = ReadTag(filterTags, u"SUBJECT");
    std::u16string ignore = ReadTag(filterTags, u"IGNORE");
    const auto row = [](int label, std::u16string_view value) {
        return txt::Format(u"<tr><td>%s</td><td>%s</td></tr>\n", UiText(label), value);
    };
    // The escaped address is used twice, in the first row and at #NOTFOUND3#. An empty sender or
    // subject shows as "*", and an empty ignore tag as a single space.
    const std::u16string rows = row(471, address) +
                                row(472, sender.empty() ? u"*" : HtmlEscape(sender)) +
                                row(473, subject.empty() ? u"*" : HtmlEscape(subject)) +
                                row(474, ignore.empty() ? u" " : HtmlEscape(ignore));
    Fill(page, u"#NOTFOUND1#", UiText(314));
    Fill(page, u"#NOTFOUND2#", UiText(315));
    Fill(page, u"#NOTFOUND3#", address);
    Fill(page, u"#NOTFOUND4#", UiText(316));
    Fill(page, u"#FILTER1#", UiText(470));
    Fill(page, u"#FILTERLIST#", rows);
    return page;
}

// Leaves `text` untouched and returns false if either marker is missing. The body is trimmed
// before unescaping.
bool SampleText(std::u16string_view samplePage, std::u16string& text) {
    const std::size_t start = samplePage.find(kBodyStart);
    if (start == std::u16string_view::npos) {
        return false;
    }
    const std::size_t from = start + kBodyStart.size();
    const std::size_t end = samplePage.find(kBodyEnd, from);
    if (end == std::u16string_view::npos) {
        return false;
    }
    text = PageUnescape(txt::Trim(samplePage.substr(from, end - from)));
    return true;
}

SamplePreview BuildSamplePreview(std::u16string_view samplePage, DBFieldsContext& ctx) {
    SamplePreview result;
    std::u16string text;
    // A page without a readable body passes through unchanged, with no note.
    if (samplePage.empty() || !SampleText(samplePage, text)) {
        result.page = std::u16string(samplePage);
        return result;
    }
    bool anyLabel = false;
    // When labels were guessed, that note wins. Otherwise NoLabels is set only if no field has
    // TAUTO 0 and a non-empty SNAME.
    if (GuessFieldLabels(ctx, text)) {
        result.note = PreviewNote::LabelsGuessed;
    } else {
        for (std::size_t i = 0; i < ctx.FieldCount(); ++i) {
            anyLabel = anyLabel || (ctx.TAUTO[i] == 0 && !ctx.SNAME[i].empty());
        }
        if (!anyLabel) {
            result.note = PreviewNote::NoLabels;
        }
    }
    std::u16string marked;
    ExtractFieldValues(ctx, text, &marked);
    // Escaping comes before the marker swap, so the span tags inserted after it stay real HTML.
    std::u16string shown = PageEscape(marked);
    txt::Replace(shown, kLabelStartMarker, u"<span class=\"field\">");
    txt::Replace(shown, kValueStartMarker, u"<span class=\"value\">");
    txt::Replace(shown, kLabelEndMarker, u"</span>");
    txt::Replace(shown, kValueEndMarker, u"</span>");

    // SampleText already found both markers above, so both finds succeed here.
    const std::size_t start = samplePage.find(kBodyStart) + kBodyStart.size();
    const std::size_t end = samplePage.find(kBodyEnd, start);
    result.page = std::u16string(samplePage.substr(0, start)) + u"\n" + shown + u"\n" +
                  std::u16string(samplePage.substr(end));
    return result;
}
