// The stream log ring: connection and stream messages of any thread, shown by the main loop in
// the web-stream window's connection log. Writers never wait: each claims an entry with one
// atomic step, fills it and marks it ready; the reader takes entries in order and stops at one
// that is claimed but not filled yet, so it never shows a half-written text. A writer claims
// only an entry the reader has finished with: when the reader is a whole ring behind, new
// messages are dropped rather than written into entries it may be copying.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

constexpr int APP_STREAM_LOG_ENTRIES = 256;
constexpr int APP_STREAM_LOG_TEXT = 512;

struct T_StreamLogEntry {
    std::atomic<int32_t> Ready{0};  // 1 from the writer's last byte to the reader's copy
    int32_t Flags = 0;
    char Text[APP_STREAM_LOG_TEXT] = {};
};

struct T_StreamLogRing {
    T_StreamLogEntry Entries[APP_STREAM_LOG_ENTRIES];
    std::atomic<uint32_t> WriteCount{0};  // entries claimed so far; the write index is its low 8 bits
    std::atomic<uint32_t> ReadCount{0};   // entries read so far; the read index is its low 8 bits
};

extern T_StreamLogRing StreamLogRing;

// Flags bit of QueueStreamLogMessage (the network client adds it to its lines): the time of
// day ("hh:mm:ss.s ") goes in front of the text; the bit is not stored.
constexpr int APP_STREAM_LOG_TIME_OF_DAY = 0x8;

// printf-style; any thread. Flags may hold APP_STREAM_LOG_TIME_OF_DAY; remaining flags of 1
// also enter the text into the error history at level 20.
// Texts are cut to 511 bytes. While 256 entries wait unread, the message is dropped.
void QueueStreamLogMessage(int flags, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Main thread: hands every ready entry, oldest first, to the consumer and returns their number.
// Stops at the first entry that is claimed but not yet filled.
int APP_DrainStreamLog(const std::function<void(int flags, const char* text)>& consumer);

// Empties the ring (start-up and tests).
void APP_ClearStreamLog();
