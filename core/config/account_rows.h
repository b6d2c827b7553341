// Deleting an account row and reading its address, by account ID (ZARVINDO_ACCOUNTS).
// Nothing is shown or logged.
#pragma once

#include <cstdint>
#include <string>

class CAppState;

// 0 when the database cannot be opened or the row cannot be read or deleted; else 1,
// also when no row has the ID. Connections keep their ACCOUNTID.
int DeleteAccount(CAppState& state, int id);

// EMAIL of the row, and its SERVERTYPE into `serverType` when given; the empty text,
// with `serverType` untouched, when there is no such row or no database.
std::u16string GetAccountEmail(CAppState& state, int id, std::int32_t* serverType = nullptr);
