// The back of the circuit window's chain as popup rows: the D/A converter, the amplifier
// symbols, the stream-out panel, the universal trigger and the PTT/VOX switcher.
#include <string>
#include <vector>

#include "config/analyser_settings.h"
#include "config/audio_io_settings.h"
#include "config/recorder_settings.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "engine/circuit_editor.h"
#include "engine/circuit_node_lists.h"
#include "engine/circuit_popup_rows.h"
#include "engine/circuit_slider.h"
#include "engine/sound_thread.h"
#include "engine/tap_points.h"
#include "engine/trigger_times.h"

namespace {

using namespace circuit_rows;

// Builds the table rows for the popups at the output end of the chain and fills in their captions
// and ticks at the moment a popup opens. BuildRows makes the rows once, and the shared dispatcher
// later runs a clicked one through its field getter or handler. The popup functions go the other
// way: they read UConfig and the sound engine's live values and write text into the popup state
// under the same item names the rows use. A renamed row therefore needs its caption and tick keys
// renamed with it.
constexpr const char* kDac = "Popup_DAC";
constexpr const char* kTrigger = "PM_Trigger";
constexpr const char* kSlope = "PM_Trigger/MI_TrigSlope";
constexpr const char* kMode = "PM_Trigger/MI_TrigMode";
constexpr const char* kPtt = "PM_PttVox";

// The getters return the address of the live setting, so the dispatcher can invert or set it in
// place. They ignore the context because these settings exist once, but keep the parameter to fit
// the row's Field type.
int32_t* OutputOn(C) { return &UConfig.StartSoundOutput; }
int32_t* TrigMode(C) { return &UConfig.Trigger.TrigMode; }
int32_t* TrigPolarity(C) { return &UConfig.Trigger.TrigPolarity; }

int ConfigureDac(T_CircuitPopupContext&)
{
    // The hook may be unset, in which case the click does nothing. The result is 0 either way,
    // since opening a dialog page changes no setting by itself.
    if (CIRCUIT_DialogHooks.ShowConfigPage != nullptr) {
        CIRCUIT_DialogHooks.ShowConfigPage(SOUND_OutputKind.load() == SOUND_IO_DA_SERVER ? "TS_AudioServer"
                                                                                      : "TS_AudioSettings");
    }
    return 0;
}

// The window's slider takes the amplifier of its code (5 .. 12).
template <int code>
int ConnectAmplifier(T_CircuitPopupContext& c)
{
    // This only leaves a request in the context; the window makes the connection. The code is a
    // template argument because a row stores a plain function pointer with no room for an extra
    // value, so each amplifier needs its own instantiation.
    c.SliderCode = code;
    return 0;
}

// The panel stands for the stream output while that runs, else for the recorder.
int StreamOut(T_CircuitPopupContext& c)
{
    const T_CircuitDialogHooks& h = CIRCUIT_DialogHooks;
    if ((UConfig.StreamOptions & CFG_STREAM_OUTPUT_RUNNING) == 0) {
        // The info box request is left in the context even when no ShowConfigPage hook is set.
        c.InfoBoxSlot = 26;
        if (h.ShowConfigPage != nullptr) h.ShowConfigPage("TS_WaveFile");
        return 0;
    }
    if (h.ShowStreamWindow == nullptr) return 0;
    h.ShowStreamWindow(0);
    // A running server adds its own window to the one just opened; it does not replace it.
    if ((UConfig.StreamOptions & CFG_STREAM_SERVER_RUNNING) != 0) h.ShowStreamWindow(1);
    return 0;
}

// One trigger at the newest chunk's time; a second click before the next chunk adds none.
int ForceTrigger(T_CircuitPopupContext&)
{
    SOUND_AddTriggerTime(SOUND_AudioTime.Read().UnixTime);
    return 0;
}

// Makes a row whose component number travels in the Value field and whose follow-up is Nothing.
// With child -1 the prompt addresses no child row, and a null text lets the component's name serve
// as caption.
T_CircuitMenuItem Prompt(const char* menu, const char* name, const char* caption, int component, int child,
                         const char* text = nullptr)
{
    return Row(menu, name, caption, A::Prompt, nullptr, component, nullptr, F::Nothing, child, text);
}

std::vector<T_CircuitMenuItem> BuildRows()
{
    // Rows appear in the order written here. A submenu's rows find their head through the path in
    // kMode or kSlope, so "PM_Trigger/MI_TrigMode" must stay equal to the popup's name, a slash
    // and the head row's name. Most captions here are placeholders that the popup functions below
    // replace.
    return {
        Row(kDac, "MI_DAC", "Configure D/A converter...", A::Function, nullptr, 0, ConfigureDac),
        Row(kDac, "MI_DAC_Enable", "Enabled", A::InvertInt, OutputOn, 0, nullptr, F::InputOutputEnabled),
        Row(kDac, "Menu_DACSampleRate", "SR =", A::None),
        Row(kDac, "MI_DAC_ErrorMessage", "(no error detected yet)", A::None),

        Row(kTrigger, "MI_TrigMod", "Trigger module..", A::Help, nullptr, 760),
        Row(kTrigger, "MI_TrigMode", "Mode     :", A::Submenu),
        Row(kMode, "MI_TrigNormal", "Normal (trigger on audio source only)", A::SetInt, TrigMode, 0),
        Row(kMode, "MI_TrigAuto", "Auto (trigger on TIMER too)", A::SetInt, TrigMode, 1),
        Row(kTrigger, "MI_TrigSrc", "source :", A::SourcePicker, nullptr, 222, nullptr, F::Nothing, 0),
        Prompt(kTrigger, "MI_TrigLevel", "Level =", 222, 0),
        Prompt(kTrigger, "MI_TrigHyst", "Hyst =", 222, 1),
        Row(kTrigger, "MI_TrigSlope", "Slope     :", A::Submenu),
        Row(kSlope, "MI_TrigSlopePos", "Positive", A::SetInt, TrigPolarity, 1),
        Row(kSlope, "MI_TrigSlopeNeg", "Negative", A::SetInt, TrigPolarity, -1),
        Row(kSlope, "MI_TrigSlopeAny", "Any transition", A::SetInt, TrigPolarity, 0),
        Row(kTrigger, "MI_CurrentLevel", "Curr.Level:", A::None),
        Prompt(kTrigger, "MI_PretriggerTime", "Pretrigger = ", 222, 2),
        Prompt(kTrigger, "MI_TrigTimerInterval", "Timer Interval =", 222, 3),
        Row(kTrigger, "MI_TrigUsedBy", "Used by :", A::None),
        Row(kTrigger, "MI_ForceTrigger", "Force Trigger (once)", A::Function, nullptr, 0, ForceTrigger),

        Row(kPtt, "MI_PttVox", "PTT / VOX (RX/TX switcher)", A::None),
        Row(kPtt, "MI_VoxSource", "source:", A::SourcePicker, nullptr, 235, nullptr, F::Nothing, 0),
        Prompt(kPtt, "MI_PTTLeadTime", "lead time", 236, -1, "PTT/VOX"),
        Prompt(kPtt, "MI_PttFollowUpTime", "follow-up time", 237, -1, "PTT/VOX"),
        Prompt(kPtt, "MI_VoxTrigLev", "trig lev", 239, -1, "PTT/VOX"),
        Prompt(kPtt, "MI_AudioLatencyComp", "latency comp", 238, -1, "PTT/VOX"),

        // Controls clicked directly.
        Row(nullptr, "Pnl_StreamOut", "", A::Function, nullptr, 0, StreamOut),
        Row(nullptr, "Img_FilterAmplifier1", "", A::Function, nullptr, 0, ConnectAmplifier<5>),
        Row(nullptr, "Img_FilterAmplifier2", "", A::Function, nullptr, 0, ConnectAmplifier<6>),
        Row(nullptr, "Img_DigimodeOutputAmplifier", "", A::Function, nullptr, 0, ConnectAmplifier<7>),
        Row(nullptr, "Img_LeftGenerator2OutputAmp", "", A::Function, nullptr, 0, ConnectAmplifier<9>),
        Row(nullptr, "Img_RightGenerator2OutputAmp", "", A::Function, nullptr, 0, ConnectAmplifier<10>),
        Row(nullptr, "Img_OutputAmpLeft2Right", "", A::Function, nullptr, 0, ConnectAmplifier<11>),
        Row(nullptr, "Img_OutputAmpRight2Left", "", A::Function, nullptr, 0, ConnectAmplifier<12>),
    };
}

void DacPopup(const T_CircuitPopupContext& c, T_CircuitPopupState& s)
{
    // Item 1 is the D/A converter's message; item 0 belongs to the A/D converter.
    s.Captions["MI_DAC_ErrorMessage"] = c.ConverterErrorItems[1];
    // The kind is loaded once so that the four comparisons below judge the same value even if
    // another thread changes it meanwhile.
    const int32_t kind = SOUND_OutputKind.load();
    const bool device = kind == SOUND_IO_DAC || kind == SOUND_IO_AUDIOIO || kind == SOUND_IO_DA_SERVER ||
                        kind == SOUND_IO_AUDIO_MSG;
    // The tick shows what the engine is doing, while a click inverts the configured
    // StartSoundOutput. The two can differ, for example when output is configured but the present
    // kind is none of the four above.
    s.Checked["MI_DAC_Enable"] = SOUND_OutputEnabled.load() != 0 && device;
    s.Captions["Menu_DACSampleRate"] = "Nominal DAC Sample Rate = " + std::to_string(CFG_GetOutputSampleRate()) + " S/sec";
}

// The users of the universal trigger, as SOUND_IsUniversalTriggerNeeded counts them.
std::string TriggerUsers()
{
    // Both bits must be set for the recorder to count as a user, hence the comparison with the
    // whole mask in the last add call; a plain non-zero test would accept either bit alone.
    constexpr int32_t kRecorderOnTrigger = CFG_RECORDER_TRIGGERED | CFG_RECORDER_UNIVERSAL_TRIGGER;
    std::string users;
    // Puts the separator before a name only when one is already there. With the first spectrum and
    // the scope in use the result is "1st spectrum, TDScope".
    auto add = [&users](bool used, const char* name) {
        if (!used) return;
        if (!users.empty()) users += ", ";
        users += name;
    };
    add((UConfig.Analyser[0].TrigOptions & CFG_TRIG_SPECTRUM) != 0, "1st spectrum");
    add((UConfig.Analyser[1].TrigOptions & CFG_TRIG_SPECTRUM) != 0, "2nd spectrum");
    add(UConfig.TDScope.TriggerSource == 3, "TDScope");
    add((UConfig.RecorderFlags & kRecorderOnTrigger) == kRecorderOnTrigger, "WaveRecorder");
    return users.empty() ? "not used" : users;
}

// Fills the submenus' ticks together with the main items, because the submenu paths match none of
// the menu names that CIRCUIT_OutputSidePopup tests.
void TriggerPopup(T_CircuitPopupState& s)
{
    const T_TriggerConfig& t = UConfig.Trigger;
    const char* const slopes[] = {"Negative", "Any transition", "Positive"};
    s.Captions["MI_TrigSlope"] = std::string("Slope     : ") + (t.TrigPolarity >= -1 && t.TrigPolarity <= 1
                                                                    ? slopes[t.TrigPolarity + 1]
                                                                    : std::to_string(t.TrigPolarity) + " ??");
    // Truncated toward zero, as an integer.
    s.Captions["MI_TrigLevel"] =
        "Level     : " + std::to_string(static_cast<long long>(t.TrigLevel)) + " (% of full swing)";
    s.Captions["MI_TrigHyst"] =
        "Hysteresis : " + std::to_string(static_cast<long long>(t.TrigHysteresis)) + " (% of full swing)";
    s.Captions["MI_TrigSrc"] = std::string("Source  : ") + CIRCUIT_GetNodeName(t.TrigSource);
    s.Captions["MI_CurrentLevel"] = "Curr.Level: min=" + CIRCUIT_PopupNumber("#.0", SOUND_TriggerMinPercent.load()) +
                                    ", max=" + CIRCUIT_PopupNumber("#.0", SOUND_TriggerMaxPercent.load()) +
                                    " (% of full swing)";
    s.Captions["MI_PretriggerTime"] = "Pretrigger : " + CIRCUIT_PopupNumber("0.000", t.PretriggerTime) + " sec";
    s.Captions["MI_TrigTimerInterval"] = "Timer Interval : " + CIRCUIT_PopupNumber("0.000", t.TrigTimerIntvl) + " sec";
    // The ticks follow the values the SetInt rows store, so the mode and slope items behave as
    // radio groups.
    s.Checked["MI_TrigNormal"] = t.TrigMode == 0;
    s.Checked["MI_TrigAuto"] = t.TrigMode == 1;
    s.Captions["MI_TrigMode"] = std::string("Mode     : ") + (t.TrigMode == 1 ? "AUTO" : "NORMAL");
    s.Checked["MI_TrigSlopePos"] = t.TrigPolarity == 1;
    s.Checked["MI_TrigSlopeNeg"] = t.TrigPolarity == -1;
    s.Checked["MI_TrigSlopeAny"] = t.TrigPolarity == 0;
    s.Captions["MI_TrigUsedBy"] = "Used by : " + TriggerUsers();
}

// Sets captions only, as this popup has no items to tick. The values are integers and are shown as
// stored, without scaling.
void PttVoxPopup(T_CircuitPopupState& s)
{
    s.Captions["MI_VoxSource"] = std::string("Source : ") + CIRCUIT_GetNodeName(UConfig.VoxSource);
    s.Captions["MI_PTTLeadTime"] = "Lead Time (for PTT relais): " + std::to_string(UConfig.RelayLeadTime) + " ms";
    s.Captions["MI_PttFollowUpTime"] = "VOX follow-up time : " + std::to_string(UConfig.FollowUpTime) + " ms";
    s.Captions["MI_VoxTrigLev"] = "VOX audio trigger level : " + std::to_string(UConfig.VoxTrigLevel) + "  (1...32767)";
    s.Captions["MI_AudioLatencyComp"] =
        "Audio latency compensation : " + std::to_string(UConfig.AudioOutputLatency_ms) + " ms";
}

}  // namespace

// The static local is built on the first call and lives until the program ends, so callers may
// keep the reference.
const std::vector<T_CircuitMenuItem>& CIRCUIT_OutputSideRows()
{
    static const std::vector<T_CircuitMenuItem> rows = BuildRows();
    return rows;
}

void CIRCUIT_OutputSidePopup(const std::string& menu, T_CircuitPopupContext& context, T_CircuitPopupState& s)
{
    // Comparing a std::string with the constants compares the text, not the pointers. A menu of
    // another part matches none of the three and leaves the state untouched, which lets
    // CIRCUIT_OnPopup ask the parts in turn without knowing who owns the menu.
    if (menu == kDac) DacPopup(context, s);
    if (menu == kTrigger) TriggerPopup(s);
    if (menu == kPtt) PttVoxPopup(s);
}
