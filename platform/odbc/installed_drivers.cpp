/*
 * Reads the driver manager's list of installed drivers and, for a given driver, the library file
 * named by its "Driver" entry in odbcinst.ini. InstalledDriverEntries and FindDriver each take a
 * fresh list from InstalledDrivers and keep nothing between calls, so every call sees the
 * installation as it is at that moment.
 */
#include "platform/odbc/installed_drivers.h"

#include <odbcinst.h>

#include "platform/odbc/odbc_private.h"

namespace odbc {

std::vector<std::u16string> InstalledDrivers() {
    // A list of NUL-terminated names ending with an empty name.
    std::vector<SQLWCHAR> buf(16384);
    for (;;) {
        WORD used = 0;
        if (!SQLGetInstalledDriversW(buf.data(), static_cast<WORD>(buf.size()), &used)) {
            return {};
        }
        // When the reported length is more than two units short of the buffer, the whole list fit.
        // Otherwise the list is read again into 65535 units, the most a WORD can state, and the
        // size test ends the loop after that second read.
        if (used + 2u < buf.size() || buf.size() >= 65535) {
            break;
        }
        buf.assign(65535, 0);
    }
    std::vector<std::u16string> names;
    const char16_t* p = detail::U(buf.data());
    const char16_t* end = p + buf.size();
    // Each name ends at its NUL, and an empty name (two NULs in a row) ends the list. The bound on
    // `end` stops the walk if the final empty name is missing.
    while (p < end && *p != u'\0') {
        const char16_t* q = p;
        while (q < end && *q != u'\0') {
            ++q;
        }
        names.emplace_back(p, q);
        p = q + 1;
    }
    return names;
}

std::vector<DriverEntry> InstalledDriverEntries() {
    std::vector<DriverEntry> entries;
    for (auto& name : InstalledDrivers()) {
        std::u16string file = DriverFile(name);
        entries.push_back({std::move(name), std::move(file)});
    }
    return entries;
}

std::u16string FindDriver(std::u16string_view fragment) {
    for (auto& name : InstalledDrivers()) {
        if (name.find(fragment) != std::u16string::npos) {
            return name;
        }
    }
    return {};
}

std::u16string DriverFile(std::u16string_view driverName) {
    const std::u16string section(driverName);
    // The length passed is one unit short of the zeroed array, so U(buf) always finds a
    // terminator.
    SQLWCHAR buf[1024] = {};
    const int n =
        SQLGetPrivateProfileStringW(detail::W(section.c_str()), detail::W(u"Driver"),
                                    detail::W(u""), buf, 1023, detail::W(u"odbcinst.ini"));
    if (n <= 0) {
        return {};
    }
    return std::u16string(detail::U(buf));
}

}  // namespace odbc
