// The info box's lines: a node's published chunk information (valid and never passed), the
// components a black box has switched on, the recorder's state, and slots without a source.
#include "engine/circuit_info_box.h"

#include <cstdio>

#include "config/blackbox_settings.h"
#include "config/recorder_settings.h"
#include "engine/blackboxes.h"
#include "engine/recorder.h"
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
    // One day after the start of Unix time, which gives the date 1970-01-02 at midnight in the
    // last line.
    info.UnixTime = 86400.0;
    SOUND_NodeChunkInfo[16].Write(info);  // L0
    const T_InfoBoxText t = CIRCUIT_InfoBoxText(16);
    ASSERT_EQ(t.Lines.size(), 4U);
    EXPECT_EQ(t.Lines[0], "L0: 48000.000 Samp/sec");
    EXPECT_EQ(t.Lines[1], " SR:ok TS:ok IQ RF=10000.50 Hz");
    // Just the start of this line is compared; what follows the channel count is left open.
    EXPECT_EQ(t.Lines[2].rfind("4096 S/blk, 2ch, ", 0), 0U) << t.Lines[2];
    EXPECT_EQ(t.Lines[3], "1970-01-02 00:00:00.0,inv");

    // A zeroed record that never went through ChunkInfo_Init has no validity flags. The box then
    // shows one line instead of four.
    T_ChunkInfo never{};
    SOUND_NodeChunkInfo[3].Write(never);
    EXPECT_EQ(CIRCUIT_InfoBoxText(3).Lines, std::vector<std::string>{"R2: Invalid chunk info"});
}

TEST_F(CircuitInfoBox, BlackboxWordsAndOtherSlots)
{
    UConfig.Blackbox[0].CompType = CFG_BB_DELAY_LINE;
    // The two words come from different fields: "Delay" from a bit in CompType, "AGC" from
    // AGCMode.
    UConfig.Blackbox[0].AGCMode = 1;
    const T_InfoBoxText box = CIRCUIT_InfoBoxText(22);
    ASSERT_EQ(box.Lines.size(), 1U);
    EXPECT_EQ(box.Lines[0], std::string(CIRCUIT_GetNodeInfoSlotName(22)) + " : Delay AGC");
    EXPECT_EQ(CIRCUIT_InfoBoxText(26).Lines.front().rfind("Recorder: ", 0), 0U);
    // A slot without a source, even a negative one, yields one empty line and not an empty list,
    // so front() may be used on the result.
    EXPECT_EQ(CIRCUIT_InfoBoxText(27).Lines, std::vector<std::string>{""});
    EXPECT_EQ(CIRCUIT_InfoBoxText(-1).Lines, std::vector<std::string>{""});
}

// A box with its noise blanker on adds the blanker's levels as the running box published them.
TEST_F(CircuitInfoBox, NoiseBlankerLevelsOfTheRunningBox)
{
    auto& shown = SOUND_Blackboxes[1].Shown;
    // The levels are stored in the box's published values, without running the box. They are shown
    // with one decimal, so -42.26 reads -42.3.
    shown.NbAverage_dB.store(-42.26);
    shown.NbPeak_dB.store(-12.0);
    UConfig.Blackbox[1].CompType = CFG_BB_NOISE_BLANKER | CFG_BB_DELAY_LINE;
    const std::string name = CIRCUIT_GetNodeInfoSlotName(23);
    EXPECT_EQ(CIRCUIT_InfoBoxText(23).Lines,
              (std::vector<std::string>{name + " : Delay NBL", "NB:a=-42.3, p=-12.0 dBfs"}));
    // The levels are still stored here, yet their line disappears: it depends on the blanker's bit
    // in CompType, not on the values.
    UConfig.Blackbox[1].CompType = CFG_BB_DELAY_LINE;
    EXPECT_EQ(CIRCUIT_InfoBoxText(23).Lines, std::vector<std::string>{name + " : Delay"});
    // The boxes are global and outlive this test, so the levels are put back to zero for the tests
    // after it.
    shown.NbAverage_dB.store(0.0);
    shown.NbPeak_dB.store(0.0);
}

// The recorder's states as the box shows them: text, further line and colour.
TEST_F(CircuitInfoBox, RecorderStates)
{
    test_support::TempDir dir;
    UConfig.TrigRecorderFileMode = CFG_RECORDER_FILE_SEQUENCE;
    UConfig.FileIndex = 0;
    UConfig.WaveSaveBitsPerSample = 16;
    // The "nnnn" in the name is the place of the sequence number: with FileIndex 0 the first file
    // becomes rec_0000.wav.
    std::snprintf(UConfig.TrigRecorderFile, sizeof UConfig.TrigRecorderFile, "%s/rec_nnnn.wav", dir.path().c_str());
    struct Case {
        int32_t flags, state;
        bool file;         // a recording open
        // Shown in whole seconds with the fraction cut off: 4.7 appears as "4 s".
        double postTrig;   // seconds left after the trigger
        std::vector<std::string> lines;
        uint32_t colour;
    };
    // The order of the rows matters. The second one opens a recording, and the pre-trigger row
    // after it names that same file as the previously written one.
    const Case cases[] = {
        {CFG_RECORDER_TRIGGERED, RECORDER_OFF, false, 0.0, {"Recorder: Turned OFF."}, CIRCUIT_COLOR_BUTTON_FACE},
        {CFG_RECORDER_TRIGGERED, RECORDER_ON, true, 0.0, {"Recorder: RECORDING: 0 kByte", "rec_0000.wav"}, 0xFFC080},
        {CFG_RECORDER_TRIGGERED, RECORDER_PRE_TRIG, false, 0.0,
         {"Recorder: Pre-Trigger 0 s", "Previous written file:\nrec_0000.wav"}, 0x7FFF7F},
        {CFG_RECORDER_TRIGGERED, RECORDER_POST_TRIG, false, 4.7, {"Recorder: Post-trigger 4 s"}, 0xFFFF00},
        {CFG_RECORDER_TRIGGERED, RECORDER_ON, false, 0.0, {"Recorder: Not Writing"}, 0xFF0000},
        {0, RECORDER_ON, false, 0.0, {"Recorder: not enabled."}, CIRCUIT_COLOR_BUTTON_FACE},
        {CFG_RECORDER_TRIGGERED, RECORDER_ERROR, false, 0.0, {"Recorder: undefined state"}, CIRCUIT_COLOR_BUTTON_FACE},
    };
    for (const Case& c : cases) {
        UConfig.RecorderFlags = c.flags;
        SOUND_RecorderState.store(c.state);
        SOUND_RecorderPostTrigLeft = c.postTrig;
        // The file is opened but no samples are written to it, which is why the box reports 0
        // kByte.
        if (c.file) ASSERT_EQ(SOUND_OpenRecorderFile(1.7e9), 1);
        const T_InfoBoxText t = CIRCUIT_InfoBoxText(26);
        // Closed before the comparisons, so a failed expectation cannot leave a recording open for
        // the next row.
        SOUND_CloseRecorderFile();
        EXPECT_EQ(t.Lines, c.lines) << c.flags << "/" << c.state;
        EXPECT_EQ(t.Colour, c.colour) << c.flags << "/" << c.state;
    }
    // State and remaining time are globals that the fixture's own code does not reset, so they are
    // restored here.
    SOUND_RecorderState.store(RECORDER_OFF);
    SOUND_RecorderPostTrigLeft = 0.0;
}

}  // namespace

}  // namespace circuit_info_box_test
