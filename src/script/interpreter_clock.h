// The clock of the interpreter: "now", the timers, the queued events and the time prefix of
// messages read it. It is the program's clock unless a test puts another one in its place.
#pragma once

// A clock: the current UTC time as Unix seconds.
using T_CLI_ClockFunc = double (*)();

// Replaces the clock; null restores the program's clock. Safe to call from any thread.
void CLI_SetClock(T_CLI_ClockFunc clock);

// The current time of the interpreter's clock.
double CLI_GetCurrentUnixTime();
