#include "ui/pages/accounts_page.h"

#include "core/state/app_state.h"
#include "ui/pages/page_context.h"
#include "ui/pages/page_template.h"

std::u16string BuildAccountsPage(const PageContext& /*pages*/) {
    return LoadPageTemplate(kAccountsPageTemplate);
}

void ShowAccountsPage(const PageContext& pages) {
    if (pages.host != nullptr) {
        pages.host->PageShown(PageKind::Accounts);
    }
    pages.state.currentConnection = -1;
    ShowHtml(pages.state, BuildAccountsPage(pages));
}

std::u16string AccountRows(const PageContext& /*pages*/) {
    return {};
}
