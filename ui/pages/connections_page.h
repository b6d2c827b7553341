// The connections page: the connections by name with account, status and actions, the
// timer state, the run, log and new-connection links and the help box.
#pragma once

#include <string>

struct PageContext;

// The rows of the connections table, or one row saying there are none.
std::u16string ConnectionRows(const PageContext& pages);
std::u16string BuildConnectionsPage(const PageContext& pages);
// Builds and shows it; the current connection becomes -1.
void ShowConnectionsPage(const PageContext& pages);
