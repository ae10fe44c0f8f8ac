// The trigger-time ring: the last 256 times (Unix seconds, -1 = empty) at which a trigger fired,
// filled by the universal trigger, the chain, the interpreter and the circuit window, and read
// by the recorder, the spectrum analysis and the interpreter. The sound thread adds while the
// main thread reads, so every function holds the ring's lock for a few lines.
#pragma once

#include <cstdint>

inline constexpr int SOUND_TRIGGER_RING_SIZE = 256;
extern long double SOUND_TriggerTimes[SOUND_TRIGGER_RING_SIZE];
extern int32_t SOUND_TriggerTimeHead;  // the write index, 0..255

// Sets all times to -1 and the index to 0.
void SOUND_ClearTriggerTimes();
// Stores a time unless it equals the last one added.
void SOUND_AddTriggerTime(long double unixTime);
// The latest stored time; -1 while the ring is empty.
long double SOUND_GetLatestTriggerTime();
// The earliest stored time more than a microsecond after the given one; -1 when none.
double SOUND_GetNextTriggerTime(double afterTime);
