/*
 * Writes and reads flat tag text. The free functions search the text anew on each read; TagIndex
 * scans it once, notes where each indexable opening and closing tag starts, and answers reads from
 * those positions with the same results. Text reads undo MakeTag's escaping; numeric reads parse
 * the raw value.
 */
#include "core/texts/tag_text.h"

#include <algorithm>

#include "core/texts/html_escape.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace {

// The trimmed raw value between the first opening tag and the first closing tag after it.
std::u16string RawTagValue(std::u16string_view tagText, std::u16string_view name) {
    std::u16string open = u"<";
    open.append(name);
    open += u">";
    std::u16string close = u"</";
    close.append(name);
    close += u">";
    const std::size_t start = tagText.find(open);
    if (start == std::u16string_view::npos) {
        return {};
    }
    // The close is searched from the opening tag on, so an earlier stray closing tag is passed
    // over.
    const std::size_t end = tagText.find(close, start);
    if (end == std::u16string_view::npos) {
        return {};
    }
    const std::size_t valueStart = start + open.size();
    if (end < valueStart) {
        return {};
    }
    return txt::Trim(tagText.substr(valueStart, end - valueStart));
}

bool IsNameUnit(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
}

bool IsIndexedName(std::u16string_view name) {
    if (name.empty()) {
        return false;
    }
    for (const char16_t c : name) {
        if (!IsNameUnit(c)) {
            return false;
        }
    }
    return true;
}

std::u16string Unescaped(std::u16string value) {
    txt::Replace(value, u"&lt;", u"<");
    txt::Replace(value, u"&gt;", u">");
    // "&amp;" is undone last, so an escaped "&lt;" (stored as "&amp;lt;") reads back as "&lt;" and
    // not as "<".
    txt::Replace(value, u"&amp;", u"&");
    return value;
}

}  // namespace

std::u16string MakeTag(std::u16string_view name, std::u16string_view value) {
    return txt::Format(u"<%s>%s</%s>", name, HtmlEscape(value), name);
}

std::u16string MakeTagInt(std::u16string_view name, std::int32_t value) {
    return txt::Format(u"<%s>%d</%s>", name, value, name);
}

std::u16string MakeTagULong(std::u16string_view name, std::uint32_t value) {
    return txt::Format(u"<%s>%lu</%s>", name, value, name);
}

std::u16string ReadTag(std::u16string_view tagText, std::u16string_view name) {
    return Unescaped(RawTagValue(tagText, name));
}

std::int32_t ReadTagInt(std::u16string_view tagText, std::u16string_view name) {
    return txt::ToLong(RawTagValue(tagText, name));
}

std::uint32_t ReadTagULong(std::u16string_view tagText, std::u16string_view name) {
    return txt::ToULong(RawTagValue(tagText, name));
}

// Every "<" that starts "<name>" or "</name>" with an indexable name is noted: a plain
// search for such a tag finds its first "<" there.
TagIndex::TagIndex(std::u16string_view tagText) : text_(tagText) {
    const std::size_t n = text_.size();
    for (std::size_t p = text_.find(u'<'); p != std::u16string_view::npos;
         p = text_.find(u'<', p + 1)) {
        const bool closing = p + 1 < n && text_[p + 1] == u'/';
        const std::size_t first = p + (closing ? 2 : 1);
        std::size_t e = first;
        while (e < n && IsNameUnit(text_[e])) {
            ++e;
        }
        // Only a run of name units closed right by ">" counts, e.g. "<A>" or "</A>"; "<A b>" or
        // "<>" is not noted.
        if (e == first || e >= n || text_[e] != u'>') {
            continue;
        }
        const std::u16string_view name = text_.substr(first, e - first);
        if (closing) {
            // Closing positions are pushed in rising order, which keeps each list sorted for the
            // binary search in RawValue.
            closes_[name].push_back(p);
        } else {
            // try_emplace keeps the first opening tag of a name; later ones are ignored, as the
            // plain read finds the first too.
            opens_.try_emplace(name, p);
        }
    }
}

std::u16string TagIndex::RawValue(std::u16string_view name) const {
    // A name with other characters can never appear in the maps, so it falls back to the linear
    // search.
    if (!IsIndexedName(name)) {
        return RawTagValue(text_, name);
    }
    const auto open = opens_.find(name);
    const auto close = closes_.find(name);
    if (open == opens_.end() || close == closes_.end()) {
        return {};
    }
    const std::size_t start = open->second;
    const auto& ends = close->second;
    // The first closing tag at or after the opening one: for "<A>1</A><A>2</A>" opens_ holds A at
    // 0 and closes_ holds 4 and 12, giving 4; the value starts at 0 + 1 + 2 = 3 and reads "1".
    const auto end = std::lower_bound(ends.begin(), ends.end(), start);
    if (end == ends.end()) {
        return {};
    }
    const std::size_t valueStart = start + name.size() + 2;
    return txt::Trim(text_.substr(valueStart, *end - valueStart));
}

std::u16string TagIndex::Read(std::u16string_view name) const {
    return Unescaped(RawValue(name));
}

std::int32_t TagIndex::ReadInt(std::u16string_view name) const {
    return txt::ToLong(RawValue(name));
}

std::uint32_t TagIndex::ReadULong(std::u16string_view name) const {
    return txt::ToULong(RawValue(name));
}
