// scripts/screenshots: every shot of shots.h drawn offscreen into PNGs, from a throw-away
// data folder, in English and German.
//
// To add a page or a dialog, put a file beside this one (it is built in by itself):
//
//   #include "tests/screenshots/shots.h"
//   const shots::Register kMyShots{
//       {"account-dialog", false, [](shots::Context& c) -> QWidget* {
//            return c.keep.emplace_back(std::make_unique<MyDialog>(c.state, &c.window)).get();
//        }},
//   };
//
// A window shot (true) shows a page in c.window and returns &c.window; it is drawn at the
// minimum and at a wide size. A dialog shot makes the dialog without running it.
//
// zv_screenshots <folder>          writes the PNGs and prints the folder
// zv_screenshots --check <folder>  the same, then fails when a PNG is blank
#include <QApplication>
#include <QImage>
#include <QSet>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/state/app_state.h"
#include "core/state/message_box.h"
#include "platform/text/utf.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/runsetup/run_setup.h"
#include "tests/screenshots/shots.h"
#include "ui/resources/init_resources.h"
#include "ui/window/main_window.h"

namespace shots {

namespace {

// A function-local static, so the Register objects in other files find the list built whatever
// order they are initialised in.
std::vector<Shot>& List() {
    static std::vector<Shot> list;
    return list;
}

}  // namespace

// Shots are appended in the order given. Across files the order follows the order of static
// initialisation.
Register::Register(std::initializer_list<Shot> list) {
    List().insert(List().end(), list.begin(), list.end());
}

const std::vector<Shot>& All() {
    return List();
}

}  // namespace shots

namespace {

namespace fs = std::filesystem;

// ZV_BINARY_DIR comes from the build. This program path is given to every data folder and to the
// window.
const std::u16string kProgram = txt::FromUtf8(ZV_BINARY_DIR "/zarvindo");
constexpr QSize kWideSize(1600, 900);
// The least number of distinct sampled colours a PNG needs to pass --check.
constexpr int kMinColours = 8;

// The ids of the two connections a shot may use. Both are 0 on the Empty scene.
struct Seeded {
    int connectionA = 0;
    int connectionB = 0;
};

// Two accounts and two connections, one of them with a long name and a long filter.
Seeded Seed(const runsetup::DataFolder& data) {
    // Seeding uses its own state and closes the config database at the end, before TakeScene's
    // window opens it.
    CAppState state;
    data.Load(state, kProgram);
    runsetup::AccountSpec orders;
    orders.email = u"orders@shop.example";
    orders.user = u"orders";
    orders.server = u"imap.shop.example";
    const int a = runsetup::AddAccount(state, orders);
    runsetup::AccountSpec invoices;
    invoices.serverType = runsetup::kPop3Tls;
    invoices.email = u"invoices.and.credit.notes.department@accounting.example";
    invoices.user = u"invoices";
    invoices.server = u"pop.accounting.example";
    const int b = runsetup::AddAccount(state, invoices);

    runsetup::ConnectionSpec first;
    first.name = u"Web shop orders – Europe and the overseas warehouses";
    first.accountId = a;
    first.sender = u"shop@shop.example;noreply@payments.example";
    first.subject = u"Order confirmation";
    first.connectString = u"DRIVER={SQLite3};Database=/srv/data/orders.db";
    first.table = u"orders";
    // The third field gives mode, SQL type and size explicitly; the first two use the defaults.
    first.fields = {{u"order_no", u"Order number:"},
                    {u"customer", u"Customer:"},
                    {u"amount", u"Total:", 1000, 3, 12}};
    Seeded s;
    s.connectionA = runsetup::AddConnection(state, first);
    runsetup::ConnectionSpec second;
    second.name = u"Invoices";
    // The second connection is disabled.
    second.enabled = 0;
    second.accountId = b;
    second.connectString = u"DRIVER={SQLite3};Database=/srv/data/invoices.db";
    second.table = u"invoices";
    second.fields = {{u"invoice_no", u"Invoice:"}};
    s.connectionB = runsetup::AddConnection(state, second);
    state.configDatabase.Close();
    return s;
}

// 40 accounts and 60 connections; the first of each with a long address or name.
Seeded SeedCrowded(const runsetup::DataFolder& data) {
    CAppState state;
    data.Load(state, kProgram);
    std::vector<int> accounts;
    for (int i = 0; i < 40; ++i) {
        runsetup::AccountSpec spec;
        spec.serverType = i % 2 == 0 ? runsetup::kImap : runsetup::kPop3Tls;
        // Only account 0 has the long address; the others are mailbox1 to mailbox39.
        spec.email = i == 0 ? u"customer.service.and.order.confirmations.for.all.european."
                              u"warehouses@subsidiary.accounting.example"
                            : u"mailbox" + txt::FromUtf8(std::to_string(i)) + u"@shop.example";
        spec.user = u"user";
        spec.server = u"mail.shop.example";
        accounts.push_back(runsetup::AddAccount(state, spec));
    }
    Seeded s;
    for (int i = 0; i < 60; ++i) {
        runsetup::ConnectionSpec spec;
        spec.name = i == 0 ? std::u16string(
                                 u"Purchase orders of the European web shops, the "
                                 u"overseas warehouses and the wholesale partners "
                                 u"(daily import)")
                           : u"Connection " + txt::FromUtf8(std::to_string(i));
        // Every third connection (0, 3, …, 57) is disabled, 20 in all.
        spec.enabled = i % 3 == 0 ? 0 : 1;
        // Accounts are used in turn: connection i gets account i % 40, so connections 40–59 reuse
        // accounts 0–19.
        spec.accountId = accounts[static_cast<std::size_t>(i) % accounts.size()];
        spec.connectString = u"DRIVER={SQLite3};Database=/srv/data/orders.db";
        spec.table = u"orders";
        spec.fields = {{u"order_no", u"Order number:"}};
        const int id = runsetup::AddConnection(state, spec);
        if (i == 0) {
            s.connectionA = id;
        } else if (i == 1) {
            s.connectionB = id;
        }
    }
    state.configDatabase.Close();
    return s;
}

// Empty writes nothing and returns both ids as 0.
Seeded SeedScene(const runsetup::DataFolder& data, shots::Scene scene) {
    switch (scene) {
        case shots::Scene::Seeded:
            return Seed(data);
        case shots::Scene::Crowded:
            return SeedCrowded(data);
        case shots::Scene::Empty:
            break;
    }
    return {};
}

// The scene names the data folder, so each language and scene gets its own folder under the root.
const char* SceneName(shots::Scene scene) {
    switch (scene) {
        case shots::Scene::Seeded:
            return "seeded";
        case shots::Scene::Crowded:
            return "crowded";
        case shots::Scene::Empty:
            break;
    }
    return "empty";
}

// Five passes of event handling let queued layout and paint work run before a grab.
void Settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

// Only files that were written are recorded, so --check looks only at PNGs on disk.
bool Save(const QImage& image, const fs::path& file, std::vector<fs::path>& written) {
    if (!image.save(QString::fromStdString(file.string()))) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", file.c_str());
        return false;
    }
    written.push_back(file);
    return true;
}

// Blank: fewer than a handful of colours (an empty or one-colour picture).
bool Blank(const fs::path& file) {
    // An image that cannot be loaded counts as blank.
    const QImage image(QString::fromStdString(file.string()));
    if (image.isNull()) {
        return true;
    }
    QSet<QRgb> colours;
    // Every third pixel is sampled in both directions. The scan stops at the end of a row once
    // eight colours are found, so a 300×200 image samples at most 100×67 points.
    for (int y = 0; y < image.height() && colours.size() < kMinColours; y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            colours.insert(image.pixel(x, y));
        }
    }
    return colours.size() < kMinColours;
}

bool TakeScene(const fs::path& root, const fs::path& out, bool german, shots::Scene scene,
               std::vector<fs::path>& written) {
    const char* lang = german ? "de" : "en";
    // The folder lies at root/lang/scene, with settings lines choosing the language file and the
    // timer.
    const runsetup::DataFolder data(
        root / lang / SceneName(scene), "",
        {german ? "LANGFILE=deutsch.lang" : "LANGFILE=english.lang", "TIMER=15"});
    // Called before seeding and before the window, so both work on this folder.
    data.UseInThisProcess();
    const Seeded seeded = SeedScene(data, scene);

    CAppState state;
    // The window's own message boxes go to this headless port, so none blocks the run.
    HeadlessMessageBoxes boxes(state);
    SettingsHost host;
    host.programPath = kProgram;
    CZarvindoDlg window(state, boxes, host);
    // A code from Init means the window did not start; this scene then gives no shots and fails.
    if (const auto code = window.Init()) {
        std::fprintf(stderr, "screenshots: the window did not start (%d)\n", *code);
        return false;
    }
    window.show();
    shots::Context context{window, state, seeded.connectionA, seeded.connectionB, german, {}};
    bool ok = true;
    // The keys are const char* pointers, so the map orders them by address. Both sizes are taken
    // either way.
    const std::map<const char*, QSize> sizes = {{"min", window.minimumSize()}, {"wide", kWideSize}};
    for (const shots::Shot& shot : shots::All()) {
        // Every shot is offered to every scene, and only those of this scene run.
        if (shot.scene != scene) {
            continue;
        }
        if (!shot.window) {
            // A dialog shot is shown, grabbed at its own size and hidden. Clearing keep then
            // destroys every widget it made.
            QWidget* widget = shot.show(context);
            widget->show();
            Settle();
            ok &= Save(widget->grab().toImage(), out / (shot.name + "-" + lang + ".png"), written);
            widget->hide();
            context.keep.clear();
            continue;
        }
        for (const auto& [sizeName, size] : sizes) {
            // The window is resized and settled before the page is shown, and settled again after,
            // so the page lays out at the new size.
            window.resize(size);
            Settle();
            shot.show(context);
            Settle();
            ok &= Save(window.grab().toImage(),
                       out / (shot.name + "-" + lang + "-" + sizeName + ".png"), written);
        }
    }
    state.timerMinutes = 0;
    window.OnExitApp();
    return ok;
}

bool TakeLanguage(const fs::path& root, const fs::path& out, bool german,
                  std::vector<fs::path>& written) {
    bool ok = true;
    // Each language runs all three scenes in this order, each on a fresh folder. A failed scene
    // does not stop the next.
    for (const auto scene : {shots::Scene::Seeded, shots::Scene::Empty, shots::Scene::Crowded}) {
        ok &= TakeScene(root, out, german, scene, written);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    bool check = false;
    std::string folder;
    // --check may come anywhere. Of the other arguments, the last one is the folder.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--check") {
            check = true;
        } else {
            folder = arg;
        }
    }
    if (folder.empty()) {
        std::fputs("usage: zv_screenshots [--check] <folder>\n", stderr);
        // Exit code 2 is for usage, 1 is for failed or blank shots.
        return 2;
    }
    // Set before QApplication is built, so it starts on the offscreen platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitUiResources();
    fixtures::UsePrivateOdbcIni();
    // Every data folder of every language and scene is made under this root.
    const fixtures::TempDir root("zvshots");
    // Nothing of the user's own settings is read or written.
    ::setenv("XDG_CONFIG_HOME", (root.path() / "xdg").c_str(), 1);
    // Made absolute so the printed folder is a full path.
    const fs::path out = fs::absolute(folder);
    fs::create_directories(out);

    std::vector<fs::path> written;
    // English first, then German; German still runs when English failed.
    bool ok = TakeLanguage(root.path(), out, false, written);
    ok &= TakeLanguage(root.path(), out, true, written);
    if (check) {
        // Checked only after both languages have run, over the files recorded as written.
        for (const auto& file : written) {
            if (Blank(file)) {
                std::fprintf(stderr, "screenshots: %s is blank\n", file.c_str());
                ok = false;
            }
        }
    }
    // The count is printed even when the run fails.
    std::printf("%zu screenshots in %s\n", written.size(), out.c_str());
    return ok ? 0 : 1;
}
