// The debug window's figures: the report on a real analyser ring, the job loads taken while the
// sound thread's accounting runs, the sound device's status changes in the error history, the
// labels of the "Debug" page, the communication report and the test modes.
#include "app/debug_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/splash_screen.h"
#include "config/user_config.h"
#include "devices/rig_control.h"
#include "devices/sdr14_control.h"
#include "devices/sound_device.h"
#include "dsp/audio_error_codes.h"
#include "dsp/fft_filter.h"
#include "dsp/ring_test_support.h"
#include "dsp/time_base.h"
#include "dsp/sample_ring.h"
#include "engine/node_rates.h"
#include "engine/sound_module.h"
#include "engine/tap_points.h"
#include "platform/instance_info.h"
#include "util/error_history.h"
#include "util/util_hooks.h"

namespace debug_report_test {

namespace {

// Splits a report at its CR LF pairs. Text after the last pair is not returned but fails the
// check: for "a\r\nb" the result is "a" alone, with start at 3 and the size at 4. An empty text
// gives no lines and passes.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The search sits in the loop condition, so when no further pair is found `start` is left just
    // behind the last one, which is what the check below needs.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
}

// Matches whole lines, for those whose position in the report the tests do not fix.
bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& l : lines) {
        if (l == line) return true;
    }
    return false;
}

// Reading takes an entry out of the history, which is shared by the whole program. Emptying it
// first means that the next entry read comes from the step under test.
void DrainErrorHistory()
{
    T_ErrorHistoryEntry entry{};
    while (DEBUG_ReadErrorHistory(&entry) != 0) {
    }
}

// The report reads global settings, the processing rate, a replaceable clock and the ring in slot
// 0. The fixture saves the settings, rate and clock and puts them back.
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
        // Done here rather than in the test, so the ring goes away even when a failed assertion
        // ends the test early.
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
    // One connected channel gives the "1 channels" of the report's heading; the others are
    // switched off so that settings from elsewhere add no lines.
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
    // Twenty blocks of 4,800 samples make 96,000, which is two seconds at 48 kHz. Each block
    // carries the position of its first sample, from which the ages are worked out against the
    // fixed clock: 10 - 2 = 8 s for the newest and 10 s for the oldest.
    for (int64_t first = 0; first < 96000; first += 4800) {
        const T_ChunkInfo info = ring_test::BlockInfo(48000.0, 4800, first);
        ASSERT_EQ(BIGBUF_WriteSamples(BigBuffers[0].load(), BIGBUF_PART_FIRST, block.data(), 4800, &info), 1);
    }

    const std::vector<std::string> lines = Lines(APP_DebugMiscReport());

    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0], "Processing sample rate: 48000.0 Hz");
    EXPECT_EQ(lines[1], "FFT-feeding buffers (1 channels) : ");
    // 24,000 points over an FFT of 4,096 are 585.9 %, and the report cuts the fraction off instead
    // of rounding it.
    EXPECT_EQ(lines[2], "Channel #1: 24000 points = 585 % of FFT size");
    EXPECT_EQ(lines[3], "   FFT Decimator chain: M = 2*2 = 4");
    EXPECT_EQ(lines[4], "   Output sample rate : 12000.0 Hz");
    EXPECT_EQ(lines[7], "   Age of samples     : 08.0 .. 10.0 sec (newest, oldest)");
    // The window's length counts at the decimated rate: 4096 / 12000 = 0.341 s.
    EXPECT_TRUE(Contains(lines, "FFT window length (time) : 0.341 sec (4096 points / 12000 Hz)"));
    EXPECT_TRUE(Contains(lines, "Waterfall scroll interval: 0.5 sec"));
}

// With no channel connected, the scroll interval follows directly on the heading.
TEST_F(DebugMiscReport, WithoutRingsOnlyTheGeneralLines)
{
    UConfig.Analyser[0].ConnectSpectrumTo = 0;
    UConfig.Analyser[0].ConnectSpectrumCh2To = 0;
    UConfig.Analyser[0].ConnectSpectrumCh3To = 0;
    UConfig.Analyser[0].ConnectSpectrumCh4To = 0;
    UConfig.Display[0].WaterScrollInterval = 2.25;
    SOUND_ProcessingSampleRate = 44100.125;
    const std::vector<std::string> lines = Lines(APP_DebugMiscReport());
    // The rate keeps its three decimals here, while a whole number is written with one, as in
    // 48000.0.
    EXPECT_EQ(lines[0], "Processing sample rate: 44100.125 Hz");
    EXPECT_EQ(lines[1], "FFT-feeding buffers (0 channels) : ");
    EXPECT_EQ(lines[2], "Waterfall scroll interval: 2.25 sec");
    // rfind() with position 0 tests for a prefix only, because the rest of the line depends on
    // where the program runs.
    EXPECT_EQ(lines.back().rfind("Configuration files: Machine=", 0), 0u);
}

// One thread adds time to a job while this one keeps taking the loads. The sum of all that was
// taken must match what was added, which fails if taking reads and clears the figure in two
// separate steps.
TEST(DebugCpuLoads, TimeAddedWhileTheLoadsAreTakenIsNeitherLostNorCountedTwice)
{
    for (auto& stat : SOUND_TimingStats) stat.store(0.0);
    constexpr int kAdds = 2000;
    std::atomic<bool> done{false};
    // Starting the job a second in the past stands for a second of work without waiting for it.
    // The flag is set only after the last addition.
    std::thread soundThread([&] {
        // Each call adds a little over one second to job 7.
        for (int i = 0; i < kAdds; ++i) SOUND_AddJobTime(7, SOUND_JobClock() - 1.0);
        done = true;
    });
    double taken = 0.0;
    double loads[APP_DEBUG_JOBS];
    while (!done.load()) {
        APP_DebugTakeCpuLoads(1.0, loads);
        // With an interval of one second, 100 % is one second of work, so dividing by 100 gives
        // seconds back.
        taken += loads[7] / 100.0;
    }
    soundThread.join();
    // Additions made between the last pass of the loop and the flag are still waiting, so one more
    // take after the join collects them.
    APP_DebugTakeCpuLoads(1.0, loads);
    taken += loads[7] / 100.0;
    // Every addition counts at least one second, so a lost one can pull the sum below 2000 and one
    // counted twice lifts it by a second or more, well past the margin of 0.5.
    EXPECT_GE(taken, kAdds * 1.0);
    EXPECT_LT(taken, kAdds * 1.0 + 0.5);  // each call's own running time is microseconds

    // A quarter of a second within half a second is 50 %. The second take finds 0, because the
    // first one cleared the figure.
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
    // The global device pointer is aimed at a local object, so it must be set back before the test
    // returns.
    SoundDev = &device;
    DrainErrorHistory();
    // This object remembers what was last displayed. Being new, it counts both sides as changed on
    // the first look.
    T_DebugDeviceShown shown;
    std::string out;
    std::string in;

    APP_DebugCheckDeviceStatus(&shown, &out, &in);  // first look: both sides shown
    EXPECT_EQ(out, std::string("OutBuff=0% OutStat=") + SOUND_ErrorCodeToString(0));
    EXPECT_EQ(in, std::string("InBuff=0% InStat=") + SOUND_ErrorCodeToString(0));
    // Whatever the first look entered is dropped, so that the entry read below belongs to the
    // changed output code.
    DrainErrorHistory();

    device.OutputErrorCode = -3;
    APP_DebugCheckDeviceStatus(&shown, &out, &in);
    EXPECT_EQ(out, std::string("OutBuff=0% OutStat=") + SOUND_ErrorCodeToString(-3));
    // The string still held the text of the first look, so being empty now shows that the call
    // clears it for a side without news.
    EXPECT_TRUE(in.empty());
    T_ErrorHistoryEntry entry{};
    ASSERT_EQ(DEBUG_ReadErrorHistory(&entry), 1);
    EXPECT_NE(std::string(entry.sz511Text).find(std::string("SoundErrorOut changed: ") + SOUND_ErrorCodeToString(-3)),
              std::string::npos);
    EXPECT_EQ(entry.iLevel, DEBUG_LEVEL_ERROR);

    APP_DebugCheckDeviceStatus(&shown, &out, &in);  // no change: nothing written, nothing entered
    // The code is still -3, but it has been shown already. Only a change produces text or an
    // entry, not a lasting error.
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(DEBUG_ReadErrorHistory(&entry), 0);

    device.InputErrorCode = -3;
    APP_DebugClearInputError();
    EXPECT_EQ(device.InputErrorCode, 0);
    SoundDev = saved;
}

// Back to "no error" is no error; a failed card while a file is the input is only noted; the
// card that is the input raises an error.
TEST(DebugDeviceStatus, OnlyAFailureOfTheDeviceInUseIsAnError)
{
    CSound* const saved = SoundDev;
    const int32_t savedKind = SOUND_InputKind.load();
    const int32_t savedEnabled = SOUND_InputEnabled.load();
    CSound device;
    SoundDev = &device;
    T_DebugDeviceShown shown;
    std::string out;
    std::string in;
    // Takes in the starting state, with both codes at 0, so that each row below is measured
    // against what was shown before it.
    APP_DebugCheckDeviceStatus(&shown, &out, &in);
    DrainErrorHistory();
    struct Case {
        const char* name;
        int32_t kind;
        int inCode;
        int outCode;
        int level;
    };
    // The order matters: every row changes exactly one code compared with the row before, and so
    // makes exactly one change to report. A row repeating both codes would enter nothing and stop
    // the test at the read.
    const Case cases[] = {
        {"input card fails", SOUND_IO_ADC, -3, 0, DEBUG_LEVEL_ERROR},
        {"input card well again", SOUND_IO_ADC, 0, 0, DEBUG_LEVEL_INFO},
        {"card fails while a file is the input", SOUND_IO_AUDIO_FILE, -3, 0, DEBUG_LEVEL_INFO},
        {"output fails", SOUND_IO_AUDIO_FILE, -3, -3, DEBUG_LEVEL_ERROR},
        {"output well again", SOUND_IO_AUDIO_FILE, -3, 0, DEBUG_LEVEL_INFO},
    };
    SOUND_InputEnabled.store(1);
    for (const Case& c : cases) {
        SOUND_InputKind.store(c.kind);
        device.InputErrorCode = c.inCode;
        device.OutputErrorCode = c.outCode;
        APP_DebugCheckDeviceStatus(&shown, &out, &in);
        T_ErrorHistoryEntry entry{};
        ASSERT_EQ(DEBUG_ReadErrorHistory(&entry), 1) << c.name;
        // The level depends on the input kind as well as on the code: the same -3 at the input is
        // an error with the card in use and only a note with a file as input.
        EXPECT_EQ(entry.iLevel, c.level) << c.name << ": " << entry.sz511Text;
        DrainErrorHistory();
    }
    SOUND_InputKind.store(savedKind);
    SOUND_InputEnabled.store(savedEnabled);
    SoundDev = saved;
}

std::string LabelText(const char* name)
{
    for (const auto& [label, text] : APP_DebugLabelTexts()) {
        if (label == name) return text;
    }
    return "<none>";
}

TEST(DebugLabels, TheSoundModulesCountersAndTheTimeBase)
{
    // A reference to the live slot, so assigning to it changes what the report reads; the old
    // value is kept apart and written back at the end.
    std::atomic<int32_t>& loops = SOUND_PublishedComponentStates[SOUND_PUB_LOOP_COUNTER];
    const int32_t savedLoops = loops.load();
    const double savedPeriod = TIM_CounterPeriod.load();
    const double savedOffset = TIM_CounterOffset.load();
    const double savedFftTime = FftFilters[0].FftCalcTime.load();
    loops = 4321;
    // A period of one nanosecond is a frequency of 1000 MHz, and the 0.012345 s set below are
    // shown as 12.35 ms.
    TIM_CounterPeriod = 1e-9;
    TIM_CounterOffset = 1700000000.25;
    FftFilters[0].FftCalcTime = 0.012345;

    EXPECT_EQ(LabelText("Lab_ThreadLoops"), "Thread loops = 4321");
    EXPECT_EQ(LabelText("Lab_TimerFactor"), "TimerFreq=1000.00000000 MHz");
    EXPECT_EQ(LabelText("Lab_TimerOffset"), "TimerOffs=1700000000.25");
    EXPECT_EQ(LabelText("Lab_FilterFftTime"), "Filter fwd.+inv. FFT calc. time (" +
                                                  std::to_string(FftFilters[0].GetFftSize()) + " pts) = 12.35 ms");
    const std::string breaks = LabelText("Lab_TimingBreaks");
    ASSERT_EQ(breaks.rfind("Timing Breaks = ", 0), 0u) << breaks;
    const size_t last = breaks.find("; last: ");
    ASSERT_NE(last, std::string::npos) << breaks;
    // 21 commas separate 22 counters. Only those in front of "; last: " are counted.
    EXPECT_EQ(std::count(breaks.begin(), breaks.begin() + static_cast<ptrdiff_t>(last), ','), 21) << breaks;
    // The 8 is the length of "; last: ". The time itself is not known to the test, so just the
    // length of what follows is compared with that of a date and time.
    EXPECT_EQ(breaks.size() - last - 8, std::string("YYYY-MM-DD hh:mm").size()) << breaks;

    TIM_CounterPeriod = 0.0;  // an unknown counter frequency leaves both labels as they were
    EXPECT_EQ(LabelText("Lab_TimerFactor"), "<none>");
    EXPECT_EQ(LabelText("Lab_TimerOffset"), "<none>");
    loops = savedLoops;
    TIM_CounterPeriod = savedPeriod;
    TIM_CounterOffset = savedOffset;
    FftFilters[0].FftCalcTime = savedFftTime;
}

// Starts each test from a radio about which nothing is known: no packets, no frames, no spectra
// and no parameter read. The report then speaks only of what a test sets, and the whole object is
// put back afterwards.
class DebugCommsReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = std::make_unique<T_RigControl>(RigControl);
        RigControl.Lan = T_RigLanState{};
        for (T_CivPortState& port : RigControl.Ports) {
            port.SkippedBytes = 0;
            port.FramesReceived = 0;
            port.FramesSent = 0;
        }
        RigControl.ScopeSpectraCount = 0;
        // The walk begins at 0 and ends when 0 comes back. A parameter may be kept in an integer
        // or a floating-point field, reached through a member pointer that can be null, so each is
        // tested before its field is marked as not read.
        for (int id = RigCtrl_GetNextParamId(0); id != 0; id = RigCtrl_GetNextParamId(id)) {
            const T_RigCtrlParamInfo* info = RigCtrl_FindParamInfo(id);
            if (info->IntField != nullptr) RigControl.*(info->IntField) = RIGCTRL_INT_NOT_READ;
            if (info->DoubleField != nullptr) RigControl.*(info->DoubleField) = RIGCTRL_DOUBLE_NOT_READ;
        }
    }
    void TearDown() override { RigControl = *saved_; }

    std::unique_ptr<T_RigControl> saved_;
};

// Sets a few counters and two parameters and compares the beginning of the report line by line.
// The second network port is left untouched and still gets its line, with two zeros.
TEST_F(DebugCommsReport, CountersOfTheNetworkAndPortsAndTheParametersRead)
{
    const double now = 1700000000.25;  // 2023-11-14 22:13:20.25 UTC
    RigControl.Lan.Ports[0].PacketsSent = 12;
    RigControl.Lan.Ports[0].PacketsReceived = 10;
    RigControl.Lan.Ports[2].PacketsSent = 3;
    RigControl.Lan.PingsReceived = 1;
    RigControl.Lan.PingRoundTrip_ms = 42;
    RigControl.ScopeSpectraCount = 50;
    // 50 spectra in the ten seconds since the first one give the 5.0 per second expected below.
    RigControl.FirstScopeSpectrumTime = now - 10.0;
    RigControl.Ports[0].SkippedBytes = 7;
    RigControl.Ports[0].FramesReceived = 3;
    RigControl.Ports[0].FramesSent = 4;
    RigControl.Ports[1].SkippedBytes = 1;  // a single stray byte is not reported
    RigControl.VfoFrequency = 7074000.0;
    RigControl.FilterBW = 2400;

    const std::vector<std::string> lines = APP_DebugCommsReport(now);
    const std::vector<std::string> expected = {
        "2023-11-14 22:13:20.2: Communication status report...",
        "RigControl: Off,",
        "  12 packets sent, 10 packets rcvd on UDP 'Control' port;",
        "  0 packets sent, 0 packets rcvd on UDP 'Serial' port;",
        "  3 packets sent, 0 packets rcvd on UDP 'Audio' port.",
        "  UDP 'ping' latency = 42 ms.",
        "50 spectra received in 10.0 seconds, 5.0 spectra/sec.",
        "7 garbage bytes received on 'Radio Port'.",
        "On 'Radio Port', 3 messages received, 4 sent.",
        "RigControl: VFOfreq = 7074000.0 Hz",
        "RigControl: FilterBW = 2400 Hz",
    };
    // Guards the comparison, which steps that many lines past the beginning. Lines that may follow
    // the expected ones are not compared.
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(expected.size())),
              expected);
}

TEST_F(DebugCommsReport, NothingKnownGivesOnlyTheHeadAndThePortCounters)
{
    const std::vector<std::string> lines = APP_DebugCommsReport(1700000000.0);
    // The five are the heading, the state line and one line for each of the three network ports.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[1], "RigControl: Off,");
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("latency"), std::string::npos) << line;
        EXPECT_EQ(line.find("spectra"), std::string::npos) << line;
        EXPECT_EQ(line.find("RigControl: VFOfreq"), std::string::npos) << line;
        EXPECT_EQ(line.find("messages received"), std::string::npos) << line;
    }
}

// Covers modes that act on shared state: the extra sleep asked of the sound thread, the receiver's
// test tone and the splash window.
class DebugTestModes : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedSdr_ = SDR14Dev;
        savedSplash_ = InstanceInfo;
        sleep_.store(0);
    }
    void TearDown() override
    {
        SDR14Dev = savedSdr_;
        sleep_.store(0);
        // Cleared first, because the hooks set by a test refer to its local variables, which no
        // longer exist by now.
        SplashScreen_SetWindowHooks({});
        std::memcpy(InstanceInfo.SplashHeadline, savedSplash_.SplashHeadline, sizeof InstanceInfo.SplashHeadline);
        std::memcpy(InstanceInfo.SplashText, savedSplash_.SplashText, sizeof InstanceInfo.SplashText);
        InstanceInfo.SplashWindow = savedSplash_.SplashWindow;
        InstanceInfo.SplashVisible = savedSplash_.SplashVisible;
    }
    // Runs a mode; the milliseconds it blocked the caller for.
    std::vector<int> Run(int mode)
    {
        std::vector<int> blocked;
        // The waiting is passed in as a function, so the test can note the milliseconds asked for
        // and return at once; even the 100 seconds of mode 100 cost no time.
        APP_DebugRunTest(mode, [&blocked](int ms) { blocked.push_back(ms); });
        return blocked;
    }
    std::atomic<int32_t>& sleep_ = SOUND_PublishedComponentStates[SOUND_PUB_EXTRA_SLEEP_MS];
    CSDR14Ctrl* savedSdr_ = nullptr;
    T_InstanceInfo savedSplash_;
};

// Mode 2 puts only the sound thread to sleep, mode 3 blocks only the caller, and mode 5 does both.
// Modes 5 and 100 wait as many seconds as their number says, while 4 and 101, just outside them,
// do nothing.
TEST_F(DebugTestModes, EachModeAsksWhatItNames)
{
    const struct {
        int mode;
        int threadSleepMs;
        std::vector<int> blockedMs;
    } cases[] = {{2, 5000, {}}, {3, 0, {5000}}, {5, 5000, {5000}}, {100, 100000, {100000}},
                 {4, 0, {}},    {101, 0, {}},    {-1, 0, {}}};
    SDR14Dev = nullptr;  // modes 0 and 1 without a receiver do nothing
    EXPECT_TRUE(Run(0).empty());
    for (const auto& c : cases) {
        // Reset for each row, or the 5000 left by mode 2 would still be there for mode 3, which
        // sets no sleep and expects 0.
        sleep_.store(0);
        EXPECT_EQ(Run(c.mode), c.blockedMs) << c.mode;
        EXPECT_EQ(sleep_.load(), c.threadSleepMs) << c.mode;
    }
}

TEST_F(DebugTestModes, TheSdrTestToneSwitches)
{
    CSDR14Ctrl sdr;
    SDR14Dev = &sdr;
    Run(1);
    EXPECT_TRUE(sdr.DebugTestTone.load());
    Run(0);
    EXPECT_FALSE(sdr.DebugTestTone.load());
    // The receiver is a local object that is gone before TearDown runs, so the pointer is set back
    // here already.
    SDR14Dev = savedSdr_;
}

TEST_F(DebugTestModes, AFreezeShowsTheSplashWindowWhileItLasts)
{
    std::vector<std::string> events;
    int window = 1;
    T_SplashWindowHooks hooks;
    hooks.Create = [&window] { return static_cast<void*>(&window); };
    hooks.Show = [&events] { events.push_back("show"); };
    hooks.Hide = [&events] { events.push_back("hide"); };
    SplashScreen_SetWindowHooks(hooks);
    InstanceInfo.SplashWindow = &window;
    // Starts out as not visible, so that the freeze has to show the window itself and hide it
    // again.
    InstanceInfo.SplashVisible = 0;

    // The texts are read inside the blocking call, the only moment at which the user would see
    // them. The recorded order proves that the window is shown before the wait and hidden after
    // it.
    APP_DebugRunTest(7, [&events](int ms) {
        events.push_back(std::string("block ") + std::to_string(ms) + " " + InstanceInfo.SplashHeadline + " / " +
                         InstanceInfo.SplashText);
    });
    EXPECT_EQ(events, (std::vector<std::string>{
                          "show", "block 7000 Telvoro Debug Test / Emulating 'temporary freeze'", "hide"}));
}

}  // namespace

}  // namespace debug_report_test
