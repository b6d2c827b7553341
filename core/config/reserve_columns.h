// The forty reserve columns TEXT0-9, INT0-9, MEMO0-9 and DATE0-9 of the accounts and
// connections tables, bound in this order.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/config/config_recordset.h"

void ExchangeReserveColumns(FieldExchange& fx, std::array<std::u16string, 10>& text,
                            std::array<std::int32_t, 10>& ints, std::array<ByteArray, 10>& memo,
                            std::array<txt::Time, 10>& dates);
