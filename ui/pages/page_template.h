// Page templates: HTML texts kept as Qt resources (":/pages/<id>.html"), filled from a
// list of placeholder values and written whole into the main window's page view.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CAppState;

// Links in the pages that name a command: this prefix, the command and optionally "?"
// and a decimal argument. The host cannot be a real one (".invalid").
inline constexpr std::u16string_view kLinkPrefix = u"http://zarvindo.invalid/";

// The prefix followed by `command`.
std::u16string LinkTo(std::u16string_view command);

// Template ids.
inline constexpr int kStartPageTemplate = 141;
inline constexpr int kAccountsPageTemplate = 144;
inline constexpr int kConnectionsPageTemplate = 153;
inline constexpr int kConnectionPageTemplate = 157;
inline constexpr int kReportPageTemplate = 180;

// The page text of template `id`, the resource ":/pages/<id>.html" of any of the UI's
// resource files (UTF-8, the page between "<PLOVEX>" and "</PLOVEX>"); "" when there is
// none.
std::u16string LoadPageTemplate(int id);

// The page text inside a template's resource text: what lies between the first
// "<PLOVEX>" and the first "</PLOVEX>" (either may be missing), CR LF made LF,
// trimmed at both ends.
std::u16string ExtractPageText(std::u16string_view resource);

// Placeholder names (upper-case letters and digits, without the "#") with their values.
using Placeholders = std::vector<std::pair<std::u16string, std::u16string>>;

// Every "#NAME#" of the page whose NAME is listed becomes its value, in one pass from
// left to right: a value is never searched for placeholders again. Unlisted names stay
// as they are. When a name is listed twice, the first value counts.
std::u16string FillPlaceholders(std::u16string_view page, const Placeholders& values);

// Writes the page into the main window's page view (nothing without a window) and counts
// it in the state's pages written.
void ShowHtml(CAppState& state, const std::u16string& page);
