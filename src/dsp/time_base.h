// The program's clock: UTC as Unix seconds, the high-resolution (monotonic) counter and its
// conversion to Unix time, elapsed-time helpers, the local time-zone offset for display,
// setting the system clock, and the loop that tracks the offset between the time implied
// by the audio samples and the PC clock.
//
// The counter is CLOCK_MONOTONIC in nanoseconds (frequency 1e9). Globals that several
// threads read and write are atomics; TIM_GetCurrentUnixTime keeps no state at all.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

// Seconds per counter tick (1.0 until TIM_Init) and the Unix time at counter value 0:
// Unix time = counter * TIM_CounterPeriod + TIM_CounterOffset.
extern std::atomic<double> TIM_CounterPeriod;
extern std::atomic<double> TIM_CounterOffset;

// Seconds added to UTC for displayed local times; taken from the operating system's time
// zone while TIM_AutoLocalTimeOffset is true (the start value).
extern std::atomic<double> TIM_LocalTimeOffset;
extern std::atomic<bool> TIM_AutoLocalTimeOffset;

// Resolution of the system clock in seconds (set by TIM_Init).
extern std::atomic<double> TIM_SystemTickInterval;

// State of the tracking loop (written by the sound thread, read anywhere).
extern std::atomic<double> TIM_AudioTimeBase;
extern std::atomic<double> TIM_AudioTimeOffset;
extern std::atomic<double> TIM_OffsetIntegrator;    // kept within -50..+50
extern std::atomic<double> TIM_LastTimeDifference;  // PC time minus audio-derived time, seconds

// Calibrates counter period and offset against the system clock; sets the local-time offset
// when it is automatic.
void TIM_Init();

// Stores the current counter value (nanoseconds of the monotonic clock). Null is ignored.
void TIM_ReadPerformanceCounter(int64_t* counter);

// Time since a counter value read earlier, truncated; 0 for a null pointer. Results beyond
// the range of int are held at its limits.
int TIM_GetElapsedMicroseconds(const int64_t* start);
int TIM_GetElapsedMilliseconds(const int64_t* start);

// Local time minus UTC in seconds, daylight saving included; 0 when the zone is unknown.
double TIM_GetLocalTimeZoneOffset();

// Takes a measured counter frequency (Hz) for the counter period when it lies strictly
// within 0.9..1.1 times the nominal one (returns 1); otherwise the nominal frequency is
// used and the result is 0.
int TIM_SetPerformanceCounterFrequency(double measuredFrequency);

// The system clock in Unix seconds, millisecond resolution.
double TIM_GetSystemUnixTime();

// Sets the system clock (whole milliseconds, truncated). 1 on success, 0 when the system
// refuses (the process lacks CAP_SYS_TIME) or the time cannot be represented.
int TIM_SetSystemTime(double unixSeconds);

// What TIM_SetSystemTime hands to the system for a Unix time: whole seconds and whole
// milliseconds (as nanoseconds), both truncated. False when the time is not representable.
bool TIM_UnixTimeToSystemClock(double unixSeconds, timespec* clock);

// The counter in seconds (counter * TIM_CounterPeriod), from an arbitrary origin.
double TIM_GetPerformanceCounterTime();

// The current UTC time as Unix seconds. Safe from any thread.
double TIM_GetCurrentUnixTime();

// Restarts the tracking loop's audio time base: TIM_AudioTimeBase = base, offset 0; the next
// step counts no elapsed time.
void TIM_ResetTimeOffset(double audioTimeBase);

// audio time + TIM_AudioTimeBase + TIM_AudioTimeOffset.
double TIM_AudioTimeToPcTime(double audioTime);

// One step of the tracking loop, with the PC time and the audio time of one chunk, the caller
// saying whether the sample clock is the primary time source (the sound thread answers from
// the settings it took at the chunk's start); only then does the loop steer.
void TIM_UpdateTimeOffset(double pcTime, double audioTime, bool sampleClockIsPrimary);
