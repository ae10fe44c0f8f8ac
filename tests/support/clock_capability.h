// The right to set the system clock (CAP_SYS_TIME). Tests that reach code which sets the
// clock give that right up first, so a test run as root can never change the real clock.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace test_support {

inline bool HasCapSysTime()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("CapEff:", 0) == 0) {
            const unsigned long long caps = std::strtoull(line.c_str() + 7, nullptr, 16);
            return (caps & (1ULL << CAP_SYS_TIME)) != 0;
        }
    }
    return true;  // unknown: assume the right is there
}

// Removes CAP_SYS_TIME from this process's effective, permitted and inheritable sets.
inline bool DropCapSysTime()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    data[0].effective &= ~(1u << CAP_SYS_TIME);
    data[0].permitted &= ~(1u << CAP_SYS_TIME);
    data[0].inheritable &= ~(1u << CAP_SYS_TIME);
    return syscall(SYS_capset, &header, data) == 0 && !HasCapSysTime();
}

}  // namespace test_support
