// The interpreter's "SetSystemTime" sets the real clock when the process may. Every script test
// process gives that right up before the first test, so no test can change the machine's time.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "support/clock_capability.h"

namespace {

class NoClockSetting : public testing::Environment {
public:
    void SetUp() override
    {
        if (test_support::HasCapSysTime() && !test_support::DropCapSysTime()) {
            std::fprintf(stderr, "could not give up the right to set the clock; no tests run\n");
            std::_Exit(1);
        }
    }
};

const testing::Environment* const kNoClockSetting =
    testing::AddGlobalTestEnvironment(new NoClockSetting);

}  // namespace
