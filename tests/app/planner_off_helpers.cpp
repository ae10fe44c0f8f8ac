// Every window test starts the program in a fresh data folder, where the FFT planner would
// measure each plan again in child processes. Forking this (large, instrumented) process
// over and over slows every other test of the program several times over, so the window tests
// run with estimated plans. The tests of the planner itself start it explicitly.
#include <gtest/gtest.h>

#include "dsp/fft_plan_cache.h"

namespace {

class PlannerOff : public ::testing::Environment {
public:
    void SetUp() override { FFTPLAN_SetMeasuringAtInit(false); }
};

const ::testing::Environment* const kPlannerOff = ::testing::AddGlobalTestEnvironment(new PlannerOff);

}  // namespace
