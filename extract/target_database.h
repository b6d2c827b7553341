// The target connection of a field context, and the INSERT of one row per message.
#pragma once

#include <memory>
#include <string>

class DBFieldsContext;

namespace odbc {
class Connection;
class Statement;
}  // namespace odbc

class DBFieldsDatabase {
public:
    DBFieldsDatabase();
    ~DBFieldsDatabase();
    DBFieldsDatabase(const DBFieldsDatabase&) = delete;
    DBFieldsDatabase& operator=(const DBFieldsDatabase&) = delete;

    // The context whose fields are bound; while null, BindParameters binds nothing.
    DBFieldsContext* context = nullptr;

    bool IsOpen() const;
    void Close();

private:
    std::unique_ptr<odbc::Connection> connection_;
};
