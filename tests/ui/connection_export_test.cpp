#include "ui/dialogs/export/connection_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/config/connection_store.h"
#include "core/config/connects_recordset.h"
#include "tests/runsetup/run_setup.h"
#include "tests/ui/dialog_test_support.h"

namespace {

class ExportTest : public dialogtest::DialogStoreTest {
  protected:
    int MakeConnection(const std::u16string& target) {
        runsetup::ConnectionSpec spec;
        spec.name = u"Orders to SQLite";
        spec.enabled = 0;
        spec.accountId = 3;
        spec.sender = u"shop@example.org";
        spec.subject = u"Order";
        spec.ignore = u"Test";
        spec.connectString = target;
        spec.table = u"orders";
        spec.fields = {{u"customer", u"Customer:"}, {u"amount", u"Total:"}};
        spec.oldMsg = 2;
        spec.oldFolder = u"Done";
        spec.sourceFolder = u"Shop";
        spec.noEmlCopy = 1;
        return runsetup::AddConnection(state, spec);
    }

    std::u16string Path(const std::string& name) const { return txt::FromUtf8(data.File(name)); }

    // Every column but ID and ACCOUNTID of the two rows agree.
    void ExpectSameSettings(int a, int b) {
        CZARVINDO_CONNECTS x(state.configDatabase);
        CZARVINDO_CONNECTS y(state.configDatabase);
        ASSERT_TRUE(OpenById(x, a));
        ASSERT_TRUE(OpenById(y, b));
        ASSERT_FALSE(x.IsEOF());
        ASSERT_FALSE(y.IsEOF());
        EXPECT_EQ(x.m_MODE, y.m_MODE);
        EXPECT_EQ(x.m_NAME, y.m_NAME);
        EXPECT_EQ(x.m_ENABLED, y.m_ENABLED);
        EXPECT_EQ(x.m_FILTER, y.m_FILTER);
        EXPECT_EQ(x.m_ODBC, y.m_ODBC);
        EXPECT_EQ(x.m_TABLE, y.m_TABLE);
        EXPECT_EQ(x.m_FIELDS, y.m_FIELDS);
        EXPECT_EQ(x.m_SAMPLEMESSAGE, y.m_SAMPLEMESSAGE);
        EXPECT_EQ(x.m_OLDMSG, y.m_OLDMSG);
        EXPECT_EQ(x.m_OLDFOLDER, y.m_OLDFOLDER);
        EXPECT_EQ(x.m_TEXT, y.m_TEXT);
        EXPECT_EQ(x.m_INT, y.m_INT);
        EXPECT_EQ(x.m_MEMO, y.m_MEMO);
        EXPECT_EQ(x.m_DATE, y.m_DATE);
    }
};

constexpr char16_t kTarget[] = u"DRIVER={SQLite3};Database=/home/max/orders.db;NoCreat=1";

TEST_F(ExportTest, RoundTripGivesTheSameConnectionWithoutAccount) {
    const int id = MakeConnection(kTarget);
    SetConnectionSampleMessage(state, id, u"From: shop@example.org\nSubject: Order 1");
    const std::u16string file = Path("Orders.quib.db");
    ASSERT_EQ(ExportConnection(state, id, file), ExportResult::Written);
    struct stat st {};
    ASSERT_EQ(::stat(txt::ToUtf8(file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing is left beside it.
    for (const auto& entry : std::filesystem::directory_iterator(data.path())) {
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }

    for (int round = 0; round < 2; ++round) {
        const ImportResult imported = ImportConnection(state, file);
        ASSERT_EQ(imported.status, ImportStatus::Imported);
        ASSERT_GT(imported.newId, id);
        EXPECT_FALSE(imported.connectStringCleared);
        ExpectSameSettings(id, imported.newId);
        std::int32_t account = 0;
        std::u16string filter;
        GetConnectionAccountFilter(state, imported.newId, account, filter);
        EXPECT_EQ(account, -1);
        EXPECT_EQ(GetConnectionOdbc(state, imported.newId), kTarget);
    }
}

TEST_F(ExportTest, HostileConnectStringIsCleared) {
    const int id = MakeConnection(u"DRIVER={SQLite3};Database=/x.db;LoadExt=/tmp/evil.so");
    const std::u16string file = Path("evil.quib.db");
    ASSERT_EQ(ExportConnection(state, id, file), ExportResult::Written);
    const ImportResult imported = ImportConnection(state, file);
    ASSERT_EQ(imported.status, ImportStatus::Imported);
    EXPECT_TRUE(imported.connectStringCleared);
    EXPECT_EQ(GetConnectionOdbc(state, imported.newId), u"");
    EXPECT_EQ(GetConnectionTable(state, imported.newId), u"orders");
}

TEST_F(ExportTest, FilesWithoutAnExportedConnection) {
    const std::u16string empty = Path("empty.quib.db");
    {
        odbc::Connection db;
        db.Connect(fixtures::SqliteConnectString(txt::ToUtf8(empty)));
        db.Execute(u"CREATE TABLE other (a INTEGER)");
    }
    EXPECT_EQ(ImportConnection(state, empty).status, ImportStatus::Empty);

    // An export of an ID without a row holds the table but no row.
    const std::u16string noRow = Path("norow.quib.db");
    ASSERT_EQ(ExportConnection(state, 999, noRow), ExportResult::Written);
    EXPECT_EQ(ImportConnection(state, noRow).status, ImportStatus::Empty);

    EXPECT_EQ(ImportConnection(state, Path("missing.quib.db")).status, ImportStatus::NotRead);
    std::ofstream(txt::ToUtf8(Path("text.quib.db"))) << "not a database";
    EXPECT_NE(ImportConnection(state, Path("text.quib.db")).status, ImportStatus::Imported);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_CONNECTS"), 0);
}

TEST_F(ExportTest, RefusedPathsLeaveFilesAlone) {
    const int id = MakeConnection(kTarget);
    const auto configSize = std::filesystem::file_size(DatabaseFile());
    for (const char* name : {"zarvindo.db", "ZARVINDO.DB"}) {
        EXPECT_EQ(ExportConnection(state, id, Path(name)), ExportResult::ConfigFileName) << name;
    }
    EXPECT_EQ(ExportConnection(state, id, Path("a;LoadExt=x.quib.db")), ExportResult::UnusablePath);
    EXPECT_EQ(std::filesystem::file_size(DatabaseFile()), configSize);
    EXPECT_FALSE(std::filesystem::exists(data.File("a;LoadExt=x.quib.db")));
}

TEST_F(ExportTest, ExistingFileIsReplacedUnderItsOwnName) {
    const int id = MakeConnection(kTarget);
    const std::u16string file = Path("Mixed Case.quib.db");
    std::ofstream(txt::ToUtf8(file)) << "old contents";
    ASSERT_EQ(ExportConnection(state, id, file), ExportResult::Written);
    EXPECT_TRUE(std::filesystem::exists(txt::ToUtf8(file)));
    EXPECT_EQ(ImportConnection(state, file).status, ImportStatus::Imported);
}

}  // namespace
