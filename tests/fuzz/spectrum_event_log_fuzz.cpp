// Fuzz target of the spectrum event log's loader: arbitrary bytes as "SpecEventLog.txt". The
// events must come out in time order, and a file the log wrote must read back into the same
// file when saved again (for times and frequencies a note can sensibly have).
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "util/spectrum_event_log.h"

namespace {

const std::string& Folder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/telvoro_event_log_fuzz_XXXXXX";
        if (mkdtemp(name) == nullptr) abort();
        static std::string kept = name;
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(kept, ec);
        });
        return std::string(name);
    }();
    return folder;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) abort();
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Walks the list forward; checks the order and whether every event is one a user could add
// (from a second after the start of 1970 to 2200, below a terahertz).
bool WalkInOrder(const CSpecEventLog& log, bool* sensible)
{
    *sensible = true;
    double time = -1e308;
    double previous = -1e308;
    int count = 0;
    double eventTime = 0.0;
    double frequency = 0.0;
    char text[8];
    // Events of equal time are stepped over together: look them up one time after another.
    while (log.GetNextEvent(time, &eventTime, &frequency, nullptr, text, sizeof text) == 1) {
        if (!(eventTime > previous) || ++count > 1000000) return false;
        if (!(eventTime >= 1.0 && eventTime < 7.3e9 && std::fabs(frequency) < 1e12)) {
            *sensible = false;
        }
        previous = eventTime;
        time = eventTime;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = Folder() + "/input.txt";
    const std::string first = Folder() + "/first.txt";
    const std::string second = Folder() + "/second.txt";
    WriteFile(input, data, size);

    CSpecEventLog log;
    if (log.LoadFromFile(input.c_str()) != 1) abort();
    bool sensible = true;
    if (!WalkInOrder(log, &sensible)) abort();
    unlink(first.c_str());
    if (log.SaveToFile(first.c_str()) != 1) return 0;  // nothing to save

    CSpecEventLog again;
    if (again.LoadFromFile(first.c_str()) != 1) abort();
    if (again.IsModified() != 0) abort();
    if (again.SaveToFile(second.c_str()) != 1) abort();
    if (sensible && ReadFile(first) != ReadFile(second)) abort();
    return 0;
}
