// A fresh configuration database in a temporary data folder, opened the way start-up
// does it, on a state object of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/config/config_setup.h"
#include "core/state/app_state.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/statement.h"
#include "platform/text/utf.h"
#include "tests/fixtures/fake_message_boxes.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/fixtures/temp_dir.h"

// Points `state` at a data folder and sets the driver and connect string.
inline void PrepareState(CAppState& state, const std::filesystem::path& dataFolder) {
    state.dataFolder = txt::FromUtf8(dataFolder.string()) + u"/";
    state.logFolder = state.dataFolder;
    state.accessDriverName = FindAccessDriver();
    state.configConnectString =
        MakeConfigConnectString(state.accessDriverName, state.dataFolder).value_or(u"");
}

class ConfigStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::UsePrivateOdbcIni();
        PrepareState(state, data.path());
        ASSERT_TRUE(EnsureConfigDatabase(state, boxes));
        ASSERT_TRUE(boxes.shown.empty());
    }

    std::string DatabaseFile() const { return data.File("zarvindo.db"); }

    // A second, independent connection to the same file, for checking what was stored.
    odbc::Connection Inspect() const {
        odbc::Connection db;
        db.Connect(fixtures::SqliteConnectString(DatabaseFile()));
        return db;
    }

    std::int64_t Count(const std::u16string& sql) const {
        auto db = Inspect();
        odbc::Statement st(db);
        st.ExecDirect(sql);
        EXPECT_TRUE(st.Fetch());
        return st.GetInt(1).value_or(-1);
    }

    fixtures::TempDir data{"zvconfig"};
    CAppState state;
    fixtures::FakeMessageBoxes boxes;
};

// A state whose connect string names a file that does not exist (NoCreat): every
// operation finds the database unavailable.
class UnavailableStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::UsePrivateOdbcIni();
        PrepareState(state, data.path());
    }

    fixtures::TempDir data{"zvnodb"};
    CAppState state;
    fixtures::FakeMessageBoxes boxes;
};
