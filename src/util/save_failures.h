// Failed saves of the files the program rewrites (settings, side files). Each goes to the error
// history; the main window shows the latest in its status line and, when the program ends, the
// failures not shown yet, and ends with a non-zero exit status. Any thread may report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct T_SaveFailure {
    std::string Text;     // as in the error history: what, the full path and the reason
    std::string Summary;  // short, for the status line: the file's name and the reason
};

// Enters "<format's text>: <the text of errno value error>" in the error history as an error and
// keeps it with the summary "Cannot save <name of path>: <reason>".
void UTL_ReportSaveFailure(const char* path, int error, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Number of failures reported since the program started.
int32_t UTL_SaveFailureCount();

// The failures after the first `count`, oldest first. Only the latest UTL_KEPT_SAVE_FAILURES are
// kept.
constexpr int32_t UTL_KEPT_SAVE_FAILURES = 16;
std::vector<T_SaveFailure> UTL_SaveFailuresSince(int32_t count);
