// The circuit window's popup table: how a row acts and what follows it, the mixers' and the
// counter's rows, and the joined table of every part's rows.
#include "engine/circuit_popups.h"
#include "engine/circuit_popup_rows.h"

#include <cstdlib>
#include <string>

#include "config/config_store.h"
#include "config/user_config.h"
#include "engine/chain_handover.h"
#include "engine/circuit_editor.h"
#include "engine/circuit_node_lists.h"
#include "engine/circuit_slider.h"
#include "engine/circuit_switching.h"
#include "engine/frequency_mixers.h"
#include "script/formatting.h"
#include "util/help_launcher.h"
#include "util/value_format.h"

namespace {

using A = T_CircuitAction;
using F = T_CircuitAfter;
using C = const T_CircuitPopupContext&;

// Runs the circuit window's menus from one joined table. CIRCUIT_OnPopup collects captions, ticks
// and enabled states when a menu opens; CIRCUIT_RunItem finds a clicked row by name, lets Act
// carry out its action and hands the outcome to RunAfter, which tells the sound engine or the main
// timer what to apply. Settings live in UConfig and are changed in place, while the context
// carries the mixer or black box concerned and brings requests back to the window. The setting has
// to be stored before the follow-up runs, since the follow-up applies what is stored.
constexpr const char* kMixerMenu = "Popup_FreqMixer";
constexpr const char* kCounterMenu = "PM_Counter";

// Maps every mixer number other than 1 to mixer 0, so a bad number in the context cannot index
// outside the array. The reference is to the live configuration.
T_FreqMixerConfig& MixerOf(C c)
{
    return UConfig.Mixer[c.Mixer == 1 ? 1 : 0];
}

// These getters run at click time, so one table row serves both mixers: the address depends on the
// mixer the popup was opened for.
int32_t* MixerEnabled(C c) { return &MixerOf(c).FreqMixerEnabled; }
int32_t* MixerDcReject(C c) { return &MixerOf(c).MixerDcReject; }
int32_t* MixerSideband(C c) { return &MixerOf(c).MixerSideband; }
int32_t* SameLo(C) { return &UConfig.FreqCvtSameLO; }
int32_t* QuadLo(C) { return &UConfig.FreqCvtQuadLO; }
int32_t* CounterMode(C) { return &UConfig.Counter.Mode; }
int32_t* CounterSource0(C) { return &UConfig.Counter.Source[0]; }
int32_t* CounterSource1(C) { return &UConfig.Counter.Source[1]; }

// A generator switch: into the input adder, then the output adder, then off.
int StepGeneratorSwitch(int32_t bit)
{
    // The input bit is tested first. If the bit is set in both words, which the press on the lower
    // wire can bring about, this step clears the input and keeps the output, so the cycle carries
    // on from the output position.
    if ((UConfig.ConnectGeneratorToInput & bit) != 0) {
        UConfig.ConnectGeneratorToInput &= ~bit;
        UConfig.ConnectGeneratorToOutput |= bit;
    } else if ((UConfig.ConnectGeneratorToOutput & bit) != 0) {
        UConfig.ConnectGeneratorToOutput &= ~bit;
    } else {
        UConfig.ConnectGeneratorToInput |= bit;
    }
    return 1;
}

// An output switch pair (shift 0 left, 2 right): L5, then R5, then off, then L5 again.
int StepDacSwitch(int shift)
{
    const int32_t pair = (UConfig.DAC_Switches >> shift) & 3;
    // A pair value of 3 is not part of the cycle and goes to 1, like off.
    const int32_t next = pair == 1 ? 2 : (pair == 2 ? 0 : 1);
    // Clears the two bits of this side before writing the new pair, leaving the other side alone.
    // With DAC_Switches 5 and shift 2 the pair is 1 and the next is 2: 5 without bits 2 and 3 is
    // 1, plus 8 makes 9, so the right side moves to R5 and the left stays on L5.
    UConfig.DAC_Switches = (UConfig.DAC_Switches & ~(3 << shift)) | (next << shift);
    return 1;
}

// Switches both mixers whichever one the popup was opened for, since the complex product needs the
// pair on one frequency with a 90 degree shift. Returning 1 is what makes ApplyBothMixers set them
// up again.
int ComplexMultiplier(T_CircuitPopupContext&)
{
    for (T_FreqMixerConfig& m : UConfig.Mixer) m.MixerSideband = CFG_MIXER_COMPLEX;
    UConfig.FreqCvtSameLO = 1;
    UConfig.FreqCvtQuadLO = 1;
    return 1;
}

int HilbertLength(T_CircuitPopupContext&)
{
    // The integer prompt is the parameter editor's string dialog without the check box.
    int value = UConfig.MixerHilbertLength;
    // Without the dialog hook, or when the dialog returns 0, the function reports no change and
    // the mixers are not set up again.
    if (CIRCUIT_DialogHooks.EditStringWithOption == nullptr) return 0;
    std::string text = std::to_string(value);
    if (CIRCUIT_DialogHooks.EditStringWithOption("Set Hilbert FIR length", "(37..201)", nullptr, nullptr, &text, 10,
                                                 900) == 0) {
        return 0;
    }
    char* end = nullptr;
    const long typed = std::strtol(text.c_str(), &end, 10);
    // Text without a leading number leaves end at the start, and the present length stays in
    // value. The limits keep the cast to int from losing bits where long is wider, and they also
    // reject the extreme values strtol returns on overflow.
    if (end != text.c_str() && typed > -100000 && typed < 100000) value = static_cast<int>(typed);
    UConfig.MixerHilbertLength = CIRCUIT_HilbertLengthOf(value);
    return 1;
}

// The window's slider takes the LO of the popup's mixer.
int ConnectLoToSlider(T_CircuitPopupContext& c)
{
    // Leaves a request for the window: code 1 is the oscillator of mixer 0, code 2 that of mixer
    // 1.
    c.SliderCode = c.Mixer == 1 ? 2 : 1;
    return 0;
}

// The initialisers are positional and must follow the member order of T_CircuitMenuItem. The
// sideband values 0 to 4 in the SetInt rows must also agree with the order of the bands array in
// MixerPopup. The vector is filled during static initialisation, so CIRCUIT_MenuItems must not be
// called from another file's static initialiser, where it might still be empty.
const std::vector<T_CircuitMenuItem> kItems = {
    {kMixerMenu, "Menu_MixerAndOscillator", "Mixer and Oscillator..", A::Help, nullptr, 710, -1, nullptr, F::Nothing, nullptr},
    {kMixerMenu, "Menu_MixerEnable", "Enabled", A::InvertInt, MixerEnabled, 0, -1, nullptr, F::ApplyMixer, nullptr},
    {kMixerMenu, "Pop_ConnectVfoToSlider1", "&Connect VFO frequ to slider", A::Function, nullptr, 0, -1, nullptr, F::Nothing,
     ConnectLoToSlider},
    {kMixerMenu, "Menu_MixDcReject", "DC reject", A::InvertInt, MixerDcReject, 0, -1, nullptr, F::ApplyMixer, nullptr},
    {kMixerMenu, "Menu_MixUSBdown", "USB down-converter", A::SetInt, MixerSideband, 4, -1, nullptr, F::ApplyMixer, nullptr},
    {kMixerMenu, "Menu_MixLSBdown", "LSB down-converter", A::SetInt, MixerSideband, 3, -1, nullptr, F::ApplyMixer, nullptr},
    {kMixerMenu, "Menu_MixUSBOnly", "USB up-converter", A::SetInt, MixerSideband, 2, -1, nullptr, F::ApplyMixer, nullptr},
    {kMixerMenu, "Menu_MixLSBOnly", "LSB up-converter", A::SetInt, MixerSideband, 1, -1, nullptr, F::ApplyMixer, nullptr},
    {kMixerMenu, "Menu_MixBothBands", "DSB mixer (faster!)", A::SetInt, MixerSideband, 0, -1, nullptr, F::ApplyMixer, nullptr},
    {kMixerMenu, "Menu_MixComplex", "Complex multiplier (L=I, R=Q)", A::Function, nullptr, 0, -1, nullptr, F::ApplyBothMixers,
     ComplexMultiplier},
    {kMixerMenu, "Menu_MixerHilbertLength", "Hilbert FIR length = 0", A::Function, nullptr, 0, -1, nullptr, F::ApplyBothMixers,
     HilbertLength},
    {kMixerMenu, "Menu_LOfrequency", "L.O frequency = 17kHz", A::None, nullptr, 0, -1, nullptr, F::Nothing, nullptr},
    {kMixerMenu, "MI_SameLO", "Same L.O. frequency for both channels", A::InvertInt, SameLo, 0, -1, nullptr, F::Nothing, nullptr},
    {kMixerMenu, "MI_QuadLO", "90\u00b0 phase shift for 2nd channel (for \"I/Q\"-mode)", A::InvertInt, QuadLo, 0, -1, nullptr,
     F::Nothing, nullptr},

    // Controls clicked directly (no menu).
    {nullptr, "Img_LeftGeneratorSwitch", "", A::Function, nullptr, 0, -1, nullptr, F::ConfigChanged,
     [](T_CircuitPopupContext&) { return StepGeneratorSwitch(CFG_GENERATOR_LEFT); }},
    {nullptr, "Img_RightGeneratorSwitch", "", A::Function, nullptr, 0, -1, nullptr, F::ConfigChanged,
     [](T_CircuitPopupContext&) { return StepGeneratorSwitch(CFG_GENERATOR_RIGHT); }},
    // A press on the generator's long wires: the lower one puts the generator on both input
    // adders, the upper one takes it off them (the output adders keep what they had).
    {nullptr, "Shape16", "", A::Function, nullptr, 0, -1, nullptr, F::ConfigChanged,
     [](T_CircuitPopupContext&) {
         // Assigns the whole word, so both input bits are set regardless of their former state.
         UConfig.ConnectGeneratorToInput = CFG_GENERATOR_LEFT | CFG_GENERATOR_RIGHT;
         return 1;
     }},
    {nullptr, "Shp_GeneratorToOutput", "", A::Function, nullptr, 0, -1, nullptr, F::ConfigChanged,
     [](T_CircuitPopupContext&) {
         UConfig.ConnectGeneratorToInput = 0;
         return 1;
     }},
    {nullptr, "Img_LeftDACSwitch", "", A::Function, nullptr, 0, -1, nullptr, F::Nothing,
     [](T_CircuitPopupContext&) { return StepDacSwitch(0); }},
    {nullptr, "Img_RightDACSwitch", "", A::Function, nullptr, 0, -1, nullptr, F::Nothing,
     [](T_CircuitPopupContext&) { return StepDacSwitch(2); }},

    {kCounterMenu, "CounterTimer1", "Counter / Timer ..", A::Help, nullptr, 765, -1, nullptr, F::Nothing, nullptr},
    {kCounterMenu, "MI_CounterMode", "Mode", A::None, nullptr, 0, -1, nullptr, F::Nothing, nullptr},
    {kCounterMenu, "MI_CounterOff", "OFF", A::SetInt, CounterMode, 0, -1, nullptr, F::ApplyIfChanged, nullptr},
    {kCounterMenu, "MI_CounterModeCounter", "Counter", A::SetInt, CounterMode, 1, -1, nullptr, F::ApplyIfChanged, nullptr},
    {kCounterMenu, "MI_CounterModePulseDurationTimer", "Pulse Duration Timer", A::SetInt, CounterMode, 2, -1, nullptr,
     F::ApplyIfChanged, nullptr},
    {kCounterMenu, "MI_CounterModePulseDiffTimer", "Pulse Difference Timer", A::SetInt, CounterMode, 3, -1, nullptr,
     F::ApplyIfChanged, nullptr},
    {kCounterMenu, "MI_CounterSource1", "source1", A::NodePicker, CounterSource0, 0, -1, "Select primary source for Counter/Timer", F::Nothing, nullptr},
    {kCounterMenu, "MI_CounterSource2", "source2", A::NodePicker, CounterSource1, 0, -1, "Select 2nd source for Counter/Timer", F::Nothing, nullptr},
    {kCounterMenu, "MI_CounterTrigLevel", "tr_level", A::Prompt, nullptr, 241, -1, "Counter Trigger Level", F::ApplyCircuitSettings, nullptr},
    {kCounterMenu, "MI_CounterTrigHyst", "hysteresis", A::Prompt, nullptr, 242, -1, "Counter Trigger Hysteresis", F::ApplyCircuitSettings, nullptr},
    {kCounterMenu, "MI_CounterTrigSlope", "slope", A::Function, nullptr, 0, -1, nullptr, F::ApplyCircuitSettings,
     [](T_CircuitPopupContext&) {
         // The exclusive or flips just the slope bit and leaves the other options as they are.
         UConfig.Counter.Options ^= CFG_COUNTER_FALLING_SLOPE;
         return 1;
     }},
    {kCounterMenu, "MI_CounterGateTime", "t_gate", A::Prompt, nullptr, 243, -1, "Counter Gate Time", F::ApplyCircuitSettings, nullptr},
    {kCounterMenu, "MI_CounterHoldoff", "holdoff", A::Prompt, nullptr, 244, -1, "Counter Holdoff Time", F::ApplyCircuitSettings, nullptr},
    {kCounterMenu, "MI_CounterInfo", "info", A::Help, nullptr, 765, -1, nullptr, F::Nothing, nullptr},
};

void MixerPopup(T_CircuitPopupContext& c, T_CircuitPopupState& s)
{
    // Chosen before the correction below, so a number other than 0 or 1 still shows as "unknown"
    // in the heading.
    const char* side = c.Mixer == 0 ? "LEFT" : (c.Mixer == 1 ? "RIGHT" : "unknown");
    s.Captions["Menu_MixerAndOscillator"] = std::string("Mixer and Oscillator for ") + side + " channel..";
    // Writes the correction back into the context, so later clicks in this popup act on the same
    // mixer whose values are shown.
    if (c.Mixer != 0 && c.Mixer != 1) c.Mixer = 0;
    const T_FreqMixerConfig& m = UConfig.Mixer[c.Mixer];
    // The enabled tick and the oscillator frequency come from the running mixer; the other entries
    // come from the configuration.
    s.Checked["Menu_MixerEnable"] = SOUND_FreqMixers[c.Mixer].Enabled.load() != 0;
    s.Checked["Menu_MixDcReject"] = m.MixerDcReject != 0;
    s.Captions["Menu_LOfrequency"] =
        "LO freq=" + CIRCUIT_PopupNumber("#####0.0###", SOUND_FreqMixers[c.Mixer].Frequency.load()) + " Hz";
    const char* const bands[] = {"Menu_MixBothBands", "Menu_MixLSBOnly", "Menu_MixUSBOnly",
                                 "Menu_MixLSBdown",   "Menu_MixUSBdown", "Menu_MixComplex"};
    // The position in the array is the sideband value, so a value of 3 ticks "Menu_MixLSBdown" and
    // clears the other five.
    for (int i = 0; i < 6; ++i) s.Checked[bands[i]] = m.MixerSideband == i;
    s.Captions["Menu_MixerHilbertLength"] = "Hilbert FIR length = " + std::to_string(UConfig.MixerHilbertLength);
    // Sideband 0 is the plain double-sideband mixer, for which the filter length is greyed out.
    s.Enabled["Menu_MixerHilbertLength"] = m.MixerSideband != 0;
    s.Checked["MI_SameLO"] = UConfig.FreqCvtSameLO != 0;
    // The phase shift can be chosen only while both channels share one oscillator frequency. Its
    // tick still shows the stored setting when the item is disabled.
    s.Enabled["MI_QuadLO"] = UConfig.FreqCvtSameLO != 0;
    s.Checked["MI_QuadLO"] = UConfig.FreqCvtQuadLO != 0;
}

void CounterPopup(T_CircuitPopupState& s)
{
    const T_CounterConfig& k = UConfig.Counter;
    const char* const modes[] = {"off", "Counter", "Pulse Duration Timer", "Pulse Difference Timer"};
    s.Captions["MI_CounterMode"] = std::string("Mode : ") + (k.Mode >= 0 && k.Mode <= 3 ? modes[k.Mode] : "???");
    s.Captions["MI_CounterSource1"] = std::string("Source1 : ") + CIRCUIT_GetNodeName(k.Source[0]);
    s.Captions["MI_CounterSource2"] = std::string("Source2 : ") + CIRCUIT_GetNodeName(k.Source[1]);
    s.Captions["MI_CounterTrigLevel"] = "Trigger Level : " + CIRCUIT_PopupNumber("0.0", k.TriggerLevel) + " %";
    s.Captions["MI_CounterTrigHyst"] = "Trigger Hysteresis : " + CIRCUIT_PopupNumber("0.0", k.Hysteresis) + " %";
    s.Captions["MI_CounterTrigSlope"] =
        (k.Options & CFG_COUNTER_FALLING_SLOPE) != 0 ? "Trigger Slope : Falling" : "Trigger Slope : Rising";
    // The counter takes its gate time in milliseconds, and so does the prompt (row 243).
    s.Captions["MI_CounterGateTime"] = "Gate Time : " + CIRCUIT_PopupNumber("0.0", k.GateTime) + " ms";
    s.Captions["MI_CounterHoldoff"] = "Holdoff Time : " + CIRCUIT_PopupValueWithUnit(18, nullptr, k.HoldoffTime);
}

// The component a prompt or source row acts on.
int RowComponent(const T_CircuitMenuItem& item, C c)
{
    // Turns the placeholder into a real component number, the reverse of
    // CIRCUIT_SelectBlackBoxPopup: box 2 gives component 57. Other rows pass their value through.
    return item.Value == CIRCUIT_POPUP_BLACKBOX ? 55 + c.BlackBox : item.Value;
}

// The action; whether a setting changed (for the "when changed" follow-up).
bool Act(const T_CircuitMenuItem& item, T_CircuitPopupContext& c)
{
    int32_t* field = item.Field != nullptr ? item.Field(c) : nullptr;
    const bool needsField = item.Action == A::InvertInt || item.Action == A::SetInt ||
                            item.Action == A::InvertBits || item.Action == A::NodePicker;
    // The check has to come before the switch, whose field actions dereference the pointer without
    // testing it.
    if (needsField && field == nullptr) return false;  // a black box outside 0..3
    switch (item.Action) {
    case A::None:
    case A::Submenu: return false;
    // A stored value other than 0 or 1 counts as on, so 5 becomes 0 and the next click makes it 1.
    case A::InvertInt:
        *field = *field != 0 ? 0 : 1;
        return true;
    case A::SetInt: {
        // Compared before the write, so choosing the value already set reports no change and
        // ApplyIfChanged skips its work.
        const bool changed = *field != item.Value;
        *field = item.Value;
        return changed;
    }
    case A::InvertBits: *field ^= item.Value; return true;
    case A::Help: HELP_ShowTopic(item.Value); return false;
    case A::NodePicker: {
        // The picker gets the present node and its result is stored directly; returning the same
        // node counts as no change.
        const int node = CIRCUIT_SelectNode(item.Text, *field, 13);
        const bool changed = node != *field;
        *field = node;
        return changed;
    }
    case A::SourcePicker: {
        // Menu items list the nodes in chain order with their rates; the selectors of trigger
        // and VOX in chain order with none, the other selectors with their rates.
        const bool selector = item.Menu == nullptr;
        const int options = !selector ? 13 : (item.Value == 222 || item.Value == 235 ? 9 : 12);
        return CIRCUIT_SelectSignalSource(item.Value, item.Child, options) != 0;
    }
    case A::Prompt:
        // An invalid box number would otherwise be added to 55 and open the editor for an
        // unrelated component.
        if (item.Value == CIRCUIT_POPUP_BLACKBOX && (c.BlackBox < 0 || c.BlackBox > 3)) return false;
        // The counter's items apply the settings also after a cancelled prompt.
        CIRCUIT_EditComponentParameter(c.Slider, RowComponent(item, c), item.Child, item.Text, &c.SliderCode);
        return true;
    case A::OpenPage:
        if (CIRCUIT_DialogHooks.ShowConfigPage != nullptr) CIRCUIT_DialogHooks.ShowConfigPage(item.Text);
        return false;
    case A::OpenWindow:
        if (CIRCUIT_DialogHooks.ShowWindow != nullptr) CIRCUIT_DialogHooks.ShowWindow(item.Value);
        return false;
    // The function's own result decides whether the action counts as a change; functions that just
    // open something or leave a request return 0.
    case A::Function: return item.Function(c) != 0;
    }
    return false;
}

void RunAfter(const T_CircuitMenuItem& item, T_CircuitPopupContext& c, bool changed)
{
    // Only ApplyBothMixers and ApplyIfChanged look at the changed flag. The other follow-ups run
    // regardless, so choosing the present sideband again still sets its mixer up anew.
    switch (item.After) {
    case F::Nothing: break;
    // Uses the same mapping as MixerOf, so the mixer set up again is the one whose setting was
    // written.
    case F::ApplyMixer: SOUND_RequestMixerInit(c.Mixer == 1 ? 1 : 0); break;
    case F::ApplyBothMixers:
        if (changed) {
            SOUND_RequestMixerInit(0);
            SOUND_RequestMixerInit(1);
        }
        break;
    case F::ApplyCircuitSettings: SOUND_ApplyCircuitSettings(); break;
    case F::ConfigChanged: ConfigChangeFlags = 0xFFFF; break;
    case F::ApplyIfChanged:
        if (changed) SOUND_ApplyCircuitSettings();
        break;
    case F::InputOutputEnabled:
        // Act has already inverted the start switch, so the call passes the new state. Both
        // directions are handed over together, including the one that did not change.
        SOUND_SetInputOutputEnabled(UConfig.StartSoundInput != 0, UConfig.StartSoundOutput != 0);
        break;
    // Works as a counter and not a flag, so the diagram can notice a change by comparing with the
    // number it last saw.
    case F::BlackBoxWiring: ++c.BlackBoxWiring; break;
    }
}

std::vector<T_CircuitMenuItem> AllRows()
{
    // Starts from a copy of this file's rows and appends the other parts in a fixed order.
    // CIRCUIT_RunItem stops at the first match, so item names must be unique across the parts; a
    // repeated name would hide the later row.
    std::vector<T_CircuitMenuItem> rows = kItems;
    for (const auto* more : {&CIRCUIT_InputSideRows(), &CIRCUIT_BlackBoxRows(), &CIRCUIT_OutputSideRows(),
                              &CIRCUIT_SourceSelectorRows()}) {
        rows.insert(rows.end(), more->begin(), more->end());
    }
    return rows;
}

}  // namespace

int CIRCUIT_HilbertLengthOf(int typed)
{
    // Sets bit 0 and clears bit 1, which gives the form 4k + 1: 36 to 39 become 37, and 40 becomes
    // 41. The limits then apply to the rounded value, so 203 becomes 201 and is kept, 204 becomes
    // 205 and falls back to 37, and 7 becomes 5 and also gives 37.
    const int v = (typed | 1) & ~2;
    return v < 7 || v > 201 ? 37 : v;
}

const std::vector<T_CircuitMenuItem>& CIRCUIT_MenuItems()
{
    // Joined on the first call and kept until the program ends, so references to rows stay valid.
    static const std::vector<T_CircuitMenuItem> rows = AllRows();
    return rows;
}

std::string CIRCUIT_PopupNumber(const char* format, double value)
{
    char text[64];
    // The formatter is given the buffer's size as its limit, and the return copies the text into a
    // string before the buffer goes out of scope.
    CLI_FormatNumber(format, value, text, sizeof text);
    return text;
}

// A unit text takes precedence; unitCode is then ignored.
std::string CIRCUIT_PopupValueWithUnit(int unitCode, const char* unitText, double value)
{
    char text[20];
    // Four digits with a blank before the SI letter.
    if (unitText != nullptr) {
        UTL_FormatValueWithUnitText(text, sizeof text, 264, unitText, value);
    } else {
        UTL_FormatValueWithUnit(text, sizeof text, 260, unitCode, value);
    }
    return text;
}

T_CircuitPopupState CIRCUIT_OnPopup(const char* menu, T_CircuitPopupContext& context)
{
    T_CircuitPopupState s;
    // A null name is replaced because building a std::string from a null pointer is undefined.
    const std::string m = menu != nullptr ? menu : "";
    if (m == kMixerMenu) MixerPopup(context, s);
    if (m == kCounterMenu) CounterPopup(s);
    // Each part gets the same state and fills in what it owns. Items without an entry in the maps
    // have nothing to override the caption from their row.
    CIRCUIT_InputSidePopup(m, context, s);
    CIRCUIT_BlackBoxPopup(m, context, s);
    CIRCUIT_OutputSidePopup(m, context, s);
    return s;
}

bool CIRCUIT_SelectBlackBoxPopup(int component, T_CircuitPopupContext& context)
{
    const bool box = component >= 55 && component <= 58;
    // The box number is reset to 0 for other components, so the context always leaves here with a
    // box in 0..3. Component 57 gives box 2.
    context.BlackBox = box ? component - 55 : 0;
    return box;
}

bool CIRCUIT_RunItem(const char* name, T_CircuitPopupContext& context)
{
    for (const T_CircuitMenuItem& item : CIRCUIT_MenuItems()) {
        // The conversion to std::string makes this a comparison of text. The name must not be
        // null.
        if (std::string(item.Name) != name) continue;
        // Act is evaluated as an argument and so finishes before RunAfter starts; the follow-up
        // sees the new setting and any change made to the context.
        RunAfter(item, context, Act(item, context));
        // True means that the row exists, not that a setting changed: a cancelled dialog also ends
        // here.
        return true;
    }
    return false;
}
