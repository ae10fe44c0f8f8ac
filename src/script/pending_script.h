// Stand-ins for the automation that is not built yet: the scheduled and periodic actions and
// their window, as far as the main loop drives them.
#pragma once

#include <cstdint>

// Shows the local time in the periodic-action window when it is visible. No window yet.
inline void PERISCED_ShowCurrentTime(const char* /*text*/) {}

// Runs the scheduled actions due in the local second. No schedule yet.
inline void PERISCED_RunScheduledActions(int64_t /*localSecond*/) {}

// 0 when the periodic macros are due, else the seconds to the next periodic event (-1 none).
inline int PERISCED_CheckPeriodicInterval(int64_t /*utcSecond*/, double /*exactTime*/)
{
    return -1;
}

// The scheduler's countdown to its next event in seconds, -1 when none.
inline int PERISCED_SecondsToNextScheduledEvent()
{
    return -1;
}

// Refreshes the periodic-action window's status when it is visible. No window yet.
inline void PERISCED_RefreshStatusWhenVisible() {}
