// Whether a connect string that came from elsewhere (an imported connection) may be handed
// to a driver: the driver manager and the driver it names read it alike, and every keyword
// is one that driver takes without loading code, writing files, running SQL or setting
// anything outside the connection.
//
// Read alike means: "keyword=value" pairs split at ";", each keyword a plain word of
// letters, digits and "_" given once; a value in braces ends at its first "}", which ";" or
// the end follows, and stands only where the driver reads braces as well; no "{" or "}"
// elsewhere (psqlODBC reads "}}" as "}" and a braced value at the string's end up to the
// end, the driver manager ends it at the first "}"), no control characters. DRIVER names an
// installed driver or DSN a known data source, one of the two, letter case aside (as the driver
// manager finds them).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/odbc/data_sources.h"
#include "platform/odbc/installed_drivers.h"

namespace odbc {

// The driver families with known keyword lists; Other takes only UID and PWD.
enum class DriverFamily { Other, Sqlite, Postgres };

// The family of a driver library file ("libsqlite3odbc.so", "/usr/lib/.../psqlodbcw.so").
DriverFamily FamilyOfDriverFile(std::u16string_view file);

bool IsHarmlessConnectString(std::u16string_view connectString,
                             const std::vector<DriverEntry>& drivers,
                             const std::vector<DataSource>& sources);

// The same with the drivers and data sources of this computer.
bool IsHarmlessConnectString(std::u16string_view connectString);

}  // namespace odbc
