// The recorder's trigger times: a ring of the last sixteen times (Unix seconds) at which the
// trigger tap fired, written by the sound thread and read by the main window's time display,
// both through the functions below, which hold the ring's lock.
#pragma once

#include <cstdint>

inline constexpr int SOUND_TRIGGER_RING_SIZE = 16;
extern long double SOUND_TriggerTimes[SOUND_TRIGGER_RING_SIZE];
extern int32_t SOUND_TriggerTimeHead;  // entries written

void SOUND_ClearTriggerTimes();
void SOUND_AddTriggerTime(long double unixTime);
// The newest entry; 0 while the ring is empty.
long double SOUND_GetLatestTriggerTime();
// The earliest stored trigger time after the given time (Unix seconds); negative when none.
double SOUND_GetNextTriggerTime(double afterTime);
