#include "ui/pages/report_page.h"

#include "core/state/app_state.h"
#include "ui/pages/page_context.h"
#include "ui/pages/page_template.h"

void ShowReportPage(const PageContext& pages) {
    if (pages.host != nullptr) {
        pages.host->PageShown(PageKind::Report);
    }
    pages.state.currentConnection = -1;
    ShowHtml(pages.state, LoadPageTemplate(kReportPageTemplate));
}
