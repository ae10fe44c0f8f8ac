// The sound device's inputs reach the running engine through the source registry: a sound card
// (a file PCM kept at real time by the tests' own ALSA plug-in), a serial port (a real
// pseudo-terminal) and an ExtIO receiver library each fill analyser 1's ring through the
// source registered for their device type.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "devices/aio_plugin_api.h"
#include "devices/input_source.h"
#include "devices/serial_audio_test_support.h"
#include "engine/audio_devices.h"
#include "engine/audio_settings.h"
#include "engine/sound_chunks.h"
#include "engine_test_support.h"
#include "support/alsa_config.h"
#include "support/test_support.h"

namespace device_sources_engine_test {

namespace {

using engine_test::BinPower;
using engine_test::Eventually;

const std::string kTests = std::string(TELVORO_BINARY_DIR) + "/tests/";

// The left channel's value of frame f in the card's and the port's streams: a ramp of step 3
// that wraps within the positive 15-bit range (the right channel carries its negative).
int16_t RampValue(uint64_t f)
{
    return static_cast<int16_t>((f * 3U) & 0x7FFFU);
}

std::string RampBytes(int frames)
{
    std::string bytes;
    for (int f = 0; f < frames; ++f) {
        for (const int16_t v : {RampValue(static_cast<uint64_t>(f)), static_cast<int16_t>(-RampValue(static_cast<uint64_t>(f)))}) {
            const auto u = static_cast<uint16_t>(v);
            bytes.push_back(static_cast<char>(u & 0xFF));
            bytes.push_back(static_cast<char>(u >> 8));
        }
    }
    return bytes;
}

class DeviceSourcesEngine : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SOUND_SetClock(nullptr);  // live devices keep the wall clock's time
        engine_test::InputNodeToAnalyserRing();
        MConfig.AudioInputDriverParamStr[0] = '\0';
    }
    void TearDown() override
    {
        MConfig.AudioInputDriverParamStr[0] = '\0';
        EngineTest::TearDown();
        // Only now has the library left the sound device's host.
        if (library != nullptr) dlclose(library);
    }

    // As the main window starts audio: the settings, the device opened by the main timer's
    // service through the selected source.
    void Open(const std::string& device, int kind)
    {
        engine_test::OpenInputAsTheMainWindowDoes(device, kind);
        ASSERT_TRUE(SoundDev->IsInputOpen()) << SoundDev->InputErrorText;
    }

    // Runs the thread until three chunks reached analyser 1's ring; the ring's values.
    std::vector<float> Run()
    {
        SOUND_Thread = new TSoundThread(true);
        SOUND_Thread->Resume();
        const uint64_t samples = 3U * static_cast<uint64_t>(AllocdChunkSize.load());
        const bool arrived = Eventually([&] { return Written(0) >= samples; });
        EXPECT_TRUE(SOUND_TerminateAndDeleteThread());
        EXPECT_TRUE(arrived) << "only " << Written(0) << " samples reached the ring";
        T_BigBufStatus status{};
        if (!arrived || BIGBUF_GetStatus(BigBuffers[0].load(), &status) != 1) return {};
        const int n = static_cast<int>(status.WriteCounter - status.OldestIndex);
        std::vector<float> values(static_cast<size_t>(n));
        T_ChunkInfo info;
        ChunkInfo_Init(&info);
        uint64_t from = status.OldestIndex;
        EXPECT_EQ(BIGBUF_ReadSamples(BigBuffers[0].load(), 0, n, &from, &info, values.data()), n);
        return values;
    }

    static std::string SelectedSource(int type)
    {
        const T_InputSource* source = INPUTSRC_ForDeviceType(type);
        return source != nullptr ? source->Name : "(none)";
    }

    void* library = nullptr;

    // The ring's first `count` values follow the ramp from wherever it started, frame by frame.
    static void ExpectRamp(const std::vector<float>& values, size_t count)
    {
        ASSERT_GE(values.size(), count);
        int wrong = 0;
        for (size_t i = 1; i < count; ++i) {
            const auto a = static_cast<int>(std::lround(values[i - 1] * 32768.0f));
            const auto b = static_cast<int>(std::lround(values[i] * 32768.0f));
            if (((b - a) & 0x7FFF) != 3) ++wrong;
        }
        std::string first;
        for (size_t i = 0; i < 12; ++i) first += std::to_string(values[i] * 32768.0f) + " ";
        EXPECT_EQ(wrong, 0) << "of " << count << ": " << first;
    }
};

TEST_F(DeviceSourcesEngine, ASoundCardFeedsTheRingThroughItsSource)
{
    test_support::TempDir dir;
    const std::string raw = dir.file("card.raw");
    test_support::WriteFile(raw, RampBytes(48000 * 4));
    test_support::ScopedAlsaConfig alsa(test_support::AlsaTestPluginPcm("telvoro_paced", "rate 48000") +
                                        test_support::AlsaFilePcm("telvoro_card", raw, "", "\"telvoro_paced\""));
    EXPECT_EQ(SelectedSource(CFG_INPUT_SOUNDCARD), "Sound card");
    ASSERT_NO_FATAL_FAILURE(Open("telvoro_card", SOUND_IO_ADC));
    const std::vector<float> values = Run();
    ASSERT_NO_FATAL_FAILURE(ExpectRamp(values, values.size()));
}

TEST_F(DeviceSourcesEngine, ASerialPortFeedsTheRingThroughItsSource)
{
    serial_test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    std::snprintf(MConfig.AudioInputDriverParamStr, sizeof MConfig.AudioInputDriverParamStr, "%s", "115200,8N1,S16,2");
    EXPECT_EQ(SelectedSource(CFG_INPUT_SERIAL_PORT), "Serial port");
    ASSERT_NO_FATAL_FAILURE(Open(pty.path(), SOUND_IO_COM_PORT));
    // Written once the port is open: a converter that streamed before would be cut mid-frame.
    const std::string bytes = RampBytes(48000 * 4);
    pty.StartWriting(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    const std::vector<float> values = Run();
    pty.StopWriting();
    // The first chunk is whole: the port is read until the chunk is full.
    ASSERT_NO_FATAL_FAILURE(ExpectRamp(values, static_cast<size_t>(AllocdChunkSize.load())));
}

// A stand-in card whose reads fail with the code set here (0: it delivers).
std::atomic<int> g_failWith{0};
int FailingFeed(CSound* device, float* const* destinations, int /*channels*/, int n, T_ChunkInfo* /*ci*/)
{
    const int code = g_failWith.load();
    if (code != 0) {
        device->InputErrorCode = code;
        std::snprintf(device->InputErrorText, sizeof device->InputErrorText, "%s", "card trouble");
        return 0;
    }
    for (int i = 0; i < n; ++i) destinations[0][i] = 0.25f;
    return n;
}

// Failed reads of the card's source, pass by pass: a stalled card (its codes) is closed through
// its source after a run of them, any other error has the devices set up again.
TEST_F(DeviceSourcesEngine, ARunOfFailedReadsKicksAStalledCardOrAsksForTheDevicesAgain)
{
    struct Case {
        int code;
        bool closed;
        bool reinit;
    };
    for (const Case c : {Case{2111, true, false}, Case{2114, true, false}, Case{2120, false, true}}) {
        SCOPED_TRACE(c.code);
        SOUND_SetClock(&clock);
        SoundDev->Feeder = FailingFeed;
        SoundDev->InputOpen = true;
        SOUND_InputKind.store(SOUND_IO_ADC);
        SOUND_InputEnabled.store(1);
        SOUND_InputDeviceType.store(CFG_INPUT_SOUNDCARD);
        SOUND_InitAudioDevicesRequest.store(0);
        SOUND_TerminateRequest.store(0);  // left by the previous case's thread
        engine_test::TakeErrorHistory();
        SOUND_Thread = new TSoundThread(true);
        ASSERT_TRUE(SOUND_Thread->BeginExecute());
        g_failWith.store(c.code);
        for (int pass = 0; pass < 8; ++pass) ASSERT_TRUE(SOUND_Thread->RunPass());
        g_failWith.store(0);
        EXPECT_EQ(!SoundDev->IsInputOpen(), c.closed);
        EXPECT_EQ(SOUND_InitAudioDevicesRequest.load() != 0, c.reinit);
        const auto history = engine_test::TakeErrorHistory();
        EXPECT_EQ(engine_test::CountEntries(history, DEBUG_LEVEL_ERROR,
                                            "Closing input device (\"\") to 'kick it alive' again."),
                  c.closed ? 1 : 0);
        EXPECT_EQ(engine_test::CountEntries(history, DEBUG_LEVEL_WARNING, "card trouble in SoundInRead") > 0, !c.closed);
        SOUND_InitAudioDevicesRequest.store(0);
        ASSERT_TRUE(SOUND_TerminateAndDeleteThread());
        SoundDev->InClose();
    }
    SoundDev->Feeder = nullptr;
}

TEST_F(DeviceSourcesEngine, AnExtIOLibraryClaimsTheInputAndShowsItsTone)
{
    library = dlopen((kTests + "extio_sim.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    auto configure = reinterpret_cast<void (*)(int, int32_t, int, int32_t, double, double, int, int, int)>(
        dlsym(library, "extio_sim_Configure"));
    ASSERT_NE(configure, nullptr);
    // A tone of one cycle in 16 pairs (3 kHz at 48 kS/s), 512 pairs every 10 ms.
    configure(EXTIO_HW_AUDIO_16, 48000, 0, 0, 8000.0, 1.0 / 16.0, 10000, 0, 0);
    EXPECT_EQ(SelectedSource(CFG_INPUT_DLL), "Audio-I/O library");
    ASSERT_NO_FATAL_FAILURE(Open(kTests + "extio_sim.so", SOUND_IO_AUDIOIO));
    EXPECT_EQ(SelectedSource(CFG_INPUT_DLL), "ExtIO receiver");
    std::vector<float> values = Run();
    ASSERT_GE(values.size(), 4096U);
    values.resize(4096);
    // 4096 values hold 256 cycles of the tone.
    EXPECT_GT(BinPower(values, 256.0), 1000.0 * BinPower(values, 700.0));
}

}  // namespace

}  // namespace device_sources_engine_test
