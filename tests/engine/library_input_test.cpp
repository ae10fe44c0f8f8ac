// Library devices in the running engine: an audio-I/O library named as the input device feeds
// analyser 1's ring through the sound thread without a gap, and the main timer's answer to an
// ExtIO driver's notices (its rate changed, stop, start).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "devices/aio_host.h"
#include "engine/audio_devices.h"
#include "engine/audio_settings.h"
#include "engine/extio_notices.h"
#include "engine/node_rates.h"
#include "engine/sound_chunks.h"
#include "engine_test_support.h"

namespace library_input_test {

namespace {

using engine_test::Eventually;

const std::string kTests = std::string(TELVORO_BINARY_DIR) + "/tests/";

class LibraryInput : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        engine_test::InputNodeToAnalyserRing();
    }

    // As the main window starts audio: the settings, the device opened by the main timer's
    // service, then the thread, until three chunks reached analyser 1's ring.
    void RunOn(const std::string& device)
    {
        engine_test::OpenInputAsTheMainWindowDoes(device, SOUND_IO_AUDIOIO);
        ASSERT_TRUE(SoundDev->IsInputOpen()) << SoundDev->InputErrorText;
        SOUND_Thread = new TSoundThread(true);
        SOUND_Thread->Resume();
        const uint64_t samples = 3U * static_cast<uint64_t>(AllocdChunkSize.load());
        const bool arrived = Eventually([&] { return Written(0) >= samples; });
        ASSERT_TRUE(SOUND_TerminateAndDeleteThread());
        ASSERT_TRUE(arrived) << "only " << Written(0) << " samples reached the ring";
    }

    // The ring holds the library's ramp, every frame once and in order.
    static void ExpectRampUnbroken()
    {
        T_BigBufStatus status{};
        ASSERT_EQ(BIGBUF_GetStatus(BigBuffers[0].load(), &status), 1);
        const int n = static_cast<int>(status.WriteCounter - status.OldestIndex);
        std::vector<float> values(static_cast<size_t>(n));
        T_ChunkInfo info;
        ChunkInfo_Init(&info);
        uint64_t from = status.OldestIndex;
        ASSERT_EQ(BIGBUF_ReadSamples(BigBuffers[0].load(), 0, n, &from, &info, values.data()), n);
        const auto first = static_cast<int64_t>(values[0] * 65536.0f);
        int wrong = 0;
        for (int i = 0; i < n; ++i) {
            const float want = static_cast<float>((first + i) & 0xFFFF) / 65536.0f;
            if (values[static_cast<size_t>(i)] != want) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "of " << n;
    }
};

TEST_F(LibraryInput, ALibraryByItsPathFeedsTheRingUnbroken)
{
    RunOn(kTests + "aio_loop.so");
    if (HasFatalFailure()) return;
    ExpectRampUnbroken();
}

TEST_F(LibraryInput, AnOldDllNameFeedsTheRingUnbroken)
{
    RunOn("aio_loop.dll");
    if (HasFatalFailure()) return;
    ExpectRampUnbroken();
}

// The notices of an ExtIO driver loaded into the sound device's input host, at a chain rate of
// 192,000 S/s.
class ExtIoNotices : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        sim = dlopen((kTests + "extio_sim.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(sim, nullptr);
        configure = reinterpret_cast<void (*)(int, int32_t, int, int32_t, double, double, int, int, int)>(
            dlsym(sim, "extio_sim_Configure"));
        sendStatus = reinterpret_cast<void (*)(int)>(dlsym(sim, "extio_sim_SendStatus"));
        ASSERT_NE(configure, nullptr);
        UConfig.SampleRate = 192000;
        SOUND_RestartRequest.store(0);
        SOUND_CalibratorRequest.store(0);
    }
    void TearDown() override
    {
        SOUND_RestartRequest.store(0);
        SOUND_CalibratorRequest.store(0);
        SOUND_UpdateAudioSettingsRequest.store(0);
        EngineTest::TearDown();
        if (sim != nullptr) dlclose(sim);
    }
    void LoadWithRate(int32_t rate)
    {
        configure(EXTIO_HW_AUDIO_16, rate, 0, 0, 100.0, 0.0, 200, 0, 0);
        ASSERT_EQ(AIO_Host_LoadDLL(&SoundDev->InputHost, (kTests + "extio_sim.so").c_str()), 0);
        SoundDev->InputHost.Running.store(1);  // as after StartHW
    }

    void* sim = nullptr;
    void (*configure)(int, int32_t, int, int32_t, double, double, int, int, int) = nullptr;
    void (*sendStatus)(int) = nullptr;
};

TEST_F(ExtIoNotices, ARateChangeIsJudgedAgainstTheChainsRate)
{
    struct Case {
        int32_t hardware;
        int32_t sampleRate;  // the configured rate afterwards
        bool restart;        // input stopped, settings, calibrator and device set up afresh
    };
    const Case cases[] = {
        {192000, 192000, false},
        {191999, 192000, false},
        {96000, 96000, true},
        {200000, 200000, false},
    };
    for (const Case& c : cases) {
        UConfig.SampleRate = 192000;
        ASSERT_DOUBLE_EQ(SOUND_GetNodeSampleRate(NODE_L1), 192000.0);
        LoadWithRate(c.hardware);
        if (HasFatalFailure()) return;
        SOUND_RestartRequest.store(0);
        SOUND_CalibratorRequest.store(0);
        SOUND_UpdateAudioSettingsRequest.store(0);
        sendStatus(EXTIO_STATUS_SAMPLERATE_CHANGED);
        SOUND_ServeExtIoNotices();
        EXPECT_EQ(UConfig.SampleRate, c.sampleRate) << c.hardware;
        EXPECT_EQ(SOUND_RestartRequest.load(), c.restart ? 1 : 0) << c.hardware;
        EXPECT_EQ(SOUND_CalibratorRequest.load(), c.restart ? 1 : 0) << c.hardware;
        EXPECT_EQ(SOUND_UpdateAudioSettingsRequest.load(), c.restart ? 1 : 0) << c.hardware;
        EXPECT_EQ(SoundDev->InputHost.Running.load(), c.restart ? 0 : 1) << c.hardware;
        EXPECT_EQ(SoundDev->InputHost.SampleRateChanged.load(), 0);
        AIO_Host_FreeDLL(&SoundDev->InputHost);
    }
}

TEST_F(ExtIoNotices, StopStopsTheInputAndStartAsksForARestart)
{
    LoadWithRate(192000);
    if (HasFatalFailure()) return;
    sendStatus(EXTIO_STATUS_STOP);
    SOUND_ServeExtIoNotices();
    EXPECT_EQ(SoundDev->InputHost.Running.load(), 0);
    EXPECT_EQ(SOUND_RestartRequest.load(), 0);

    sendStatus(EXTIO_STATUS_START);
    SOUND_InputEnabled.store(0);
    SOUND_ServeExtIoNotices();
    EXPECT_EQ(SOUND_RestartRequest.load(), 0);  // the input is off: kept for later
    SOUND_InputEnabled.store(1);
    SOUND_ServeExtIoNotices();
    EXPECT_EQ(SOUND_RestartRequest.load(), 1);
    EXPECT_EQ(SoundDev->InputHost.StartRequested.load(), 0);
    AIO_Host_FreeDLL(&SoundDev->InputHost);
}

}  // namespace

}  // namespace library_input_test
