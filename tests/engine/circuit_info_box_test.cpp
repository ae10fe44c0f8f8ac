// The info box's lines: a node's published chunk information (valid and never passed), the
// components a black box has switched on, the recorder's state, and slots without a source.
#include "engine/circuit_info_box.h"

#include "config/blackbox_settings.h"
#include "engine/circuit_components.h"
#include "engine/tap_points.h"
#include "engine_test_support.h"

namespace circuit_info_box_test {

namespace {

class CircuitInfoBox : public engine_test::EngineTest {};

TEST_F(CircuitInfoBox, NodeLinesFromItsChunkInfo)
{
    T_ChunkInfo info;
    ChunkInfo_Init(&info);
    info.PrecSamplingRate = 48000.0;
    info.ValidityFlags = CHUNK_INFO_VALID_SAMPLE_RATE | 0x04 | 0x10;
    info.InfoFlags = CHUNK_INFO_IQ_SAMPLES;
    info.RadioFrequency = 10000.5;
    info.NrOfSamplePoints = 4096;
    info.ChannelsPerSample = 2;
    info.UnixTime = 86400.0;
    SOUND_NodeChunkInfo[16].Write(info);  // L0
    const T_InfoBoxText t = CIRCUIT_InfoBoxText(16);
    ASSERT_EQ(t.Lines.size(), 4U);
    EXPECT_EQ(t.Lines[0], "L0: 48000.000 Samp/sec");
    EXPECT_EQ(t.Lines[1], " SR:ok TS:ok IQ RF=10000.50 Hz");
    EXPECT_EQ(t.Lines[2].rfind("4096 S/blk, 2ch, ", 0), 0U) << t.Lines[2];
    EXPECT_EQ(t.Lines[3], "1970-01-02 00:00:00.0,inv");

    T_ChunkInfo never{};
    SOUND_NodeChunkInfo[3].Write(never);
    EXPECT_EQ(CIRCUIT_InfoBoxText(3).Lines, std::vector<std::string>{"R2: Invalid chunk info"});
}

TEST_F(CircuitInfoBox, BlackboxWordsAndOtherSlots)
{
    UConfig.Blackbox[0].CompType = CFG_BB_DELAY_LINE;
    UConfig.Blackbox[0].AGCMode = 1;
    const T_InfoBoxText box = CIRCUIT_InfoBoxText(22);
    ASSERT_EQ(box.Lines.size(), 1U);
    EXPECT_EQ(box.Lines[0], std::string(CIRCUIT_GetNodeInfoSlotName(22)) + " : Delay AGC");
    EXPECT_EQ(CIRCUIT_InfoBoxText(26).Lines.front().rfind("Recorder: ", 0), 0U);
    EXPECT_EQ(CIRCUIT_InfoBoxText(27).Lines, std::vector<std::string>{""});
    EXPECT_EQ(CIRCUIT_InfoBoxText(-1).Lines, std::vector<std::string>{""});
}

}  // namespace

}  // namespace circuit_info_box_test
