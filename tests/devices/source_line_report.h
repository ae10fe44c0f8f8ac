// The sound module's report of where each unit's thread was last, as it lands in the debug log
// when the sound thread does not end in time. The log stays open to the end of its process, so
// the report is written by a forked child (which inherits the positions as they stand).
#pragma once

#include <string>

#include "engine/sound_module.h"
#include "support/test_support.h"
#include "util/debug_log.h"
#include "util/memory.h"

namespace test_support {

inline std::string LastSourceLinesReport()
{
    TempDir dir;
    const std::string log = dir.file("debug_run_log.txt");
    const int rc = RunInChild([&] {
        if (!UTL_IsInitialised()) UTL_Init();  // the log writes only once the module is set up
        UTL_StartLogFile(log.c_str());
        SOUND_LogLastSourceLines();
        return 0;
    });
    return rc == 0 ? ReadFile(log) : std::string();
}

}  // namespace test_support
