// The circuit diagram's shown values: the preprocessor's labels and hint, blocks without a
// sound thread, a bypassed filter, an adder error shown for one refresh, and a refresh that
// finds nothing changed and touches nothing.
#include "engine/circuit_diagram.h"

#include "config/input_devices.h"
#include "engine/circuit_components.h"
#include "engine/processing_chain.h"
#include "engine/sound_thread.h"
#include "engine_test_support.h"
#include "util/value_format.h"

namespace circuit_diagram_test {

namespace {

// Gives each test a thread that exists and runs, with all component states active and the
// preprocessor doing nothing. A test then changes single inputs or settings and computes the
// diagram anew, so no sound thread has to be started. States is indexed by component id, for
// example 16 for the right filter.
class CircuitDiagram : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        UConfig.SampleRateDivisor = 1;
        UConfig.InputPreprocFlags = 0;
        UConfig.ResampleInputMode = 0;
        UConfig.IQInputSwapChannels = 0;
        running.ThreadExists = running.ThreadRunning = true;
        running.States.fill(CIRCUIT_STATE_ACTIVE);
    }
    T_DiagramInputs running;
};

// The labels fill from the top: decimation comes first, then the swap or the oscillator frequency.
// With a divisor of 1 the swap moves up into Label1, and with a divisor of 4 it stands in Label2.
TEST_F(CircuitDiagram, PreprocessorLabelsAndHint)
{
    struct Case {
        int divisor, flags, swap;
        const char* label1;
        const char* label2;
        const char* hint;
        int32_t state;
    };
    // Shows up only in the last case, the one whose flags are set.
    UConfig.InputPreprocNCOFreq = 1234.5;
    const Case cases[] = {
        {1, 0, 0, "(off)", "", "input preprocessor", CIRCUIT_STATE_PASSIVE},
        {4, 0, 1, "dec=4", "swap L/R", "input preprocessor: decimate input by 4", CIRCUIT_STATE_ACTIVE},
        {1, 0, 1, "swap L/R", "", "input preprocessor:", CIRCUIT_STATE_ACTIVE},
        {8, 1, 0, "dec=8", "1234.5Hz", "input preprocessor: decimate input by 8, downconv", CIRCUIT_STATE_ACTIVE},
    };
    for (const Case& c : cases) {
        UConfig.SampleRateDivisor = c.divisor;
        UConfig.InputPreprocFlags = c.flags;
        UConfig.IQInputSwapChannels = c.swap;
        const T_DiagramValue v = CIRCUIT_ComputeDiagram(running)[DIAG_PREPROC];
        EXPECT_EQ(v.Label1, c.label1) << c.divisor << "/" << c.swap;
        EXPECT_EQ(v.Label2, c.label2) << c.divisor << "/" << c.swap;
        // The swap is not named in the hint. A swap alone therefore leaves just the colon, while
        // an idle preprocessor has no colon at all.
        EXPECT_EQ(v.Hint, c.hint) << c.divisor << "/" << c.swap;
        EXPECT_EQ(v.State, c.state);
    }
}

// The converter blocks' labels: the kind (a configured receiver is "SDR", not "ADC"), and the
// channel labels from the number of input channels, the swap and the output channels.
TEST_F(CircuitDiagram, ConverterLabelsNameTheKindAndTheChannels)
{
    // The cases change one influence at a time. Swapping reverses the input labels only. The
    // output's upper label is "Mono" when there is one input channel, even if the output is off or
    // has two channels, and its lower half is enabled by the output channel count alone. The last
    // case has a receiver's name configured but reads an audio file, and the file kind wins.
    struct Case {
        int inputKind, outputKind;
        const char* device;
        int adcChannels, swap, dacChannels;
        const char* inCaption;
        const char* inUpper;
        const char* inLower;
        bool inLowerEnabled;
        const char* outCaption;
        const char* outUpper;
        bool outLowerEnabled;
    };
    const Case cases[] = {
        {SOUND_IO_ADC, SOUND_IO_DAC, "hw:0", 2, 0, 2, "ADC", "Left", "Right", true, "DAC", "Left", true},
        {SOUND_IO_ADC, SOUND_IO_DAC, "hw:0", 2, 1, 1, "ADC", "Right", "Left", true, "DAC", "Left", false},
        {SOUND_IO_ADC, SOUND_IO_OFF, "hw:0", 1, 0, 2, "ADC", "Mono", "Right", false, "(off)", "Mono", true},
        {SOUND_IO_ADC, SOUND_IO_DAC, "SDR-IQ / SDR-14", 2, 0, 2, "SDR", "Left", "Right", true, "DAC", "Left", true},
        {SOUND_IO_ADC, SOUND_IO_DAC, "Perseus", 2, 0, 2, "SDR", "Left", "Right", true, "DAC", "Left", true},
        {SOUND_IO_AUDIO_FILE, SOUND_IO_DAC, "SDR-IQ / SDR-14", 1, 0, 2, "Audio file", "Mono", "Right", false, "DAC", "Mono", true},
    };
    for (const Case& c : cases) {
        running.InputKind = c.inputKind;
        running.OutputKind = c.outputKind;
        // The diagram works from the device type, so the configured name goes through the same
        // lookup that tells a receiver from a sound card such as "hw:0".
        running.InputDeviceType = CFG_GetInputDeviceType(c.device);
        UConfig.ADC_Channels = c.adcChannels;
        UConfig.IQInputSwapChannels = c.swap;
        UConfig.DAC_Channels = c.dacChannels;
        const T_DiagramValues v = CIRCUIT_ComputeDiagram(running);
        const T_DiagramValue& in = v[DIAG_SOUND_IN];
        const T_DiagramValue& out = v[DIAG_SOUND_OUT];
        const std::string where = std::string(c.device) + " " + std::to_string(c.adcChannels) + "/" + std::to_string(c.swap);
        EXPECT_EQ(in.Caption, c.inCaption) << where;
        EXPECT_EQ(in.Label1, c.inUpper) << where;
        EXPECT_EQ(in.Label2, c.inLower) << where;
        EXPECT_EQ(in.LowerEnabled, c.inLowerEnabled) << where;
        EXPECT_EQ(out.Caption, c.outCaption) << where;
        EXPECT_EQ(out.Label1, c.outUpper) << where;
        EXPECT_EQ(out.Label2, "Right") << where;
        EXPECT_EQ(out.LowerEnabled, c.outLowerEnabled) << where;
    }
}

// A missing thread must outweigh everything else: the states are all active and the generator is
// switched on, yet each listed block has to show 0.
TEST_F(CircuitDiagram, WithoutSoundThreadBlocksArePassive)
{
    T_DiagramInputs none;
    none.States.fill(CIRCUIT_STATE_ACTIVE);  // stale states of a thread that is gone
    UConfig.StartSignalGenerator = 1;
    const T_DiagramValues v = CIRCUIT_ComputeDiagram(none);
    for (int b : {DIAG_GENERATOR, DIAG_INPUT_ADDER_L, DIAG_OUTPUT_ADDER_R, DIAG_BLACKBOX_L1, DIAG_MIXER_1,
                  DIAG_FILTER_L, DIAG_AMP_5, DIAG_TRIGGER}) {
        EXPECT_EQ(v[static_cast<size_t>(b)].State, 0) << CIRCUIT_DiagramBlockName(b);
    }
    // The counterpart with the same settings: with a thread the generator is active, so the zero
    // above comes from the missing thread and not from the configuration.
    EXPECT_EQ(CIRCUIT_ComputeDiagram(running)[DIAG_GENERATOR].State, CIRCUIT_STATE_ACTIVE);
    // 37 belongs to the generator. Being chosen for the slider outranks the active state.
    running.SliderComponent = 37;
    EXPECT_EQ(CIRCUIT_ComputeDiagram(running)[DIAG_GENERATOR].State, CIRCUIT_STATE_SELECTED);
}

TEST_F(CircuitDiagram, FilterBypassLabels)
{
    // The value 2 concerns the right filter only, so the left one keeps an empty label.
    UConfig.DigitalFilterBypass = 2;  // the right filter
    running.States[15] = CIRCUIT_STATE_ACTIVE;
    running.States[16] = CIRCUIT_STATE_PASSIVE;
    T_DiagramValues v = CIRCUIT_ComputeDiagram(running);
    EXPECT_EQ(v[DIAG_FILTER_L].Label1, "");
    EXPECT_EQ(v[DIAG_FILTER_R].Label1, "bypassed");
    // The state of component 16 is still passive while the setting no longer asks for a bypass,
    // and the label tells this apart from a bypassed filter.
    UConfig.DigitalFilterBypass = 0;
    v = CIRCUIT_ComputeDiagram(running);
    EXPECT_EQ(v[DIAG_FILTER_R].Label1, "NO bypass");
}

TEST_F(CircuitDiagram, LatchedAdderErrorShowsForOneRefresh)
{
    // The latches are global and could still be set by an earlier test. Taking one also clears it.
    for (int i = 0; i < 4; ++i) SOUND_TakeAdderErrorLatch(i);
    // Latch 1 belongs to the right input adder. The left one is checked below to make sure the
    // error does not spill over.
    SOUND_AdderErrorLatch[1].store(1);
    SOUND_Thread = nullptr;
    // Reading the inputs takes the latch, so the error now lives only in this copy. Computing from
    // the copy twice is fine, because the computation itself does not use up the error.
    T_DiagramInputs in = CIRCUIT_ReadDiagramInputs(-1);
    // Set by hand because there is no thread here, and without one the adders would show 0 instead
    // of their state.
    in.ThreadExists = true;
    in.States.fill(CIRCUIT_STATE_ACTIVE);
    EXPECT_EQ(CIRCUIT_ComputeDiagram(in)[DIAG_INPUT_ADDER_R].State, CIRCUIT_STATE_ERROR);
    EXPECT_EQ(CIRCUIT_ComputeDiagram(in)[DIAG_INPUT_ADDER_L].State, CIRCUIT_STATE_ACTIVE);
    // The second read finds the latch already taken, so the same adder is back to active. An error
    // thus stays visible for exactly one read, however briefly it occurred.
    T_DiagramInputs next = CIRCUIT_ReadDiagramInputs(-1);
    next.ThreadExists = true;
    next.States.fill(CIRCUIT_STATE_ACTIVE);
    EXPECT_EQ(CIRCUIT_ComputeDiagram(next)[DIAG_INPUT_ADDER_R].State, CIRCUIT_STATE_ACTIVE);
}

TEST_F(CircuitDiagram, OnlyChangedBlocksAreRewritten)
{
    T_DiagramValues shown;
    // After the reset nothing counts as shown, so the first comparison has to report all blocks,
    // including those whose values are plain defaults.
    CIRCUIT_ResetShownDiagram(&shown);
    const T_DiagramValues first = CIRCUIT_ComputeDiagram(running);
    EXPECT_EQ(CIRCUIT_DiagramChanges(&shown, first).size(), static_cast<size_t>(DIAG_NUM_BLOCKS));
    // The call before stored what it reported into shown, so equal values give an empty list.
    // Without that update each refresh would rewrite the whole diagram.
    EXPECT_TRUE(CIRCUIT_DiagramChanges(&shown, CIRCUIT_ComputeDiagram(running)).empty());
    // 222 is the trigger's component, and no other block may depend on it.
    running.States[222] = CIRCUIT_STATE_ERROR;
    const std::vector<int> changed = CIRCUIT_DiagramChanges(&shown, CIRCUIT_ComputeDiagram(running));
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(changed.size(), 1U);
    EXPECT_EQ(changed[0], DIAG_TRIGGER);
}

// The counter's first label names its mode, the second shows what it measured.
TEST_F(CircuitDiagram, CounterLabels)
{
    UConfig.Counter.Mode = CFG_COUNTER_PULSE_DIFFERENCE;
    running.CounterFrequency = 1234.5;
    const T_DiagramValue v = CIRCUIT_ComputeDiagram(running)[DIAG_COUNTER];
    EXPECT_EQ(v.Label1, "P-Diff Timer");
    char expected[20];
    // The expected text comes from the formatter itself, so the label has to use the same options,
    // unit and buffer limit rather than a fixed wording.
    UTL_FormatValueWithUnitText(expected, sizeof expected, 263, "Hz", 1234.5);
    EXPECT_EQ(v.Label2, expected);
    // Both texts come from the same formatter and could lack the unit together, which the
    // comparison above would not notice.
    EXPECT_NE(v.Label2.find("Hz"), std::string::npos);
}

// The stream-out panel over the stream client's states, the plain recorder's file and the
// triggered recorder's states.
TEST_F(CircuitDiagram, StreamOutPanelFollowsTheStreamClientAndTheRecorder)
{
    // The panel's lower label falls back to this source name while data flows or no special text
    // applies.
    running.RecorderSourceText = "L1";
    struct Case {
        int32_t options, flags, stream, recorder;
        bool fileOpen;
        const char* upper;
        const char* lower;
        int32_t state;
        uint32_t colour;
        const char* hint;
    };
    // Stands for "take the colour from State". The triggered recorder's cases give a colour of
    // their own instead and leave State at 0.
    constexpr uint32_t kByState = CIRCUIT_DIAGRAM_STATE_COLOUR;
    constexpr uint32_t kFace = CIRCUIT_COLOR_BUTTON_FACE;
    const char* const kPassiveHint = "Output to web stream : passive";
    // The first match decides who owns the panel: options 1 gives it to the stream client,
    // otherwise flags 1 gives it to the triggered recorder, and with neither the plain recorder
    // has it. The cases with options 0 and stream state 2 show that a sending stream is then
    // ignored. For the plain recorder only the open file counts, while the triggered one goes by
    // its state, so state 0 reads "Turned OFF" even with a file open. Unknown numbers, 9 and 8
    // here, still give a text.
    const Case cases[] = {
        {1, 0, 0, 0, false, "Stream out", "(off)", 0, kByState, kPassiveHint},
        {1, 0, 1, 0, false, "Stream out", "L1", 4, kByState, "Output to web stream : receiving info"},
        {1, 0, 2, 0, false, "Stream out", "L1", 1, kByState, "Output to web stream : active, sending"},
        {1, 0, 3, 0, false, "Stream out", "(WaitConn)", 5, kByState, "Output to web stream : waiting for connection"},
        {1, 0, 4, 0, false, "Stream out", "(LostConn)", 3, kByState, "Output to web stream : connection lost"},
        {1, 0, 5, 0, false, "Stream out", "(WaitTStamp)", 5, kByState, "Output to web stream : waiting for timestamp"},
        {1, 0, 9, 0, false, "Stream out", "L1", 3, kByState, "Output to web stream : unknown state (9)"},
        {0, 0, 2, 0, false, "Wave Recorder", "(off)", 0, kByState, kPassiveHint},
        {0, 0, 2, 0, true, "Wave Recorder", "L1", 1, kByState, "Recording audio file"},
        {0, 1, 2, 0, true, "Trig.Recorder", "Turned OFF", 0, kFace, kPassiveHint},
        {0, 1, 0, 1, false, "Trig.Recorder", "Pre-Trigger", 0, 0x7FFF7F, kPassiveHint},
        {0, 1, 0, 2, true, "Trig.Recorder", "REC: 123 kByte", 0, 0xFFC080, kPassiveHint},
        {0, 1, 0, 3, false, "Trig.Recorder", "Post-trigger", 0, 0xFFFF00, kPassiveHint},
        {0, 1, 0, 4, false, "Trig.Recorder", "Not Writing", 0, 0xFF0000, kPassiveHint},
        {0, 1, 0, 5, false, "Trig.Recorder", "Not enabled", 0, kFace, kPassiveHint},
        {0, 1, 0, 8, false, "Trig.Recorder", "?state?", 0, kFace, kPassiveHint},
    };
    for (const Case& c : cases) {
        // Each round sets all the inputs that the cases vary, so nothing carries over from the
        // case before.
        UConfig.StreamOptions = c.options;
        UConfig.RecorderFlags = c.flags;
        running.StreamState = c.stream;
        running.RecorderState = c.recorder;
        running.RecorderFileOpen = c.fileOpen;
        // Appears only in the text of recorder state 2, "REC: 123 kByte".
        running.RecorderKiloBytes = 123;
        const T_DiagramValue v = CIRCUIT_ComputeDiagram(running)[DIAG_STREAM_OUT];
        const std::string where = std::to_string(c.options) + "/" + std::to_string(c.flags) + "/" +
                                  std::to_string(c.stream) + "/" + std::to_string(c.recorder);
        EXPECT_EQ(v.Label1, c.upper) << where;
        EXPECT_EQ(v.Label2, c.lower) << where;
        EXPECT_EQ(v.State, c.state) << where;
        EXPECT_EQ(v.Colour, c.colour) << where;
        EXPECT_EQ(v.Hint, c.hint) << where;
    }
}

}  // namespace

}  // namespace circuit_diagram_test
