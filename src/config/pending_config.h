// Stand-ins for the configuration records until the configuration exists: only the
// fields that the foundation utilities read.
#pragma once

#include <cstdint>

struct T_MConfig {
    int32_t StopBuggingMe;
    int32_t AutoOpenErrorWindow;  // 1 = errors in the error history open the debug window
};

inline T_MConfig MConfig{};
