// Time-driven automation: the schedule (up to 50 rows, each a local time of day and a macro
// run once a day when that time is reached) and the periodic action (up to 20 macro lines run
// together every N seconds, optionally only inside a daily UTC window), with the script object
// "periodic". The main timer drives both; their settings live in UConfig.PeriodicActions.
#pragma once

#include <cstdint>
#include <string>

#include "script/interpreter_types.h"

// Runs the rows due at the local second (Unix time plus the UTC offset) and refreshes the
// nearest upcoming row.
void PERISCED_RunScheduledActions(int64_t localTime);

// 0 when the periodic action is due now (the due time then advances), a positive number of
// seconds until it is due, or -1 when it is off, its interval is below 1 s, or the time lies
// outside the daily window. out_now (may be null) receives utc_time.
int PERISCED_CheckPeriodicInterval(int64_t utcTime, long double* outNow);

// One cycle of the main timer at the UTC time nowUtc: runs the schedule rows due at its local
// second and, when the periodic action is due, its macro lines.
void PERISCED_RunDueActions(double nowUtc);
// What that cycle's check of the periodic action gave: seconds until it is due, 0 when it ran,
// -1 when it is off.
int PERISCED_SecondsToNextPeriodicAction();

// Seconds until the nearest upcoming schedule row (within 5939 s), -1 for none; and its row.
int PERISCED_SecondsToNextScheduledEvent();
int PERISCED_NextScheduledRow();

// Forgets the periodic due time, so the next check aligns it anew (after the window applied
// its settings or the conditional actions' calling options changed).
void PERISCED_ResetPeriodicDueTime();

// Back to the state at start: nothing seen yet, due time not aligned.
void PERISCED_Reset();

// The interpreter object "periodic": periodic.start, periodic.start(seconds), periodic.stop.
int CLI_HandlePeriodic(T_CLI_Context* context, T_CLI_Value* result);

// Registers "periodic" with the interpreter.
int PERISCED_RegisterScriptHandler();

// a - b folded onto the 24-hour circle: -43200..43200.
int32_t PERISCED_WrapDayDifference(int32_t a, int32_t b);

// "hh:mm:ss" of a second of the day.
std::string PERISCED_FormatTimeOfDay(int32_t seconds);

// h[:m[:s]] to seconds; parsing stops at the first field not introduced by ':'.
int32_t PERISCED_ParseTimeOfDay(const char* text);
