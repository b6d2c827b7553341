#include "ui/pages/list_read.h"

#include "core/state/message_box.h"
#include "core/texts/log_writer.h"
#include "platform/text/format.h"
#include "ui/pages/page_context.h"
#include "ui/pages/page_html.h"

void ReportListProblems(const PageContext& pages, const ListProblems& problems) {
    if (problems.error) {
        pages.boxes.Show(*problems.error, std::u16string(kProductName), MsgIcon::Exclamation,
                         MsgButtons::Ok);
    }
    if (problems.cut) {
        WriteLog(pages.state,
                 txt::Format(u"Page list cut after %d rows", static_cast<int>(kMaxListedRows)));
    }
}
