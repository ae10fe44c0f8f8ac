// The time-domain scope on the real sound thread: a sox-made 100-Hz tone played as the input
// file while the main thread acquires from the scope's ring (the sound thread writing while the
// scope reads); a rising trigger at 0 with 30 % pre-trigger gives sweeps whose pre-trigger part
// joins the triggered part without a gap.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "config/user_config.h"
#include "dsp/sample_ring.h"
#include "engine/node_rates.h"
#include "engine_test_support.h"
#include "instruments/monitor_scope.h"
#include "instruments/tds_acquisition.h"
#include "app/monitor_scopes.h"
#include "engine/sound_settings.h"
#include "engine/tap_points.h"
#include "media/media_test_support.h"
#include "support/test_support.h"

namespace tds_sound_thread_test {

namespace {

using engine_test::EngineTest;

// Both tests work on process-wide objects (UConfig, TdsAcq, BigBuffers, SOUND_InputFile), so SetUp
// puts the scope configuration into a known state and TearDown undoes what a run leaves behind.
class TdsOnSoundThread : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Copied before the defaults overwrite it; TearDown writes this copy back as its last
        // step.
        saved_ = UConfig.TDScope;
        CFG_SetTDScopeDefaults(&UConfig.TDScope);
        SOUND_UpdateSampleRates(1);
    }
    void TearDown() override
    {
        SOUND_InputFile.CloseFile();
        EngineTest::TearDown();
        TDS_FreeBuffers();
        TDS_FreeAveragers();
        // TdsAcq outlives the test: a trigger count left over from one run would satisfy the
        // TriggerEvents check of the next without any trigger having fired.
        TdsAcq.ReadIndex = 0;
        TdsAcq.TriggerEvents = TdsAcq.AcqErrors = 0;
        TdsAcq.AppliedTriggerMode = -1;
        BIGBUF_Delete(&BigBuffers[5]);
        BIGBUF_Delete(&BigBuffers[6]);
        UConfig.TDScope = saved_;
    }
    T_TDScopeConfig saved_{};
    test_support::TempDir dir_;
};

TEST_F(TdsOnSoundThread, TriggeredSweepsKeepTheirPretriggerPartInPlace)
{
    if (!media_test::HaveTool("sox")) GTEST_SKIP() << "sox is not installed (scripts/install-deps.sh)";
    const std::string path = dir_.file("tone.wav");
    // One second of mono tone at 48000 S/s: 48000 samples, 480 per period, peaking at half of full
    // scale.
    ASSERT_EQ(media_test::RunTool({"sox", "-n", "-r", "48000", "-c", "1", "-b", "16", path, "synth", "1", "sine", "100",
                                   "vol", "0.5"})
                  .exitCode,
              0);
    T_TDScopeConfig& c = UConfig.TDScope;
    c.Active = 1;
    // 1000 points last about 20.8 ms, a little over two periods of the tone; 30 % of them, 300
    // points, lie before the trigger.
    c.DispBufSamples = 1000;
    c.TriggerMode = CFG_TDS_TRIGGER_NORMAL;
    c.TriggerSource = CFG_TDS_SOURCE_CHANNEL_1;
    c.TriggerSlope = CFG_TDS_SLOPE_RISING;
    c.TriggerLevel = 0.0;
    c.PretriggerPercent = 30;
    c.Channel[0].ConnectTo = NODE_L1;
    ASSERT_GT(SOUND_GetCalibratedNodeSampleRate(NODE_L1), 0.0);
    // The ring has to exist and be enabled before the sound thread starts, because a tap point
    // enters nothing into a ring that is not enabled.
    TDS_UpdateSources(true);
    ASSERT_NE(BigBuffers[5].load(), nullptr);
    ASSERT_EQ(BigBuffers[5].load()->Enabled.load(), 1);

    ASSERT_EQ(SOUND_InputFile.InOpen(path.c_str(), 0, 1, nullptr, 0), 1);
    // Cleared before the thread starts, since the acquisition loop below runs only while this flag
    // is 0.
    SOUND_FileFinished.store(0);
    SOUND_InputKind.store(SOUND_IO_AUDIO_FILE);
    SOUND_InputEnabled.store(1);
    SOUND_Thread = new TSoundThread(true);
    SOUND_Thread->Resume();
    int sweeps = 0;
    // Bounds the wait, so a thread that never reports the end of the one-second file cannot keep
    // the loop running for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (SOUND_FileFinished.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        if (TDS_Acquire()) ++sweeps;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // With the thread gone nothing more is written, so the loop that follows collects the sweeps
    // still in the ring and comes to an end.
    ASSERT_TRUE(SOUND_TerminateAndDeleteThread());
    while (TDS_Acquire()) ++sweeps;
    ASSERT_GT(sweeps, 0);
    ASSERT_GT(TdsAcq.TriggerEvents, 0);

    const CPlotSampleArray& front = TdsAcq.Sweep[TdsAcq.FrontSweep];
    const int pPrime = 300;
    // The rising crossing of level 0 must lie between points 299 and 300, which places the trigger
    // exactly at the end of the pre-trigger part.
    EXPECT_LT(front.Cell(pPrime - 1, 0)->dblAvg, 0.0);
    EXPECT_GE(front.Cell(pPrime, 0)->dblAvg, 0.0);
    // A 100-Hz tone of 50 % moves by at most 2 pi 50 / 480 % per sample: no seam anywhere.
    const double maxStep = 2.0 * M_PI * 50.0 / 480.0 * 1.05 + 0.01;
    for (int j = 1; j < 1000; ++j) {
        // The limit works out at about 0.70 % per point. Two samples' worth of movement at a zero
        // crossing is about 1.31 %, so a skipped sample shows there.
        ASSERT_LE(std::fabs(front.Cell(j, 0)->dblAvg - front.Cell(j - 1, 0)->dblAvg), maxStep) << "point " << j;
        // Near the tone's peaks a skipped sample hardly changes the value, but it would still add
        // 20.8 µs to the time step, far more than the 1 µs tolerance.
        ASSERT_NEAR(front.PointTime(j) - front.PointTime(j - 1), 1.0 / 48000.0, 1e-6) << "point " << j;
    }
    // 300 points at about 48000 S/s are 6.25 ms; the calibrated rate is used because the tolerance
    // is only 1 ns.
    EXPECT_NEAR(TdsAcq.PretriggerTime[TdsAcq.FrontSweep], pPrime / SOUND_GetCalibratedNodeSampleRate(NODE_L1), 1e-9);
}

// The input monitor takes a snapshot of the played tone on the sound thread; the main loop's
// hand-over draws it with the snapshot's own count and asks for the next one.
TEST_F(TdsOnSoundThread, MonitorScopeDrawsTheSoundThreadsSnapshot)
{
    if (!media_test::HaveTool("sox")) GTEST_SKIP() << "sox is not installed (scripts/install-deps.sh)";
    const std::string path = dir_.file("tone.wav");
    ASSERT_EQ(media_test::RunTool({"sox", "-n", "-r", "48000", "-c", "1", "-b", "16", path, "synth", "0.5", "sine", "100",
                                   "vol", "0.5"})
                  .exitCode,
              0);
    const int32_t savedSource = UConfig.InputMonitorSource;
    UConfig.InputMonitorSource = NODE_L1;
    SOUND_PublishSettings();
    // A request of 1 asks for a snapshot; the tap point sets it back to 0 once it has filled one,
    // which is what the check after playback looks for.
    SOUND_InputMonitor.Request.store(1);
    ASSERT_TRUE(engine_test::PlayFileThroughSoundThread(path));
    UConfig.InputMonitorSource = savedSource;
    ASSERT_EQ(SOUND_InputMonitor.Request.load(), 0);
    const int32_t count = SOUND_InputMonitor.Count;
    EXPECT_GT(count, 50);
    EXPECT_LE(count, 1024);
    float peak = 0.0f;
    for (int k = 0; k < count; ++k) peak = std::max(peak, std::fabs(SOUND_InputMonitor.Samples[k]));
    // Dividing by ValueRange turns the peak into a fraction of full scale, to be compared with the
    // 0.5 volume given to sox.
    EXPECT_NEAR(peak / SOUND_InputMonitor.ValueRange, 0.5, 0.05);

    // Static storage lets the Draw lambda below use these objects without capturing them.
    static T_MonitorScopeState scope;
    static TBitmap image;
    // No snapshot has a count of -1, so this value remaining would show that Draw was never
    // called.
    static int32_t drawn = -1;
    scope.Initialised = true;
    const T_MonitorScopeSink saved = APP_MonitorScopeSinks[0];
    APP_MonitorScopeSinks[0].IsVisible = [] { return true; };
    APP_MonitorScopeSinks[0].Draw = [](const float* samples, float rate, float range, int32_t n) {
        drawn = n;
        MONSCOPE_DrawScope(&scope, &image, 1200, 200, samples, rate, range, n);
    };
    DrawMonitorScopes();
    APP_MonitorScopeSinks[0] = saved;
    EXPECT_EQ(drawn, count);
    EXPECT_EQ(SOUND_InputMonitor.Request.load(), 1);
    EXPECT_EQ(image.Width(), 1200);
}

}  // namespace

}  // namespace tds_sound_thread_test
