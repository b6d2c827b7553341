#include "platform/mailkit/html_to_text.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/text.h"
#include "platform/text/utf.h"

namespace mailkit {

namespace {

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

bool NameIs(const xmlNode* node, const char* name) {
    return node->name != nullptr &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

bool NameIn(const xmlNode* node, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        if (NameIs(node, n)) {
            return true;
        }
    }
    return false;
}

// Elements whose content is never shown.
bool IsHidden(const xmlNode* node) {
    return NameIn(node, {"head", "script", "style", "template", "title"});
}

// Elements that start and end on a line of their own.
bool IsBlock(const xmlNode* node) {
    // Sorted, for a binary search.
    static constexpr std::string_view kBlocks[] = {
        "address", "article", "aside",    "blockquote", "caption", "center",  "dd",    "div",
        "dl",      "dt",      "fieldset", "figcaption", "figure",  "footer",  "form",  "h1",
        "h2",      "h3",      "h4",       "h5",         "h6",      "header",  "hr",    "li",
        "main",    "nav",     "ol",       "p",          "pre",     "section", "table", "tbody",
        "tfoot",   "thead",   "tr",       "ul"};
    static_assert(std::is_sorted(std::begin(kBlocks), std::end(kBlocks)));
    return node->name != nullptr &&
           std::binary_search(std::begin(kBlocks), std::end(kBlocks),
                              std::string_view(reinterpret_cast<const char*>(node->name)));
}

bool IsCollapsibleSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Collects text with browser-like white space: runs of spaces become one blank, and no
// blank is written at the start or end of a line; inside <pre> white space is kept.
class TextSink {
  public:
    void Text(std::u16string_view text) {
        if (preDepth_ > 0) {
            Preformatted(text);
            return;
        }
        for (const char16_t c : text) {
            if (IsCollapsibleSpace(c)) {
                pendingSpace_ = true;
                continue;
            }
            if (pendingSpace_ && !out_.empty() && out_.back() != u'\n' && out_.back() != u' ') {
                out_.push_back(u' ');
            }
            pendingSpace_ = false;
            // A no-break space is a blank that does not collapse.
            out_.push_back(c == u'\u00A0' ? u' ' : c);
        }
    }
    void Space() { pendingSpace_ = true; }
    void LineBreak() {
        out_.push_back(u'\n');
        pendingSpace_ = false;
    }
    void EndLine() {
        if (!out_.empty() && out_.back() != u'\n') {
            out_.push_back(u'\n');
        }
        pendingSpace_ = false;
    }
    void EnterPre() { ++preDepth_; }
    void LeavePre() {
        if (preDepth_ > 0) {
            --preDepth_;
        }
    }
    std::u16string Take() { return std::move(out_); }

  private:
    void Preformatted(std::u16string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                continue;
            }
            out_.push_back(c == u'\r' ? u'\n' : c == u'\u00A0' ? u' ' : c);
        }
        pendingSpace_ = false;
    }

    std::u16string out_;
    bool pendingSpace_ = false;
    int preDepth_ = 0;
};

void Enter(const xmlNode* node, TextSink& sink) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        if (node->content != nullptr) {
            sink.Text(txt::FromUtf8(reinterpret_cast<const char*>(node->content)));
        }
        return;
    }
    if (node->type != XML_ELEMENT_NODE) {
        return;
    }
    if (NameIs(node, "br")) {
        sink.LineBreak();
    } else if (NameIn(node, {"td", "th"})) {
        sink.Space();
    } else if (IsBlock(node)) {
        sink.EndLine();
        if (NameIs(node, "pre")) {
            sink.EnterPre();
        }
    }
}

void Leave(const xmlNode* node, TextSink& sink) {
    if (node->type != XML_ELEMENT_NODE) {
        return;
    }
    if (NameIn(node, {"td", "th"})) {
        sink.Space();
    } else if (IsBlock(node)) {
        if (NameIs(node, "pre")) {
            sink.LeavePre();
        }
        sink.EndLine();
    }
}

// Visits the tree in document order without recursion.
void Walk(xmlNode* root, TextSink& sink) {
    xmlNode* node = root;
    while (node != nullptr) {
        const bool hidden = node->type == XML_ELEMENT_NODE && IsHidden(node);
        if (!hidden) {
            Enter(node, sink);
        }
        if (!hidden && node->type == XML_ELEMENT_NODE && node->children != nullptr) {
            node = node->children;
            continue;
        }
        if (!hidden) {
            Leave(node, sink);
        }
        while (node != nullptr && node->next == nullptr) {
            node = node->parent;
            if (node == nullptr || node->type == XML_HTML_DOCUMENT_NODE ||
                node->type == XML_DOCUMENT_NODE) {
                return;
            }
            Leave(node, sink);
        }
        if (node != nullptr) {
            node = node->next;
        }
    }
}

// Greedy wrap at blanks; a word longer than the width keeps its own line.
std::u16string Wrap(const std::u16string& text, std::size_t width) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t lineStart = 0;
    std::size_t lastSpace = std::u16string::npos;
    for (const char16_t c : text) {
        if (c == u'\n') {
            out.push_back(c);
            lineStart = out.size();
            lastSpace = std::u16string::npos;
            continue;
        }
        if (c == u' ') {
            lastSpace = out.size();
        }
        out.push_back(c);
        if (out.size() - lineStart > width && lastSpace != std::u16string::npos) {
            out[lastSpace] = u'\n';
            lineStart = lastSpace + 1;
            lastSpace = std::u16string::npos;
        }
    }
    return out;
}

std::u16string TrimLineBreaks(std::u16string s) {
    const std::size_t first = s.find_first_not_of(u"\n ");
    if (first == std::u16string::npos) {
        return {};
    }
    const std::size_t last = s.find_last_not_of(u"\n ");
    return s.substr(first, last - first + 1);
}

constexpr auto npos = std::u16string_view::npos;

// `lower` (lower case) stands at s[i] with A-Z read as a-z.
bool AtFolded(std::u16string_view s, std::size_t i, std::u16string_view lower) {
    if (i > s.size() || s.size() - i < lower.size()) {
        return false;
    }
    for (std::size_t k = 0; k < lower.size(); ++k) {
        if (txt::ToLower(s[i + k]) != lower[k]) {
            return false;
        }
    }
    return true;
}

bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool IsNameStart(char16_t c) {
    return IsAsciiLetter(c) || c == u'_' || c == u':';
}

bool IsNameUnit(char16_t c) {
    return IsNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

// libxml2 reads at most this many units of a tag or attribute name and parses the rest
// as what follows the name.
constexpr std::size_t kParserNameMax = 100;

// The stretches of style text that the parse reads as raw text, found by following the
// markup as libxml2 splits it (text, start tags with their attributes, end tags,
// comments, a DOCTYPE, and the raw text of script and style elements). Anything outside
// the plain forms (processing instructions, bogus declarations, a "<" that opens no tag,
// a zero unit, unterminated markup, a tag or attribute name longer than the parser reads)
// gives no stretch at all.
//
// Strict: besides, every piece of markup must end at the first ">" after its "<" and hold
// no other "<", and script and style text must hold no "<". Then every "<...>" stretch
// is one piece of markup, so taking whole tags out of the HTML or putting some in (as the
// flattening of a message's HTML does) leaves the style texts found raw text as before.
class StyleTextFinder {
  public:
    StyleTextFinder(std::u16string_view h, bool strict) : h_(h), strict_(strict) {}

    std::vector<std::pair<std::size_t, std::size_t>> Find() {
        // Strict, the scans for the next "<" cover the whole text and stop at a zero unit.
        if (!strict_ && txt::Find(h_, u'\0') != npos) {
            return {};
        }
        std::size_t i = NextLt(0);
        while (i != npos) {
            if (strict_ && h_[i] == u'\0') {
                return {};
            }
            const std::size_t end = Markup(i);
            if (end == npos) {
                return {};
            }
            i = strict_ ? next_ : NextLt(end);
        }
        return std::move(found_);
    }

  private:
    // `end`, the end of the markup from h_[p]; npos when strict and h_[p, end) holds a "<"
    // after its first unit or a ">" before its last.
    // Strict, it notes where the next "<" (or zero unit) after h_[p] is.
    std::size_t Checked(std::size_t p, std::size_t end) {
        if (!strict_) {
            return end;
        }
        const std::size_t close = txt::Find(h_, u'>', p);
        next_ = NextLt(p + 1);
        return close + 1 == end && (next_ == npos || next_ >= end) ? end : npos;
    }

    // The next "<" from `from`; strict, the next zero unit too.
    std::size_t NextLt(std::size_t from) const {
        return strict_ ? txt::FindAnyOf(h_, std::u16string_view(u"<\0", 2), from)
                       : txt::Find(h_, u'<', from);
    }

    // Follows the markup at h_[p] == '<'; returns where text goes on, npos to give up.
    std::size_t Markup(std::size_t p) {
        if (At(p, u"<!--")) {
            const std::size_t end = CommentEnd(p + 4);
            return end == npos ? npos : Checked(p, end);
        }
        if (AtFolded(h_, p, u"<!doctype")) {
            // Ends at the first ">" when no literal can hold it.
            const std::size_t end = txt::Find(h_, u'>', p);
            if (end == npos) {
                return npos;
            }
            const std::u16string_view decl = h_.substr(p, end - p);
            const auto quotes = std::count(decl.begin(), decl.end(), u'"');
            return quotes % 2 != 0 || decl.find(u'\'') != npos ? npos : Checked(p, end + 1);
        }
        if (At(p, u"</")) {
            if (p + 2 >= h_.size() || !IsAsciiLetter(h_[p + 2])) {
                return npos;
            }
            const std::size_t end = txt::Find(h_, u'>', p);
            return end == npos ? npos : Checked(p, end + 1);
        }
        if (p + 1 >= h_.size() || !IsAsciiLetter(h_[p + 1])) {
            return npos;
        }
        return StartTag(p);
    }

    // Where a comment whose text starts at `from` ends: after the first "-->" or "--!>"
    // whose dashes both lie in the text; npos when there is none.
    std::size_t CommentEnd(std::size_t from) const {
        for (std::size_t k = from; (k = txt::Find(h_, u"--", k)) != npos; ++k) {
            if (At(k + 2, u">")) {
                return k + 3;
            }
            if (At(k + 2, u"!>")) {
                return k + 4;
            }
        }
        return npos;
    }

    // The end of the name that starts at h_[j]; npos when it is longer than the parser reads.
    std::size_t NameEnd(std::size_t j) const {
        const std::size_t start = j;
        while (j < h_.size() && IsNameUnit(h_[j])) {
            ++j;
        }
        return j - start > kParserNameMax ? npos : j;
    }

    std::size_t StartTag(std::size_t p) {
        std::size_t j = NameEnd(p + 1);
        if (j == npos) {
            return npos;
        }
        const std::u16string_view name = h_.substr(p + 1, j - p - 1);
        for (;;) {
            while (j < h_.size() && IsBlank(h_[j])) {
                ++j;
            }
            if (j >= h_.size()) {
                return npos;
            }
            if (h_[j] == u'>') {
                break;
            }
            if (At(j, u"/>")) {
                // Misplaced html, head and body tags are dropped up to their ">" only.
                const bool dropped = AtFolded(name, 0, u"html") || AtFolded(name, 0, u"head") ||
                                     AtFolded(name, 0, u"body");
                return dropped ? npos : Checked(p, j + 2);
            }
            if (!IsNameStart(h_[j]) || (j = NameEnd(j)) == npos) {
                return npos;
            }
            while (j < h_.size() && IsBlank(h_[j])) {
                ++j;
            }
            if (j < h_.size() && h_[j] == u'=') {
                ++j;
                while (j < h_.size() && IsBlank(h_[j])) {
                    ++j;
                }
                if (j < h_.size() && (h_[j] == u'"' || h_[j] == u'\'')) {
                    const std::size_t close = txt::Find(h_, h_[j], j + 1);
                    if (close == npos) {
                        return npos;
                    }
                    j = close + 1;
                } else {
                    while (j < h_.size() && !IsBlank(h_[j]) && h_[j] != u'>') {
                        ++j;
                    }
                }
            }
        }
        const std::size_t content = Checked(p, j + 1);
        if (content == npos) {
            return npos;
        }
        const bool style = name.size() == 5 && AtFolded(name, 0, u"style");
        const bool script = name.size() == 6 && AtFolded(name, 0, u"script");
        if (!style && !script) {
            return content;
        }
        // Raw text up to the first "</" and the element's name. A tag right at its start is
        // looked at first (it may close the element): not followed here.
        if (content < h_.size() && h_[content] == u'<') {
            return npos;
        }
        const std::u16string_view closing = style ? u"</style" : u"</script";
        // Strict, no "<" comes before the one the check found.
        std::size_t end = strict_ && next_ != npos ? next_ : content;
        while ((end = txt::Find(h_, u"</", end)) != npos && !AtFolded(h_, end, closing)) {
            end += 2;
        }
        const std::size_t after = end == npos ? npos : end + closing.size();
        if (after == npos || after >= h_.size() || (!IsBlank(h_[after]) && h_[after] != u'>')) {
            return npos;
        }
        if (strict_ && next_ != end) {
            return npos;  // a "<" or zero unit before the closing tag
        }
        if (style && end > content) {
            found_.emplace_back(content, end);
        }
        return end;
    }

    bool At(std::size_t i, std::u16string_view s) const { return h_.substr(i, s.size()) == s; }

    std::u16string_view h_;
    bool strict_;
    std::size_t next_ = npos;  // strict: from the last check
    std::vector<std::pair<std::size_t, std::size_t>> found_;
};

// The HTML with the raw text of its style elements left out; the elements stay, empty.
// Their text never shows, and the parse of a style sheet of some kilobytes costs more
// than the rest of a message's HTML.
std::u16string WithoutStyleText(std::u16string_view html, bool strict) {
    const auto stretches = StyleTextFinder(html, strict).Find();
    if (stretches.empty()) {
        return std::u16string(html);
    }
    std::u16string out;
    out.reserve(html.size());
    std::size_t copied = 0;
    for (const auto& [from, to] : stretches) {
        out.append(html.substr(copied, from - copied));
        copied = to;
    }
    out.append(html.substr(copied));
    return out;
}

std::u16string Convert(std::u16string_view html, const HtmlToTextOptions& options) {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    if (html.empty()) {
        return {};
    }
    // Parsing starts inside the body: text that stands before <html> or <body> then stays
    // on its line, where libxml2 would wrap it in a paragraph of its own. The later <html>,
    // <head> and <body> tags are dropped as misplaced; what the head holds stays hidden.
    std::string utf8 = "<body>" + txt::ToUtf8(html);
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) {
        utf8.resize(static_cast<std::size_t>(INT_MAX));
    }
    // No depth or text-size limit: the input is bounded by the message size, and the
    // walk below needs no stack.
    const int flags = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                      HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC | HTML_PARSE_COMPACT |
                      XML_PARSE_HUGE;
    const DocPtr doc(
        htmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8", flags));
    if (!doc) {
        return {};
    }
    TextSink sink;
    if (xmlNode* root = xmlDocGetRootElement(doc.get())) {
        Walk(root, sink);
    }
    std::u16string text = TrimLineBreaks(sink.Take());
    if (options.wrapWidth > 0) {
        text = Wrap(text, static_cast<std::size_t>(options.wrapWidth));
    }
    return text;
}

}  // namespace

std::u16string HtmlToText(std::u16string_view html, const HtmlToTextOptions& options) {
    return Convert(WithoutStyleText(html, false), options);
}

std::u16string WithoutStyleSheets(std::u16string_view html) {
    return WithoutStyleText(html, true);
}

std::u16string detail::HtmlToTextParsingStyles(std::u16string_view html,
                                               const HtmlToTextOptions& options) {
    return Convert(html, options);
}

}  // namespace mailkit
