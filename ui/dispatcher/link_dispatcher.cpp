#include "ui/dispatcher/link_dispatcher.h"

#include "platform/text/text.h"
#include "ui/dispatcher/window_commands.h"
#include "ui/pages/page_template.h"

std::optional<int> LinkArgument(std::u16string_view address) {
    const auto q = address.find(u'?');
    if (q == std::u16string_view::npos) {
        return std::nullopt;
    }
    return txt::ToLong(address.substr(q + 1));
}

bool DispatchLink(LinkContext& ctx, std::u16string_view address) {
    if (txt::Contains(address, kLoadPageName)) {
        return false;
    }
    ctx.window.OpenAddress(address);
    return true;
}
