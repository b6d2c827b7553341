#include "ui/pages/connections_page.h"

#include "core/state/app_state.h"
#include "ui/pages/page_context.h"
#include "ui/pages/page_template.h"

std::u16string BuildConnectionsPage(const PageContext& /*pages*/) {
    return LoadPageTemplate(kConnectionsPageTemplate);
}

void ShowConnectionsPage(const PageContext& pages) {
    if (pages.host != nullptr) {
        pages.host->PageShown(PageKind::Connections);
    }
    pages.state.currentConnection = -1;
    ShowHtml(pages.state, BuildConnectionsPage(pages));
}

std::u16string ConnectionRows(const PageContext& /*pages*/) {
    return {};
}
