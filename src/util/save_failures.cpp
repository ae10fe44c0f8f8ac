// The record of failed saves: a count and the latest failures, under one lock.
#include "util/save_failures.h"

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>

#include "util/error_history.h"
#include "util/text_utils.h"

namespace {

struct SaveFailures {
    std::mutex lock;
    int32_t count = 0;
    std::deque<T_SaveFailure> latest;  // failures count - size .. count - 1
};

SaveFailures& Failures()
{
    static SaveFailures failures;
    return failures;
}

std::string NameOf(const char* path)
{
    const std::string text = path != nullptr ? path : "";
    const size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

}  // namespace

void UTL_ReportSaveFailure(const char* path, int error, const char* format, ...)
{
    const std::string reason = UTL_GetSystemErrorText(error);
    char what[DEBUG_ERROR_HISTORY_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
    T_SaveFailure failure{std::string(what) + ": " + reason, "Cannot save " + NameOf(path) + ": " + reason};
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "%s", failure.Text.c_str());
    SaveFailures& failures = Failures();
    std::lock_guard<std::mutex> guard(failures.lock);
    ++failures.count;
    failures.latest.push_back(std::move(failure));
    if (failures.latest.size() > static_cast<size_t>(UTL_KEPT_SAVE_FAILURES)) failures.latest.pop_front();
}

int32_t UTL_SaveFailureCount()
{
    SaveFailures& failures = Failures();
    std::lock_guard<std::mutex> guard(failures.lock);
    return failures.count;
}

std::vector<T_SaveFailure> UTL_SaveFailuresSince(int32_t count)
{
    SaveFailures& failures = Failures();
    std::lock_guard<std::mutex> guard(failures.lock);
    const int32_t firstKept = failures.count - static_cast<int32_t>(failures.latest.size());
    std::vector<T_SaveFailure> since;
    for (int32_t i = count > firstKept ? count : firstKept; i < failures.count; ++i) {
        since.push_back(failures.latest[static_cast<size_t>(i - firstKept)]);
    }
    return since;
}
