// Short texts that describe a target column for people: type with size, nullability.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/state/app_state.h"

class DBFieldsContext;

// Throw std::invalid_argument for an index outside the field list.
std::u16string DescribeColumnType(std::size_t field, const DBFieldsContext& ctx,
                                  const CAppState& state = AppState());
std::u16string DescribeNullable(std::size_t field, const DBFieldsContext& ctx);

// "1.50 KB", "1,000 B"; German UI: "1,50 KB", "1.000 B".
std::u16string FormatByteSize(std::uint64_t count, const CAppState& state = AppState());
std::u16string FormatGroupedNumber(std::uint64_t number, const CAppState& state = AppState());
