// The interpreter's clock, replaceable so that timers and events can be tested without
// waiting.
#include "script/interpreter_clock.h"

#include <atomic>

#include "dsp/sample_ring.h"
#include "dsp/time_base.h"

namespace {

double ProgramClock()
{
    return TIM_GetCurrentUnixTime();
}

// Messages take their time prefix from worker threads too, hence atomic.
std::atomic<T_CLI_ClockFunc> g_clock{&ProgramClock};

}  // namespace

void CLI_SetClock(T_CLI_ClockFunc clock)
{
    g_clock.store(clock != nullptr ? clock : &ProgramClock);
}

double CLI_GetCurrentUnixTime()
{
    return g_clock.load()();
}
