// Owner of one ODBC handle (environment, connection or statement): move-only, freed
// with SQLFreeHandle when the owner goes. Keeps <sql.h> out of the public headers.
#pragma once

namespace odbc {

class Handle {
public:
    // Handle types, as SQL_HANDLE_ENV, SQL_HANDLE_DBC and SQL_HANDLE_STMT.
    static constexpr short kEnv = 1;
    static constexpr short kDbc = 2;
    static constexpr short kStmt = 3;

    Handle() = default;
    Handle(short type, void* handle) : type_(type), handle_(handle) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept;
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    void* get() const { return handle_; }
    short type() const { return type_; }
    explicit operator bool() const { return handle_ != nullptr; }
    // Frees the handle now (never throws).
    void reset() noexcept;

private:
    short type_ = 0;
    void* handle_ = nullptr;
};

}  // namespace odbc
