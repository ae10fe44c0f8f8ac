// Where the receivers' threads were last: each stores the source line it passes before a call
// that may block (a driver call, a socket wait, a wait for bytes). When the sound thread does not
// end in time, the sound module's report names these lines, so that a hang in a receiver shows
// which thread and which call it sits in.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<int32_t> SDR14_LineUsb;     // the SDR-IQ's USB worker
extern std::atomic<int32_t> SDR14_LineTcp;     // the SDR-IQ's network worker
extern std::atomic<int32_t> SDR14_LineFifo;    // the SDR-IQ's message worker
extern std::atomic<int32_t> PERSEUS_Line;      // the Perseus control's operations
extern std::atomic<int32_t> PERSEUS_LineUsb;   // the Perseus driver's block callback

// Stores the current source line into one of the variables above.
#define RECEIVER_PASS(variable) (variable).store(__LINE__, std::memory_order_relaxed)
