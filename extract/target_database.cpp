#include "extract/target_database.h"

namespace odbc {
class Connection {};
}  // namespace odbc

DBFieldsDatabase::DBFieldsDatabase() = default;
DBFieldsDatabase::~DBFieldsDatabase() {
    Close();
}

bool DBFieldsDatabase::IsOpen() const {
    return connection_ != nullptr;
}

void DBFieldsDatabase::Close() {
    connection_.reset();
}
