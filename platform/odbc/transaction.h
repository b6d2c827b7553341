// Scope of one transaction: manual commit from construction, rolled back on
// destruction unless Commit() was called; auto-commit is switched on again either way.
#pragma once

#include "platform/odbc/connection.h"

namespace odbc {

class Transaction {
public:
    // Throws Error when manual commit cannot be set.
    explicit Transaction(Connection& connection);
    // Rolls back unless committed; never throws.
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Throws Error; a failed commit is rolled back by the destructor.
    void Commit();

private:
    Connection& connection_;
    bool committed_ = false;
};

}  // namespace odbc
