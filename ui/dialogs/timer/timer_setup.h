// The timer setup's values: the minutes between timed runs (0 = off) and the logon
// autostart entry; read when the dialog opens, stored when it ends with OK.
#pragma once

#include <cstdint>

class CAppState;

inline constexpr int kTimerMinutesMax = 1440;

struct TimerSettings {
    std::int64_t minutes = 0;
    bool autostart = false;
};

// The state's minutes and whether the autostart entry is there now.
TimerSettings LoadTimerSettings(const CAppState& state);

// Minutes below 0 become 0, above 1440 become 1440.
int ClampTimerMinutes(std::int64_t minutes);

// Writes the clamped minutes as TIMER of [CONFIG] in config.ini and into the state, and
// writes or removes the autostart entry.
void StoreTimerSettings(CAppState& state, const TimerSettings& settings);
