// Processor load from the first line of /proc/stat ("cpu  user nice system idle iowait
// irq softirq steal guest guest_nice", in clock ticks).
#include "util/cpu_load.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string g_statPath = "/proc/stat";
uint64_t g_previousIdle = 0;
uint64_t g_previousTotal = 0;

struct CpuTimes {
    uint64_t idle = 0;   // idle and waiting for input/output
    uint64_t total = 0;  // idle and busy
};

// Parses the summary line. Guest times are left out: the kernel counts them in user and
// nice already.
bool ParseCpuLine(const char* line, CpuTimes& times)
{
    if (line[0] != 'c' || line[1] != 'p' || line[2] != 'u' || line[3] != ' ') return false;
    const char* p = line + 3;
    const char* end = p;
    while (*end != '\0' && *end != '\n') ++end;
    uint64_t fields[8] = {};
    int count = 0;
    while (count < 8) {
        while (p < end && *p == ' ') ++p;
        if (p == end) break;
        const auto result = std::from_chars(p, end, fields[count]);
        if (result.ec != std::errc()) break;
        p = result.ptr;
        ++count;
    }
    if (count < 4) return false;  // user, nice, system and idle are always there
    times.idle = fields[3] + fields[4];
    times.total = 0;
    for (int i = 0; i < count; ++i) times.total += fields[i];
    return true;
}

bool ReadCpuTimes(CpuTimes& times)
{
    FILE* file = std::fopen(g_statPath.c_str(), "re");
    if (file == nullptr) return false;
    char line[512];
    const bool ok = std::fgets(line, sizeof line, file) != nullptr && ParseCpuLine(line, times);
    std::fclose(file);
    return ok;
}

}  // namespace

double UTL_GetCpuLoad()
{
    CpuTimes now;
    if (!ReadCpuTimes(now)) return -1.0;
    const double deltaIdle =
        static_cast<double>(now.idle) - static_cast<double>(g_previousIdle);
    const double deltaTotal =
        static_cast<double>(now.total) - static_cast<double>(g_previousTotal);
    g_previousIdle = now.idle;
    g_previousTotal = now.total;
    if (deltaTotal <= 0.0) return 1.0;
    double load = 1.0 - deltaIdle / deltaTotal;
    // The kernel's iowait count may step backwards; keep the result a fraction.
    if (load < 0.0) load = 0.0;
    if (load > 1.0) load = 1.0;
    return load;
}

void UTL_SetCpuStatFile(const char* path)
{
    g_statPath = path ? path : "/proc/stat";
    g_previousIdle = 0;
    g_previousTotal = 0;
}
