// The files of the periodic and FFT exports: opened for appending (created when missing, readable
// by other programs while they grow), told apart as disk files or channels (a named pipe, a
// serial port), and written whole or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct T_ExportOpenResult {
    int Handle = -1;        // -1 when the open failed
    bool DiskFile = false;  // a regular file; otherwise a channel
    int64_t Size = 0;       // of a disk file
    std::string Reason;     // the system's text when the open failed
};

// Opens the path for appending. A channel without a reader fails at once instead of blocking
// the main thread; once open, writes wait as usual.
T_ExportOpenResult EXPORT_OpenForAppend(const std::string& path);

// Writes all of the text; false with the system's reason when any part could not be written.
bool EXPORT_WriteAll(int handle, const char* text, size_t length, std::string* reason);
