// The real sound thread running live: a sound card that keeps real time (the tests' own ALSA
// plug-in, whose capture is a known sequence) and a JACK server with the dummy back-end feed
// analyser 1's sample ring chunk after chunk while the thread runs, as they do in the program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio_devices.h"
#include "engine/audio_settings.h"
#include "engine/sound_chunks.h"
#include "engine_test_support.h"
#include "support/alsa_config.h"
#include "util/error_history.h"

#if defined(__SANITIZE_THREAD__)
#define TELVORO_LIVE_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TELVORO_LIVE_UNDER_TSAN 1
#endif
#endif
#ifndef TELVORO_LIVE_UNDER_TSAN
#include "devices/asio_wrap_jack_server.h"
#endif

namespace live_sound_test {

namespace {

using engine_test::Eventually;
using engine_test::TakeErrorHistory;

constexpr int kRate = 48000;

// The plug-in's capture sequence on the left channel, as the device turns 16 bits into floats.
float PluginLeftSample(uint64_t frame)
{
    const auto value = static_cast<int16_t>(static_cast<uint16_t>((frame * 7U) & 0xFFFFU));
    return static_cast<float>(value * (1.0 / 32768.0));
}

int ErrorsAndWarnings(const std::vector<T_ErrorHistoryEntry>& entries, std::string* texts)
{
    int n = 0;
    for (const T_ErrorHistoryEntry& e : entries) {
        if (e.iLevel < DEBUG_LEVEL_WARNING) continue;
        ++n;
        *texts += std::string(e.sz511Text) + "\n";
    }
    return n;
}

class LiveSound : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SOUND_SetClock(nullptr);  // live devices keep the wall clock's time
        engine_test::InputNodeToAnalyserRing();
        TakeErrorHistory();
    }

    // As the main window starts audio on a sound device: the settings, the device opened by
    // the main timer's service, then the thread.
    void StartLive(const std::string& inputDevice)
    {
        std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", inputDevice.c_str());
        SOUND_InputKind.store(SOUND_IO_ADC);
        SOUND_InputEnabled.store(1);
        SOUND_OutputEnabled.store(0);
        SOUND_CircuitRequest.store(1);
        SOUND_UpdateAudioSettingsRequest.store(1);
        SOUND_RequestInitAudioDevices();
        SOUND_Housekeeping();
        ASSERT_EQ(BigBuffers[0].load()->Enabled.load(), 1);
        ASSERT_TRUE(SoundDev->IsInputOpen()) << SoundDev->InputErrorText;
        SOUND_Thread = new TSoundThread(true);
        SOUND_Thread->Resume();
    }

    // Runs the thread on `inputDevice` until three chunks reached analyser 1's ring, ends it,
    // and takes the ring's status.
    void RunLive(const std::string& inputDevice)
    {
        StartLive(inputDevice);
        if (HasFatalFailure()) return;
        chunk = AllocdChunkSize.load();
        ASSERT_GT(chunk, 0);
        const uint64_t samples = 3U * static_cast<uint64_t>(chunk);
        const bool arrived = Eventually([&] { return Written(0) >= samples; });
        ASSERT_TRUE(SOUND_TerminateAndDeleteThread());
        ASSERT_TRUE(arrived) << "only " << Written(0) << " samples reached the ring";
        ASSERT_EQ(BIGBUF_GetStatus(BigBuffers[0].load(), &status), 1);
    }

    // `n` values of analyser 1's ring from index `from`, with the chunk info of the first.
    static std::vector<float> ReadRing(uint64_t from, int n, T_ChunkInfo* info)
    {
        std::vector<float> values(static_cast<size_t>(n));
        ChunkInfo_Init(info);
        EXPECT_EQ(BIGBUF_ReadSamples(BigBuffers[0].load(), 0, n, &from, info, values.data()), n);
        return values;
    }

    // The device counted no overrun and nobody warned of anything.
    static void ExpectNothingReported()
    {
        EXPECT_EQ(SoundDev->GetOverrunCount(), 0);
        std::string texts;
        EXPECT_EQ(ErrorsAndWarnings(TakeErrorHistory(), &texts), 0) << texts;
    }

    int chunk = 0;
    T_BigBufStatus status{};
};

TEST_F(LiveSound, ASoundCardsCaptureReachesTheAnalyserRingInOrder)
{
    test_support::ScopedAlsaConfig alsa(test_support::AlsaTestPluginPcm("telvoro_live", "rate 48000"));
    RunLive("telvoro_live");
    if (HasFatalFailure()) return;
    ASSERT_EQ(status.OldestIndex, 0U);
    const int n = static_cast<int>(status.WriteCounter);
    T_ChunkInfo info;
    const std::vector<float> values = ReadRing(0, n, &info);
    int wrong = 0;
    int firstWrong = -1;
    for (int i = 0; i < n; ++i) {
        if (values[static_cast<size_t>(i)] == PluginLeftSample(static_cast<uint64_t>(i))) continue;
        if (firstWrong < 0) firstWrong = i;
        ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "first at " << firstWrong << " of " << n;
    EXPECT_DOUBLE_EQ(info.PrecSamplingRate, kRate);
    ExpectNothingReported();
}

TEST_F(LiveSound, AJackServersCaptureReachesTheAnalyserRing)
{
#ifdef TELVORO_LIVE_UNDER_TSAN
    GTEST_SKIP() << "libjack is not built for ThreadSanitizer: the JACK input runs in the other builds";
#else
    test_support::JackTestServer server(kRate);
    if (server.Failed()) GTEST_SKIP() << "no JACK server to capture from: " << server.Why();
    RunLive("A: " + server.Name());
    if (HasFatalFailure()) return;
    // Whole chunks only.
    EXPECT_EQ(status.WriteCounter % static_cast<uint64_t>(chunk), 0U) << status.WriteCounter;
    T_ChunkInfo info;
    const std::vector<float> values = ReadRing(status.WriteCounter - static_cast<uint64_t>(chunk), chunk, &info);
    EXPECT_DOUBLE_EQ(info.PrecSamplingRate, kRate);
    // The dummy back-end's capture ports deliver silence.
    int loud = 0;
    for (float v : values) loud += v != 0.0f ? 1 : 0;
    EXPECT_EQ(loud, 0);
    ExpectNothingReported();
    SoundDev->InClose();  // before the server goes
#endif
}

}  // namespace

}  // namespace live_sound_test
