// The one exception type of the ODBC layer: what the driver (or the driver manager)
// reported for a failed call, with the call site in our code.
#pragma once

#include <stdexcept>
#include <string>

namespace odbc {

class Error : public std::runtime_error {
public:
    // `text` is the diagnostic text, several records joined by "\n"; `state` and
    // `native` belong to the first record. what() is "[state] text" in UTF-8.
    Error(std::u16string state, int native, std::u16string text, std::string where = {});

    // Five-character SQLSTATE ("HY000", "08001"); empty when the driver gave none.
    const std::u16string& state() const { return state_; }
    // The driver's own error number; differs between drivers.
    int native() const { return native_; }
    // The driver's diagnostic text, as MFC-era callers showed it to the user.
    const std::u16string& text() const { return text_; }
    // "file:line" of the failed call.
    const std::string& where() const { return where_; }

private:
    std::u16string state_;
    int native_;
    std::u16string text_;
    std::string where_;
};

// A statement that the program ended itself where the driver would not: SQLSTATE HY008
// ("operation canceled") with one of these native numbers.
inline constexpr int kEndedByStop = -8001;
inline constexpr int kEndedAtTimeOut = -8002;
inline bool EndedAtTimeOut(const Error& e) {
    return e.state() == u"HY008" && e.native() == kEndedAtTimeOut;
}

// True when the driver gave up waiting: a time-out (HYT00) or a database another program
// keeps locked (the SQLite driver's "database is locked" and "database table is locked").
bool IsWaitError(const std::u16string& sqlState, const std::u16string& text);

}  // namespace odbc
