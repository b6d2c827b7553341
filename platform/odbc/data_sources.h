// The data sources (DSNs) the driver manager knows: the user's (~/.odbc.ini) and the
// system's (odbc.ini).
#pragma once

#include <string>
#include <vector>

namespace odbc {

struct DataSource {
    std::u16string name;
    std::u16string driver;  // the driver's description as the driver manager gives it
    bool system = false;
};

// User data sources first, then system ones; empty when none can be listed.
std::vector<DataSource> DataSources();

}  // namespace odbc
