#include "tests/ui/ui_test_app.h"

#include <gtest/gtest.h>

#include <memory>

#include "ui/resources/init_resources.h"

namespace uitest {

namespace {

std::unique_ptr<QApplication>& Holder() {
    static std::unique_ptr<QApplication> app;
    return app;
}

// Ends the application after the last test, while Qt's own globals (input devices made
// by the first mouse event) still exist; at process exit it would be too late.
class AppEnvironment : public ::testing::Environment {
  public:
    void TearDown() override { Holder().reset(); }
};

}  // namespace

QApplication& App() {
    if (!Holder()) {
        static int argc = 1;
        static char name[] = "test_ui";
        static char* argv[] = {name, nullptr};
        Holder() = std::make_unique<QApplication>(argc, argv);
        InitUiResources();
        ::testing::AddGlobalTestEnvironment(std::make_unique<AppEnvironment>().release());
    }
    return *Holder();
}

}  // namespace uitest
