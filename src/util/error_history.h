// The error history: the program-wide list of events and errors that the debug window shows.
// Entries may be entered from any thread; the debug window drains them on the main thread.
#pragma once

#include <atomic>
#include <cstdint>

// Levels in use (any integer is accepted).
constexpr int DEBUG_LEVEL_INFO = 5;
constexpr int DEBUG_LEVEL_WARNING = 10;
constexpr int DEBUG_LEVEL_ERROR = 20;
constexpr int DEBUG_LEVEL_SEVERE = 50;

constexpr int DEBUG_ERROR_HISTORY_SIZE = 64;       // slots; at most 63 unread entries
constexpr int DEBUG_ERROR_HISTORY_TEXT_SIZE = 512; // characters per entry, terminator included

struct T_ErrorHistoryEntry {
    int32_t iLevel;
    char sz511Text[DEBUG_ERROR_HISTORY_TEXT_SIZE];
};

// Set when an error should open the debug window on its "Error History" page; the main loop
// (or whatever opens the debug window) clears it.
extern std::atomic<int32_t> DEBUG_OpenWindowRequest;

// Enters one event. time: Unix seconds; -1 = now; 0 or below = no time stamp.
// reserved is ignored (callers pass 0).
void DEBUG_EnterErrorHistory(int level, int reserved, double time, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Takes the oldest unread entry out of the ring for the debug window; 1 when one was taken.
int DEBUG_ReadErrorHistory(T_ErrorHistoryEntry* entry);

// Error paths call this so that a breakpoint on it catches them; it does nothing.
void DEBUG_BreakHook();
