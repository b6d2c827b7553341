// The account, connection-setting, target and table dialogs.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "core/config/connection_store.h"
#include "core/state/app_state.h"
#include "tests/fixtures/fake_message_boxes.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/runsetup/sample_orders.h"
#include "tests/screenshots/shots.h"
#include "ui/dialogs/account/account_dialog.h"
#include "ui/dialogs/account/detect_server_dialog.h"
#include "ui/dialogs/connection/connection_account_dialog.h"
#include "ui/dialogs/connection/imap_source_dialog.h"
#include "ui/dialogs/connection/old_messages_dialog.h"
#include "ui/dialogs/table/table_dialog.h"
#include "ui/dialogs/target/excel_info_dialog.h"
#include "ui/dialogs/target/odbc_chooser_dialog.h"
#include "ui/dialogs/target/target_dialog.h"
#include "ui/dialogs/wizard/name_dialog.h"
#include "ui/window/main_window.h"

namespace {

// A single fake message-box port for the whole process, made on the first call and shared by every
// dialog in this file. Being static, it lives to the end of the program, longer than any dialog
// given it.
MessageBoxPort& Boxes() {
    static fixtures::FakeMessageBoxes boxes;
    return boxes;
}

// Passed to the account and server dialogs as their DNS lookup. It answers false for every name
// and does no lookup itself.
bool NoDns(std::u16string_view) {
    return false;
}

// Builds the dialog from the forwarded arguments and hands ownership to c.keep, returning the raw
// pointer. Every use here also passes &c.window as the last argument.
template <typename Dialog, typename... Args>
QWidget* Keep(shots::Context& c, Args&&... args) {
    return c.keep.emplace_back(std::make_unique<Dialog>(std::forward<Args>(args)...)).get();
}

// An SQLite target with the orders table, for the table dialog.
std::u16string OrdersTarget() {
    // Both statics are made on the first table shot only. The same folder and database then serve
    // every later table shot, in both languages and all scenes, until the program ends.
    static fixtures::TempDir dir("zvshots");
    static const std::u16string cs =
        runsetup::CreateOrdersTable(fixtures::SqliteConnectString(dir.File("orders.db")), false);
    return cs;
}

const shots::Register kDialogShots{
    {"account", false,
     [](shots::Context& c) {
         // A filled-in account. The empty variant below keeps the same first value, port and flag,
         // so only the text fields differ between the two shots.
         return Keep<AccountDialog>(c, c.state, Boxes(), NoDns,
                                    AccountFields{1, u"imap.shop.example", 993, u"orders",
                                                  u"secret", u"orders@shop.example", true},
                                    &c.window);
     }},
    {"account-new", false,
     [](shots::Context& c) {
         // On the Empty scene nothing is seeded, so the dialog opens on a first start with no
         // account.
         return Keep<AccountDialog>(c, c.state, Boxes(), NoDns,
                                    AccountFields{1, u"", 993, u"", u"", u"", true}, &c.window);
     },
     shots::Scene::Empty},
    {"name-rename-long", false,
     [](shots::Context& c) {
         // On the Crowded scene connectionA is the first connection, the one with the very long
         // name, so the shot shows how that name fits the rename field.
         return Keep<NameDialog>(c, NameDialog::Kind::Rename, c.state, Boxes(),
                                 GetConnectionName(c.state, c.connectionA), &c.window);
     },
     shots::Scene::Crowded},
    {"connection-account-long", false,
     [](shots::Context& c) {
         // The callback answers -1 every time it is called.
         return Keep<ConnectionAccountDialog>(
             c, c.state, Boxes(), c.connectionA, [] { return -1; }, &c.window);
     },
     shots::Scene::Crowded},
    {"detect-server", false,
     [](shots::Context& c) {
         return Keep<DetectServerDialog>(c, c.state, Boxes(), NoDns,
                                         u"invoices.and.credit.notes@accounting.example",
                                         &c.window);
     }},
    {"name-create", false,
     [](shots::Context& c) {
         return Keep<NameDialog>(c, NameDialog::Kind::Create, c.state, Boxes(),
                                 UiText(137) + u" 05.03.2024 14:07:09", &c.window);
     }},
    {"name-rename", false,
     [](shots::Context& c) {
         return Keep<NameDialog>(c, NameDialog::Kind::Rename, c.state, Boxes(),
                                 GetConnectionName(c.state, c.connectionA), &c.window);
     }},
    {"connection-account", false,
     [](shots::Context& c) {
         return Keep<ConnectionAccountDialog>(
             c, c.state, Boxes(), c.connectionA, [] { return -1; }, &c.window);
     }},
    {"imap-source", false,
     [](shots::Context& c) {
         // Unlike the dialogs above, this one gets the window's own message-box port from its
         // pages rather than the fake.
         return Keep<ImapSourceDialog>(c, c.state, c.window.pages().boxes, u"Shop/Orders",
                                       &c.window);
     }},
    {"old-messages", false,
     [](shots::Context& c) {
         return Keep<OldMessagesDialog>(c, c.state, OldMessages{2, u"Processed"}, &c.window);
     }},
    {"target", false,
     [](shots::Context& c) {
         // Default-constructed choosers; the ODBC string is the seeded first connection's.
         return Keep<TargetDialog>(c, c.state, Boxes(), GetConnectionOdbc(c.state, c.connectionA),
                                   TargetDialog::Choosers{}, &c.window);
     }},
    {"odbc-chooser", false,
     [](shots::Context& c) {
         // Two data sources (one flagged true) and the two driver names they use.
         return Keep<OdbcChooserDialog>(
             c, c.state, Boxes(),
             std::vector<odbc::DataSource>{{u"shop", u"SQLite3", false},
                                           {u"accounting", u"PostgreSQL Unicode", true}},
             std::vector<std::u16string>{u"SQLite3", u"PostgreSQL Unicode"}, &c.window);
     }},
    {"excel-info", false,
     [](shots::Context& c) { return Keep<ExcelInfoDialog>(c, c.state, 0, &c.window); }},
    {"table", false,
     [](shots::Context& c) {
         // Keep returns a QWidget*, so it is cast back to TableDialog to poll loading().
         auto* dialog = static_cast<TableDialog*>(Keep<TableDialog>(
             c, c.state, Boxes(), OrdersTarget(), u"orders",
             GetConnectionFields(c.state, c.connectionA), [] {}, &c.window));
         QElapsedTimer waited;
         waited.start();
         // The table loads in the background. Each pass handles events for up to 10 ms and then
         // sleeps 5 ms, until loading ends or 20 s have passed. After a timeout the dialog is
         // returned anyway and drawn as it is.
         while (dialog->loading() && waited.elapsed() < 20000) {
             QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
             QThread::msleep(5);
         }
         return static_cast<QWidget*>(dialog);
     }},
};

}  // namespace
