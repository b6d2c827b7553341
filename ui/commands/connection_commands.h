// The link commands of the connection page and of the report page.
#pragma once

#include <optional>
#include <string_view>

struct LinkContext;

// Runs a command of the connection page ("closeeditcon" ... "editconattbrowse") on the
// current connection. `argument` is the number after "?", nothing without one.
void RunConnectionPageCommand(LinkContext& ctx, std::u16string_view command,
                              std::optional<int> argument);

// Runs a command of the report page ("emlreload" ... "emllocate").
void RunReportPageCommand(LinkContext& ctx, std::u16string_view command,
                          std::optional<int> argument);
