// The debug window's figures: the report on a real analyser ring, the job loads taken while the
// sound thread's accounting runs, and the sound device's status changes in the error history.
#include "app/debug_report.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "config/user_config.h"
#include "devices/sound_device.h"
#include "dsp/audio_error_codes.h"
#include "dsp/ring_test_support.h"
#include "dsp/sample_ring.h"
#include "engine/node_rates.h"
#include "engine/sound_module.h"
#include "util/error_history.h"
#include "util/util_hooks.h"

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& l : lines) {
        if (l == line) return true;
    }
    return false;
}

void DrainErrorHistory()
{
    T_ErrorHistoryEntry entry{};
    while (DEBUG_ReadErrorHistory(&entry) != 0) {
    }
}

class DebugMiscReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = UConfig.Analyser[0];
        savedInterval_ = UConfig.Display[0].WaterScrollInterval;
        savedRate_ = SOUND_ProcessingSampleRate.load();
        savedClock_ = UTL_Hooks.CurrentUnixTime;
    }
    void TearDown() override
    {
        BIGBUF_Delete(&BigBuffers[0]);
        UConfig.Analyser[0] = saved_;
        UConfig.Display[0].WaterScrollInterval = savedInterval_;
        SOUND_ProcessingSampleRate = savedRate_;
        // Only the hook the tests replace: a sound thread of an earlier test may still be
        // reading the others as it logs its end.
        UTL_Hooks.CurrentUnixTime = savedClock_;
    }
    T_AnalyserConfig saved_{};
    double savedInterval_ = 0.0;
    double savedRate_ = 0.0;
    decltype(UTL_Hooks.CurrentUnixTime) savedClock_ = nullptr;
};

// The clock of the report: 10 seconds after the ring's first sample.
double TenSecondsIn() { return 1.7e9 + 10.0; }

TEST_F(DebugMiscReport, DescribesARingWithItsDecimatorChainAndAges)
{
    UConfig.Analyser[0].ConnectSpectrumTo = 1;
    UConfig.Analyser[0].ConnectSpectrumCh2To = 0;
    UConfig.Analyser[0].ConnectSpectrumCh3To = 0;
    UConfig.Analyser[0].ConnectSpectrumCh4To = 0;
    UConfig.Analyser[0].Channel[0].NrOfSamples = 4096;
    UConfig.Display[0].WaterScrollInterval = 0.5;
    SOUND_ProcessingSampleRate = 48000.0;
    UTL_Hooks.CurrentUnixTime = TenSecondsIn;
    ASSERT_EQ(BIGBUF_Configure(&BigBuffers[0], 1, 0, 48000.0, 4, 0.0, 0.0, BIGBUF_TYPE_REAL, 1, 1 << 16), 1);
    // Two seconds of input: 24,000 points after the decimation by 4, the newest 8 s old.
    std::vector<float> block(4800, 0.25f);
    for (int64_t first = 0; first < 96000; first += 4800) {
        const T_ChunkInfo info = ring_test::BlockInfo(48000.0, 4800, first);
        ASSERT_EQ(BIGBUF_WriteSamples(BigBuffers[0].load(), BIGBUF_PART_FIRST, block.data(), 4800, &info), 1);
    }

    const std::vector<std::string> lines = Lines(APP_DebugMiscReport());

    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0], "Processing sample rate: 48000.0 Hz");
    EXPECT_EQ(lines[1], "FFT-feeding buffers (1 channels) : ");
    EXPECT_EQ(lines[2], "Channel #1: 24000 points = 585 % of FFT size");
    EXPECT_EQ(lines[3], "   FFT Decimator chain: M = 2*2 = 4");
    EXPECT_EQ(lines[4], "   Output sample rate : 12000.0 Hz");
    EXPECT_EQ(lines[7], "   Age of samples     : 08.0 .. 10.0 sec (newest, oldest)");
    EXPECT_TRUE(Contains(lines, "FFT window length (time) : 0.341 sec (4096 points / 12000 Hz)"));
    EXPECT_TRUE(Contains(lines, "Waterfall scroll interval: 0.5 sec"));
}

TEST_F(DebugMiscReport, WithoutRingsOnlyTheGeneralLines)
{
    UConfig.Analyser[0].ConnectSpectrumTo = 0;
    UConfig.Analyser[0].ConnectSpectrumCh2To = 0;
    UConfig.Analyser[0].ConnectSpectrumCh3To = 0;
    UConfig.Analyser[0].ConnectSpectrumCh4To = 0;
    UConfig.Display[0].WaterScrollInterval = 2.25;
    SOUND_ProcessingSampleRate = 44100.125;
    const std::vector<std::string> lines = Lines(APP_DebugMiscReport());
    EXPECT_EQ(lines[0], "Processing sample rate: 44100.125 Hz");
    EXPECT_EQ(lines[1], "FFT-feeding buffers (0 channels) : ");
    EXPECT_EQ(lines[2], "Waterfall scroll interval: 2.25 sec");
    EXPECT_EQ(lines.back().rfind("Configuration files: Machine=", 0), 0u);
}

TEST(DebugCpuLoads, TimeAddedWhileTheLoadsAreTakenIsNeitherLostNorCountedTwice)
{
    for (auto& stat : SOUND_TimingStats) stat.store(0.0);
    constexpr int kAdds = 2000;
    std::atomic<bool> done{false};
    std::thread soundThread([&] {
        // Each call adds a little over one second to job 7.
        for (int i = 0; i < kAdds; ++i) SOUND_AddJobTime(7, SOUND_JobClock() - 1.0);
        done = true;
    });
    double taken = 0.0;
    double loads[APP_DEBUG_JOBS];
    while (!done.load()) {
        APP_DebugTakeCpuLoads(1.0, loads);
        taken += loads[7] / 100.0;
    }
    soundThread.join();
    APP_DebugTakeCpuLoads(1.0, loads);
    taken += loads[7] / 100.0;
    EXPECT_GE(taken, kAdds * 1.0);
    EXPECT_LT(taken, kAdds * 1.0 + 0.5);  // each call's own running time is microseconds

    SOUND_TimingStats[3] = 0.25;
    APP_DebugTakeCpuLoads(0.5, loads);
    EXPECT_DOUBLE_EQ(loads[3], 50.0);
    APP_DebugTakeCpuLoads(0.5, loads);
    EXPECT_DOUBLE_EQ(loads[3], 0.0);
}

TEST(DebugDeviceStatus, AChangedErrorCodeIsShownAndEnteredOnce)
{
    CSound* const saved = SoundDev;
    CSound device;
    SoundDev = &device;
    DrainErrorHistory();
    T_DebugDeviceShown shown;
    std::string out;
    std::string in;

    APP_DebugCheckDeviceStatus(&shown, &out, &in);  // first look: both sides shown
    EXPECT_EQ(out, std::string("OutBuff=0% OutStat=") + SOUND_ErrorCodeToString(0));
    EXPECT_EQ(in, std::string("InBuff=0% InStat=") + SOUND_ErrorCodeToString(0));
    DrainErrorHistory();

    device.OutputErrorCode = -3;
    APP_DebugCheckDeviceStatus(&shown, &out, &in);
    EXPECT_EQ(out, std::string("OutBuff=0% OutStat=") + SOUND_ErrorCodeToString(-3));
    EXPECT_TRUE(in.empty());
    T_ErrorHistoryEntry entry{};
    ASSERT_EQ(DEBUG_ReadErrorHistory(&entry), 1);
    EXPECT_NE(std::string(entry.sz511Text).find(std::string("SoundErrorOut changed: ") + SOUND_ErrorCodeToString(-3)),
              std::string::npos);
    EXPECT_EQ(entry.iLevel, DEBUG_LEVEL_ERROR);

    APP_DebugCheckDeviceStatus(&shown, &out, &in);  // no change: nothing written, nothing entered
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(DEBUG_ReadErrorHistory(&entry), 0);

    device.InputErrorCode = -3;
    APP_DebugClearInputError();
    EXPECT_EQ(device.InputErrorCode, 0);
    SoundDev = saved;
}

}  // namespace
