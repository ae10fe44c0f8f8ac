// The debug log: a plain text file of time-stamped lines, written from any thread.
#pragma once

#include <atomic>
#include <cstdint>

// 1 = every log line and error-history entry is also written to standard error (where a
// debugger or the terminal sees it). Loaded and saved with the user settings.
extern std::atomic<int32_t> UseOutputDebugString;

// Starts the log file anew: deletes any file of that name and writes the line that records
// when it was created. A null or empty path, or one that begins with a non-ASCII or control
// character, does nothing.
void UTL_StartLogFile(const char* path);

// Writes one line, prefixed with the UTC time of day, when the log is open (printf-style).
// At most 2,001 lines reach the file in one run.
void UTL_WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True once UTL_StartLogFile has named a file.
bool UTL_IsLogOpen();

// Ends writing to the file (the exit handler's last step).
void UTL_CloseLogFile();
