// The main window's link commands: a click on a page link runs the command it names.
#pragma once

#include <optional>
#include <string_view>

#include "ui/pages/page_context.h"

class Dialogs;
class WindowCommands;

struct LinkContext {
    PageContext pages;
    WindowCommands& window;
    Dialogs& dialogs;
};

// The load page's name; navigations to it are let through.
inline constexpr std::u16string_view kLoadPageName = u"zarvindoload.html";

// The decimal after the first "?" of the address (C rules: leading blanks and a sign
// accepted, stops at the first non-digit, 0 without digits); nothing without "?".
std::optional<int> LinkArgument(std::u16string_view address);

// The command that a click on `address` runs: the first, in the fixed testing order,
// whose link the address contains; empty when none.
std::u16string_view LinkCommandOf(std::u16string_view address);

// Handles a navigation of the page view to `address`. Returns true when the navigation
// is cancelled: always, except for the load page. Runs the first command, in the fixed
// testing order, whose link the address contains; an address naming none opens in the
// user's browser.
bool DispatchLink(LinkContext& ctx, std::u16string_view address);
