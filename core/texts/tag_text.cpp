#include "core/texts/tag_text.h"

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
    std::u16string value = RawTagValue(tagText, name);
    txt::Replace(value, u"&lt;", u"<");
    txt::Replace(value, u"&gt;", u">");
    txt::Replace(value, u"&amp;", u"&");
    return value;
}

std::int32_t ReadTagInt(std::u16string_view tagText, std::u16string_view name) {
    return txt::ToLong(RawTagValue(tagText, name));
}

std::uint32_t ReadTagULong(std::u16string_view tagText, std::u16string_view name) {
    return txt::ToULong(RawTagValue(tagText, name));
}
