// Timing for scripts: twenty timers that scripts start, stop and poll, ten event words
// through which the program tells each caller kind that something happened, and ten queued
// event times. Everything is polled by scripts; nothing fires by itself. The time comes from
// the interpreter's clock (CLI_GetCurrentUnixTime).
#pragma once

#include <cstdint>

#include "script/interpreter_types.h"

// iStopped bit: the timer was stopped, or a one-shot timer's expiry was acknowledged.
constexpr int32_t CLI_TIMER_STOPPED = 0x1;

struct T_CLI_Timer {
    int32_t iMode;          // 0 one-shot, 1 periodic
    int32_t iStopped;       // CLI_TIMER_STOPPED
    double dblInterval_s;   // interval in seconds
    double dblExpiry;       // Unix seconds; 0 = never started
};

constexpr int CLI_NUM_TIMERS = 20;
constexpr int CLI_NUM_EVENT_WORDS = 10;
constexpr int CLI_NUM_QUEUED_EVENTS = 10;
constexpr int CLI_EVENT_GENERAL = 0;
constexpr int CLI_EVENT_INIT = 1;

// The timers, for inspection (timer0 .. timer19).
extern T_CLI_Timer CLI_Timers[CLI_NUM_TIMERS];

void CLI_InitTimers();
void CLI_ExitTimers();
void CLI_InitEvents();
void CLI_ExitEvents();
void CLI_InitQueuedEvents();

// ORs the mask into event word index (bit k = caller kind k). Returns 0, or -8 for an index
// above 9.
int CLI_SetEventFlags(int index, uint32_t mask);

// The event word (for inspection).
uint32_t CLI_GetEventFlags(int index);

// "timer" followed by its number, as command or function (cursor at the digits).
int CLI_HandleTimer(T_CLI_Context* context, T_CLI_Value* result);

// "event" "(" ["init"] ["," ("r" | expression)] ")".
int CLI_HandleEvent(T_CLI_Context* context, T_CLI_Value* result);

// "queue_event" "(" time "," tolerance ")".
int CLI_HandleQueueEvent(T_CLI_Context* context, T_CLI_Value* result);

// "queued_event": clears every queued time that has come; 1 when one did, else 0.
int CLI_PollQueuedEvents();

// The queued times (for inspection), 0 or less = free.
extern double CLI_QueuedEventTimes[CLI_NUM_QUEUED_EVENTS];
