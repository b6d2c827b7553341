#include "core/config/config_database.h"

void ConfigDatabase::Open(std::u16string_view connectString) {
    const auto lock = Lock();
    connection_.Connect(connectString);
}

void ConfigDatabase::Close() noexcept {
    const auto lock = Lock();
    prepared_.clear();
    connection_.Disconnect();
}

odbc::Statement& ConfigDatabase::Prepared(std::u16string_view sql) {
    const auto lock = Lock();
    if (const auto it = prepared_.find(sql); it != prepared_.end()) {
        return *it->second;
    }
    auto statement = std::make_unique<odbc::Statement>(connection_);
    statement->Prepare(sql);
    return *prepared_.emplace(std::u16string(sql), std::move(statement)).first->second;
}
