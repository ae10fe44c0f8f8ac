// Dispatch at the tap points against recording consumers (the FFT-input rings, the monitor
// snapshots), the stereo-pair rules, the trigger, the VOX, the node timing and the
// publication of the component states.
#include "engine/tap_points.h"

#include <atomic>
#include <thread>

#include "engine/trigger_times.h"

#include "engine_test_support.h"

namespace tap_points_test {

namespace {

using engine_test::Chunk;
using engine_test::EngineTest;

class TapPoints : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        for (int i = 0; i < 4; ++i) left[i] = 0.1f * (i + 1), right[i] = -0.1f * (i + 1);
    }
    // Reads the first values of a ring.
    static std::vector<float> Read(int index, int count)
    {
        std::vector<float> values(count);
        uint64_t readIndex = 0;
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        const int got = BIGBUF_ReadSamples(BigBuffers[index].load(), 0, count, &readIndex, &ci, values.data());
        values.resize(got > 0 ? got : 0);
        return values;
    }
    float left[1024] = {};
    float right[1024] = {};
};

TEST_F(TapPoints, RingsTakeTheTapsOfTheirSourceNodeOnly)
{
    FeedRing(0, NODE_L2, 0);
    FeedRing(4, NODE_R2, 0);
    FeedRing(5, NODE_L2 + NODE_STEREO_PAIR, -1);  // a pair: taken at its left node
    const T_ChunkInfo ci = Chunk(4);
    SOUND_ProcessTapPoint(NODE_L2, left, NODE_R2, right, &ci, &ci);
    EXPECT_EQ(Written(0), 4u);
    EXPECT_EQ(Written(4), 0u);
    EXPECT_EQ(Written(5), 4u);
    SOUND_ProcessTapPoint(NODE_R2, right, NODE_L2, left, &ci, &ci);
    EXPECT_EQ(Written(4), 4u);
    EXPECT_EQ(Written(5), 4u);  // not at the pair's right node
    EXPECT_EQ(Read(4, 4), std::vector<float>(right, right + 4));
    EXPECT_EQ(Read(0, 4), std::vector<float>(left, left + 4));
    // The analyser and scope components show their rings' results; other rings publish none.
    EXPECT_EQ(SOUND_PrivateComponentStates[50], COMPONENT_ACTIVE);
    EXPECT_EQ(SOUND_PrivateComponentStates[51], COMPONENT_ACTIVE);
    EXPECT_EQ(SOUND_PrivateComponentStates[52], COMPONENT_ACTIVE);
    EXPECT_EQ(SOUND_PrivateComponentStates[53], COMPONENT_PASSIVE);
}

TEST_F(TapPoints, RingNotInUseOrWithoutSourceTakesNothing)
{
    T_BigBuf* ring = FeedRing(0, NODE_L1, 0);
    ring->Enabled.store(0);
    const T_ChunkInfo ci = Chunk(4);
    SOUND_ProcessTapPoint(NODE_L1, left, NODE_NONE, nullptr, &ci, &ci);
    EXPECT_EQ(Written(0), 0u);
    FeedRing(0, NODE_NONE, 0);
    SOUND_ProcessTapPoint(NODE_NONE, left, NODE_NONE, nullptr, &ci, &ci);
    EXPECT_EQ(Written(0), 0u);
}

// New settings delete and rebuild a ring on the main thread while the sound thread feeds chunks
// into it: the feeding never reads a ring that is being freed.
TEST_F(TapPoints, RingRebuiltWhileChunksArriveIsNeverReadOnceFreed)
{
    FeedRing(0, NODE_L2, 0);
    std::atomic<bool> stop{false};
    std::thread sound([&] {
        const T_ChunkInfo ci = Chunk(4);
        while (!stop.load()) SOUND_ProcessTapPoint(NODE_L2, left, NODE_R2, right, &ci, &ci);
    });
    int rebuilt = 0;
    for (int round = 0; round < 300; ++round) {
        BIGBUF_Delete(&BigBuffers[0]);
        if (BIGBUF_Configure(&BigBuffers[0], NODE_L2, 0, 48000.0, 1, 0.0, 0.0, BIGBUF_TYPE_REAL, 1, 8192) != 1) break;
        BigBuffers[0].load()->Enabled.store(1);
        ++rebuilt;
    }
    stop = true;
    sound.join();
    EXPECT_EQ(rebuilt, 300);
}

TEST_F(TapPoints, IqRingPairsTheHalvesOfTwoTaps)
{
    T_BigBuf* ring = FeedRing(1, NODE_L1, NODE_R1, BIGBUF_TYPE_IQ);
    T_ChunkInfo ci = Chunk(4, 24000.0);
    SOUND_ProcessTapPoint(NODE_L1, left, NODE_R1, right, &ci, &ci);
    EXPECT_EQ(Written(1), 0u);  // the I half waits for its Q half
    SOUND_ProcessTapPoint(NODE_R1, right, NODE_L1, left, &ci, &ci);
    EXPECT_EQ(Written(1), 8u);  // four complex points
    EXPECT_DOUBLE_EQ(ring->InputSampleRate, 24000.0);
    const std::vector<float> values = Read(1, 8);
    ASSERT_EQ(values.size(), 8u);
    EXPECT_FLOAT_EQ(values[0], left[0]);
    EXPECT_FLOAT_EQ(values[1], right[0]);
}

TEST_F(TapPoints, MonitorSnapshotFromTheNodeOrItsPartner)
{
    UConfig.InputMonitorSource = NODE_R3;
    UConfig.OutputMonitorSource = NODE_L6;
    SOUND_InputMonitor.Request.store(1);
    SOUND_OutputMonitor.Request.store(1);
    T_ChunkInfo ci = Chunk(4);
    T_ChunkInfo partner = Chunk(4, 12000.0);
    SOUND_ProcessTapPoint(NODE_L3, left, NODE_R3, right, &ci, &partner);
    EXPECT_EQ(SOUND_InputMonitor.Request.load(), 0);
    EXPECT_FLOAT_EQ(SOUND_InputMonitor.Samples[2], right[2]);
    EXPECT_FLOAT_EQ(SOUND_InputMonitor.SampleRate, 12000.0f);
    EXPECT_EQ(SOUND_OutputMonitor.Request.load(), 1);  // not its node
    // One channel: no partner, nothing for a right-node monitor.
    SOUND_InputMonitor.Request.store(1);
    SOUND_ProcessTapPoint(NODE_L3, left, NODE_NONE, nullptr, &ci, &ci);
    EXPECT_EQ(SOUND_InputMonitor.Request.load(), 1);
}

TEST_F(TapPoints, PublishingCopiesAndClearsExceptTheAudioInput)
{
    SOUND_SetPrivateComponentState(20, COMPONENT_ACTIVE);
    SOUND_SetPrivateComponentState(45, COMPONENT_ERROR);
    SOUND_SetPrivateComponentState(999, COMPONENT_ERROR);  // ignored
    SOUND_PublishComponentStates();
    EXPECT_EQ(SOUND_GetComponentState(20), COMPONENT_ACTIVE);
    EXPECT_EQ(SOUND_GetComponentState(45), COMPONENT_ERROR);
    EXPECT_EQ(SOUND_PrivateComponentStates[20], COMPONENT_ACTIVE);
    EXPECT_EQ(SOUND_PrivateComponentStates[45], COMPONENT_PASSIVE);
    EXPECT_EQ(SOUND_GetComponentState(251), COMPONENT_UNKNOWN);
}

struct TriggerCase {
    int polarity;
    std::vector<float> first;
    std::vector<float> second;
    int firedAfterFirst;
    int firedAfterSecond;
};

TEST_F(TapPoints, UniversalTriggerLatchesAcrossChunks)
{
    UConfig.Trigger.TrigLevel = 50.0;
    UConfig.Trigger.TrigHysteresis = 10.0;  // levels 0.45 and 0.55
    const TriggerCase cases[] = {
        {1, {0.5f, 0.4f}, {0.5f, 0.55f}, 0, 1},     // below 0.45, later at 0.55: rising
        {1, {0.6f, 0.5f}, {0.54f, 0.5f}, 0, 0},     // never below the lower level first
        {-1, {0.6f, 0.5f}, {0.45f, 0.3f}, 0, 1},    // above 0.55, later at 0.45: falling
        {0, {0.6f, 0.1f}, {0.2f, 0.1f}, 1, 1},      // both seen in one chunk
    };
    for (const TriggerCase& c : cases) {
        SOUND_ClearTriggerTimes();
        UConfig.Trigger.TrigPolarity = c.polarity;
        T_ChunkInfo ci = Chunk(2);
        SOUND_DetectTrigger(c.first.data(), &ci);
        EXPECT_EQ(SOUND_TriggerTimeHead, c.firedAfterFirst) << c.polarity;
        ci.UnixTime += 2 / 48000.0;
        SOUND_DetectTrigger(c.second.data(), &ci);
        EXPECT_EQ(SOUND_TriggerTimeHead, c.firedAfterSecond) << c.polarity;
        // Reset the latches for the next case with a chunk that crosses both ways.
        UConfig.Trigger.TrigPolarity = 0;
        const float reset[2] = {0.9f, 0.0f};
        SOUND_DetectTrigger(reset, &ci);
    }
    T_ChunkInfo noRate = Chunk(2, 0.0);
    EXPECT_EQ(SOUND_DetectTrigger(left, &noRate), COMPONENT_ERROR);
}

TEST_F(TapPoints, TimerTriggerFiresAtWholeIntervalsOncePerChunk)
{
    UConfig.Trigger.TrigMode = CFG_TRIG_AUTO;
    UConfig.Trigger.TrigTimerIntvl = 1.0;
    UConfig.Trigger.TrigSource = NODE_L1;
    SOUND_ClearTriggerTimes();
    T_ChunkInfo ci = Chunk(4800, 48000.0, 1000.25L);
    SOUND_RunTimerTrigger(&ci);
    ASSERT_EQ(SOUND_TriggerTimeHead, 1);
    EXPECT_EQ(SOUND_GetLatestTriggerTime(), 1000.0L);  // a whole second
    for (int chunk = 1; chunk <= 3; ++chunk) {
        ci.UnixTime = 1000.25L + chunk;
        SOUND_RunTimerTrigger(&ci);
        EXPECT_EQ(SOUND_TriggerTimeHead, 1 + chunk);  // once per chunk
        EXPECT_EQ(SOUND_GetLatestTriggerTime(), 1001.0L + chunk);  // the next whole second
    }
    SOUND_RunTimerTrigger(&ci);  // the same chunk again: that time is taken
    EXPECT_EQ(SOUND_TriggerTimeHead, 4);
}

TEST_F(TapPoints, NodeTimingCountsBreaksOnlyForStampedChunksOfTheLeftNodes)
{
    SOUND_ResetNodeTiming();
    const int before = SOUND_GetTimingBreakCount(2);
    T_ChunkInfo ci = Chunk(480, 48000.0, 2000.0L);
    ci.ValidityFlags = 0x1E;
    SOUND_CheckNodeTiming(NODE_L2, &ci);
    ci.UnixTime = 2000.01L;  // exactly where expected
    SOUND_CheckNodeTiming(NODE_L2, &ci);
    EXPECT_EQ(SOUND_GetTimingBreakCount(2), before);
    ci.UnixTime = 2000.03L;  // 10 ms late: 480 samples
    SOUND_CheckNodeTiming(NODE_L2, &ci);
    EXPECT_EQ(SOUND_GetTimingBreakCount(2), before + 1);
    EXPECT_DOUBLE_EQ(SOUND_GetLastTimingBreakTime(), 2000.03);  // the late chunk's time
    SOUND_CheckNodeTiming(NODE_R2, &ci);
    EXPECT_EQ(SOUND_GetTimingBreakCount(0), 0);
    EXPECT_EQ(SOUND_GetTimingBreakCount(22), 0);
}

TEST_F(TapPoints, VoxSwitchesAndHolds)
{
    UConfig.VoxTrigLevel = 1000;
    UConfig.FollowUpTime = 1;  // 1 ms = 48 samples
    std::vector<float> x(96, 0.0f);
    x[0] = 2000.0f;
    T_ChunkInfo ci = Chunk(96);
    EXPECT_EQ(SOUND_RunVox(x.data(), 10, &ci), 2);
    EXPECT_EQ(SOUND_RunVox(x.data() + 10, 86, &ci), 1);
    T_ChunkInfo noRate = Chunk(2, 0.0);
    EXPECT_EQ(SOUND_RunVox(x.data(), 2, &noRate), 3);
}

TEST_F(TapPoints, UniversalTriggerNeededBySomeConsumer)
{
    UConfig.Analyser[0].TrigOptions = 0;
    UConfig.Analyser[1].TrigOptions = 0;
    UConfig.TDScope.TriggerSource = 0;
    UConfig.RecorderFlags = 1;
    EXPECT_FALSE(SOUND_IsUniversalTriggerNeeded());
    UConfig.RecorderFlags = 3;
    EXPECT_TRUE(SOUND_IsUniversalTriggerNeeded());
}

}  // namespace

}  // namespace tap_points_test
