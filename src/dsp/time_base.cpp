// The program's clock and the tracking loop between audio time and PC time.
#include "dsp/time_base.h"

#include <time.h>

#include <climits>
#include <cmath>

#include "util/date_time.h"

std::atomic<double> TIM_CounterPeriod{1.0};
std::atomic<double> TIM_CounterOffset{0.0};
std::atomic<double> TIM_LocalTimeOffset{0.0};
std::atomic<bool> TIM_AutoLocalTimeOffset{true};
std::atomic<double> TIM_SystemTickInterval{0.0};
std::atomic<double> TIM_AudioTimeBase{0.0};
std::atomic<double> TIM_AudioTimeOffset{0.0};
std::atomic<double> TIM_OffsetIntegrator{0.0};
std::atomic<double> TIM_LastTimeDifference{0.0};

namespace {

constexpr int64_t kCounterFrequency = 1000000000;  // the counter counts nanoseconds
constexpr double kIntegratorLimit = 50.0;
constexpr double kSmoothRange = 5.0;   // larger differences are not steered smoothly
constexpr double kJumpRange = 120.0;   // ... but applied at once up to this size
constexpr double kProportionalGain = 0.03;
constexpr double kIntegralGain = 0.001;

// PC time of the previous tracking step; 0 = none yet.
std::atomic<double> g_previousPcTime{0.0};

int64_t ReadCounter()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kCounterFrequency + ts.tv_nsec;
}

// (now - start) * unitsPerSecond / frequency without overflowing 64 bits, held within int.
int ElapsedUnits(const int64_t* start, int64_t unitsPerSecond)
{
    if (start == nullptr) return 0;
    const int64_t ticks = ReadCounter() - *start;
    const int64_t whole = ticks / kCounterFrequency;
    const int64_t rest = ticks % kCounterFrequency;
    if (whole > INT_MAX / unitsPerSecond) return INT_MAX;
    if (whole < INT_MIN / unitsPerSecond) return INT_MIN;
    const int64_t units = whole * unitsPerSecond + rest * unitsPerSecond / kCounterFrequency;
    if (units > INT_MAX) return INT_MAX;
    if (units < INT_MIN) return INT_MIN;
    return static_cast<int>(units);
}

void AddToAtomic(std::atomic<double>& value, double delta)
{
    value.fetch_add(delta, std::memory_order_relaxed);
}

}  // namespace

void TIM_Init()
{
    if (TIM_AutoLocalTimeOffset.load()) TIM_LocalTimeOffset.store(TIM_GetLocalTimeZoneOffset());

    timespec resolution{};
    if (clock_getres(CLOCK_REALTIME, &resolution) == 0) {
        TIM_SystemTickInterval.store(static_cast<double>(resolution.tv_sec) +
                                     static_cast<double>(resolution.tv_nsec) * 1e-9);
    }

    double period = 1.0;
    double systemTime = 0.0;
    int64_t counter = 0;
    for (int pass = 0; pass < 10; ++pass) {  // the last pass counts
        period = 1.0 / static_cast<double>(kCounterFrequency);
        systemTime = TIM_GetSystemUnixTime();
        counter = ReadCounter();
    }
    TIM_CounterPeriod.store(period);
    TIM_CounterOffset.store(systemTime - static_cast<double>(counter) * period);
}

void TIM_ReadPerformanceCounter(int64_t* counter)
{
    if (counter != nullptr) *counter = ReadCounter();
}

int TIM_GetElapsedMicroseconds(const int64_t* start)
{
    return ElapsedUnits(start, 1000000);
}

int TIM_GetElapsedMilliseconds(const int64_t* start)
{
    return ElapsedUnits(start, 1000);
}

double TIM_GetLocalTimeZoneOffset()
{
    tzset();
    const time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local) == nullptr) return 0.0;
    return static_cast<double>(local.tm_gmtoff);
}

int TIM_SetPerformanceCounterFrequency(double measuredFrequency)
{
    const auto nominal = static_cast<double>(kCounterFrequency);
    if (measuredFrequency > 0.9 * nominal && measuredFrequency < 1.1 * nominal) {
        TIM_CounterPeriod.store(1.0 / measuredFrequency);
        return 1;
    }
    TIM_CounterPeriod.store(1.0 / nominal);
    return 0;
}

double TIM_GetSystemUnixTime()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec / 1000000) * 0.001;
}

bool TIM_UnixTimeToSystemClock(double unixSeconds, timespec* clock)
{
    if (clock == nullptr || !std::isfinite(unixSeconds)) return false;
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0.0;
    UTL_UnixToDateTime(unixSeconds, &year, &month, &day, &hour, &minute, &second);
    const double wholeSecond = std::trunc(second);
    const auto milliseconds = static_cast<long>(std::fmod(second, 1.0) * 1000.0);
    const double seconds = UTL_DateTimeToUnix(year, month, day, hour, minute, wholeSecond);
    if (!(seconds >= 0.0) || seconds > 9.0e15) return false;
    clock->tv_sec = static_cast<time_t>(seconds);
    clock->tv_nsec = milliseconds * 1000000L;
    return true;
}

int TIM_SetSystemTime(double unixSeconds)
{
    timespec clock{};
    if (!TIM_UnixTimeToSystemClock(unixSeconds, &clock)) return 0;
    return clock_settime(CLOCK_REALTIME, &clock) == 0 ? 1 : 0;
}

double TIM_GetPerformanceCounterTime()
{
    return static_cast<double>(ReadCounter()) * TIM_CounterPeriod.load();
}

double TIM_GetCurrentUnixTime()
{
    // The system clock has nanosecond resolution here, so there is nothing to interpolate.
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void TIM_ResetTimeOffset(double audioTimeBase)
{
    TIM_AudioTimeBase.store(audioTimeBase);
    TIM_AudioTimeOffset.store(0.0);
    // A new run: the time since the previous run's last step is no step of the loop.
    g_previousPcTime.store(0.0);
}

double TIM_AudioTimeToPcTime(double audioTime)
{
    return audioTime + TIM_AudioTimeBase.load() + TIM_AudioTimeOffset.load();
}

void TIM_UpdateTimeOffset(double pcTime, double audioTime, bool sampleClockIsPrimary)
{
    if (!(TIM_AudioTimeBase.load() > 0.0)) TIM_AudioTimeBase.store(pcTime);
    const double diff = pcTime - TIM_AudioTimeToPcTime(audioTime);
    const double previous = g_previousPcTime.exchange(pcTime);
    // The first step (ever, or after a reset) has no previous PC time: it must not count the
    // whole epoch, or the pause between two runs, as elapsed loop time.
    const double dp = previous != 0.0 ? pcTime - previous : 0.0;

    // The loop follows the sample clock only while the settings make it the primary source.
    if (!sampleClockIsPrimary) {
        TIM_OffsetIntegrator.store(0.0);
    } else {
        double integrator = TIM_OffsetIntegrator.load() + diff * dp;
        if (integrator > kIntegratorLimit) integrator = kIntegratorLimit;
        if (integrator < -kIntegratorLimit) integrator = -kIntegratorLimit;
        if (diff < -kSmoothRange || diff > kSmoothRange) {
            integrator = 0.0;
            if (diff >= -kJumpRange && diff <= kJumpRange) AddToAtomic(TIM_AudioTimeOffset, diff);
        } else {
            AddToAtomic(TIM_AudioTimeOffset, kIntegralGain * integrator * dp);
            AddToAtomic(TIM_AudioTimeOffset, kProportionalGain * diff * dp);
        }
        TIM_OffsetIntegrator.store(integrator);
    }
    TIM_LastTimeDifference.store(diff);
}
