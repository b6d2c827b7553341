// The message boxes: the delete confirmation, whose Yes and No are Qt's own buttons in the
// language of the UI, the data folder refused while a run is under way, the start's boxes
// for a data folder it cannot reach or write and a configuration database another program
// holds, a configuration database that is not this user's own file, a refused instance lock,
// imports refused (a text too long, a row the database dropped) and a target Test of a file
// that is no database.
#include <QMessageBox>

#include "core/config/connection_store.h"
#include "core/state/app_state.h"
#include "core/texts/ui_text.h"
#include "tests/screenshots/shots.h"
#include "ui/pages/page_html.h"
#include "ui/window/main_window.h"
#include "ui/window/qt_message_boxes.h"

namespace {

// The list registers itself with shots::All when the program starts. Every entry is a dialog shot
// (false) on the default Seeded scene. Each lambda makes a message box parented to the main window
// and moves it into c.keep, so the box lives until TakeScene has drawn it and cleared keep. It
// then returns the raw pointer as the widget to draw. No box is executed, so no button answer is
// ever needed.
const shots::Register kBoxShots{
    {"delete-confirmation", false,
     [](shots::Context& c) -> QWidget* {
         // The text is a UI string, a space, then the name of the seeded first connection. With
         // Seed that is the long "Web shop orders – Europe …" name, so the shot shows how a long
         // name wraps in the box.
         const std::u16string text = UiText(146) + u" " + GetConnectionName(c.state, c.connectionA);
         return c.keep
             .emplace_back(MakeMessageBox(text, UiText(147), MsgIcon::Exclamation,
                                          MsgButtons::YesNo, &c.window))
             .get();
     }},
    {"data-folder-refused", false,
     [](shots::Context& c) -> QWidget* {
         // The title here is the product name rather than a UI string, like the other boxes titled
         // with kProductName below.
         return c.keep
             .emplace_back(MakeMessageBox(UiText(1401), std::u16string(kProductName),
                                          MsgIcon::Exclamation, MsgButtons::Ok, &c.window))
             .get();
     }},
    {"start-folder-unreachable", false,
     [](shots::Context& c) -> QWidget* {
         // The path comes from c.state.dataFolder, which lies in the throw-away folder. The system
         // error in parentheses is a fixed literal, so the shot never depends on a real failure.
         const std::u16string text =
             UiText(1539) + u" " + c.state.dataFolder + u" (Permission denied). " + UiText(1542);
         return c.keep
             .emplace_back(
                 MakeMessageBox(text, UiText(70), MsgIcon::Error, MsgButtons::Ok, &c.window))
             .get();
     }},
    {"data-folder-held-by-window", false,
     [](shots::Context& c) -> QWidget* {
         return c.keep
             .emplace_back(MakeMessageBox(UiText(1554), std::u16string(kProductName),
                                          MsgIcon::Exclamation, MsgButtons::Ok, &c.window))
             .get();
     }},
    {"start-lock-file-unusable", false,
     [](shots::Context& c) -> QWidget* {
         // No separator is added between dataFolder and the file name, so the shown path reads
         // exactly as dataFolder ends. The same holds for the zarvindo.db texts below.
         const std::u16string text = UiText(1550) + u" " + c.state.dataFolder + u"zarvindo.lock " +
                                     UiText(1551) + u". " + UiText(1542);
         return c.keep
             .emplace_back(MakeMessageBox(text, std::u16string(kProductName), MsgIcon::Error,
                                          MsgButtons::Ok, &c.window))
             .get();
     }},
    {"start-database-locked", false,
     [](shots::Context& c) -> QWidget* {
         // The "(30 s)" is part of the literal text; nothing is waited for or measured.
         const std::u16string text =
             UiText(1540) + u" " + c.state.dataFolder + u"zarvindo.db (30 s). " + UiText(1543);
         return c.keep
             .emplace_back(
                 MakeMessageBox(text, UiText(70), MsgIcon::Error, MsgButtons::Ok, &c.window))
             .get();
     }},
    {"import-text-too-long", false,
     [](shots::Context& c) -> QWidget* {
         // All the import boxes share the title UiText(534) and differ only in their text.
         return c.keep
             .emplace_back(MakeMessageBox(UiText(1538), UiText(534), MsgIcon::Exclamation,
                                          MsgButtons::Ok, &c.window))
             .get();
     }},
    {"import-not-a-plain-table", false,
     [](shots::Context& c) -> QWidget* {
         return c.keep
             .emplace_back(MakeMessageBox(UiText(1547), UiText(534), MsgIcon::Exclamation,
                                          MsgButtons::Ok, &c.window))
             .get();
     }},
    {"import-database-held", false,
     [](shots::Context& c) -> QWidget* {
         // Two paragraphs are split by a blank line: the import string first, then the same
         // locked-database wording the start box uses, followed by the path.
         const std::u16string text = UiText(1548) + u"\n\n" + UiText(1540) + u" " +
                                     c.state.dataFolder + u"zarvindo.db (30 s).";
         return c.keep
             .emplace_back(
                 MakeMessageBox(text, UiText(534), MsgIcon::Exclamation, MsgButtons::Ok, &c.window))
             .get();
     }},
    {"import-database-found-held", false,
     [](shots::Context& c) -> QWidget* {
         // Same layout as the box above with a different second string, and the path ends the
         // sentence with a full stop.
         const std::u16string text =
             UiText(1548) + u"\n\n" + UiText(1563) + u" " + c.state.dataFolder + u"zarvindo.db.";
         return c.keep
             .emplace_back(
                 MakeMessageBox(text, UiText(534), MsgIcon::Exclamation, MsgButtons::Ok, &c.window))
             .get();
     }},
    {"data-folder-database-held", false,
     [](shots::Context& c) -> QWidget* {
         // The database path stands alone as the second paragraph, with no punctuation after it.
         const std::u16string text = UiText(1557) + u"\n\n" + c.state.dataFolder + u"zarvindo.db";
         return c.keep
             .emplace_back(MakeMessageBox(text, std::u16string(kProductName), MsgIcon::Exclamation,
                                          MsgButtons::Ok, &c.window))
             .get();
     }},
    {"start-folder-read-only", false,
     [](shots::Context& c) -> QWidget* {
         // Same layout as start-folder-unreachable, with another UI string and another fixed
         // system error.
         const std::u16string text = UiText(1566) + u" " + c.state.dataFolder +
                                     u" (Read-only file system). " + UiText(1542);
         return c.keep
             .emplace_back(
                 MakeMessageBox(text, UiText(70), MsgIcon::Error, MsgButtons::Ok, &c.window))
             .get();
     }},
    {"start-database-not-private", false,
     [](shots::Context& c) -> QWidget* {
         // Same sentence shape as the lock-file box: string, path, UiText(1551), then a full stop
         // and UiText(1542).
         const std::u16string text = UiText(1558) + u" " + c.state.dataFolder + u"zarvindo.db " +
                                     UiText(1551) + u". " + UiText(1542);
         return c.keep
             .emplace_back(
                 MakeMessageBox(text, UiText(70), MsgIcon::Error, MsgButtons::Ok, &c.window))
             .get();
     }},
    {"start-instance-lock-unusable", false,
     [](shots::Context& c) -> QWidget* {
         // The lock path is derived from settingsFile. substr up to the last '/' keeps its folder
         // without the trailing slash, so "a/b/settings.ini" gives "a/b", and then
         // "/locks/HOST/application.lock" is appended, with HOST as a literal. If settingsFile has
         // no '/', rfind gives npos and substr keeps the whole string.
         const std::u16string text =
             UiText(1568) + u" " +
             c.state.settingsFile.substr(0, c.state.settingsFile.rfind(u'/')) +
             u"/locks/HOST/application.lock " + UiText(1551) + u".";
         return c.keep
             .emplace_back(MakeMessageBox(text, std::u16string(kProductName), MsgIcon::Error,
                                          MsgButtons::Ok, &c.window))
             .get();
     }},
    {"import-row-dropped", false,
     [](shots::Context& c) -> QWidget* {
         // The text is built inline: the import string, a blank line, then the dropped-row string.
         return c.keep
             .emplace_back(MakeMessageBox(UiText(1548) + u"\n\n" + UiText(1559), UiText(534),
                                          MsgIcon::Exclamation, MsgButtons::Ok, &c.window))
             .get();
     }},
    {"target-test-not-a-database", false,
     [](shots::Context& c) -> QWidget* {
         // The driver part is a fixed literal appended after a space, so the box shows a driver
         // message without opening any file.
         return c.keep
             .emplace_back(MakeMessageBox(UiText(1437) + u" [SQLite]file is not a database (26)",
                                          UiText(240), MsgIcon::Error, MsgButtons::Ok, &c.window))
             .get();
     }},
};

}  // namespace
