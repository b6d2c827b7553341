#include "ui/commands/connection_commands.h"

#include "ui/dispatcher/link_dispatcher.h"

void RunConnectionPageCommand(LinkContext& /*ctx*/, std::u16string_view /*command*/,
                              std::optional<int> /*argument*/) {}

void RunReportPageCommand(LinkContext& /*ctx*/, std::u16string_view /*command*/,
                          std::optional<int> /*argument*/) {}
