// The circuit window's black-box, converter, preprocessor, trigger, PTT/VOX, stream-out and
// On/Off popups as tables: captions and ticks as they open, and what their items change.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/analyser_settings.h"
#include "config/audio_io_settings.h"
#include "config/recorder_settings.h"
#include "engine/circuit_components.h"
#include "engine/circuit_diagram.h"
#include "engine/circuit_editor.h"
#include "engine/circuit_popups.h"
#include "engine/circuit_script.h"
#include "engine/circuit_slider.h"
#include "engine/circuit_source_selectors.h"
#include "engine/signal_generator.h"
#include "engine/sound_module.h"
#include "engine/sound_thread.h"
#include "engine/tap_points.h"
#include "engine/trigger_times.h"
#include "engine_test_support.h"
#include "../script/script_test_support.h"

namespace circuit_popup_items_test {

namespace {

// What the dialogs were asked, and the answer they give (empty: cancelled).
struct T_Asked {
    // Captions, Labels and Starts grow together, one entry per prompt, so equal indexes belong to
    // the same question. Starts holds the text the prompt opened with.
    std::vector<std::string> Captions, Labels, Pages, Starts;
    // Window numbers as asked for, and for the stream windows -1 or, when the server's is wanted,
    // -2.
    std::vector<int> Windows;
    std::string Answer;
};
T_Asked g_asked;

// Replaces the dialogs by recorders and runs popup items by name, so each test can check the
// settings an item changed and the dialogs it asked for.
class CircuitPopupItems : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        CLI_Init();
        UConfig.Interpreter.MsgDisplay = 0;
        g_asked = {};
        // All hooks are emptied first, so that those not replaced below cannot be left over from
        // another test.
        CIRCUIT_DialogHooks = {};
        CIRCUIT_DialogHooks.EditStringWithOption = [](const char* caption, const char* label, const char*, int*,
                                                      std::string* text, int, int) {
            g_asked.Captions.push_back(caption);
            g_asked.Labels.push_back(label);
            // Noted before the cancel check and before the answer overwrites the text, so a
            // cancelled prompt is recorded too.
            g_asked.Starts.push_back(*text);
            if (g_asked.Answer.empty()) return 0;
            *text = g_asked.Answer;
            return 1;
        };
        CIRCUIT_DialogHooks.ShowConfigPage = [](const char* page) {
            g_asked.Pages.push_back(page);
            return 1;
        };
        CIRCUIT_DialogHooks.ShowWindow = [](int number) {
            g_asked.Windows.push_back(number);
            return 1;
        };
        CIRCUIT_DialogHooks.ShowStreamWindow = [](int server) {
            // The stream windows have no number of their own here; negative values keep them apart
            // from the numbers that ShowWindow records.
            g_asked.Windows.push_back(server != 0 ? -2 : -1);
            return 1;
        };
        // The trigger times are global, so they are cleared on the way in as well as in TearDown.
        SOUND_ClearTriggerTimes();
    }
    void TearDown() override
    {
        CIRCUIT_DialogHooks = {};
        SOUND_ClearTriggerTimes();
        CLI_Exit();
        EngineTest::TearDown();
    }
    // Computes the popup's captions, ticks and enabled items as they are at opening. The result is
    // a snapshot: a test that changes a setting has to open the popup again.
    T_CircuitPopupState Open(const char* menu) { return CIRCUIT_OnPopup(menu, context); }
    // Fails if the name is not a known item. The ASSERT ends this helper alone, so the calling
    // test goes on after a failure.
    void Run(const char* item) { ASSERT_TRUE(CIRCUIT_RunItem(item, context)) << item; }
    // Carries what the items share from one click to the next, such as the selected black box, the
    // component and the info box slot.
    T_CircuitPopupContext context;
};

TEST_F(CircuitPopupItems, BlackBoxCaptions)
{
    T_BlackboxConfig& r1 = UConfig.Blackbox[1];
    r1.AdderMultiplierMode = CFG_BB_MULTIPLIER;
    r1.AdderInputGainA = 0.5;
    r1.AdderInputGainB = 1.0;
    r1.CompType = CFG_BB_DEEMPHASIS;
    // 75 microseconds is the US time constant, which is what ticks the US item and leaves the
    // European one without a tick.
    r1.DeemphTimeConst = 0.000075;
    // A decay time of 0 is not shown as a number but as "same as rise time".
    r1.NbAvrgDetFallTimeConst = 0.0;
    UConfig.ADC_Channels = 2;
    // The component selects the box: in these tests 56 stands for box 1, 57 for box 2 and 58 for
    // box 3. It has to be selected before the popup opens, since the captions are made from that
    // box.
    ASSERT_TRUE(CIRCUIT_SelectBlackBoxPopup(56, context));
    T_CircuitPopupState s = Open("Popup_BlackBox");
    EXPECT_EQ(s.Captions["Menu_ConfigureBlackBox"], "DSP for right input :");
    EXPECT_EQ(s.Captions["Menu_BB_AdderMode"], "Mode: Multiplier");
    // Gain A belongs to the box's own channel and gain B to the opposite one, so for the right
    // input A is named after R1 and B after L1.
    EXPECT_EQ(s.Captions["Menu_BB_AdderGainA"], "Gain from R1: 0.5");
    EXPECT_EQ(s.Captions["Menu_BB_AdderGainB"], "Gain from L1: 1.0");
    EXPECT_TRUE(s.Checked["Menu_BB_Adder"]);
    EXPECT_TRUE(s.Checked["Menu_BB_Deemph_US_FM"]);
    EXPECT_FALSE(s.Checked["Menu_BB_Deemph_EuropeanFM"]);
    EXPECT_EQ(s.Captions["Menu_BB_Deemph_Mode"], "Mode: US FM De-emphasis");
    EXPECT_EQ(s.Captions["MI_BB_NbAvrgDecayTC"], "Average detector DECAY time const : same as rise time");
    EXPECT_EQ(s.Captions["MI_BB_LimEnabled"], "Turn on");
    EXPECT_EQ(s.Captions["Menu_BB_DeModulator"], "Modulator/Demodulator (off)");
    // One input channel without chain mode: the adder cannot work.
    UConfig.ADC_Channels = 1;
    UConfig.ChainBothChannels = 0;
    s = Open("Popup_BlackBox");
    // The mode is still CFG_BB_MULTIPLIER at this point. The tick goes away because the adder is
    // unusable, not because its setting changed.
    EXPECT_FALSE(s.Enabled["Menu_BB_Adder"]);
    EXPECT_FALSE(s.Checked["Menu_BB_Adder"]);
    // A component that is no black box opens nothing and leaves box 0.
    EXPECT_FALSE(CIRCUIT_SelectBlackBoxPopup(54, context));
    EXPECT_EQ(context.BlackBox, 0);
}

TEST_F(CircuitPopupItems, BlackBoxModeItems)
{
    CIRCUIT_SelectBlackBoxPopup(57, context);
    T_BlackboxConfig& b = UConfig.Blackbox[2];
    // Both bits are compared together, so an item that set its own bit but left the other one
    // standing would fail.
    const int32_t pair = CFG_BB_DC_REJECT | CFG_BB_DC_MEASURE_ONLY;
    // The order makes each row start from the bits of the row before: measuring has to clear the
    // reject bit, and off has to clear the measuring bit.
    const struct {
        const char* item;
        int32_t dcBits;
    } dc[] = {{"MI_BB_DcRejectOn", CFG_BB_DC_REJECT},
              {"MI_BB_DcRejectMeasureOnly", CFG_BB_DC_MEASURE_ONLY},
              {"MI_BB_DcRejectOff", 0}};
    for (const auto& c : dc) {
        Run(c.item);
        EXPECT_EQ(b.CompType & pair, c.dcBits) << c.item;
    }
    // Starts from a value that is neither standard. The US item and then the European one are run,
    // so the 50 microseconds below must come from the second.
    b.DeemphTimeConst = 1e-3;
    Run("Menu_BB_Deemph_US_FM");
    Run("Menu_BB_Deemph_EuropeanFM");
    EXPECT_DOUBLE_EQ(b.DeemphTimeConst, 50e-6);
    // Turning the de-emphasis off clears its bit in CompType but keeps the time constant.
    Run("Menu_BB_Deemph_Off");
    EXPECT_EQ(b.CompType & CFG_BB_DEEMPHASIS, 0);
    EXPECT_DOUBLE_EQ(b.DeemphTimeConst, 50e-6);
    // The type and the enabling bit are separate fields that go together: choosing a type sets the
    // bit, and the off item resets both.
    Run("Menu_BB_FreqShifter");
    EXPECT_EQ(b.DeModType, CFG_BB_FREQUENCY_SHIFTER);
    EXPECT_NE(b.CompType & CFG_BB_DEMODULATOR, 0);
    Run("Menu_BB_DemodOff");
    EXPECT_EQ(b.DeModType, CFG_BB_DEMOD_OFF);
    EXPECT_EQ(b.CompType & CFG_BB_DEMODULATOR, 0);
    // The quadrature input twice: the bit is back, the wires are redrawn each time.
    const int32_t before = b.CompType;
    Run("Menu_BB_IQinput");
    Run("Menu_BB_IQinput");
    EXPECT_EQ(b.CompType, before);
    // The wiring number counts the changes instead of toggling, so two clicks that cancel out in
    // CompType still leave 2 here.
    EXPECT_EQ(context.BlackBoxWiring, 2);
    Run("MI_ConnectInfoBoxToDSP");
    // The info box slots of the black boxes start at 22, so box 2 has slot 22 + 2 = 24.
    EXPECT_EQ(context.InfoBoxSlot, 24);
    // Outside 0..3 nothing happens.
    context.BlackBox = 4;
    // The whole record is copied and compared, so a write to any other setting would show as well.
    auto copy = std::make_unique<T_UConfig>(UConfig);
    // Run still expects the items to be recognised: with a box number out of range they are
    // accepted and have no effect.
    Run("Menu_BB_NblMode");
    Run("MI_BB_DcRejectOn");
    EXPECT_EQ(std::memcmp(copy.get(), &UConfig, sizeof(T_UConfig)), 0);
}

TEST_F(CircuitPopupItems, BlackBoxPromptsAndTheEveParametersOfBoxZero)
{
    g_asked.Answer = "0.25";
    CIRCUIT_SelectBlackBoxPopup(56, context);
    // Both boxes start with the same level, so the comparison below shows which of them the item
    // wrote to.
    UConfig.Blackbox[0].EVE_NB_TrigLevel = 7.0;
    UConfig.Blackbox[1].EVE_NB_TrigLevel = 7.0;
    // The popup belongs to box 1, yet this item edits box 0, and its prompt is titled "DSP for
    // left input" accordingly. The pre-trigger time after it does follow the selected box.
    Run("Menu_BB_EveNB_TrigLev");
    EXPECT_DOUBLE_EQ(UConfig.Blackbox[0].EVE_NB_TrigLevel, 0.25);
    EXPECT_DOUBLE_EQ(UConfig.Blackbox[1].EVE_NB_TrigLevel, 7.0);
    Run("MI_BB_NbPreTriggerTime");
    EXPECT_DOUBLE_EQ(UConfig.Blackbox[1].NbPreTriggerTime, 0.25);
    ASSERT_EQ(g_asked.Captions.size(), 2u);
    EXPECT_EQ(g_asked.Captions[0], "DSP for left input");
    EXPECT_EQ(g_asked.Captions[1], "DSP for right input");
    // The output boxes have no adder-gain rows: no prompt.
    CIRCUIT_SelectBlackBoxPopup(58, context);
    Run("Menu_BB_AdderGainA");
    EXPECT_EQ(g_asked.Captions.size(), 2u);
    // The DC time constant: Cancel stores the old value again.
    UConfig.Blackbox[3].DCRejectTimeConst = 2.0;
    // An empty answer makes the fake dialog cancel.
    g_asked.Answer = "";
    Run("MI_BB_DcRejectTimeConst");
    EXPECT_DOUBLE_EQ(UConfig.Blackbox[3].DCRejectTimeConst, 2.0);
    EXPECT_EQ(g_asked.Labels.back(), "Time constant for DC detection [s]");
    // The prompt opens with the stored value in six decimals, and this is recorded although the
    // prompt was cancelled.
    EXPECT_EQ(g_asked.Starts.back(), "2.000000");
    // The answer is evaluated as an expression: 1.5*2 stores 3.0.
    g_asked.Answer = "1.5*2";
    Run("MI_BB_DcRejectTimeConst");
    EXPECT_DOUBLE_EQ(UConfig.Blackbox[3].DCRejectTimeConst, 3.0);
}

TEST_F(CircuitPopupItems, AdcPopupWithIqAdjustment)
{
    UConfig.IQAdjustBalance = 1.5;
    UConfig.IQAdjustPhase = -2.25;
    UConfig.IQInputAdjustEnable = 1;
    UConfig.ConsADCactive = 1;
    T_CircuitPopupState s = Open("Popup_ADC");
    EXPECT_EQ(s.Captions["Menu_ADC_IQ_GainAdjust"], "I/Q adjustment: balance corr. = 1.500 %");
    EXPECT_EQ(s.Captions["Menu_ADC_IQ_PhaseAdjust"], "I/Q adjustment: phase offset = -2.250 \u00b0");
    EXPECT_EQ(s.Captions["Menu_ADconverter"], "A/D converter: REPLACED BY AUDIO FILE/STREAM..");
    EXPECT_TRUE(s.Checked["Menu_ADC_IQAdjustEnable"]);
    // The item toggles: it was ticked, so one click brings the setting from 1 to 0.
    Run("Menu_ADC_IQAdjustEnable");
    EXPECT_EQ(UConfig.IQInputAdjustEnable, 0);
    g_asked.Answer = "0.75";
    Run("Menu_ADC_IQ_GainAdjust");
    EXPECT_DOUBLE_EQ(UConfig.IQAdjustBalance, 0.75);
    // The open bracket makes this an invalid expression, so the phase keeps its old value although
    // the prompt was confirmed.
    g_asked.Answer = "bad(";
    Run("Menu_ADC_IQ_PhaseAdjust");
    EXPECT_DOUBLE_EQ(UConfig.IQAdjustPhase, -2.25);
    Run("Menu_ADconverter");
    ASSERT_EQ(g_asked.Pages.size(), 1u);
    EXPECT_EQ(g_asked.Pages[0], "TS_AudioSettings");
}

// The input block and the A/D converter popup's error item, refresh after refresh: an error
// writes "Last error : " and the text into the item, which keeps it after the error is gone.
TEST_F(CircuitPopupItems, AdcErrorItemFollowsTheInputBlock)
{
    // The bar in the device name is shown as a slash in the hint: "hw:1|capture" becomes
    // 'hw:1/capture'.
    std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", "hw:1|capture");
    T_DiagramInputs in;
    in.ThreadExists = in.ThreadRunning = in.SoundDevice = in.InputEnabled = true;
    in.States.fill(CIRCUIT_STATE_ACTIVE);
    // The fill above reaches this entry too, but it holds the loop exits and not a block's state,
    // so it is set back to 0.
    in.States[SOUND_PUB_LOOP_EXITS] = 0;
    // The rate is shown with one decimal, so 48000.04 reads 48000.0.
    in.CalibratedRateL0 = 48000.04;
    const std::string source = "input from 'hw:1/capture', 48000.0 Samples/s";
    const char* const fresh = "(no error detected yet)";
    // The rows are successive refreshes that share one context, so their order matters. The item
    // changes in the rows whose block state ends as an error and keeps its text in the others. The
    // row with the text "gone" shows the difference: the hint has the new text, but the block is
    // passive and the item stays. The last row has an error without a text, so just the prefix is
    // left.
    const struct {
        int32_t kind, deviceCode, audioIn, fileIn, loopExits;
        bool running;
        int slider;
        const char* text;
        int32_t state;
        std::string hint;
        const char* item;  // the popup's error item after this refresh
    } cases[] = {
        {SOUND_IO_ADC, 0, CIRCUIT_STATE_ACTIVE, 0, 0, true, -1, "", CIRCUIT_STATE_ACTIVE, source, fresh},
        {SOUND_IO_ADC, 2112, CIRCUIT_STATE_ACTIVE, 0, 0, true, -1, "Timed out waiting for input", CIRCUIT_STATE_ERROR,
         source, "Last error : Timed out waiting for input"},
        {SOUND_IO_ADC, 0, CIRCUIT_STATE_ERROR, 0, 0, true, -1, "Failed to read from soundcard, ADC, SDR, or similar",
         CIRCUIT_STATE_ERROR, "Failed to read from soundcard, ADC, SDR, or similar",
         "Last error : Failed to read from soundcard, ADC, SDR, or similar"},
        // Recovered: the item keeps the last error.
        {SOUND_IO_ADC, 0, CIRCUIT_STATE_ACTIVE, 0, 0, false, -1, "", CIRCUIT_STATE_CHANGING, source,
         "Last error : Failed to read from soundcard, ADC, SDR, or similar"},
        {SOUND_IO_ADC, 0, CIRCUIT_STATE_ACTIVE, 0, 0, true, 20, "", CIRCUIT_STATE_SELECTED, source,
         "Last error : Failed to read from soundcard, ADC, SDR, or similar"},
        {SOUND_IO_AUDIO_FILE, 5, CIRCUIT_STATE_ERROR, CIRCUIT_STATE_WARNING, 0, false, -1, "x", CIRCUIT_STATE_WARNING,
         "input from 'Audio file', 48000.0 Samples/s", "Last error : Failed to read from soundcard, ADC, SDR, or similar"},
        {SOUND_IO_ADC, 7, CIRCUIT_STATE_ERROR, 0, 1, true, -1, "gone", CIRCUIT_STATE_PASSIVE, "gone",
         "Last error : Failed to read from soundcard, ADC, SDR, or similar"},
        {SOUND_IO_ADC, 0, CIRCUIT_STATE_ERROR, 0, 0, true, -1, "", CIRCUIT_STATE_ERROR, source, "Last error : "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        in.InputKind = c.kind;
        in.InputErrorCode = c.deviceCode;
        in.States[20] = c.audioIn;
        // With an audio file as input the block follows this entry instead of entry 20: in that
        // row entry 20 is an error and this one a warning, and the block shows the warning.
        in.States[45] = c.fileIn;
        in.States[SOUND_PUB_LOOP_EXITS] = c.loopExits;
        in.InputRunning = c.running;
        in.SliderComponent = c.slider;
        in.InputErrorText = c.text;
        // The diagram is computed from the given inputs, so these cases need neither a sound
        // device nor a running thread.
        const T_DiagramValues v = CIRCUIT_ComputeDiagram(in);
        EXPECT_EQ(v[DIAG_SOUND_IN].State, c.state);
        EXPECT_EQ(v[DIAG_SOUND_IN].Hint, c.hint);
        // Has to come before the popup opens: it copies a current error into the context, and the
        // popup reads its item from there.
        CIRCUIT_KeepConverterErrors(v, &context);
        EXPECT_EQ(Open("Popup_ADC").Captions["MI_ADC_ErrorMessage"], c.item);
        // The output's item stays untouched in all rows, so an input error cannot show up at the
        // wrong converter.
        EXPECT_EQ(Open("Popup_DAC").Captions["MI_DAC_ErrorMessage"], fresh);
    }
}

// The output block and the D/A converter popup's error item.
TEST_F(CircuitPopupItems, DacErrorItemFollowsTheOutputBlock)
{
    T_DiagramInputs in;
    in.ThreadExists = in.ThreadRunning = in.SoundDevice = in.OutputEnabled = true;
    in.States.fill(CIRCUIT_STATE_ACTIVE);
    in.InputKind = SOUND_IO_ADC;
    const char* const plain = "output to D/A-converter";
    const char* const lastWrite = "Last error : Error, nSamplesWritten=0";
    // These rows share one context as well, so a row without an error of its own expects the item
    // of an earlier row. In the row with the audio file the hint stays the plain one while the
    // item takes the new text: the item is made from the error text, not from the hint. In the
    // last two rows the output is disabled or the thread stopped; the block turns passive and the
    // item is kept.
    const struct {
        bool running, enabled, ok, open, uses;
        int32_t audioOut, deviceCode, inputKind;
        int slider;
        const char* text;
        int32_t state;
        const char* hint;
        const char* item;
    } cases[] = {
        {true, true, true, true, true, CIRCUIT_STATE_ACTIVE, 0, SOUND_IO_ADC, -1, "", CIRCUIT_STATE_ACTIVE, plain,
         "(no error detected yet)"},
        {true, true, false, true, true, CIRCUIT_STATE_ERROR, 0, SOUND_IO_ADC, -1, "Error, nSamplesWritten=0",
         CIRCUIT_STATE_ERROR, "Error, nSamplesWritten=0", lastWrite},
        {true, true, true, false, true, CIRCUIT_STATE_ACTIVE, 0, SOUND_IO_ADC, -1, "", CIRCUIT_STATE_CHANGING, plain,
         lastWrite},
        {true, true, true, true, true, CIRCUIT_STATE_ACTIVE, 0, SOUND_IO_ADC, 22, "", CIRCUIT_STATE_SELECTED, plain,
         lastWrite},
        // The device's code alone names the text in the hint; the block is red only when flagged.
        {true, true, true, true, true, CIRCUIT_STATE_ACTIVE, 2116, SOUND_IO_ADC, -1, "Audio output underflow",
         CIRCUIT_STATE_ACTIVE, "Audio output underflow", lastWrite},
        {true, true, true, true, true, CIRCUIT_STATE_ERROR, 0, SOUND_IO_AUDIO_FILE, -1,
         "Failed to enter samples in the DAC Output Buffer", CIRCUIT_STATE_ERROR, plain,
         "Last error : Failed to enter samples in the DAC Output Buffer"},
        {true, false, false, true, true, CIRCUIT_STATE_ERROR, 0, SOUND_IO_ADC, -1, "off", CIRCUIT_STATE_PASSIVE, "off",
         "Last error : Failed to enter samples in the DAC Output Buffer"},
        {false, true, false, true, true, CIRCUIT_STATE_ERROR, 0, SOUND_IO_ADC, -1, "stopped", CIRCUIT_STATE_PASSIVE,
         "stopped", "Last error : Failed to enter samples in the DAC Output Buffer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        in.ThreadRunning = c.running;
        in.OutputEnabled = c.enabled;
        in.OutputOk = c.ok;
        in.OutputOpen = c.open;
        in.UsesOutputDevice = c.uses;
        // The output's flagged state. A device error code alone, as in the row with 2116, changes
        // the hint but neither the block's colour nor the item.
        in.States[22] = c.audioOut;
        in.OutputErrorCode = c.deviceCode;
        in.InputKind = c.inputKind;
        in.SliderComponent = c.slider;
        in.OutputErrorText = c.text;
        const T_DiagramValues v = CIRCUIT_ComputeDiagram(in);
        EXPECT_EQ(v[DIAG_SOUND_OUT].State, c.state);
        EXPECT_EQ(v[DIAG_SOUND_OUT].Hint, c.hint);
        CIRCUIT_KeepConverterErrors(v, &context);
        EXPECT_EQ(Open("Popup_DAC").Captions["MI_DAC_ErrorMessage"], c.item);
    }
}

// The texts reach the refresh through their published copy, not the sound thread's arrays.
TEST_F(CircuitPopupItems, ErrorTextsAreReadFromThePublishedCopy)
{
    std::snprintf(SOUND_InputErrorText, sizeof SOUND_InputErrorText, "%s", "Timed out waiting for input");
    // The text is in the sound thread's own array but not published yet, so the refresh still
    // reads an empty one.
    EXPECT_EQ(CIRCUIT_ReadDiagramInputs(-1).InputErrorText, "");
    SOUND_PublishErrorTexts();
    // Written after the publishing, so the copy must not contain it: the output text below is
    // still empty.
    std::snprintf(SOUND_OutputErrorText, sizeof SOUND_OutputErrorText, "%s", "later");
    const T_DiagramInputs in = CIRCUIT_ReadDiagramInputs(-1);
    EXPECT_EQ(in.InputErrorText, "Timed out waiting for input");
    EXPECT_EQ(in.OutputErrorText, "");
    SOUND_Init();  // clears and publishes both
    EXPECT_EQ(SOUND_GetErrorTexts().Input[0], '\0');
}

// The chain-mode switch is the user's only while the window is not writing its own controls.
TEST_F(CircuitPopupItems, ChainModeSwitchWaitsForTheBusyWindow)
{
    // The switch toggles at a count of exactly 0: there 0 becomes 1 and 1 becomes 0. The counts 1,
    // 2 and -1 all leave the setting as it was.
    const struct {
        int32_t busy, before, after;
    } cases[] = {{1, 0, 0}, {2, 1, 1}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
    for (const auto& c : cases) {
        UConfig.ChainBothChannels = c.before;
        context.BusyCount = c.busy;
        Run("Pnl_ChainChannels");
        EXPECT_EQ(UConfig.ChainBothChannels, c.after) << c.busy << "/" << c.before;
    }
}

TEST_F(CircuitPopupItems, PreprocessorCaptions)
{
    // The first row has no decimation, and so no frequency shift is possible. The second has the
    // shift flag clear, which adds "(OFF)", and a resampling mode without a name, which is shown
    // by its number. The third has the flag set and a known mode.
    const struct {
        int32_t divisor, srCal, resample, flags;
        const char *decimate, *shift, *resampleText;
    } cases[] = {
        {1, 0, 0, 0, "Resample/decimate by 1.00", "Frequency shift : impossible without decimation",
         "Resample (by SR calib) : disabled"},
        {4, 1, 3, 0, "Decimate by 4", "Shift Freq down by 12.5 Hz  (OFF)", "Resample (by SR calib) : ? mode 3 ?"},
        {4, 1, 1, 1, "Decimate by 4", "Shift Freq down by 12.5 Hz", "Resample (by SR calib) : all except sync-input"},
    };
    UConfig.InputPreprocNCOFreq = 12.5;
    for (const auto& c : cases) {
        UConfig.SampleRateDivisor = c.divisor;
        UConfig.SrCalEnabled = c.srCal;
        UConfig.ResampleInputMode = c.resample;
        UConfig.InputPreprocFlags = c.flags;
        T_CircuitPopupState s = Open("Popup_PreProc");
        EXPECT_EQ(s.Captions["MI_PrePro_DecimateBy"], c.decimate);
        EXPECT_EQ(s.Captions["MI_PrePro_ShiftFreq"], c.shift);
        EXPECT_EQ(s.Captions["MI_PrePro_Resample"], c.resampleText);
    }
    Run("MI_PrePro_DecBy16");
    EXPECT_EQ(UConfig.SampleRateDivisor, 16);
    // The last row above left the flag set, so there is a bit for this item to clear.
    Run("MI_PrePro_FreqShiftOff");
    EXPECT_EQ(UConfig.InputPreprocFlags & CFG_INPUT_PREPROC_NCO_SHIFT, 0);
}

TEST_F(CircuitPopupItems, TriggerCaptionsAndUsers)
{
    // Shown as a whole number with the fraction cut off towards zero: -12.7 reads -12.
    UConfig.Trigger.TrigLevel = -12.7;
    // Neither slope has the value 5, so the caption shows the number followed by question marks.
    UConfig.Trigger.TrigPolarity = 5;
    UConfig.Trigger.TrigMode = 1;
    // The first row shows that a triggered recorder alone is not a user of this trigger: it is
    // listed when it also has the universal trigger flag. Several users are joined by commas.
    const struct {
        int32_t trig0, trig1, scope, recorder;
        const char* users;
    } cases[] = {
        {0, 0, 0, CFG_RECORDER_TRIGGERED, "Used by : not used"},
        {CFG_TRIG_SPECTRUM, CFG_TRIG_SPECTRUM, 0, CFG_RECORDER_TRIGGERED | CFG_RECORDER_UNIVERSAL_TRIGGER,
         "Used by : 1st spectrum, 2nd spectrum, WaveRecorder"},
        {0, 0, 3, 0, "Used by : TDScope"},
    };
    for (const auto& c : cases) {
        UConfig.Analyser[0].TrigOptions = c.trig0;
        UConfig.Analyser[1].TrigOptions = c.trig1;
        UConfig.TDScope.TriggerSource = c.scope;
        UConfig.RecorderFlags = c.recorder;
        EXPECT_EQ(Open("PM_Trigger").Captions["MI_TrigUsedBy"], c.users);
    }
    T_CircuitPopupState s = Open("PM_Trigger");
    EXPECT_EQ(s.Captions["MI_TrigLevel"], "Level     : -12 (% of full swing)");
    EXPECT_EQ(s.Captions["MI_TrigSlope"], "Slope     : 5 ??");
    EXPECT_EQ(s.Captions["MI_TrigMode"], "Mode     : AUTO");
    // The item stores -1 outright and does not depend on the unknown polarity set before.
    Run("MI_TrigSlopeNeg");
    EXPECT_EQ(UConfig.Trigger.TrigPolarity, -1);
}

TEST_F(CircuitPopupItems, ForceTriggerTwiceAddsOneTime)
{
    // The last value is the time that a forced trigger takes over. It ends in .5, which a
    // floating-point number holds exactly, so the comparisons with == below are reliable.
    SOUND_AudioTime.Write({1, 10.0, 1700000000.5L});
    Run("MI_ForceTrigger");
    // The audio time has not moved on since the first click, so the second trigger has the same
    // time and is not entered again.
    Run("MI_ForceTrigger");
    int times = 0;
    for (long double t : SOUND_TriggerTimes) times += t == 1700000000.5L ? 1 : 0;
    EXPECT_EQ(times, 1);
    EXPECT_EQ(SOUND_GetLatestTriggerTime(), 1700000000.5L);
}

TEST_F(CircuitPopupItems, PttVoxCaptionsAndIntegerPrompts)
{
    UConfig.RelayLeadTime = 40;
    UConfig.VoxTrigLevel = 1000;
    T_CircuitPopupState s = Open("PM_PttVox");
    EXPECT_EQ(s.Captions["MI_PTTLeadTime"], "Lead Time (for PTT relais): 40 ms");
    EXPECT_EQ(s.Captions["MI_VoxTrigLev"], "VOX audio trigger level : 1000  (1...32767)");
    // The lead time is an integer setting: 12.9 is cut to 12, not rounded to 13.
    g_asked.Answer = "12.9";
    Run("MI_PTTLeadTime");
    EXPECT_EQ(UConfig.RelayLeadTime, 12);
    EXPECT_EQ(g_asked.Captions.back(), "PTT/VOX");
    g_asked.Answer = "1e12";  // no 32-bit setting holds it
    Run("MI_VoxTrigLev");
    EXPECT_EQ(UConfig.VoxTrigLevel, 1000);
}

TEST_F(CircuitPopupItems, OnOffPopupAndStreamOutPanel)
{
    UConfig.Display[1].SpectrumActive = 1;
    context.Component = 51;
    // For component 51 this item opens no page and leaves the component selected, so the next item
    // can still use it.
    Run("Pop_OnOff_NameOrSettings");
    EXPECT_TRUE(g_asked.Pages.empty());
    EXPECT_EQ(context.Component, 51);
    Run("Pop_TurnOff");
    EXPECT_EQ(UConfig.Display[1].SpectrumActive, 0);
    // Turning off also ends the selection, which is why the component is set again before each of
    // the following items.
    EXPECT_EQ(context.Component, -1);
    context.Component = 52;
    Run("Pop_FindWindow");
    EXPECT_EQ(g_asked.Windows, std::vector<int>({7}));
    context.Component = 50;
    Run("Pop_OnOff_NameOrSettings");
    EXPECT_EQ(g_asked.Pages, std::vector<std::string>({"TS_Spectrum1"}));

    // Drops the window and page recorded above, so that the lists below hold just what the panel
    // asks for.
    g_asked = {};
    UConfig.StreamOptions = CFG_STREAM_OUTPUT_RUNNING | CFG_STREAM_SERVER_RUNNING;
    Run("Pnl_StreamOut");
    // With output and server both running one click opens both windows, the output's first.
    EXPECT_EQ(g_asked.Windows, std::vector<int>({-1, -2}));
    UConfig.StreamOptions = 0;  // the panel stands for the recorder
    // A value that is no slot, so the 26 below must come from the click. Slot 26 is the
    // recorder's.
    context.InfoBoxSlot = -1;
    Run("Pnl_StreamOut");
    EXPECT_EQ(context.InfoBoxSlot, 26);
    EXPECT_EQ(g_asked.Pages, std::vector<std::string>({"TS_WaveFile"}));
}

// Finds a selector by name. The result refers into the given list, so it must not be kept longer
// than that list; with a temporary list it is valid until the end of the expression.
const T_SourceSelector& Selector(const std::vector<T_SourceSelector>& all, const std::string& name)
{
    for (const T_SourceSelector& s : all) {
        if (name == s.Name) return s;
    }
    // A missing name gives this entry instead of a crash, and its caption "(missing)" then appears
    // in the failure message. It is static because a reference to it is returned.
    static const T_SourceSelector none{"", "(missing)", -9};
    return none;
}

TEST_F(CircuitPopupItems, SourceSelectorsFollowTheSettings)
{
    UConfig.Trigger.TrigSource = 3;  // L5
    UConfig.Display[0].SpectrumActive = 1;
    UConfig.Analyser[0].ConnectSpectrumTo = 1;  // L1
    // No Q input is connected, which the caption shows as the "-" after the comma.
    UConfig.Analyser[0].ConnectSpectrumTo_Q = 0;
    UConfig.Analyser[0].Channel[0].ComplexFFT = 2;
    UConfig.TDScope.Active = 0;
    std::vector<T_SourceSelector> all = CIRCUIT_SourceSelectors();
    EXPECT_EQ(Selector(all, "Pnl_TrigSrc").Caption, "L5");
    EXPECT_EQ(Selector(all, "Pnl_Spectrum1Source1").Caption, "L1,-");
    EXPECT_EQ(Selector(all, "Pnl_Spectrum1Source1").State, CIRCUIT_STATE_ERROR);  // a complex channel without Q
    EXPECT_EQ(Selector(all, "Pnl_ScopeSource1").State, CIRCUIT_STATE_PASSIVE);
    UConfig.Analyser[0].ConnectSpectrumTo_Q = 2;  // R1
    // The list is a snapshot of the settings, so it has to be built again after each change.
    all = CIRCUIT_SourceSelectors();
    EXPECT_EQ(Selector(all, "Pnl_Spectrum1Source1").Caption, "L1,R1");
    EXPECT_EQ(Selector(all, "Pnl_Spectrum1Source1").State, CIRCUIT_STATE_ACTIVE);
    // The sources stay complete here; with its display off the selector is passive all the same.
    UConfig.Display[0].SpectrumActive = 0;
    EXPECT_EQ(Selector(CIRCUIT_SourceSelectors(), "Pnl_Spectrum1Source1").State, CIRCUIT_STATE_PASSIVE);
}

TEST_F(CircuitPopupItems, AnyChangedSettingIsNoticedOnce)
{
    T_SettingsWatch watch;
    // A new watch has nothing to compare with, so its first check reports a change. Each check
    // also takes over the current settings, which makes the second one false.
    EXPECT_TRUE(CIRCUIT_SettingsChanged(&watch));
    EXPECT_FALSE(CIRCUIT_SettingsChanged(&watch));
    UConfig.Blackbox[3].ChirpRate += 1.0;  // any field of the record
    EXPECT_TRUE(CIRCUIT_SettingsChanged(&watch));
    EXPECT_FALSE(CIRCUIT_SettingsChanged(&watch));
}

// The generator changes a few of its own settings from the sound thread (a burst switching an
// oscillator on and off, a change taken over) while the window's refresh reads the whole record:
// the two run side by side without a data race, and the refresh still sees the end state.
TEST_F(CircuitPopupItems, TheCheckRunsBesideTheGeneratorsOwnChanges)
{
    T_OscillatorConfig& osc = UConfig.Generator.Osc[0];
    osc.SinFreq = 1000.0;
    osc.SinAmpl = 0.5;
    osc.Enabled = 0;
    // A pending change that the generator takes over and clears, which is one of the writes the
    // check has to run beside.
    osc.ParamsChanged = 1;
    T_SettingsWatch watch;
    // Uses up the first report of the new watch, as the tests below do too.
    CIRCUIT_SettingsChanged(&watch);
    std::atomic<bool> stop{false};
    std::thread chain([&stop] {
        // 480 samples at 48000 per second are 10 ms, so a burst of 2 ms starts and ends within one
        // chunk and the oscillator is off again at its end.
        std::vector<float> out(480);
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        ci.NrOfSamplePoints = static_cast<int>(out.size());
        ci.PrecSamplingRate = 48000.0;
        ci.SampleValueRange = 1.0;
        while (!stop.load()) {
            GENERATOR_Oscillators[0].BurstCounter.store(2);  // starts the oscillator, ends it after 2 ms
            GENERATOR_ProcessChunk(out.data(), nullptr, &ci);
        }
    });
    // The results are ignored, because whether a check meets a change depends on the timing. What
    // counts is that both threads touch the record at once.
    for (int i = 0; i < 200; ++i) CIRCUIT_SettingsChanged(&watch);
    stop.store(true);
    // The thread must have ended before the plain fields are read below and the burst counter is
    // reset.
    chain.join();
    GENERATOR_Oscillators[0].BurstCounter.store(0);
    EXPECT_EQ(osc.Enabled, 0);
    EXPECT_EQ(osc.ParamsChanged, 0);
    // Takes over what the generator wrote, so the report after the next line can come from that
    // one change alone.
    CIRCUIT_SettingsChanged(&watch);
    osc.Enabled = 1;
    EXPECT_TRUE(CIRCUIT_SettingsChanged(&watch));
}

// The refresh notices a change of the settings whichever way it was made: a script command,
// the value slider, and a byte written anywhere in the record (its first byte, every byte of
// its last whole sixteen, the bytes after them).
TEST_F(CircuitPopupItems, AChangeThroughEachPathIsNoticed)
{
    ASSERT_EQ(CIRCUIT_RegisterScriptHandlers(), 0);
    // The handlers are registered globally. Removing them in a destructor makes sure that it also
    // happens when an ASSERT below leaves the test early.
    struct Unregistered {
        ~Unregistered()
        {
            for (const char* keyword : {"circuit", "blackbox", "trigger"}) CLI_RegisterHandler(keyword, nullptr, 0);
        }
    } unregistered;
    T_SettingsWatch watch;
    CIRCUIT_SettingsChanged(&watch);
    T_CircuitSlider slider;
    // The slider has to be connected to a component before a value can be set through it in the
    // table below.
    ASSERT_TRUE(CIRCUIT_ConnectSlider(&slider, 5, 48000.0));
    const struct {
        const char* Path;
        std::function<void()> Change;
    } paths[] = {
        {"script command", [] { EXPECT_EQ(script_test::Execute("bb[2].delay.feedback_factor=0.25"), 0); }},
        {"value slider", [&slider] { EXPECT_TRUE(CIRCUIT_SetSliderParameterValue(&slider, -3.0)); }},
    };
    for (const auto& p : paths) {
        p.Change();
        // Each path has to be noticed exactly once: true right after the change, false on the next
        // check.
        EXPECT_TRUE(CIRCUIT_SettingsChanged(&watch)) << p.Path;
        EXPECT_FALSE(CIRCUIT_SettingsChanged(&watch)) << p.Path;
    }
    // Access through unsigned char may reach any byte of the record, whatever field it belongs to.
    auto* bytes = reinterpret_cast<unsigned char*>(&UConfig);
    std::vector<size_t> offsets = {0, 1, sizeof UConfig / 2};
    // The size rounded down to a multiple of 16. For a size of 1000 this would be 992, and the
    // loop below would add the offsets 976 to 999: the last whole sixteen and the 8 bytes after
    // it.
    const size_t wholeEnd = sizeof UConfig / 16 * 16;
    for (size_t k = wholeEnd - 16; k < sizeof UConfig; ++k) offsets.push_back(k);
    for (size_t offset : offsets) {
        // Flipping one bit changes the byte whatever its value is, and the same operation further
        // down restores it exactly.
        bytes[offset] ^= 0x10;
        EXPECT_TRUE(CIRCUIT_SettingsChanged(&watch)) << "byte " << offset;
        EXPECT_FALSE(CIRCUIT_SettingsChanged(&watch)) << "byte " << offset;
        bytes[offset] ^= 0x10;
        // Restoring the byte is a change too. This check takes it over, so the next offset starts
        // from a settled state.
        CIRCUIT_SettingsChanged(&watch);
    }
}

}  // namespace

}  // namespace circuit_popup_items_test
