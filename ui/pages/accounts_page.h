// The accounts page: one row per mail account with edit and delete links.
#pragma once

#include <string>

struct PageContext;

// The rows of the accounts table (accounts of TYPE 0 by EMAIL), or one row saying there
// are none.
std::u16string AccountRows(const PageContext& pages);
std::u16string BuildAccountsPage(const PageContext& pages);
// Builds and shows it; the current connection becomes -1.
void ShowAccountsPage(const PageContext& pages);
