// A receiver registered as an input source: the sound thread reads it when its device type is
// selected, the analyser's ring gets its samples with its rate and tuning, opening the input
// starts it (or reports why not) and stops the others, and the circuit hands it its settings.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/input_source.h"
#include "engine/audio_devices.h"
#include "engine/audio_settings.h"
#include "engine/circuit_switching.h"
#include "engine/input_sources.h"
#include "engine/receiver_start.h"
#include "engine/sound_chunks.h"
#include "engine/sound_settings.h"
#include "engine/sound_thread.h"
#include "engine/tap_points.h"
#include "engine_test_support.h"

namespace input_source_engine_test {

namespace {

using engine_test::CountEntries;
using engine_test::EngineTest;
using engine_test::TakeErrorHistory;

constexpr double kRate = 96000.0;
constexpr double kTuned = 7.1e6;

// A receiver that delivers a slow ramp on I and its negative on Q, counting what was asked.
struct T_TestReceiver {
    bool StartSucceeds = true;
    bool Running = false;
    bool Stalled = false;  // runs but delivers nothing until it is started again
    int Starts = 0, Stops = 0, Closes = 0, SettingsApplied = 0;
    long Delivered = 0;
};

T_TestReceiver* Rx(void* context)
{
    return static_cast<T_TestReceiver*>(context);
}

T_InputSource MakeSource(const char* name, int32_t type, T_TestReceiver* rx)
{
    T_InputSource s{};
    s.Name = name;
    s.DeviceType = type;
    s.Context = rx;
    s.ApplySettings = [](void* c) { ++Rx(c)->SettingsApplied; };
    s.Start = [](void* c) {
        ++Rx(c)->Starts;
        Rx(c)->Running = Rx(c)->StartSucceeds;
        Rx(c)->Stalled = false;
        return Rx(c)->StartSucceeds;
    };
    s.Stop = [](void* c) {
        ++Rx(c)->Stops;
        Rx(c)->Running = false;
    };
    s.Close = [](void* c) { ++Rx(c)->Closes; };
    s.IsRunning = [](void* c) { return Rx(c)->Running; };
    s.Read = [](void* c, float* i, float* q, int n) {
        T_TestReceiver* rx = Rx(c);
        if (!rx->Running || rx->Stalled) return 0;
        for (int k = 0; k < n; ++k) {
            const float v = static_cast<float>((rx->Delivered + k) % 1000) * 1e-3f;
            i[k] = v;
            q[k] = -v;
        }
        rx->Delivered += n;
        return n;
    };
    s.SampleRate = [](void*) { return kRate; };
    s.Frequency = [](void*) { return kTuned; };
    return s;
}

class InputSourceEngine : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        TakeErrorHistory();
    }
    void TearDown() override
    {
        INPUTSRC_Unregister("Test receiver");
        INPUTSRC_Unregister("Other receiver");
        SOUND_InputOpenFailed.store(0);
        EngineTest::TearDown();
    }
    // Serves the main timer's housekeeping until the receiver's start, which runs off the
    // main thread, has been reported.
    static void ServeUntilTheStartIsReported()
    {
        SOUND_Housekeeping();
        for (int i = 0; i < 2000 && SOUND_IsReceiverStarting(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            SOUND_Housekeeping();
        }
        ASSERT_FALSE(SOUND_IsReceiverStarting());
    }
    T_TestReceiver rx;
    T_TestReceiver other;
    T_InputSource source = MakeSource("Test receiver", CFG_INPUT_SDR_IQ, &rx);
    T_InputSource otherSource = MakeSource("Other receiver", CFG_INPUT_PERSEUS, &other);
};

TEST_F(InputSourceEngine, SelectedSourceFeedsTheAnalyserRingWithItsRateAndTuning)
{
    ASSERT_TRUE(INPUTSRC_Register(&source));
    rx.Running = true;
    std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", "SDR-IQ / SDR-14");
    SOUND_InputKind.store(SOUND_IO_ADC);
    SOUND_InputEnabled.store(1);
    SOUND_InputDeviceType.store(CFG_INPUT_SDR_IQ);
    SOUND_PublishSettings();
    FeedRing(0, NODE_L0, 0);
    SOUND_Thread = new TSoundThread(true);
    ASSERT_TRUE(SOUND_Thread->BeginExecute());
    for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(SOUND_Thread->RunPass());

    EXPECT_TRUE(SOUND_Thread->GotInput);
    EXPECT_GT(rx.Delivered, 0);
    const T_ChunkInfo& info = SOUND_Thread->WorkingChunkInfo;
    EXPECT_DOUBLE_EQ(info.PrecSamplingRate, kRate);
    EXPECT_NE(info.InfoFlags & CHUNK_INFO_IQ_SAMPLES, 0);
    EXPECT_DOUBLE_EQ(info.RadioFrequency, kTuned);

    // The ring holds the ramp from its first sample on.
    ASSERT_GE(Written(0), 1000u);
    uint64_t readIndex = 0;
    std::vector<float> values(1000);
    T_ChunkInfo ringInfo;
    ChunkInfo_Init(&ringInfo);
    ASSERT_EQ(BIGBUF_ReadSamples(BigBuffers[0].load(), 0, 1000, &readIndex, &ringInfo, values.data()), 1000);
    for (int k = 0; k < 1000; k += 111) EXPECT_NEAR(values[k], k * 1e-3f, 1e-6f) << k;
}

TEST_F(InputSourceEngine, ASourceWithNothingToDeliverLeavesThePassWithoutInput)
{
    ASSERT_TRUE(INPUTSRC_Register(&source));
    rx.Running = false;  // reads nothing
    SOUND_InputKind.store(SOUND_IO_ADC);
    SOUND_InputEnabled.store(1);
    SOUND_InputDeviceType.store(CFG_INPUT_SDR_IQ);
    std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", "SDR-IQ / SDR-14");
    SOUND_PublishSettings();
    SOUND_Thread = new TSoundThread(true);
    ASSERT_TRUE(SOUND_Thread->BeginExecute());
    // Not running: the source step does not even ask it.
    ASSERT_TRUE(SOUND_Thread->RunPass());
    EXPECT_FALSE(SOUND_Thread->GotInput);
    EXPECT_EQ(rx.Delivered, 0);
}

// A receiver that stops delivering for more than 500 ms is stopped and started again; only a
// restart that fails shows the input in error.
TEST_F(InputSourceEngine, AStalledReceiverIsRestartedAndOnlyAFailedRestartIsAnError)
{
    const struct {
        bool restartSucceeds;
        bool deliversAfterwards;
        int32_t inputState;
    } cases[] = {
        {true, true, COMPONENT_ACTIVE},
        {false, false, COMPONENT_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.restartSucceeds);
        rx = T_TestReceiver{};
        ASSERT_TRUE(INPUTSRC_Register(&source));
        rx.Running = true;
        std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", "SDR-IQ / SDR-14");
        SOUND_InputKind.store(SOUND_IO_ADC);
        SOUND_InputEnabled.store(1);
        SOUND_InputDeviceType.store(CFG_INPUT_SDR_IQ);
        SOUND_PublishSettings();
        FeedRing(0, NODE_L0, 0);
        SOUND_Thread = new TSoundThread(true);
        ASSERT_TRUE(SOUND_Thread->BeginExecute());
        for (int pass = 0; pass < 3 && !SOUND_Thread->GotInput; ++pass) ASSERT_TRUE(SOUND_Thread->RunPass());
        ASSERT_TRUE(SOUND_Thread->GotInput);

        rx.Stalled = true;
        rx.StartSucceeds = c.restartSucceeds;
        SOUND_Thread->LastReadStamp -= 1.0;  // the last samples came a second ago
        ASSERT_TRUE(SOUND_Thread->RunPass());
        EXPECT_FALSE(SOUND_Thread->GotInput);
        EXPECT_EQ(rx.Stops, 1);
        EXPECT_EQ(rx.Starts, 1);

        ASSERT_TRUE(SOUND_Thread->RunPass());
        EXPECT_EQ(SOUND_Thread->GotInput, c.deliversAfterwards);
        EXPECT_EQ(SOUND_PrivateComponentStates[20], c.inputState);
        ASSERT_TRUE(SOUND_TerminateAndDeleteThread());
        // The next case starts from a fresh engine, as a new run of the program would.
        TearDown();
        SetUp();
    }
}

TEST_F(InputSourceEngine, OpeningTheInputStartsTheSelectedSourceAndStopsTheOthers)
{
    ASSERT_TRUE(INPUTSRC_Register(&source));
    ASSERT_TRUE(INPUTSRC_Register(&otherSource));
    other.Running = true;
    std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", "SDR-IQ / SDR-14");
    SOUND_InputKind.store(SOUND_IO_ADC);
    SOUND_InputEnabled.store(1);
    SOUND_RequestInitAudioDevices();
    ServeUntilTheStartIsReported();
    EXPECT_EQ(rx.Starts, 1);
    EXPECT_TRUE(rx.Running);
    EXPECT_FALSE(other.Running);
    EXPECT_EQ(SOUND_InputOpenFailed.load(), 0);
    EXPECT_EQ(CountEntries(TakeErrorHistory(), DEBUG_LEVEL_ERROR, "Error configuring Test receiver !"), 0);
}

TEST_F(InputSourceEngine, ASourceThatCannotStartIsReportedByItsName)
{
    rx.StartSucceeds = false;
    ASSERT_TRUE(INPUTSRC_Register(&source));
    std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", "SDR-IQ / SDR-14");
    SOUND_InputKind.store(SOUND_IO_ADC);
    SOUND_InputEnabled.store(1);
    SOUND_RequestInitAudioDevices();
    ServeUntilTheStartIsReported();
    EXPECT_EQ(rx.Starts, 1);
    EXPECT_EQ(SOUND_InputOpenFailed.load(), 1);
    EXPECT_EQ(CountEntries(TakeErrorHistory(), DEBUG_LEVEL_ERROR, "Error configuring Test receiver !"), 1);
}

// A receiver's start may take seconds (an SDR-IQ without its hardware): the main thread comes
// back from the device set-up at once, the sound thread idles meanwhile, further device requests
// wait for it, and the main timer reports the outcome once it is there.
TEST_F(InputSourceEngine, AReceiverStartsOffTheMainThreadAndIsReportedWhenDone)
{
    static std::mutex lock;
    static std::condition_variable changed;
    static bool entered = false, release = false;
    static std::thread::id startThread;
    entered = release = false;
    source.Start = [](void* c) {
        std::unique_lock<std::mutex> guard(lock);
        startThread = std::this_thread::get_id();
        entered = true;
        changed.notify_all();
        // Holds until the test lets it go (a main thread stuck in here never does: it gives up).
        changed.wait_for(guard, std::chrono::seconds(20), [] { return release; });
        ++Rx(c)->Starts;
        Rx(c)->Running = Rx(c)->StartSucceeds;
        return Rx(c)->StartSucceeds;
    };
    const struct {
        bool succeeds;
        int errors;
    } cases[] = {{true, 0}, {false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.succeeds);
        rx = T_TestReceiver{};
        rx.StartSucceeds = c.succeeds;
        entered = release = false;
        ASSERT_TRUE(INPUTSRC_Register(&source));
        std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", "SDR-IQ / SDR-14");
        SOUND_InputKind.store(SOUND_IO_ADC);
        SOUND_InputEnabled.store(1);
        SOUND_InputOpenFailed.store(0);
        SOUND_RequestInitAudioDevices();
        SOUND_Housekeeping();  // returns although the start is held
        {
            std::unique_lock<std::mutex> guard(lock);
            ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [] { return entered; }));
        }
        EXPECT_NE(startThread, std::this_thread::get_id());
        EXPECT_TRUE(SOUND_IsReceiverStarting());
        EXPECT_EQ(SOUND_InitAudioDevicesRequest.load(), 0);
        // Meanwhile the sound thread idles, and a new device request waits for the start.
        SOUND_PublishSettings();
        SOUND_Thread = new TSoundThread(true);
        ASSERT_TRUE(SOUND_Thread->BeginExecute());
        const int stops = rx.Stops;
        SOUND_Thread->LastReadStamp -= 1.0;  // long enough without samples to restart a receiver
        ASSERT_TRUE(SOUND_Thread->RunPass());
        EXPECT_FALSE(SOUND_Thread->GotInput);
        EXPECT_EQ(rx.Stops, stops);  // no restart from the sound thread either
        SOUND_RequestInitAudioDevices();
        SOUND_Housekeeping();
        EXPECT_EQ(SOUND_InitAudioDevicesRequest.load(), 1);
        EXPECT_EQ(CountEntries(TakeErrorHistory(), DEBUG_LEVEL_ERROR, "Error configuring Test receiver !"), 0);
        {
            std::lock_guard<std::mutex> guard(lock);
            release = true;
        }
        changed.notify_all();
        SOUND_InitAudioDevicesRequest.store(0);
        ServeUntilTheStartIsReported();
        EXPECT_EQ(rx.Starts, 1);
        EXPECT_EQ(rx.Running, c.succeeds);
        EXPECT_EQ(SOUND_InputOpenFailed.load(), c.succeeds ? 0 : 1);
        EXPECT_EQ(CountEntries(TakeErrorHistory(), DEBUG_LEVEL_ERROR, "Error configuring Test receiver !"), c.errors);
        ASSERT_TRUE(SOUND_TerminateAndDeleteThread());
        TearDown();
        SetUp();
    }
}

TEST_F(InputSourceEngine, AReceiverWithoutARegisteredSourceFailsToOpen)
{
    std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", "Perseus");
    SOUND_InputKind.store(SOUND_IO_ADC);
    SOUND_InputEnabled.store(1);
    SOUND_RequestInitAudioDevices();
    SOUND_Housekeeping();
    EXPECT_EQ(SOUND_InputOpenFailed.load(), 1);
    EXPECT_EQ(CountEntries(TakeErrorHistory(), DEBUG_LEVEL_ERROR, "Error configuring Perseus !"), 1);
}

TEST_F(InputSourceEngine, CircuitSettingsReachOnlyTheSelectedSource)
{
    ASSERT_TRUE(INPUTSRC_Register(&source));
    ASSERT_TRUE(INPUTSRC_Register(&otherSource));
    std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", "Perseus");
    SOUND_ApplyCircuitSettings();
    EXPECT_EQ(other.SettingsApplied, 1);
    EXPECT_EQ(rx.SettingsApplied, 0);
}

TEST_F(InputSourceEngine, TheSoundModulesEndReleasesTheRegisteredSources)
{
    static int released = 0;
    released = 0;
    source.Release = [](void*) {
        ++released;
        INPUTSRC_Unregister("Test receiver");
    };
    ASSERT_TRUE(INPUTSRC_Register(&source));
    SOUND_TerminateAll();
    EXPECT_EQ(released, 1);
    EXPECT_EQ(INPUTSRC_Find("Test receiver"), nullptr);
    SOUND_Init();  // the fixture's tear-down ends it again
}

// The I/Q balance and phase correction after the read: the balance lowers the louder channel,
// the phase adds a share of the right channel to the left one; nothing with one channel or with
// the correction off.
class InputAdjustment : public EngineTest {};

TEST_F(InputAdjustment, BalanceAndPhaseCorrectTheInputPair)
{
    TSoundThread thread(true);
    const struct {
        int32_t enable, channels;
        double balance, phase;
        float left, right;  // what L0 = 1 and R0 = 0.5 become
    } cases[] = {
        {1, 2, 2.0, 0.0, 1.0f, 0.49f},         {1, 2, -2.0, 0.0, 0.98f, 0.5f},
        {1, 2, 0.0, 1.0, 1.0f + 0.5f * 0.017453292516666667f, 0.5f},
        {0, 2, 2.0, 1.0, 1.0f, 0.5f},           {1, 1, 2.0, 1.0, 1.0f, 0.5f},
    };
    for (const auto& c : cases) {
        UConfig.IQInputAdjustEnable = c.enable;
        UConfig.ADC_Channels = c.channels;
        UConfig.IQAdjustBalance = c.balance;
        UConfig.IQAdjustPhase = c.phase;
        SOUND_PublishSettings();
        for (int i = 0; i < 64; ++i) {
            SndChunks[SND_L0][i] = 1.0f;
            SndChunks[SND_R0][i] = 0.5f;
        }
        SndChunks[SND_L0][64] = 7.0f;
        SOUND_AdjustInput(&thread, 64);
        for (int i : {0, 63}) {
            EXPECT_FLOAT_EQ(SndChunks[SND_L0][i], c.left) << c.enable << " " << c.channels << " " << c.balance << " " << c.phase;
            EXPECT_FLOAT_EQ(SndChunks[SND_R0][i], c.right) << c.enable << " " << c.channels << " " << c.balance << " " << c.phase;
        }
        EXPECT_FLOAT_EQ(SndChunks[SND_L0][64], 7.0f);  // only the n samples read
    }
}

}  // namespace

}  // namespace input_source_engine_test
