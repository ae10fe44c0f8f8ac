// The program's clock: counter and elapsed times, Unix time, time zone, setting the clock,
// counter calibration, and the loop that tracks audio time against the PC clock.
#include "dsp/time_base.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/clock_capability.h"
#include "support/test_support.h"

namespace time_base_test {

namespace {

// An independent reading of the system clock to compare with. A double near 1.7e9 resolves about
// 0.24 microseconds, so the nanoseconds are not kept in full.
double Now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

TEST(TimeBase, ElapsedTimesFollowTheCounter)
{
    int64_t start = 0;
    TIM_ReadPerformanceCounter(&start);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Milliseconds are read first. The later microsecond reading can only be equal or larger,
    // which the comparison of the two below relies on.
    const int ms = TIM_GetElapsedMilliseconds(&start);
    const int us = TIM_GetElapsedMicroseconds(&start);
    EXPECT_GE(ms, 20);
    // Deliberately wide, since a busy machine may wake the thread late.
    EXPECT_LT(ms, 5000);
    EXPECT_GE(us, 20000);
    EXPECT_GE(us / 1000, ms);
    EXPECT_EQ(TIM_GetElapsedMilliseconds(nullptr), 0);
    TIM_ReadPerformanceCounter(nullptr);  // ignored
}

TEST(TimeBase, LongElapsedTimesDoNotOverflow)
{
    int64_t now = 0;
    TIM_ReadPerformanceCounter(&now);
    const int64_t threeHoursAgo = now - 3LL * 3600 * 1000000000LL;
    EXPECT_NEAR(TIM_GetElapsedMilliseconds(&threeHoursAgo), 10800000, 1000);
    EXPECT_EQ(TIM_GetElapsedMicroseconds(&threeHoursAgo), INT32_MAX);  // beyond int: held at the limit
    const int64_t future = now + 3LL * 3600 * 1000000000LL;
    EXPECT_EQ(TIM_GetElapsedMicroseconds(&future), INT32_MIN);
}

TEST(TimeBase, CounterConvertsToUnixTimeAfterInit)
{
    TIM_Init();
    EXPECT_DOUBLE_EQ(TIM_CounterPeriod.load(), 1e-9);
    int64_t counter = 0;
    TIM_ReadPerformanceCounter(&counter);
    // TIM_Init sets the period and the offset that make this conversion valid: seconds = counter x
    // period + offset.
    const double unix = static_cast<double>(counter) * TIM_CounterPeriod + TIM_CounterOffset;
    // The calibration reads the millisecond system clock.
    EXPECT_NEAR(unix, Now(), 0.01);
    // This function gives the counter in seconds without the Unix offset. The tolerance covers the
    // time between the two readings.
    EXPECT_NEAR(TIM_GetPerformanceCounterTime(), static_cast<double>(counter) * 1e-9, 1.0);
}

// Frequencies from 0.95e9 to 1.05e9 are accepted here; 0.9e9 and 1.1e9 are already refused. A
// refusal does not keep the previous period but returns to the nominal 1e-9.
TEST(TimeBase, CounterFrequencyCalibration)
{
    struct Case {
        double measured;
        int accepted;
        double period;
    } const cases[] = {
        {0.95e9, 1, 1.0 / 0.95e9}, {1.05e9, 1, 1.0 / 1.05e9}, {0.9e9, 0, 1e-9},
        {1.1e9, 0, 1e-9},          {0.0, 0, 1e-9},            {-1e9, 0, 1e-9},
    };
    for (const Case& c : cases) {
        // A value no case expects, so the check below proves that the call wrote the period even
        // when it refused the frequency.
        TIM_CounterPeriod = 0.5;
        EXPECT_EQ(TIM_SetPerformanceCounterFrequency(c.measured), c.accepted) << c.measured;
        EXPECT_DOUBLE_EQ(TIM_CounterPeriod.load(), c.period) << c.measured;
    }
    // The period is shared by the whole program, so the nominal value is put back for the tests
    // that follow.
    TIM_SetPerformanceCounterFrequency(1e9);
}

TEST(TimeBase, CurrentAndSystemUnixTime)
{
    const double before = Now();
    const double current = TIM_GetCurrentUnixTime();
    const double system = TIM_GetSystemUnixTime();
    const double after = Now();
    EXPECT_GE(current, before);
    EXPECT_LE(current, after);
    EXPECT_LE(system, after);
    // The system time is cut to whole milliseconds and may therefore lie up to 1 ms before the
    // earlier, finer reading.
    EXPECT_GT(system, before - 0.002);
    // Millisecond resolution: no fraction below the millisecond.
    const double ms = (system - std::floor(system)) * 1000.0;
    // A double near 1.7e9 s is exact only to about 0.00024 ms, so whole milliseconds cannot be
    // compared for equality.
    EXPECT_NEAR(ms, std::round(ms), 1e-3);
}

TEST(TimeBase, CurrentUnixTimeFromManyThreads)
{
    const double start = Now();
    std::vector<std::thread> threads;
    // One slot per thread, read only after the joins, so the counts need no lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, start, &failures] {
            double previous = 0.0;
            for (int i = 0; i < 100000; ++i) {
                const double v = TIM_GetCurrentUnixTime();
                // Within a thread the time may stand still but must not step back, nor lie before
                // the common start.
                if (v < previous || v < start) ++failures[t];
                previous = v;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    const double end = Now();
    for (int f : failures) EXPECT_EQ(f, 0);
    EXPECT_GE(TIM_GetCurrentUnixTime(), end);
}

TEST(TimeBase, SystemClockValueIsTruncatedToMilliseconds)
{
    timespec clock{};
    // 1700000040 is a whole minute; 1.9999 s past it sets 1 s and 999 ms.
    ASSERT_TRUE(TIM_UnixTimeToSystemClock(1700000040.0 + 1.9999, &clock));
    EXPECT_EQ(clock.tv_sec, 1700000041);
    // 0.9999 s is cut to 999 ms. Rounding would give 1000 ms, which does not fit into tv_nsec.
    EXPECT_EQ(clock.tv_nsec, 999000000L);
    ASSERT_TRUE(TIM_UnixTimeToSystemClock(86400.25, &clock));
    EXPECT_EQ(clock.tv_sec, 86400);
    EXPECT_EQ(clock.tv_nsec, 250000000L);
    EXPECT_FALSE(TIM_UnixTimeToSystemClock(NAN, &clock));
    EXPECT_FALSE(TIM_UnixTimeToSystemClock(-5.0, &clock));
}

TEST(TimeBase, SettingTheClockWithoutTheRightIsReportedAsFailure)
{
    // In a child process that surely lacks the right (the test never sets the real clock).
    const int rc = test_support::RunInChild([] {
        // The right is given up in the child only, and 77 tells the parent that this failed. The
        // parent then skips the test, as a skip issued inside the child would not reach it.
        if (test_support::HasCapSysTime() && !test_support::DropCapSysTime()) return 77;
        if (TIM_SetSystemTime(TIM_GetCurrentUnixTime()) != 0) return 1;
        if (TIM_SetSystemTime(NAN) != 0) return 2;
        return 0;
    });
    if (rc == 77) GTEST_SKIP() << "could not give up the right to set the clock";
    EXPECT_EQ(rc, 0);
}

// Sets TZ for one test and puts the old value back.
class TimeZoneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        // Copied at once, because a later setenv may invalidate the pointer from getenv.
        if (hadTz_) savedTz_ = tz;
        savedAuto_ = TIM_AutoLocalTimeOffset;
        savedOffset_ = TIM_LocalTimeOffset;
    }
    void TearDown() override
    {
        // An unset TZ is not the same as an empty one, so it is removed again rather than set to
        // an empty string.
        if (hadTz_) {
            setenv("TZ", savedTz_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // Makes the C library read TZ again; otherwise it could keep using the zone of the
        // finished test.
        tzset();
        TIM_AutoLocalTimeOffset = savedAuto_;
        TIM_LocalTimeOffset = savedOffset_;
    }
    bool hadTz_ = false;
    std::string savedTz_;
    bool savedAuto_ = true;
    double savedOffset_ = 0.0;
};

TEST_F(TimeZoneTest, LocalOffsetComesFromTheZone)
{
    // POSIX zone strings count hours west of Greenwich as positive, the reverse of the offset
    // returned: EST5 gives -5 x 3600 = -18000, and -5:30 gives +19800. None of these zones has
    // summer time, so the results do not depend on the date.
    const struct {
        const char* tz;
        double offset;
    } cases[] = {{"UTC0", 0.0}, {"<+0530>-5:30", 19800.0}, {"EST5", -18000.0}};
    for (const auto& c : cases) {
        setenv("TZ", c.tz, 1);
        EXPECT_EQ(TIM_GetLocalTimeZoneOffset(), c.offset) << c.tz;
    }
}

// An offset set by hand must survive TIM_Init; with the automatic switch on, the same call
// replaces it with the zone's value.
TEST_F(TimeZoneTest, InitTakesTheOffsetOnlyWhenAutomatic)
{
    setenv("TZ", "EST5", 1);
    TIM_AutoLocalTimeOffset = false;
    TIM_LocalTimeOffset = 3600.0;
    TIM_Init();
    EXPECT_EQ(TIM_LocalTimeOffset.load(), 3600.0);
    TIM_AutoLocalTimeOffset = true;
    TIM_Init();
    EXPECT_EQ(TIM_LocalTimeOffset.load(), -18000.0);
}

// The tracking loop, steering towards the PC clock.
class TrackingLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loop keeps its state in globals, so each test starts from an empty integrator and a
        // base of 1000 s.
        TIM_OffsetIntegrator = 0.0;
        TIM_ResetTimeOffset(1000.0);
        // First step: no elapsed time yet, and no difference.
        TIM_UpdateTimeOffset(kPc0, kPc0 - 1000.0, sampleClockIsPrimary_);
    }

    // One step dp seconds later, with the audio-derived time `diff` behind the PC time.
    void Step(double dp, double diff)
    {
        pc_ += dp;
        // Solves PC time = audio + base + offset for the audio time. Because the current offset is
        // subtracted, the loop sees exactly diff however far it has already corrected.
        const double audio = pc_ - diff - TIM_AudioTimeBase - TIM_AudioTimeOffset;
        TIM_UpdateTimeOffset(pc_, audio, sampleClockIsPrimary_);
    }

    static constexpr double kPc0 = 2000.0;
    double pc_ = kPc0;
    // The sample clock is the primary time source, as the sound thread reads it from the
    // settings; one case turns it off.
    bool sampleClockIsPrimary_ = true;
};

TEST_F(TrackingLoopTest, FirstStepCountsNoElapsedTime)
{
    EXPECT_EQ(TIM_AudioTimeOffset.load(), 0.0);
    // Even with a difference, the first step after a reset moves nothing but the readout.
    TIM_ResetTimeOffset(1000.0);
    // The PC time leaps by more than a billion seconds here. Counted as elapsed time, that would
    // throw the offset far off, so the first step must count as 0 s.
    TIM_UpdateTimeOffset(1.7e9, 1.7e9 - 1000.0 - 2.0, sampleClockIsPrimary_);
    EXPECT_EQ(TIM_AudioTimeOffset.load(), 0.0);
    EXPECT_EQ(TIM_OffsetIntegrator.load(), 0.0);
    EXPECT_DOUBLE_EQ(TIM_LastTimeDifference.load(), 2.0);
}

TEST_F(TrackingLoopTest, SmallDifferenceMovesTheOffsetProportionallyAndIntegrally)
{
    Step(0.1, 3.0);
    const double integrator = 3.0 * 0.1;
    EXPECT_NEAR(TIM_OffsetIntegrator.load(), integrator, 1e-12);
    // With 3 s of difference over 0.1 s the integrator becomes 0.3, and the offset moves by 0.001
    // x 0.3 x 0.1 + 0.03 x 3 x 0.1 = 0.00903 s.
    EXPECT_NEAR(TIM_AudioTimeOffset.load(), 0.001 * integrator * 0.1 + 0.03 * 3.0 * 0.1, 1e-12);
    EXPECT_NEAR(TIM_LastTimeDifference.load(), 3.0, 1e-9);
}

TEST_F(TrackingLoopTest, IntegratorIsLimited)
{
    // Each step adds 4 x 10 = 40, so the second would reach 80 and is held at 50. The opposite
    // steps then lead through 10 and -30 to -50.
    for (int i = 0; i < 10; ++i) Step(10.0, 4.0);
    EXPECT_EQ(TIM_OffsetIntegrator.load(), 50.0);
    for (int i = 0; i < 10; ++i) Step(10.0, -4.0);
    EXPECT_EQ(TIM_OffsetIntegrator.load(), -50.0);
}

// Differences of 100 s and -6 s are taken over in one step, while 200 s leaves the offset alone
// and only shows in the readout. Both ways clear the integrator, so an old correction does not
// push on afterwards.
TEST_F(TrackingLoopTest, LargeDifferencesJumpOrAreIgnored)
{
    TIM_OffsetIntegrator = 20.0;
    Step(0.1, 100.0);
    EXPECT_NEAR(TIM_AudioTimeOffset.load(), 100.0, 1e-9);
    EXPECT_EQ(TIM_OffsetIntegrator.load(), 0.0);

    const double offset = TIM_AudioTimeOffset;
    TIM_OffsetIntegrator = 20.0;
    Step(0.1, 200.0);
    EXPECT_EQ(TIM_AudioTimeOffset.load(), offset);
    EXPECT_EQ(TIM_OffsetIntegrator.load(), 0.0);
    EXPECT_NEAR(TIM_LastTimeDifference.load(), 200.0, 1e-9);

    Step(0.1, -6.0);
    EXPECT_NEAR(TIM_AudioTimeOffset.load(), offset - 6.0, 1e-9);
}

TEST_F(TrackingLoopTest, ConvergesOnAConstantDifference)
{
    // The audio clock is 2 s behind: the loop pulls the converted time onto the PC clock.
    const double lag = 2.0;
    for (int i = 0; i < 10000; ++i) {  // about 17 minutes of 100-ms chunks
        pc_ += 0.1;
        // Unlike Step, this audio time ignores the offset, so every correction shrinks the next
        // difference and the loop is really closed.
        TIM_UpdateTimeOffset(pc_, pc_ - 1000.0 - lag, sampleClockIsPrimary_);
    }
    EXPECT_NEAR(TIM_LastTimeDifference.load(), 0.0, 1e-3);
    EXPECT_NEAR(TIM_AudioTimeOffset.load(), lag, 1e-3);
    EXPECT_NEAR(TIM_AudioTimeToPcTime(pc_ - 1000.0 - lag), pc_, 1e-3);
}

TEST_F(TrackingLoopTest, DoesNotSteerWhenThePcClockIsThePrimarySource)
{
    sampleClockIsPrimary_ = false;
    // Starts with a filled integrator to show that the loop empties it when it does not steer,
    // while the difference is still measured.
    TIM_OffsetIntegrator = 10.0;
    Step(0.1, 3.0);
    EXPECT_EQ(TIM_AudioTimeOffset.load(), 0.0);
    EXPECT_EQ(TIM_OffsetIntegrator.load(), 0.0);
    EXPECT_NEAR(TIM_LastTimeDifference.load(), 3.0, 1e-9);
}

TEST_F(TrackingLoopTest, MissingBaseIsTakenFromThePcTime)
{
    // A base of 0 counts as not set. The first update makes it 5000, so audio time 0 converts to
    // the PC time and no difference is left.
    TIM_ResetTimeOffset(0.0);
    TIM_UpdateTimeOffset(5000.0, 0.0, sampleClockIsPrimary_);
    EXPECT_EQ(TIM_AudioTimeBase.load(), 5000.0);
    EXPECT_EQ(TIM_LastTimeDifference.load(), 0.0);
}

}  // namespace

}  // namespace time_base_test
