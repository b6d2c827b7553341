#include "ui/pages/connection_page.h"

#include "core/state/app_state.h"
#include "ui/pages/page_context.h"
#include "ui/pages/page_template.h"

void FillConnectionPage(const PageContext& /*pages*/, std::u16string& /*page*/, int /*id*/) {}

std::u16string BuildConnectionPage(const PageContext& pages, int id) {
    std::u16string page = LoadPageTemplate(kConnectionPageTemplate);
    FillConnectionPage(pages, page, id);
    return page;
}

void ShowConnectionPage(const PageContext& pages, int id) {
    if (pages.host != nullptr) {
        pages.host->PageShown(PageKind::Connection);
    }
    pages.state.currentConnection = id;
    ShowHtml(pages.state, BuildConnectionPage(pages, id));
}
