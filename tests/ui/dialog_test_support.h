// Shared by the dialog tests: the English texts, a configuration database of the test's
// own, and waiting for a worker's queued result.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core/texts/language_file.h"
#include "core/texts/ui_text.h"
#include "platform/text/utf.h"
#include "tests/core/config_store_fixture.h"
#include "tests/ui/ui_test_app.h"

namespace dialogtest {

inline void LoadEnglish() {
    LoadLanguageFile(txt::FromUtf8(std::string(ZV_SOURCE_DIR) + "/resources/res/english.lang"));
}

// Runs the event loop until `done` holds or `limit` has passed; whether it held.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A configuration database of the test's own, with the English texts and the Qt
// application ready.
class DialogStoreTest : public ConfigStoreTest {
  protected:
    void SetUp() override {
        uitest::App();
        LoadEnglish();
        ConfigStoreTest::SetUp();
    }
};

}  // namespace dialogtest
