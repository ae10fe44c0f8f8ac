// A wave file of a known tone through a real sound thread into analyser 1's sample ring: the
// ring holds the tone at the right sample index and time. Also: no heap allocation per chunk
// once running, and a ring that cannot be created stops the thread instead of the program.
#include <cstdlib>
#include <new>

#include "engine/audio_settings.h"
#include "engine/frequency_mixers.h"
#include "engine/recorder.h"
#include "engine_test_support.h"
#include "media/audio_file_types.h"
#include "support/test_support.h"

namespace {

// Counts heap allocations while counting is on (the steady state of the chain).
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

void CountAllocation()
{
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1);
}

}  // namespace

#if defined(__clang__) && defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define COUNT_WITH_ALLOCATOR_HOOK 1
#endif
#endif

#ifdef COUNT_WITH_ALLOCATOR_HOOK
// clang's ThreadSanitizer runtime links its own operator new, which a program cannot replace;
// its allocator hook sees every allocation, operator new's included.
#include <sanitizer/allocator_interface.h>

namespace {
void OnMalloc(const volatile void*, std::size_t)
{
    CountAllocation();
}
void OnFree(const volatile void*) {}
const int g_hooks_installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
}  // namespace
#else
void* operator new(std::size_t size)
{
    CountAllocation();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#endif

namespace {

using engine_test::EngineTest;

constexpr double kRate = 48000.0;
constexpr double kTone = 1500.0;
constexpr double kStart = 1.7e9 + 0.25;

class EndToEnd : public EngineTest {
protected:
    void TearDown() override
    {
        SOUND_InputFile.CloseFile();
        EngineTest::TearDown();
    }
    void WriteToneFile(const std::string& path, double seconds)
    {
        const int frames = static_cast<int>(kRate * seconds);
        std::vector<float> samples(frames);
        for (int i = 0; i < frames; ++i) samples[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * kTone * i / kRate));
        C_AnyAudioFileIO out;
        T_ChunkInfo ci = engine_test::Chunk(frames, kRate, kStart);
        ci.ChannelsPerSample = 1;
        ASSERT_EQ(out.OutOpen(path.c_str(), 0, 0, AUDIO_OUT_INF1, 16, 1, &ci, 0.0, ' '), 1);
        ASSERT_EQ(out.WriteSamples(samples.data(), &ci, nullptr), frames);
        out.CloseFile();
    }
    // Plays the file through a real sound thread without output: after three passes to warm
    // up, ten passes allocate nothing, neither from the heap nor from the tracked allocator.
    void ExpectNoAllocationPerPass(const std::string& path)
    {
        SOUND_OutputEnabled.store(0);
        ASSERT_EQ(SOUND_InputFile.InOpen(path.c_str(), 0, 1, nullptr, 0), 1);
        SOUND_FileFinished.store(0);
        SOUND_InputKind.store(SOUND_IO_AUDIO_FILE);
        SOUND_InputEnabled.store(1);
        SOUND_Thread = new TSoundThread(true);
        ASSERT_TRUE(SOUND_Thread->BeginExecute());
        for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(SOUND_Thread->RunPass());  // warm-up
        const int32_t blocks = UTL_GetAllocatedBlockCount();
#ifdef COUNT_WITH_ALLOCATOR_HOOK
        ASSERT_GT(g_hooks_installed, 0) << "the allocator hook would count nothing";
#endif
        g_allocations.store(0);
        g_counting.store(true);
        for (int pass = 0; pass < 10; ++pass) ASSERT_TRUE(SOUND_Thread->RunPass());
        g_counting.store(false);
        EXPECT_EQ(g_allocations.load(), 0);
        EXPECT_EQ(UTL_GetAllocatedBlockCount(), blocks);
    }
    test_support::TempDir dir;
};

TEST_F(EndToEnd, WaveFileToneReachesTheAnalyserRing)
{
    const std::string path = dir.file("tone.wav");
    WriteToneFile(path, 1.0);
    UConfig.Analyser[0].ConnectSpectrumTo = NODE_L1;
    UConfig.Analyser[0].ConnectSpectrumTo_Q = 0;
    UConfig.Analyser[0].Channel[0].RateDivisor = 1;
    UConfig.Analyser[0].Channel[0].ComplexFFT = 0;
    UConfig.SrCalEnabled = 0;
    SOUND_CircuitRequest.store(1);
    SOUND_Housekeeping();
    ASSERT_EQ(BigBuffers[0].load()->Enabled.load(), 1);
    ASSERT_TRUE(engine_test::PlayFileThroughSoundThread(path));

    // The ring holds the whole second; read a stretch from the middle by its index.
    T_BigBuf* ring = BigBuffers[0].load();
    T_BigBufStatus status{};
    ASSERT_EQ(BIGBUF_GetStatus(ring, &status), 1);
    ASSERT_GE(status.WriteCounter, static_cast<uint64_t>(kRate));
    const uint64_t first = 20000;
    uint64_t readIndex = first;
    std::vector<float> values(1000);
    T_ChunkInfo info;
    ChunkInfo_Init(&info);
    ASSERT_EQ(BIGBUF_ReadSamples(ring, 0, 1000, &readIndex, &info, values.data()), 1000);
    for (int i = 0; i < 1000; i += 97) {
        const double expected = 0.5 * std::sin(2 * M_PI * kTone * (first + i) / kRate);
        EXPECT_NEAR(values[i], expected, 1e-3) << i;
    }
    EXPECT_DOUBLE_EQ(info.PrecSamplingRate, kRate);
    EXPECT_NEAR(static_cast<double>(info.UnixTime), kStart + first / kRate, 1e-6);
}

TEST_F(EndToEnd, SteadyStateAllocatesNothingPerChunk)
{
    const std::string path = dir.file("tone.wav");
    WriteToneFile(path, 3.0);
    UConfig.Analyser[0].ConnectSpectrumTo = NODE_L1;
    FeedRing(0, NODE_L1, 0);
    FeedRing(4, NODE_R5, 0);
    FeedRing(5, NODE_L6 + NODE_STEREO_PAIR, -1);
    ASSERT_NO_FATAL_FAILURE(ExpectNoAllocationPerPass(path));
    EXPECT_GT(Written(0), 10u * 8192u);
}

TEST_F(EndToEnd, RingThatCannotBeCreatedStopsTheThreadNotTheProgram)
{
    UConfig.Analyser[0].Channel[0].NrOfSamples = 600000000;  // beyond what one block can hold
    SOUND_Init();
    EXPECT_TRUE(SOUND_HasFatalError());
    EXPECT_EQ(BigBuffers[0].load(), nullptr);
    SOUND_Thread = new TSoundThread(true);
    EXPECT_FALSE(SOUND_Thread->BeginExecute());
    delete SOUND_Thread;
    SOUND_Thread = nullptr;
    UConfig.Analyser[0].Channel[0].NrOfSamples = 16384;
    SOUND_Init();
    EXPECT_FALSE(SOUND_HasFatalError());
    EXPECT_NE(BigBuffers[0].load(), nullptr);
}

}  // namespace

namespace {

// The stages of the chain that keep state (black boxes with band-pass, blanker and AGC, both
// mixers as single-sideband converters, the generator and the recorder's buffer) allocate
// nothing per chunk either.
TEST_F(EndToEnd, SteadyStateWithEveryStageAllocatesNothingPerChunk)
{
    const std::string path = dir.file("tone.wav");
    WriteToneFile(path, 3.0);
    for (int b = 0; b < 2; ++b) {
        T_BlackboxConfig& c = UConfig.Blackbox[b];
        c.CompType = CFG_BB_BANDPASS | CFG_BB_NOISE_BLANKER;
        c.BandpassFC = 1500.0;
        c.BandpassBW = 500.0;
        c.AGCMode = CFG_BB_AGC_FAST;
        c.AGCMaxGain = 20.0;
    }
    UConfig.MixerHilbertLength = 201;
    for (int m = 0; m < 2; ++m) {
        UConfig.Mixer[m].FreqMixerEnabled = 1;
        UConfig.Mixer[m].MixerSideband = CFG_MIXER_USB_DOWN;
        UConfig.Mixer[m].MixerFrequency = 1000.0;
    }
    SOUND_InitFrequencyMixers();
    UConfig.StartSignalGenerator = 1;
    UConfig.Generator.NoiseOn = 1;
    UConfig.RecorderSource = NODE_L1 + NODE_STEREO_PAIR;
    SOUND_LastGoodChunkSize.store(AllocdChunkSize.load());
    ASSERT_GT(SOUND_PrepareWaveFileOutput(0), 0.0);
    ASSERT_NO_FATAL_FAILURE(ExpectNoAllocationPerPass(path));
    EXPECT_GT(SOUND_WaveSaveBuffer.GetTotalSampleCount(), 10u * 8192u);
    EXPECT_EQ(SOUND_GetComponentState(55), COMPONENT_ACTIVE);
}

}  // namespace
