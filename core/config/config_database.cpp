#include "core/config/config_database.h"

void ConfigDatabase::Open(std::u16string_view connectString) {
    const auto lock = Lock();
    connection_.Connect(connectString);
}

void ConfigDatabase::Close() noexcept {
    const auto lock = Lock();
    connection_.Disconnect();
}
