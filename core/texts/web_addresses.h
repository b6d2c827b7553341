// Every web address the program itself knows, in one place: the prefix of the link
// commands in pages and the addresses a language file may contain.
#pragma once

#include <array>
#include <string_view>

// Link commands navigate to this prefix + command name (+ "?" + decimal argument).
// The .invalid top-level domain can never be a real host.
inline constexpr std::u16string_view kLinkCommandPrefix = u"http://zarvindo.invalid/";

// A language-file text that mentions any web address must contain one of these,
// tested in this order (exact case).
inline constexpr std::array<std::u16string_view, 8> kAllowedAddresses = {
    u"http://www.plovex.com",      // the maker's site
    u"http://www.example.com",     // placeholder domain of examples
    u"http://www.duckduckgo.com",  // a web search engine
    u"http://www.plovex.de",      u"www.plovex.de", u"https://www.plovex.com", u"www.plovex.com",
    u"http://zarvindo.invalid",  // the link commands
};
