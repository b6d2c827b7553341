#include "tests/ui/ui_test_app.h"

#include "ui/resources/init_resources.h"

namespace uitest {

QApplication& App() {
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    static const bool resources = [] {
        InitUiResources();
        return true;
    }();
    (void)resources;
    return app;
}

}  // namespace uitest
