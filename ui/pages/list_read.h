// What can go wrong while a page reads a list from the configuration database.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

struct PageContext;

// At most this many rows are read for one list on a page.
inline constexpr std::size_t kMaxListedRows = 10000;

struct ListProblems {
    std::optional<std::u16string> error;  // the driver's text of a database error
    bool cut = false;                     // more than kMaxListedRows rows
};

// Shows the database error in a message box and logs a cut list. Call it with no
// database lock held.
void ReportListProblems(const PageContext& pages, const ListProblems& problems);
