// The field editor with a sample and its preview, the preview's hints, the report page
// on a history of many rows, and the report filter and history reset dialogs.
#include <memory>

#include "core/config/config_setup.h"
#include "core/state/app_state.h"
#include "extract/field_context.h"
#include "extract/field_definitions.h"
#include "platform/mailkit/email.h"
#include "platform/odbc/statement.h"
#include "platform/odbc/transaction.h"
#include "platform/text/clock.h"
#include "platform/text/format.h"
#include "tests/runsetup/run_setup.h"
#include "tests/runsetup/sample_orders.h"
#include "tests/screenshots/shots.h"
#include "ui/dialogs/field_editor/field_editor_dialog.h"
#include "ui/dialogs/report/report_range_dialog.h"
#include "ui/dialogs/sample/sample_info_dialog.h"
#include "ui/pages/page_template.h"
#include "ui/pages/report_page.h"
#include "ui/window/main_window.h"

namespace {

// Every field built here is nullable, with the end text "[ENDOFLINE]" and the size stored as
// precision. Callers change what differs afterwards, as OrderFields does for id.
FieldDefinition Field(const char16_t* name, const char16_t* label, std::int32_t mode = 1000,
                      std::int32_t sqlType = 12, std::uint32_t size = 100) {
    FieldDefinition f;
    f.name = name;
    f.label = label;
    f.mode = mode;
    f.sqlType = sqlType;
    f.precision = size;
    f.endText = u"[ENDOFLINE]";
    f.nullable = 1;
    return f;
}

// An order table of many columns, some with long names; labels cleared when `guess`.
std::u16string OrderFields(bool guess) {
    DBFieldsContext ctx;
    // id is the only field changed after Field: it is auto-increment and not nullable.
    FieldDefinition id = Field(u"id", u"", 1000, 4, 10);
    id.autoIncrement = 1;
    id.nullable = 0;
    ctx.AppendField(id);
    // Only the six columns from order_no to total switch labels with guess. The last three have
    // empty labels in both variants.
    ctx.AppendField(Field(u"order_no", guess ? u"" : u"Order number:", 1000, 12, 20));
    ctx.AppendField(Field(u"customer", guess ? u"" : u"Customer:"));
    ctx.AppendField(Field(u"email", guess ? u"" : u"Email:", 1004));
    ctx.AppendField(Field(u"product", guess ? u"" : u"Product:"));
    ctx.AppendField(Field(u"quantity", guess ? u"" : u"Quantity:", 1000, 4, 10));
    ctx.AppendField(Field(u"total", guess ? u"" : u"Total:", 1000, 3, 12));
    ctx.AppendField(Field(u"customer_delivery_address_second_line", u"", 1000));
    ctx.AppendField(Field(u"invoice_pdf_attachment", u"", 6001, -4, 16777216));
    ctx.AppendField(Field(u"processed_at", u"", 1001, 93, 19));
    // The serialized text replaces the fields that LoadFieldEditorData read for the connection.
    return WriteFieldDefinitions(ctx);
}

QWidget* FieldEditor(shots::Context& c, bool guess) {
    auto data = LoadFieldEditorData(c.state, c.connectionA);
    // With no editor data for connectionA there is nothing to show, and the shot returns nullptr.
    if (!data) {
        return nullptr;
    }
    runsetup::Order order = runsetup::SampleOrder(1042);
    // Long customer and product texts show how the sample and its preview wrap.
    order.customer = "Katharina Müller-Lüdenscheidt";
    order.product = "Hand-thrown stoneware serving bowl, large, glazed in sea green";
    // The order is turned into MIME text and parsed back, so the sample goes through the same
    // parsing as a received mail.
    const auto message = mailkit::Email::FromMime(runsetup::OrderMail(order));
    data->fields = OrderFields(guess);
    data->samplePage = SamplePageOf(LoadPageTemplate(189), c.state, *message, false);
    // With guess the labels are empty and an empty name is passed. Otherwise "customer" is passed.
    auto dialog = std::make_unique<FieldEditorDialog>(
        c.state, c.window.pages().boxes, std::move(*data), guess ? u"" : u"customer", &c.window);
    // The preview's notes are given a handler that does nothing.
    dialog->showNote = [](PreviewNote) {};
    return c.keep.emplace_back(std::move(dialog)).get();
}

// Once per data folder: a connection without history and a history of a few hundred rows
// today, reset and failed ones among them.
void SeedHistory(shots::Context& c) {
    // Records the last folder seeded. The report shot runs once for each size in the same folder,
    // and the second call returns here, so rows are not added twice. Each language has its own
    // folder and is seeded once.
    static std::u16string seeded;
    if (seeded == c.state.dataFolder) {
        return;
    }
    // Set before any work, so a config database that fails to open is not tried again for the same
    // folder.
    seeded = c.state.dataFolder;
    runsetup::ConnectionSpec archive;
    archive.name = c.german ? u"Archivpostfach der Buchhaltung (ohne Verlauf)"
                            : u"Accounting archive mailbox (no history)";
    archive.noHistory = 1;
    runsetup::AddConnection(c.state, archive);

    // The lock is held to the end of the function, over the open, all inserts and the commit.
    const auto lock = c.state.configDatabase.Lock();
    if (!OpenConfigDatabase(c.state)) {
        return;
    }
    odbc::Connection& db = c.state.configDatabase.connection();
    // All 240 rows go in one transaction, committed after the loop.
    odbc::Transaction t(db);
    odbc::Statement st(db);
    // ACCID is fixed at 1. CONID and the other eight columns are bound in order as parameters 1–9.
    st.Prepare(
        u"INSERT INTO \"ZARVINDO_EML\" (\"CONID\", \"ACCID\", \"RECORDS\", \"RECEIVED\", \"FROM\", "
        u"\"TO\", \"SUBJECT\", \"FILE\", \"MUID\", \"MSGID\") VALUES (?, 1, ?, ?, ?, ?, ?, ?, ?, "
        u"?)");
    const txt::Time now = txt::Now();
    const std::u16string day = txt::FormatLocal(now, "%Y-%m-%d");
    // Rows are 97 s apart going back from now, so the oldest (i=239) is 23183 s, about 6.4 h, old.
    for (int i = 0; i < 240; ++i) {
        // The residues spread the cases: reset rows are i=5, 22, 39…, failed rows i=7, 30, 53…,
        // rows with no copy i=3, 14, 25…. A row can be more than one of these.
        const bool reset = i % 17 == 5;
        const bool failed = i % 23 == 7;
        const bool noCopy = i % 11 == 3;
        // Every third row (i=0, 3, 6…) belongs to connectionB, the rest to connectionA.
        st.Bind(1, std::int64_t{i % 3 == 0 ? c.connectionB : c.connectionA});
        // RECORDS is 0 for failed rows and 1 for all others.
        st.Bind(2, std::int64_t{failed ? 0 : 1});
        st.Bind(3, txt::FormatLocal(now - i * 97, "%Y-%m-%d %H:%M:%S"));
        st.Bind(4, i % 5 == 0 ? std::u16string(u"\"Web Shop Europe – Orders\" <shop@shop.example>")
                              : std::u16string(u"noreply@payments.example"));
        st.Bind(5, std::u16string(u"orders@shop.example"));
        // Every fourth subject is the long one. The order number counts down from 1300 at i=0 to
        // 1061 at i=239.
        st.Bind(6, i % 4 == 0 ? txt::Format(u"Order confirmation %d – Hand-thrown stoneware "
                                            u"serving bowl, large, glazed in sea green",
                                            1300 - i)
                              : txt::Format(u"Order %d", 1300 - i));
        // FILE is empty for rows with no copy, otherwise "host/<today>/<i as 8 hex digits>.eml",
        // so i=26 gives 0000001A.eml.
        st.Bind(7, noCopy ? std::u16string() : txt::Format(u"host/%s/%08X.eml", day, i));
        // Reset rows get "R" in both MUID and MSGID instead of unique values.
        st.Bind(8, reset ? std::u16string(u"R") : txt::Format(u"%d", i));
        st.Bind(9, reset ? std::u16string(u"R") : txt::Format(u"order-%d@shop.example", i));
        st.Execute();
    }
    t.Commit();
}

const shots::Register kEditorShots{
    {"field-editor", false, [](shots::Context& c) { return FieldEditor(c, false); }},
    {"sample-preview", false, [](shots::Context& c) { return FieldEditor(c, true); }},
    {"sample-labels-guessed", false,
     [](shots::Context& c) -> QWidget* {
         return c.keep
             .emplace_back(std::make_unique<SampleInfoDialog>(
                 SampleInfoDialog::Kind::LabelsGuessed, c.state, c.window.pages().boxes, &c.window))
             .get();
     }},
    {"sample-no-labels", false,
     [](shots::Context& c) -> QWidget* {
         return c.keep
             .emplace_back(std::make_unique<SampleInfoDialog>(
                 SampleInfoDialog::Kind::NoLabels, c.state, c.window.pages().boxes, &c.window))
             .get();
     }},
    {"5-report", true,
     [](shots::Context& c) -> QWidget* {
         SeedHistory(c);
         // The range runs from 24 h ago to a minute ahead, which covers every seeded row, since
         // the oldest is about 6.4 h old.
         c.state.reportConnection = -1;
         c.state.reportFrom = txt::Now() - 86400;
         c.state.reportTo = txt::Now() + 60;
         // Returning the window makes this a window shot, drawn at both sizes.
         ShowReportPage(c.window.pages());
         return &c.window;
     }},
    {"report-filter", false,
     [](shots::Context& c) -> QWidget* {
         // This shot is registered after 5-report in the same scene, so it opens on the range that
         // shot set.
         return c.keep
             .emplace_back(std::make_unique<ReportRangeDialog>(
                 ReportRangeDialog::Kind::Filter, c.state, c.window.pages().boxes, c.connectionA,
                 c.state.reportFrom, c.state.reportTo, &c.window))
             .get();
     }},
    {"history-reset", false,
     [](shots::Context& c) -> QWidget* {
         // The reset dialog gets -1 as its connection, with the same range.
         return c.keep
             .emplace_back(std::make_unique<ReportRangeDialog>(
                 ReportRangeDialog::Kind::Reset, c.state, c.window.pages().boxes, -1,
                 c.state.reportFrom, c.state.reportTo, &c.window))
             .get();
     }},
};

}  // namespace
