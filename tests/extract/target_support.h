// Target-database tests run once per ODBC driver: an SQLite file through "SQLite3" and
// the private PostgreSQL server through "PostgreSQL Unicode".
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/odbc/connection.h"
#include "tests/fixtures/temp_dir.h"

namespace extract_test {

enum class Driver { Sqlite, Postgres };

// Column types in each dialect.
struct Dialect {
    std::u16string autoKey;  // auto-increment primary key
    std::u16string integer;
    std::u16string numeric;  // NUMERIC(10,2)
    std::u16string date;
    std::u16string timestamp;
    std::u16string blob;
    std::u16string longText;
    std::u16string boolean;
};

class TargetTest : public ::testing::TestWithParam<Driver> {
  protected:
    void SetUp() override;
    void TearDown() override;

    bool IsPostgres() const { return GetParam() == Driver::Postgres; }
    const std::u16string& ConnectString() const { return connectString_; }
    const Dialect& Types() const;
    // A connect string that cannot be opened, with a password in it.
    std::u16string BrokenConnectString() const;

    // Runs statements on a connection of its own.
    void Exec(const std::u16string& sql);
    // A table name of this test, dropped again at its end.
    std::u16string Table(const std::u16string& suffix = u"");
    // "q" + name with quotes doubled + "q".
    static std::u16string Q(const std::u16string& name);
    // Number of rows of a table.
    std::int64_t RowCount(const std::u16string& table);

    std::u16string connectString_;

  private:
    std::unique_ptr<fixtures::TempDir> dir_;
    std::vector<std::u16string> tables_;
};

std::string DriverName(const ::testing::TestParamInfo<Driver>& info);

}  // namespace extract_test
