// The circuit diagram's shown values: the preprocessor's labels and hint, blocks without a
// sound thread, a bypassed filter, an adder error shown for one refresh, and a refresh that
// finds nothing changed and touches nothing.
#include "engine/circuit_diagram.h"

#include "config/input_devices.h"
#include "engine/circuit_components.h"
#include "engine/processing_chain.h"
#include "engine/sound_thread.h"
#include "engine_test_support.h"

namespace circuit_diagram_test {

namespace {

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

TEST_F(CircuitDiagram, PreprocessorLabelsAndHint)
{
    struct Case {
        int divisor, flags, swap;
        const char* label1;
        const char* label2;
        const char* hint;
        int32_t state;
    };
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
        EXPECT_EQ(v.Hint, c.hint) << c.divisor << "/" << c.swap;
        EXPECT_EQ(v.State, c.state);
    }
}

// The converter blocks' labels: the kind (a configured receiver is "SDR", not "ADC"), and the
// channel labels from the number of input channels, the swap and the output channels.
TEST_F(CircuitDiagram, ConverterLabelsNameTheKindAndTheChannels)
{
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
    EXPECT_EQ(CIRCUIT_ComputeDiagram(running)[DIAG_GENERATOR].State, CIRCUIT_STATE_ACTIVE);
    running.SliderComponent = 37;
    EXPECT_EQ(CIRCUIT_ComputeDiagram(running)[DIAG_GENERATOR].State, CIRCUIT_STATE_SELECTED);
}

TEST_F(CircuitDiagram, FilterBypassLabels)
{
    UConfig.DigitalFilterBypass = 2;  // the right filter
    running.States[15] = CIRCUIT_STATE_ACTIVE;
    running.States[16] = CIRCUIT_STATE_PASSIVE;
    T_DiagramValues v = CIRCUIT_ComputeDiagram(running);
    EXPECT_EQ(v[DIAG_FILTER_L].Label1, "");
    EXPECT_EQ(v[DIAG_FILTER_R].Label1, "bypassed");
    UConfig.DigitalFilterBypass = 0;
    v = CIRCUIT_ComputeDiagram(running);
    EXPECT_EQ(v[DIAG_FILTER_R].Label1, "NO bypass");
}

TEST_F(CircuitDiagram, LatchedAdderErrorShowsForOneRefresh)
{
    for (int i = 0; i < 4; ++i) SOUND_TakeAdderErrorLatch(i);
    SOUND_AdderErrorLatch[1].store(1);
    SOUND_Thread = nullptr;
    T_DiagramInputs in = CIRCUIT_ReadDiagramInputs(-1);
    in.ThreadExists = true;
    in.States.fill(CIRCUIT_STATE_ACTIVE);
    EXPECT_EQ(CIRCUIT_ComputeDiagram(in)[DIAG_INPUT_ADDER_R].State, CIRCUIT_STATE_ERROR);
    EXPECT_EQ(CIRCUIT_ComputeDiagram(in)[DIAG_INPUT_ADDER_L].State, CIRCUIT_STATE_ACTIVE);
    T_DiagramInputs next = CIRCUIT_ReadDiagramInputs(-1);
    next.ThreadExists = true;
    next.States.fill(CIRCUIT_STATE_ACTIVE);
    EXPECT_EQ(CIRCUIT_ComputeDiagram(next)[DIAG_INPUT_ADDER_R].State, CIRCUIT_STATE_ACTIVE);
}

TEST_F(CircuitDiagram, OnlyChangedBlocksAreRewritten)
{
    T_DiagramValues shown;
    CIRCUIT_ResetShownDiagram(&shown);
    const T_DiagramValues first = CIRCUIT_ComputeDiagram(running);
    EXPECT_EQ(CIRCUIT_DiagramChanges(&shown, first).size(), static_cast<size_t>(DIAG_NUM_BLOCKS));
    EXPECT_TRUE(CIRCUIT_DiagramChanges(&shown, CIRCUIT_ComputeDiagram(running)).empty());
    running.States[222] = CIRCUIT_STATE_ERROR;
    const std::vector<int> changed = CIRCUIT_DiagramChanges(&shown, CIRCUIT_ComputeDiagram(running));
    ASSERT_EQ(changed.size(), 1U);
    EXPECT_EQ(changed[0], DIAG_TRIGGER);
}

}  // namespace

}  // namespace circuit_diagram_test
