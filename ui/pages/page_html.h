// Small pieces of HTML that the page builders emit.
#pragma once

#include <string>
#include <string_view>

// The product's name, also the caption of the pages' message boxes.
inline constexpr std::u16string_view kProductName = u"Plovex Zarvindo";

// <span class="cls">html</span>
std::u16string Span(std::u16string_view cls, std::u16string_view html);
// <a class="but" href="<link prefix><command>">html</a>; `command` may carry "?N".
std::u16string ButtonLink(std::u16string_view command, std::u16string_view html);
// <a href="<link prefix><command>">html</a>
std::u16string PlainLink(std::u16string_view command, std::u16string_view html);
