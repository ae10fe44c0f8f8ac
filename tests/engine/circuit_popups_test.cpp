// The circuit window's popup tables: captions and ticks as a popup opens, the Hilbert length,
// the complex multiplier from the right mixer's popup, the counter's modes and prompts, and a
// sweep over every item that checks it changes no setting but its own.
#include "engine/circuit_popups.h"

#include <cstring>
#include <memory>

#include "config/config_store.h"
#include "engine/chain_handover.h"
#include "engine/circuit_editor.h"
#include "engine/frequency_mixers.h"
#include "engine_test_support.h"
#include "../script/script_test_support.h"

namespace circuit_popups_test {

namespace {

// Checks the popup tables against the live UConfig: a test seeds settings, calls CIRCUIT_OnPopup
// for captions and ticks or CIRCUIT_RunItem to run an item by name, then reads UConfig and the
// running SOUND_ objects. The context member carries the chosen mixer, 0 left or 1 right, into
// both calls.
class CircuitPopups : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        CLI_Init();
        UConfig.Interpreter.MsgDisplay = 0;
        CIRCUIT_DialogHooks = {};  // every prompt is cancelled
    }
    void TearDown() override
    {
        // The hooks are global, so one installed by a test is dropped here before the next test
        // can run into it.
        CIRCUIT_DialogHooks = {};
        CLI_Exit();
        EngineTest::TearDown();
    }
    T_CircuitPopupContext context;
};

TEST_F(CircuitPopups, HilbertLengths)
{
    const struct {
        // An even length moves up to the next odd one, 40 to 41. Values too small (7, 0, -5) or
        // too large (300) become 37 instead of the nearest limit, while 9 and 201 are still kept.
        int typed, length;
    } cases[] = {{40, 41}, {7, 37}, {300, 37}, {201, 201}, {9, 9}, {-5, 37}, {0, 37}};
    for (const auto& c : cases) EXPECT_EQ(CIRCUIT_HilbertLengthOf(c.typed), c.length) << c.typed;
}

TEST_F(CircuitPopups, MixerPopupCaptionsAndTicks)
{
    UConfig.FreqCvtSameLO = 0;
    UConfig.FreqCvtQuadLO = 1;
    UConfig.Mixer[1].MixerSideband = CFG_MIXER_LSB_DOWN;
    context.Mixer = 1;
    T_CircuitPopupState s = CIRCUIT_OnPopup("Popup_FreqMixer", context);
    EXPECT_EQ(s.Captions["Menu_MixerAndOscillator"], "Mixer and Oscillator for RIGHT channel..");
    EXPECT_TRUE(s.Checked["Menu_MixLSBdown"]);
    EXPECT_FALSE(s.Checked["Menu_MixUSBdown"]);
    EXPECT_TRUE(s.Enabled["Menu_MixerHilbertLength"]);
    EXPECT_FALSE(s.Enabled["MI_QuadLO"]);  // disabled, yet ticked
    EXPECT_TRUE(s.Checked["MI_QuadLO"]);
    // An index without a mixer gets the "unknown" caption, and the call writes 0 back into the
    // context, so items run afterwards address an existing mixer.
    context.Mixer = 7;
    s = CIRCUIT_OnPopup("Popup_FreqMixer", context);
    EXPECT_EQ(s.Captions["Menu_MixerAndOscillator"], "Mixer and Oscillator for unknown channel..");
    EXPECT_EQ(context.Mixer, 0);
}

TEST_F(CircuitPopups, ComplexMultiplierFromTheRightPopupSetsUpBothMixers)
{
    // Both flags start cleared, so the ones found at the end were set by the item.
    UConfig.FreqCvtSameLO = 0;
    UConfig.FreqCvtQuadLO = 0;
    context.Mixer = 1;
    ASSERT_TRUE(CIRCUIT_RunItem("Menu_MixComplex", context));
    for (int m = 0; m < 2; ++m) {
        EXPECT_EQ(UConfig.Mixer[m].MixerSideband, CFG_MIXER_COMPLEX);
        EXPECT_EQ(SOUND_FreqMixers[m].Sideband, CFG_MIXER_COMPLEX);  // no sound thread: at once
    }
    EXPECT_EQ(UConfig.FreqCvtSameLO, 1);
    EXPECT_EQ(UConfig.FreqCvtQuadLO, 1);
    EXPECT_FALSE(CIRCUIT_RunItem("Menu_NoSuchItem", context));
}

TEST_F(CircuitPopups, HilbertPromptThroughTheDialog)
{
    // Static, so the captureless lambda can read it and the test can change the answer between
    // runs without installing another hook.
    static std::string answer;
    CIRCUIT_DialogHooks.EditStringWithOption = [](const char*, const char*, const char*, int*, std::string* text, int,
                                                  int) {
        *text = answer;
        // 1 confirms the prompt, so the text is taken over.
        return 1;
    };
    UConfig.Mixer[0].MixerSideband = CFG_MIXER_USB_UP;
    answer = "40";
    ASSERT_TRUE(CIRCUIT_RunItem("Menu_MixerHilbertLength", context));
    EXPECT_EQ(UConfig.MixerHilbertLength, 41);
    EXPECT_EQ(SOUND_HilbertTaps, 41);
    answer = "300";
    // The typed text follows the same rule as CIRCUIT_HilbertLengthOf: 300 stores 37 and does not
    // keep the 41 from the run before.
    ASSERT_TRUE(CIRCUIT_RunItem("Menu_MixerHilbertLength", context));
    EXPECT_EQ(UConfig.MixerHilbertLength, 37);
}

TEST_F(CircuitPopups, SwitchCycles)
{
    const struct {
        const char* item;
        // Whole switch masks: bits 0 and 1 belong to the left DAC, bits 2 and 3 to the right. The
        // left side goes 3, 1, 2, 0 and the right 12, 4, 8, 0. The last row of each side also sets
        // a bit of the other side, which must survive the click.
        int32_t before, after;
    } dac[] = {{"Img_LeftDACSwitch", 3, 1},  {"Img_LeftDACSwitch", 1, 2},   {"Img_LeftDACSwitch", 2 | 8, 0 | 8},
               {"Img_RightDACSwitch", 12, 4}, {"Img_RightDACSwitch", 4, 8}, {"Img_RightDACSwitch", 8 | 1, 0 | 1}};
    for (const auto& c : dac) {
        UConfig.DAC_Switches = c.before;
        ASSERT_TRUE(CIRCUIT_RunItem(c.item, context));
        EXPECT_EQ(UConfig.DAC_Switches, c.after) << c.item << " from " << c.before;
    }
    // The left generator switch: input, output, off, input again; the right one is left alone.
    UConfig.ConnectGeneratorToInput = 3;
    UConfig.ConnectGeneratorToOutput = 0;
    // Pairs of input and output masks after each click. Bit 0 is the left channel; bit 1, the
    // right one, stays set in the input mask throughout.
    const int32_t steps[][2] = {{2, 1}, {2, 0}, {3, 0}};
    for (const auto& s : steps) {
        // Cleared before every click, so the full mask below comes from this click and not from an
        // earlier one.
        ConfigChangeFlags = 0;
        ASSERT_TRUE(CIRCUIT_RunItem("Img_LeftGeneratorSwitch", context));
        EXPECT_EQ(UConfig.ConnectGeneratorToInput, s[0]);
        EXPECT_EQ(UConfig.ConnectGeneratorToOutput, s[1]);
        EXPECT_EQ(ConfigChangeFlags, 0xFFFFu);
    }
}

TEST_F(CircuitPopups, CounterModesAndPrompts)
{
    // A mode without a caption shows question marks.
    UConfig.Counter.Mode = 9;
    EXPECT_EQ(CIRCUIT_OnPopup("PM_Counter", context).Captions["MI_CounterMode"], "Mode : ???");
    UConfig.Counter.Mode = CFG_COUNTER_FREQUENCY;
    // With the slope bit clear the caption reads Rising, and the one click below has to set it.
    UConfig.Counter.Options = 0;
    UConfig.Counter.GateTime = 10.0;
    T_CircuitPopupState s = CIRCUIT_OnPopup("PM_Counter", context);
    EXPECT_EQ(s.Captions["MI_CounterMode"], "Mode : Counter");
    EXPECT_EQ(s.Captions["MI_CounterTrigSlope"], "Trigger Slope : Rising");
    // The gate time is shown in the unit the counter takes it in.
    EXPECT_EQ(s.Captions["MI_CounterGateTime"], "Gate Time : 10.0 ms");
    ASSERT_TRUE(CIRCUIT_RunItem("MI_CounterModePulseDiffTimer", context));
    // The running counter follows the setting without a separate apply step.
    EXPECT_EQ(SOUND_Counter.Mode, CFG_COUNTER_PULSE_DIFFERENCE);
    ASSERT_TRUE(CIRCUIT_RunItem("MI_CounterTrigSlope", context));
    EXPECT_EQ(UConfig.Counter.Options & CFG_COUNTER_FALLING_SLOPE, CFG_COUNTER_FALLING_SLOPE);
    EXPECT_EQ(SOUND_Counter.Options & CFG_COUNTER_FALLING_SLOPE, CFG_COUNTER_FALLING_SLOPE);
}

// Every item of every popup runs with its prompts cancelled and changes no setting outside its
// own field (the complex multiplier and the mixers' and counter's own settings excepted, as the
// table says).
TEST_F(CircuitPopups, SweepChangesOnlyEachRowsOwnSetting)
{
    for (const T_CircuitMenuItem& item : CIRCUIT_MenuItems()) {
        for (int mixer : {0, 1}) {
            context.Mixer = mixer;
            // Taken before the popup opens, so a setting changed by merely opening it is caught as
            // well.
            auto before = std::make_unique<T_UConfig>(UConfig);
            CIRCUIT_OnPopup(item.Menu, context);
            ASSERT_TRUE(CIRCUIT_RunItem(item.Name, context)) << item.Name;
            const auto* a = reinterpret_cast<const unsigned char*>(before.get());
            const auto* b = reinterpret_cast<const unsigned char*>(&UConfig);
            // The field is looked up with the current context, so a mixer's row points at the
            // mixer of this pass. Without a field, no byte counts as the item's own.
            const auto* field = item.Field != nullptr ? reinterpret_cast<const unsigned char*>(item.Field(context)) : nullptr;
            for (size_t i = 0; i < sizeof(T_UConfig); ++i) {
                if (a[i] == b[i]) continue;
                // A row's own setting spans the four bytes of an int32_t from its field on; a
                // change in the byte after that fails.
                const bool own = field != nullptr && b + i >= field && b + i < field + sizeof(int32_t);
                const bool allowed = own || item.Action == T_CircuitAction::Function;
                ASSERT_TRUE(allowed) << item.Name << " changed byte " << i;
            }
            // Every pass starts from the same settings, so one item's change cannot hide or cause
            // a difference in the next.
            UConfig = *before;
        }
    }
}

}  // namespace

}  // namespace circuit_popups_test
