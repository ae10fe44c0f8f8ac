// The engine's output reaches its device only through the sink registered for the configured
// output device type: a sound card (a file PCM over ALSA's null device) records the chain's
// tone, an audio-I/O library receives the chain's samples, and a sink whose writes fail takes
// the sound thread's recovery path: its error texts, the failed-write count, untimed running
// after a library that cannot be written to, and the devices set up again once it closed.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "config/input_devices.h"
#include "devices/input_source.h"
#include "devices/output_sink.h"
#include "devices/sound_device.h"
#include "engine/audio_devices.h"
#include "engine/sound_chunks.h"
#include "engine/sound_thread.h"
#include "engine_test_support.h"
#include "support/alsa_config.h"
#include "support/test_support.h"

namespace output_sink_engine_test {

namespace {

using engine_test::BinPower;
using engine_test::CountEntries;
using engine_test::ReadSixteenBitMono;
using engine_test::TakeErrorHistory;

const std::string kTests = std::string(TELVORO_BINARY_DIR) + "/tests/";

// The input's tone: 1500 Hz at 48 kS/s (32 samples a cycle), half of full scale, counted on
// from pass to pass so that it runs on unbroken.
constexpr double kToneCyclesPerSample = 1500.0 / 48000.0;
std::atomic<uint64_t> g_fedFrames{0};

int FeedTone(CSound* /*device*/, float* const* destinations, int channels, int n, T_ChunkInfo* /*ci*/)
{
    const uint64_t first = g_fedFrames.fetch_add(static_cast<uint64_t>(n));
    for (int c = 0; c < channels; ++c) {
        if (destinations[c] == nullptr) continue;
        for (int i = 0; i < n; ++i) {
            const double phase = 2.0 * M_PI * kToneCyclesPerSample * static_cast<double>(first + static_cast<uint64_t>(i));
            destinations[c][i] = static_cast<float>(0.5 * std::sin(phase));
        }
    }
    return n;
}

class OutputSinkEngine : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SOUND_SetClock(nullptr);  // the devices keep the wall clock's time
        UConfig.DAC_Channels = 1;
        g_fedFrames.store(0);
        SOUND_OutputOpenFailed.store(0);
        TakeErrorHistory();
    }
    void TearDown() override
    {
        SOUND_OutputOpenFailed.store(0);
        SOUND_OutputErrorText[0] = '\0';
        EngineTest::TearDown();
        if (library != nullptr) dlclose(library);
    }

    // As the main timer's service opens the output: the input stays off meanwhile, so that
    // nothing but the output is opened.
    static void OpenOutput(const std::string& device, int32_t kind)
    {
        std::snprintf(MConfig.AudioOutputDeviceOrDriver, sizeof MConfig.AudioOutputDeviceOrDriver, "%s", device.c_str());
        SOUND_InputEnabled.store(0);
        SOUND_OutputKind.store(kind);
        SOUND_OutputEnabled.store(1);
        SOUND_RequestInitAudioDevices();
        SOUND_Housekeeping();
    }

    // The stand-in card's input delivers the tone from now on.
    static void FeedTheTone()
    {
        SoundDev->Feeder = FeedTone;
        SoundDev->InputOpen = true;
        SOUND_InputKind.store(SOUND_IO_ADC);
        SOUND_InputEnabled.store(1);
        SOUND_InputDeviceType.store(CFG_INPUT_SOUNDCARD);
    }

    // After a read from an input device the thread writes to the card without waiting, as the
    // input keeps time; the stand-in input here returns at once, so a pass is let in only when
    // the card's output thread has made room for a whole chunk (on a loaded machine it may
    // still be busy with the last one).
    static void WaitForRoomForAChunk()
    {
        if (!SoundDev->IsOutputOpen() || SoundDev->GetOutputBufferSize() < 1) return;
        // A chunk fills at most this many blocks; the ring starts playing once half of it is
        // queued, so this room always comes.
        const int frames = SoundDev->GetOutputBufferSize();
        const int blocks = (SOUND_PowerOfTwoChunkSize.load() + frames - 1) / frames;
        const int count = SoundDev->GetNumOutputBuffers();
        ASSERT_LE(blocks, count - count / 2) << "the ring cannot take a chunk while paused";
        ASSERT_TRUE(engine_test::Eventually(
            [&] { return SoundDev->GetOutputBuffersQueued() + blocks < SoundDev->GetNumOutputBuffers(); }))
            << SoundDev->GetOutputBuffersQueued() << " of " << SoundDev->GetNumOutputBuffers() << " blocks queued";
    }

    // `passes` passes of a thread driven here; the thread is ended and deleted after them.
    static void RunPasses(int passes)
    {
        SOUND_Thread = new TSoundThread(true);
        ASSERT_TRUE(SOUND_Thread->BeginExecute());
        for (int pass = 0; pass < passes; ++pass) {
            ASSERT_NO_FATAL_FAILURE(WaitForRoomForAChunk());
            ASSERT_TRUE(SOUND_Thread->RunPass());
        }
        EXPECT_EQ(SOUND_Thread->FailedWrites.load(), 0);
        EXPECT_EQ(SOUND_Thread->ChunksWritten.load(), passes);
        ASSERT_TRUE(SOUND_TerminateAndDeleteThread());
    }

    void* library = nullptr;
};

TEST_F(OutputSinkEngine, ASoundCardRecordsTheChainsToneThroughItsSink)
{
    test_support::TempDir dir;
    const std::string played = dir.file("played.raw");
    test_support::ScopedAlsaConfig alsa(test_support::AlsaFilePcm("telvoro_out", "", played));
    ASSERT_EQ(OUTSINK_ForDeviceType(CFG_INPUT_SOUNDCARD), OUTSINK_Find("Sound card"));
    OpenOutput("telvoro_out", SOUND_IO_DAC);
    ASSERT_EQ(SOUND_OutputSink.load(), OUTSINK_Find("Sound card"));
    ASSERT_TRUE(SOUND_IsOutputOpen()) << SoundDev->OutputErrorText;
    EXPECT_EQ(SOUND_OutputOpenFailed.load(), 0);
    FeedTheTone();
    ASSERT_NO_FATAL_FAILURE(RunPasses(6));
    // The thread's end closed the card through its sink: all it was given is in the file.
    EXPECT_FALSE(SoundDev->IsOutputOpen());
    std::vector<float> samples = ReadSixteenBitMono(played);
    ASSERT_GE(samples.size(), 16384U);
    // The card may start with silence of its own buffers: the tone is looked at after it.
    size_t start = 0;
    while (start < samples.size() && std::fabs(samples[start]) < 0.01f) ++start;
    ASSERT_GE(samples.size() - start, 8192U) << "the card was given silence";
    std::vector<float> block(samples.begin() + static_cast<std::ptrdiff_t>(start),
                             samples.begin() + static_cast<std::ptrdiff_t>(start + 8192));
    // 8192 samples hold 256 cycles of the tone.
    EXPECT_GT(BinPower(block, 256.0), 1000.0 * BinPower(block, 700.0));
    double energy = 0.0;
    for (const float v : block) energy += static_cast<double>(v) * v;
    EXPECT_NEAR(std::sqrt(energy / 8192.0), 0.5 / std::sqrt(2.0), 0.05);
}

TEST_F(OutputSinkEngine, AnAudioIOLibraryReceivesTheChainsSamplesThroughItsSink)
{
    const std::string path = kTests + "aio_loop.so";
    OpenOutput(path, SOUND_IO_AUDIOIO);
    ASSERT_EQ(SOUND_OutputSink.load(), OUTSINK_Find("Audio-I/O library"));
    ASSERT_TRUE(SOUND_IsOutputOpen()) << SoundDev->OutputErrorText;
    library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // the host's copy: the same library
    ASSERT_NE(library, nullptr);
    auto recorded = reinterpret_cast<int (*)(float*, int)>(dlsym(library, "aio_loop_Recorded"));
    ASSERT_NE(recorded, nullptr);
    FeedTheTone();
    SOUND_Thread = new TSoundThread(true);
    ASSERT_TRUE(SOUND_Thread->BeginExecute());
    for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(SOUND_Thread->RunPass());
    EXPECT_EQ(SOUND_Thread->FailedWrites.load(), 0);
    EXPECT_EQ(SOUND_Thread->ChunksWritten.load(), 3);
    const int n = recorded(nullptr, 0);
    // Two channels interleaved, frame after frame: the tone on the left, the chain's second
    // output (silent, the output being mono) on the right.
    ASSERT_EQ(n, 3 * 2 * AllocdChunkSize.load());
    std::vector<float> values(static_cast<size_t>(n));
    recorded(values.data(), n);
    int wrong = 0;
    for (int f = 0; f < n / 2; ++f) {
        const double expected = 0.5 * std::sin(2.0 * M_PI * kToneCyclesPerSample * f);
        const float left = values[static_cast<size_t>(2 * f)];
        const float right = values[static_cast<size_t>(2 * f + 1)];
        if (std::fabs(left - expected) > 1e-5 || right != 0.0f) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    ASSERT_TRUE(SOUND_TerminateAndDeleteThread());
    EXPECT_FALSE(SoundDev->IsOutputOpen());
}

// A sink of the tests' own in place of the sound card's: its writes fail with the code and
// text set here (code -1: they succeed), and it closes itself when told to.
struct T_FailingSink {
    std::atomic<int> failWith{-1};
    std::atomic<int> errorCode{0};
    char errorText[80] = "";
    bool closeOnFailure = false;
    std::atomic<bool> open{true};
    std::atomic<int> writes{0};
};
T_FailingSink g_sink;

int SinkWrite(void* /*context*/, const float* const* /*sources*/, int /*channels*/, int n, int /*timeoutMs*/,
              int* waited, const T_ChunkInfo* /*chunkInfo*/)
{
    *waited = 0;
    g_sink.writes.fetch_add(1);
    const int code = g_sink.failWith.load();
    if (code < 0) return n;
    g_sink.errorCode.store(code);
    if (g_sink.closeOnFailure) g_sink.open.store(false);
    return -1;
}

T_OutputSink FailingSinkRecord()
{
    T_OutputSink s{};
    s.Name = "Sound card";
    s.DeviceType = CFG_INPUT_SOUNDCARD;
    s.Open = [](void*, const T_OutputOpen*) { return 0; };
    s.Write = SinkWrite;
    s.Close = [](void*) { g_sink.open.store(false); };
    s.IsOpen = [](void*) { return g_sink.open.load(); };
    s.ErrorCode = [](void*) { return g_sink.errorCode.load(); };
    s.ErrorText = [](void*) -> const char* { return g_sink.errorText; };
    s.ClearError = [](void*) { g_sink.errorCode.store(0); };
    s.DeviceName = [](void*) -> const char* { return "test sink"; };
    s.SampleRate = [](void*) { return 48000; };
    s.Latency = [](void*) { return 0.0; };
    s.Release = [](void*) { OUTSINK_Unregister("Sound card"); };
    return s;
}

// A receiver of the tests' own that delivers at once, so that the pass has not waited when it
// writes: the output is then given the full time-out.
T_InputSource ReceiverRecord()
{
    T_InputSource s{};
    s.Name = "Test receiver";
    s.DeviceType = CFG_INPUT_SDR_IQ;
    s.IsRunning = [](void*) { return true; };
    s.Read = [](void*, float* i, float* q, int n) {
        for (int k = 0; k < n; ++k) i[k] = q[k] = 0.25f;
        return n;
    };
    s.SampleRate = [](void*) { return 48000.0; };
    s.Release = [](void*) { INPUTSRC_Unregister("Test receiver"); };
    return s;
}

TEST_F(OutputSinkEngine, AFailingWriteTakesTheRecoveryPath)
{
    struct Case {
        const char* what;
        bool cardInput;         // a sound card's input, whose read waited: the write may not wait
        int code;               // the sink's error code after the write (-1: the write succeeds)
        int codeBefore;         // the sink's error code before the write
        const char* text;       // the sink's error text
        bool closes;            // the sink closes itself on the failure
        const char* shownText;  // the output's error text afterwards
        const char* warning;    // the warning entered in the error history ("" none)
        bool untimed;           // the thread runs on without waiting for the output
        bool failed;            // counted as a failed write, the output no longer working
    };
    const char* const kFilled = "Output buffer completely filled (possibly caused by bad sampling rates)";
    const std::vector<Case> cases = {
        {"stuck buffer, own text", false, 2119, 0, "card trouble", true, "card trouble", "card trouble in SoundOutWrite",
         false, true},
        {"library that cannot be written to", false, 2115, 0, "", false, "Error, nSamplesWritten=-1",
         "output error in SoundOutWrite", true, true},
        {"failure without a code", false, 0, 0, "", false, "Error, nSamplesWritten=-1",
         "Sound output failed but no MMSYS error ?!?", false, true},
        {"full buffer after a waited read", true, 2119, 0, "card trouble", true, kFilled, "card trouble in SoundOutWrite",
         false, false},
        {"underflow reported before a good write", false, -1, 2116, "", false, "Audio output underflow", "", false,
         false},
    };
    static const T_OutputSink sink = FailingSinkRecord();
    static const T_InputSource receiver = ReceiverRecord();
    ASSERT_TRUE(INPUTSRC_Register(&receiver));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(OUTSINK_Register(&sink));
        g_sink.failWith.store(c.code);
        g_sink.writes.store(0);
        g_sink.errorCode.store(c.codeBefore);
        std::snprintf(g_sink.errorText, sizeof g_sink.errorText, "%s", c.text);
        g_sink.closeOnFailure = c.closes;
        g_sink.open.store(true);
        SOUND_OutputSink.store(&sink);
        SOUND_OutputKind.store(SOUND_IO_DAC);
        SOUND_OutputEnabled.store(1);
        SOUND_OutputErrorText[0] = '\0';
        const bool succeeds = c.code < 0;
        SOUND_OutputOk.store(succeeds ? 0 : 1);
        SOUND_InitAudioDevicesRequest.store(0);
        SOUND_TerminateRequest.store(0);  // left by the previous case's thread
        if (c.cardInput) {
            FeedTheTone();
        } else {
            SOUND_InputKind.store(SOUND_IO_ADC);
            SOUND_InputEnabled.store(1);
            SOUND_InputDeviceType.store(CFG_INPUT_SDR_IQ);
        }
        TakeErrorHistory();
        SOUND_Thread = new TSoundThread(true);
        ASSERT_TRUE(SOUND_Thread->BeginExecute());
        ASSERT_TRUE(SOUND_Thread->RunPass());
        EXPECT_EQ(g_sink.writes.load(), 1);
        EXPECT_STREQ(SOUND_OutputErrorText, c.shownText);
        EXPECT_EQ(SOUND_OutputOk.load(), c.failed ? 0 : 1);
        EXPECT_EQ(SOUND_Thread->FailedWrites.load(), c.failed ? 1 : 0);
        EXPECT_EQ(SOUND_Thread->ChunksWritten.load(), succeeds ? 1 : 0);
        EXPECT_EQ(SOUND_Thread->Untimed, c.untimed);
        const auto history = TakeErrorHistory();
        if (c.warning[0] != '\0') {
            EXPECT_EQ(CountEntries(history, DEBUG_LEVEL_WARNING, c.warning), 1);
        }
        // A sink that closed itself has the devices set up again on the next pass.
        EXPECT_EQ(SOUND_InitAudioDevicesRequest.load(), 0);
        g_sink.failWith.store(-1);
        ASSERT_TRUE(SOUND_Thread->RunPass());
        EXPECT_EQ(SOUND_InitAudioDevicesRequest.load() != 0, c.closes);
        SOUND_InitAudioDevicesRequest.store(0);
        ASSERT_TRUE(SOUND_TerminateAndDeleteThread());
        SoundDev->InClose();
        SOUND_OutputSink.store(nullptr);
    }
}

}  // namespace

}  // namespace output_sink_engine_test
