// Fuzz target of the command-line splitter that every program start uses: arguments hold
// no separating blank outside quotes, and joining them again in quotes splits back to the same
// arguments.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process_spawn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> args = PLAT_SplitCommandLine(line);
    std::string joined;
    for (const std::string& a : args) {
        if (!joined.empty()) joined += ' ';
        joined += '"';
        for (const char c : a) {
            if (c == '"') joined += '"';  // a doubled quote inside quotes is one quote
            joined += c;
        }
        joined += '"';
    }
    if (PLAT_SplitCommandLine(joined) != args) abort();
    return 0;
}
