// The list of every account row (all types), for finding a connection's address.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/pages/list_read.h"

class CAppState;

struct AccountListEntry {
    int id = 0;
    std::u16string email;
};

// The accounts in the database's order.
std::vector<AccountListEntry> LoadAccountList(CAppState& state, ListProblems& problems);

// The address of the last entry with this ID; nothing when there is none.
std::optional<std::u16string> FindAccountEmail(const std::vector<AccountListEntry>& list, int id);
