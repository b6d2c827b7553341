// Pages and link commands without a window: a data folder of its own with config.ini and
// a real configuration database, the English texts, and a page view, a tab bar and
// message boxes that record what they were given.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/state/app_state.h"
#include "core/state/window_ports.h"
#include "tests/fixtures/fake_message_boxes.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/runsetup/run_setup.h"
#include "ui/pages/page_context.h"

namespace uitest {

// The program file whose res/ folder holds the language files.
std::u16string ProgramPath();

class RecordingView : public BrowserView {
  public:
    void WritePage(const std::u16string& html) override { pages.push_back(html); }
    std::vector<std::u16string> pages;
};

class RecordingHost : public PageHost {
  public:
    void PageShown(PageKind kind) override { shown.push_back(kind); }
    std::vector<PageKind> shown;
};

// The "#NAME#" placeholders left in a page.
std::vector<std::string> PlaceholdersLeft(const std::u16string& page);

std::string U8(const std::u16string& s);
// UI text #n in UTF-8.
std::string Ui(int n);

class PageTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The page last written into the view; fails the test when there is none.
    std::string LastPage() const;
    std::size_t PagesShown() const { return view.pages.size(); }

    int AddAccount(const runsetup::AccountSpec& spec);
    int AddConnection(const runsetup::ConnectionSpec& spec);
    // Runs SQL on the configuration database through a connection of its own.
    void Exec(const std::u16string& sql);
    std::int64_t Count(const std::u16string& sql);
    // A value of config.ini's [CONFIG]; "-" when missing.
    std::string Setting(const std::string& key) const;
    // Loads the other language's texts into the process's table.
    void UseLanguage(const std::u16string& fileName);

    std::unique_ptr<fixtures::TempDir> dir;
    std::unique_ptr<fixtures::ScopedEnv> xdgConfig;
    std::unique_ptr<runsetup::DataFolder> data;
    CAppState state;
    fixtures::FakeMessageBoxes boxes;
    RecordingView view;
    RecordingHost host;
    PageContext pages{state, boxes, &host};
};

}  // namespace uitest
