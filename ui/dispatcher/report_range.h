// Local-time ranges of the report filter.
#pragma once

#include <utility>

#include "platform/text/clock.h"

// 00:00:00 to 23:59:59 of the local day of `now`.
std::pair<txt::Time, txt::Time> TodayRange(txt::Time now);
