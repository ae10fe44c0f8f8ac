// The hand-over of the settings to the sound thread: a chunk reads the settings handed over
// before it began, a change made and handed over in the middle of a chunk reaches the next
// chunk and not the rest of that one, and code outside a chunk reads the settings as they are.
#include "engine/sound_settings.h"

#include <condition_variable>
#include <mutex>

#include "engine/audio_settings.h"
#include "engine_test_support.h"

namespace sound_settings_test {

namespace {

using engine_test::EngineTest;
using engine_test::FakeClock;

// The sound thread asks the clock for the time once per chunk, while it stamps the chunk and
// after it took its settings; it then reads the output latency. At one of these calls this
// clock holds the thread until the test has changed that setting: the change lands in the
// middle of a chunk without any timing. At each call it also notes the latency the chunk
// before used.
class MidChunkClock : public FakeClock {
public:
    double Now() override
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        ++m_Calls;
        if (m_Calls < kMaxCalls) m_LatencySeen[m_Calls] = SOUND_ChunkOutputLatency;
        if (m_Calls == kHoldAtCall) {
            m_Held = true;
            m_Changed.notify_all();
            m_Changed.wait(lock, [this] { return m_Released; });
        }
        m_Changed.notify_all();
        return FakeClock::Now();
    }
    // Test thread: waits until the thread is held inside a chunk.
    bool WaitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_Held; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Released = true;
        m_Changed.notify_all();
    }
    // Test thread: waits until the thread has asked the clock `calls` times.
    bool WaitForCalls(int calls)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_Calls >= calls; });
    }
    // The latency used by the chunk that stamped itself at call `call` (counted from 1), as
    // the next call saw it.
    double LatencyOfChunkAt(int call)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_LatencySeen[call + 1];
    }

    static constexpr int kHoldAtCall = 4;
    static constexpr int kMaxCalls = 64;

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    int m_Calls = 0;
    bool m_Held = false;
    bool m_Released = false;
    double m_LatencySeen[kMaxCalls] = {};
};

class SoundSettings : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        UConfig.AudioOutputLatency_ms = 0;
    }
};

TEST_F(SoundSettings, ChangeHandedOverMidChunkReachesTheNextChunkOnly)
{
    MidChunkClock midChunk;
    SOUND_SetClock(&midChunk);
    MConfig.AudioChunkSize_ms = 10;
    DeleteAudioBuffers();
    ASSERT_TRUE(SOUND_AllocAudioChunks(48000));
    SOUND_Thread = new TSoundThread(true);  // hands the settings over
    SOUND_InputEnabled.store(0);            // the chain runs every pass
    SOUND_Thread->Resume();
    const bool held = midChunk.WaitUntilHeld();
    if (held) {
        UConfig.AudioOutputLatency_ms = 250;
        SOUND_PublishSettings();
    }
    midChunk.Release();
    const bool ran = midChunk.WaitForCalls(MidChunkClock::kHoldAtCall + 2);
    EXPECT_TRUE(SOUND_TerminateAndDeleteThread());
    SOUND_SetClock(&clock);
    ASSERT_TRUE(held);
    ASSERT_TRUE(ran);
    const int k = MidChunkClock::kHoldAtCall;
    EXPECT_EQ(midChunk.LatencyOfChunkAt(k - 1), 0.0);         // a chunk before the change
    EXPECT_EQ(midChunk.LatencyOfChunkAt(k), 0.0);             // the chunk that was held
    EXPECT_DOUBLE_EQ(midChunk.LatencyOfChunkAt(k + 1), 0.25);  // the next one takes the change
}

TEST_F(SoundSettings, ChunkReadsOnlyWhatWasHandedOver)
{
    SOUND_Thread = new TSoundThread(true);  // hands the settings over
    ASSERT_TRUE(SOUND_Thread->BeginExecute());
    ASSERT_TRUE(SOUND_Thread->RunPass());
    EXPECT_EQ(SOUND_ChunkOutputLatency, 0.0);
    UConfig.AudioOutputLatency_ms = 250;
    EXPECT_EQ(SOUND_Settings().AudioOutputLatency_ms, 250);  // outside a chunk: as it is now
    ASSERT_TRUE(SOUND_Thread->RunPass());
    EXPECT_EQ(SOUND_ChunkOutputLatency, 0.0);  // not handed over yet
    SOUND_PublishSettings();
    ASSERT_TRUE(SOUND_Thread->RunPass());
    EXPECT_DOUBLE_EQ(SOUND_ChunkOutputLatency, 0.25);
}

TEST_F(SoundSettings, HousekeepingHandsChangesOver)
{
    SOUND_Thread = new TSoundThread(true);
    ASSERT_TRUE(SOUND_Thread->BeginExecute());
    UConfig.AudioOutputLatency_ms = 100;
    SOUND_Housekeeping();
    ASSERT_TRUE(SOUND_Thread->RunPass());
    EXPECT_DOUBLE_EQ(SOUND_ChunkOutputLatency, 0.1);
}

TEST_F(SoundSettings, ThreadStartPutsABadDivisorRightBeforeHandingOver)
{
    UConfig.SampleRateDivisor = 0;
    SOUND_Thread = new TSoundThread(true);
    EXPECT_EQ(UConfig.SampleRateDivisor, 1);
    ASSERT_TRUE(SOUND_Thread->BeginExecute());
    EXPECT_EQ(SOUND_Settings().SampleRateDivisor, 1);
}

}  // namespace

}  // namespace sound_settings_test
