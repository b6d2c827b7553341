#include "ui/pages/start_page.h"

#include "core/state/app_state.h"
#include "ui/pages/page_context.h"
#include "ui/pages/page_template.h"

std::u16string BuildStartPage(const PageContext& /*pages*/) {
    return LoadPageTemplate(kStartPageTemplate);
}

void ShowStartPage(const PageContext& pages) {
    if (pages.host != nullptr) {
        pages.host->PageShown(PageKind::Start);
    }
    pages.state.currentConnection = -1;
    ShowHtml(pages.state, BuildStartPage(pages));
}
