// The hum filter: ring geometry, a hum at the nominal frequency removed and a tone between its
// harmonics passed, tracking towards a drifted hum, a frequency set from outside, the rate
// window, the status texts, the halted states, and re-initialising or freeing while a block
// is being processed.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "block_thread_support.h"
#include "dsp/hum_filter.h"
#include "util/memory.h"

namespace hum_filter_test {

namespace {

constexpr double kRate = 48000.0;

std::vector<float> Tone(double frequency, int n, double amplitude = 0.5, int start = 0)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * (start + i) / kRate));
    }
    return x;
}

class HumFilter : public ::testing::Test {
protected:
    void SetUp() override { UTL_Init(); }
    // 50 Hz nominal, 5 % end stop, the given algorithm, stages and slew rate, tracking cycle.
    int Init(int algorithm, int stages = 4, double slew = 0.01, double cycle = 0.5)
    {
        return f->Init(kRate, algorithm, stages, cycle, 5.0, slew, 0.02);
    }
    // Runs n samples of a tone through the filter in chunks of 480; the output.
    std::vector<float> Run(double frequency, int n, double amplitude = 0.5)
    {
        std::vector<float> out(static_cast<size_t>(n));
        for (int start = 0; start < n; start += 480) {
            const int count = std::min(480, n - start);
            const std::vector<float> x = Tone(frequency, count, amplitude, done + start);
            EXPECT_EQ(f->ProcessSamples(x.data(), out.data() + start, count), 1);
        }
        done += n;
        return out;
    }
    std::unique_ptr<CHumFilter> f = std::make_unique<CHumFilter>();
    int done = 0;
};

TEST_F(HumFilter, RingAndPeriodsOfFiftyHertz)
{
    EXPECT_TRUE(f->IsHalted());
    ASSERT_EQ(Init(HUMFILT_TRACKING_V11), 1);
    EXPECT_FALSE(f->IsHalted());
    EXPECT_DOUBLE_EQ(f->GetPeriodSamples(), 960.0);
    EXPECT_NEAR(f->GetShortestPeriod(), 912.0, 1e-3);
    EXPECT_NEAR(f->GetLongestPeriod(), 1008.0, 1e-3);
    EXPECT_EQ(f->GetRingLength(), 8192);  // trunc(4 x (1008 + 101)) = 4436
    EXPECT_DOUBLE_EQ(f->GetProbeOffset(), 1.0);
    EXPECT_DOUBLE_EQ(f->GetCurrentFrequency(), 50.0);
}

// Once four periods are in the ring the hum is gone; a 75 Hz tone has a template average of 0
// over four periods of 50 Hz and passes unchanged.
TEST_F(HumFilter, HumIsRemovedAndToneBetweenHarmonicsPasses)
{
    struct Case {
        double frequency;
        bool removed;
    };
    for (const int algorithm : {HUMFILT_TRACKING_OFF, HUMFILT_TRACKING_V11, HUMFILT_TRACKING_V12}) {
        for (const Case c : {Case{50.0, true}, Case{75.0, false}, Case{100.0, true}, Case{150.0, true}}) {
            f = std::make_unique<CHumFilter>();
            done = 0;
            ASSERT_EQ(Init(algorithm), 1);
            const std::vector<float> out = Run(c.frequency, 48000);
            const std::vector<float> in = Tone(c.frequency, 48000);
            double worst = 0.0;
            for (int i = 4 * 960 + 1; i < 48000; ++i) {
                const double expected = c.removed ? 0.0 : in[i];
                worst = std::max(worst, std::fabs(out[i] - expected));
            }
            // (Version 1.2 keeps nudging the period by a fraction of a sample.)
            EXPECT_LT(worst, 5e-3) << "algorithm " << algorithm << ", " << c.frequency << " Hz";
            // Before the ring holds four periods the template is incomplete.
            if (c.removed) {
                EXPECT_GT(std::fabs(out[1000]), 0.05) << c.frequency;
            }
        }
    }
}

// A hum at 50.5 Hz with a nominal 50 Hz: the period follows it within the end stops.
TEST_F(HumFilter, TrackingFollowsADriftedHum)
{
    struct Case {
        int algorithm;
        double slew;
        double hum;
        double tolerance;  // version 1.2 hunts around the hum
    };
    for (const Case c : {Case{HUMFILT_TRACKING_V11, 1.0, 50.5, 0.1}, Case{HUMFILT_TRACKING_V11, 1.0, 49.6, 0.1},
                         Case{HUMFILT_TRACKING_V12, 0.1, 50.5, 0.2}, Case{HUMFILT_TRACKING_V12, 0.1, 49.6, 0.2}}) {
        f = std::make_unique<CHumFilter>();
        done = 0;
        ASSERT_EQ(Init(c.algorithm, 4, c.slew, 0.1), 1);
        Run(c.hum, 10 * 48000);
        EXPECT_NEAR(f->GetCurrentFrequency(), c.hum, c.tolerance) << c.algorithm << " " << c.hum;
    }
    // A hum beyond the end stop leaves the period at the stop.
    f = std::make_unique<CHumFilter>();
    done = 0;
    ASSERT_EQ(Init(HUMFILT_TRACKING_V11, 4, 10.0, 0.1), 1);
    Run(54.0, 10 * 48000);
    EXPECT_NEAR(f->GetPeriodSamples(), f->GetShortestPeriod(), 1e-3);
}

TEST_F(HumFilter, WithoutTrackingThePeriodStaysAndNoCycleIsCounted)
{
    ASSERT_EQ(Init(HUMFILT_TRACKING_OFF, 4, 10.0, 0.1), 1);
    Run(50.5, 2 * 48000);
    EXPECT_DOUBLE_EQ(f->GetPeriodSamples(), 960.0);
    EXPECT_STREQ(f->GetLevelText(), "peak=0.000 rms=0.000 adj=+0.0000ms");
    ASSERT_EQ(Init(HUMFILT_TRACKING_V11, 4, 0.0, 0.1), 1);  // tracking with no slew
    Run(50.0, 2 * 48000);
    EXPECT_STREQ(f->GetLevelText(), "peak=0.500 rms=0.354 adj=-0.0000ms");
}

TEST_F(HumFilter, FrequencySetFromOutsideSuspendsTracking)
{
    ASSERT_EQ(Init(HUMFILT_TRACKING_V11, 4, 10.0, 0.1), 1);
    EXPECT_EQ(f->SetHumFrequency(9.0), 0);
    EXPECT_EQ(f->SetHumFrequency(46.0), 0);  // 1043 samples, beyond the long end stop
    EXPECT_EQ(f->SetHumFrequency(53.0), 0);  // 905.7, below the short one
    EXPECT_DOUBLE_EQ(f->GetPeriodSamples(), 960.0);
    EXPECT_EQ(f->SetHumFrequency(51.0), 1);
    EXPECT_NEAR(f->GetCurrentFrequency(), 51.0, 1e-3);
    Run(50.0, 48000);  // tracking would pull it back to 50 Hz
    EXPECT_NEAR(f->GetCurrentFrequency(), 51.0, 1e-3);
    ASSERT_EQ(Init(HUMFILT_TRACKING_V11, 4, 10.0, 0.1), 1);  // until the next Init
    EXPECT_DOUBLE_EQ(f->GetCurrentFrequency(), 50.0);
}

TEST_F(HumFilter, RateChangesWithinTenPercentAreAdopted)
{
    ASSERT_EQ(Init(HUMFILT_TRACKING_V11), 1);
    EXPECT_EQ(f->UpdateSampleRate(48100.0), 1);
    EXPECT_DOUBLE_EQ(f->GetSampleRate(), 48100.0);
    EXPECT_EQ(f->UpdateSampleRate(96000.0), 0);
    EXPECT_DOUBLE_EQ(f->GetSampleRate(), 48100.0);
    EXPECT_EQ(f->UpdateSampleRate(43200.0), 0);  // exactly 0.9 x 48000 is outside as well
    EXPECT_EQ(f->UpdateSampleRate(44000.0), 1);
}

TEST_F(HumFilter, HaltedFilterLeavesTheOutputAlone)
{
    std::vector<float> x(480, 0.25f), out(480, 7.0f);
    EXPECT_EQ(f->ProcessSamples(x.data(), out.data(), 480), 0);  // never initialised
    EXPECT_EQ(Init(HUMFILT_TRACKING_V11, 0), 0);                 // no stages: ring below 2
    EXPECT_TRUE(f->IsHalted());
    EXPECT_EQ(f->ProcessSamples(x.data(), out.data(), 480), 0);
    EXPECT_EQ(f->Init(0.5, HUMFILT_TRACKING_V11, 4, 0.5, 5.0, 0.01, 0.02), 0);
    EXPECT_EQ(f->Init(kRate, HUMFILT_TRACKING_V11, 4, 0.5, 5.0, 0.01, NAN), 0);
    EXPECT_EQ(f->ProcessSamples(x.data(), out.data(), 480), 0);
    ASSERT_EQ(Init(HUMFILT_TRACKING_V11), 1);
    f->FreeBuffer();
    EXPECT_EQ(f->GetRingLength(), 0);
    EXPECT_EQ(f->ProcessSamples(x.data(), out.data(), 480), 0);
    EXPECT_EQ(out, std::vector<float>(480, 7.0f));
}

// A new Init of the same ring length keeps what the ring holds (it starts writing at its
// beginning again); a new length starts from a cleared ring.
TEST_F(HumFilter, SameRingLengthKeepsItsContents)
{
    ASSERT_EQ(Init(HUMFILT_TRACKING_OFF), 1);
    std::vector<float> ones(8192, 1.0f), zeros(8192, 0.0f), out(8192);
    ASSERT_EQ(f->ProcessSamples(ones.data(), out.data(), 8192), 1);
    ASSERT_EQ(Init(HUMFILT_TRACKING_OFF, 4, 0.02), 1);
    ASSERT_EQ(f->GetRingLength(), 8192);
    ASSERT_EQ(f->ProcessSamples(zeros.data(), out.data(), 1), 1);
    EXPECT_NEAR(out[0], -1.0f, 1e-6f);
    ASSERT_EQ(Init(HUMFILT_TRACKING_OFF, 8), 1);
    ASSERT_EQ(f->GetRingLength(), 16384);
    ASSERT_EQ(f->ProcessSamples(zeros.data(), out.data(), 1), 1);
    EXPECT_EQ(out[0], 0.0f);
}

TEST_F(HumFilter, StatusTexts)
{
    EXPECT_STREQ(f->GetTrackingText(), "");
    ASSERT_EQ(Init(HUMFILT_TRACKING_V11, 4, 0.01, 0.1), 1);
    EXPECT_STREQ(f->GetTrackingText(), "");  // no centre power yet: nothing new
    Run(50.0, 48000);
    const std::string tracking = f->GetTrackingText();
    EXPECT_EQ(tracking.rfind("low=", 0), 0u) << tracking;
    EXPECT_NE(tracking.find(" high="), std::string::npos);
    EXPECT_NE(tracking.find("% wid="), std::string::npos);
    EXPECT_EQ(tracking.back(), '\n');
    const std::string level = f->GetLevelText();
    EXPECT_EQ(level.rfind("peak=0.500 rms=0.354 adj=", 0), 0u) << level;
    EXPECT_EQ(level.substr(level.size() - 2), "ms");
}

// The sound thread is inside a long block when the configuring thread frees the ring or
// initialises the filter again: neither may touch the ring before the block has left it, so
// when they return the block is over. Version 1.1 checks the halted flag at every sample and
// leaves early; the others finish the block first.
TEST_F(HumFilter, FreeingAndReinitialisingWaitUntilTheBlockHasLeft)
{
    struct Case {
        int algorithm;
        bool free;
    };
    for (const Case c : {Case{HUMFILT_TRACKING_V11, true}, Case{HUMFILT_TRACKING_V12, true},
                         Case{HUMFILT_TRACKING_V11, false}, Case{HUMFILT_TRACKING_V12, false}}) {
        f = std::make_unique<CHumFilter>();
        ASSERT_EQ(Init(c.algorithm, 4, 0.01, 0.01), 1);
        constexpr int kLong = 2'000'000;
        constexpr float kUnwritten = 7.0f;
        std::vector<float> x(kLong, 0.25f), out(kLong, kUnwritten);
        std::atomic<int> result{-1};
        std::thread sound([&] { result.store(f->ProcessSamples(x.data(), out.data(), kLong)); });
        // The block is under way once its first tracking cycle (10 ms) has ended.
        while (std::string(f->GetLevelText()).rfind("peak=0.250", 0) != 0 && result.load() < 0) {
            std::this_thread::yield();
        }
        if (c.free) {
            f->FreeBuffer();
        } else {
            EXPECT_EQ(f->Init(kRate, c.algorithm, 8, 0.5, 5.0, 0.01, 0.02), 1);  // a longer ring
        }
        EXPECT_EQ(f->ProcessingCallsInside(), 0) << c.algorithm;
        const bool early = c.algorithm == HUMFILT_TRACKING_V11;
        if (!early) {
            EXPECT_NE(out[kLong - 1], kUnwritten) << c.algorithm;  // the whole block was done
        }
        sound.join();
        EXPECT_EQ(result.load(), early ? 0 : 1) << c.algorithm;
        if (early) {
            EXPECT_EQ(out[kLong - 1], kUnwritten);
        }
    }
}

// Blocks run while the main thread re-initialises, frees, reads and sets the frequency.
TEST_F(HumFilter, ConfiguringWhileBlocksRun)
{
    ASSERT_EQ(Init(HUMFILT_TRACKING_V11, 4, 1.0, 0.01), 1);
    int start = 0;
    std::vector<float> out(480);
    dsp_test::BlockThread sound([&] {
        const std::vector<float> x = Tone(50.2, 480, 0.5, start);
        const int processed = f->ProcessSamples(x.data(), out.data(), 480);
        f->UpdateSampleRate(kRate + (start % 7));
        start += 480;
        return processed;
    });
    for (int round = 0; round < 120; ++round) {
        switch (round % 6) {
        case 0: Init(round % 12 == 0 ? HUMFILT_TRACKING_V11 : HUMFILT_TRACKING_V12, 2 + round % 5, 1.0, 0.01); break;
        case 1: f->SetHumFrequency(50.0 + (round % 3) * 0.2); break;
        case 2: f->GetLevelText(); f->GetTrackingText(); break;
        case 3: f->GetCurrentFrequency(); break;
        case 4: f->FreeBuffer(); break;
        default: Init(HUMFILT_TRACKING_V11, 4, 1.0, 0.01); break;
        }
        if (round % 6 == 0 || round % 6 == 5) sound.WaitForAnotherBlock();
    }
    EXPECT_GT(sound.Processed(), 0);
}

}  // namespace

}  // namespace hum_filter_test
