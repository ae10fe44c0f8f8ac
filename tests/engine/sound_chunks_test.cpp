// The chunk length rule and the allocation of the chunk buffers.
#include "engine/sound_chunks.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/sound_module.h"
#include "engine_test_support.h"

namespace sound_chunks_test {

namespace {

using engine_test::EngineTest;

struct LengthCase {
    int rate;
    int ms;
    int minimizeLatency;
    int resampleMode;
    int expected;
};

TEST_F(EngineTest, ChunkLengthFollowsRateAndDuration)
{
    const LengthCase cases[] = {
        {48000, 100, 0, 0, 8192},  // 4096 would last only 85 ms
        {48000, 100, 1, 0, 1024},  // at most 20 ms
        {11025, 10, 0, 0, 128},    // 64 lasts 5 ms
        {1, 10, 0, 0, 64},         // a rate of 1 counts as 2
        {44100, 90, 0, 1, 5120},   // 4096 plus a quarter for the input resampler
        {48000, 5, 0, 0, 512},     // durations below 10 ms count as 10
        // Rates and chunk times that no device has (a damaged settings file) end at the
        // longest chunk: the length neither overflows nor doubles on without end.
        {2147483647, 200, 0, 0, SOUND_MAX_CHUNK_SAMPLES},
        {2147483647, 2000, 0, 0, SOUND_MAX_CHUNK_SAMPLES},
        {2147483647, 2000, 0, 1, SOUND_MAX_CHUNK_SAMPLES + SOUND_MAX_CHUNK_SAMPLES / 4},
        {192000, 2000, 0, 0, SOUND_MAX_CHUNK_SAMPLES},  // 2.7 s: the longest chunk still fits
    };
    for (const LengthCase& c : cases) {
        DeleteAudioBuffers();
        MConfig.AudioChunkSize_ms = c.ms;
        UConfig.MinimizeLatency = c.minimizeLatency;
        UConfig.ResampleInputMode = c.resampleMode;
        EXPECT_TRUE(SOUND_AllocAudioChunks(c.rate));
        EXPECT_EQ(AllocdChunkSize.load(), c.expected) << c.rate << " " << c.ms;
        EXPECT_EQ(SOUND_LastGoodChunkSize.load(), c.expected);
        EXPECT_EQ(SOUND_PairedBufferLength, 4 * c.expected);
    }
}

TEST_F(EngineTest, ExtraChannelsAndOutputRoomForTheResampler)
{
    DeleteAudioBuffers();
    UConfig.ADC_Channels = 2;
    ASSERT_TRUE(SOUND_AllocAudioChunks(48000));
    for (int i = 12; i < 16; ++i) {
        EXPECT_EQ(SndChunks[i], nullptr);
        EXPECT_EQ(SndChunkLength[i].load(), 0);
    }
    // The chain at 12000 S/s (divisor 4), the output at 48000: L6, R6 and entry 14 leave
    // room for a fourfold rate plus the margin.
    UConfig.UseDifferentOutputSR = 0;
    UConfig.ResampleToNominalOutputSR = 0;
    UConfig.StartDigitalFilter = 0;
    UConfig.ADC_Channels = 4;
    UConfig.SampleRateDivisor = 4;
    DeleteAudioBuffers();
    MConfig.AudioChunkSize_ms = 40;  // 2048 samples
    ASSERT_TRUE(SOUND_AllocAudioChunks(48000));
    EXPECT_EQ(SndChunkLength[SND_L6].load(), 8396);
    EXPECT_EQ(SndChunkLength[SND_R6].load(), 8396);
    EXPECT_EQ(SndChunkLength[14].load(), 8396);
    EXPECT_EQ(SndChunkLength[SND_L5].load(), 2048);
    EXPECT_NE(SndChunks[12], nullptr);
}

TEST_F(EngineTest, DeleteFreesEverythingAndLeavesNoBlocks)
{
    const int32_t before = UTL_GetAllocatedBlockCount();
    DeleteAudioBuffers();
    EXPECT_EQ(AllocdChunkSize.load(), 0);
    for (float* chunk : SndChunks) EXPECT_EQ(chunk, nullptr);
    EXPECT_EQ(SOUND_SilenceBuffer, nullptr);
    EXPECT_EQ(SOUND_GeneratorOutput[0], nullptr);
    EXPECT_EQ(UTL_GetAllocatedBlockCount(), before - (1 + 12 + 1 + 4 + 2));
}

// A leave without its enter is refused: the lock stays usable, by this thread and by another.
TEST_F(EngineTest, UnbalancedLeaveOfTheGlobalLockChangesNothing)
{
    SOUND_LeaveCriticalSection();
    SOUND_EnterCriticalSection();
    SOUND_LeaveCriticalSection();
    std::atomic<bool> entered{false};
    std::thread other([&entered] {
        SOUND_EnterCriticalSection();
        entered.store(true);
        SOUND_LeaveCriticalSection();
    });
    other.join();
    EXPECT_TRUE(entered.load());
    // Held by this thread, the lock keeps the other one out until it is left.
    SOUND_EnterCriticalSection();
    entered.store(false);
    std::thread waiting([&entered] {
        SOUND_EnterCriticalSection();
        entered.store(true);
        SOUND_LeaveCriticalSection();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered.load());
    SOUND_LeaveCriticalSection();
    waiting.join();
    EXPECT_TRUE(entered.load());
}

}  // namespace

}  // namespace sound_chunks_test
