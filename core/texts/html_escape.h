#pragma once

#include <string>
#include <string_view>

// "&" -> "&amp;" first, then "<" -> "&lt;" and ">" -> "&gt;".
std::u16string HtmlEscape(std::u16string_view text);
