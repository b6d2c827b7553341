// The ODBC drivers installed with the driver manager (odbcinst.ini), in its order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace odbc {

// Empty when the list cannot be read.
std::vector<std::u16string> InstalledDrivers();

// An installed driver with its library file ("Driver" entry; empty when missing).
struct DriverEntry {
    std::u16string name;
    std::u16string file;
};
std::vector<DriverEntry> InstalledDriverEntries();

// The first installed driver whose name contains `fragment` (case-sensitive); empty
// when none does.
std::u16string FindDriver(std::u16string_view fragment);

// The "Driver" entry (the driver's library file) of an installed driver; empty when the
// driver or the entry is missing.
std::u16string DriverFile(std::u16string_view driverName);

}  // namespace odbc
