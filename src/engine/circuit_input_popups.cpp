// The front of the circuit window's chain as popup rows: the A/D converter with the I/Q input
// adjustment, the input preprocessor, the chain-mode switch, the panels that open other
// windows, and the On/Off popup of the analysers and the time-domain scope.
#include <string>
#include <vector>

#include "config/audio_io_settings.h"
#include "config/user_config.h"
#include "engine/fft_filter_graph.h"
#include "engine/circuit_components.h"
#include "engine/circuit_editor.h"
#include "engine/circuit_nodes.h"
#include "engine/circuit_popup_rows.h"
#include "engine/circuit_switching.h"
#include "engine/node_rates.h"
#include "dsp/timestamp_resampler.h"
#include "engine/processing_chain.h"
#include "engine/sound_thread.h"

namespace {

using namespace circuit_rows;

// Describes popups as a table of rows and fills in the captions and ticks that change. BuildRows
// ties the rows to settings, prompts, pages and the handlers before it, and CIRCUIT_InputSidePopup
// later writes the current state under the same item names. Handlers that change a setting return
// 1, while those that only open a window return 0. The settings live in UConfig, and the handlers
// reach other windows through CIRCUIT_DialogHooks, whose entries may be null.
constexpr const char* kAdc = "Popup_ADC";
constexpr const char* kPreProc = "Popup_PreProc";
// The path of a submenu is its parent menu, a slash and the name of the Submenu row that opens it,
// so that row's name and this string have to change together.
constexpr const char* kShift = "Popup_PreProc/MI_PrePro_ShiftFreq";
constexpr const char* kDecimate = "Popup_PreProc/MI_PrePro_DecimateBy";
constexpr const char* kOnOff = "Popup_On_Off_Show";

int32_t* InputOn(C) { return &UConfig.StartSoundInput; }
// Used by a row in the converter popup and by one in the preprocessor popup. Both invert the same
// setting, and both popups take their tick from it.
int32_t* SwapChannels(C) { return &UConfig.IQInputSwapChannels; }
int32_t* IqAdjust(C) { return &UConfig.IQInputAdjustEnable; }
// Shared by the five "Decimate by" rows, which differ only in the value they store: 1, 2, 4, 8 or
// 16.
int32_t* Divisor(C) { return &UConfig.SampleRateDivisor; }

// A hook that is not installed gives 0, the same answer as a window that did not show. The click
// handlers ignore the result, so a click then has no effect.
int ShowConfigPage(const char* page)
{
    return CIRCUIT_DialogHooks.ShowConfigPage != nullptr ? CIRCUIT_DialogHooks.ShowConfigPage(page) : 0;
}

int ShowSRCalibPage(const char* page, const char* dropDown = nullptr)
{
    return CIRCUIT_DialogHooks.ShowSRCalibPage != nullptr ? CIRCUIT_DialogHooks.ShowSRCalibPage(page, dropDown) : 0;
}

int ConfigureAdc(T_CircuitPopupContext&)
{
    // The input kind is loaded from an atomic at the moment of the click, so the page fits the
    // input in use then, whatever it was when the rows were built.
    ShowConfigPage(SOUND_InputKind.load() == SOUND_IO_AD_SERVER ? "TS_AudioServer" : "TS_AudioSettings");
    return 0;
}

int PreprocessorHeadline(T_CircuitPopupContext&)
{
    // With the resampling mode at 0 a click on the headline does nothing, as there is no
    // resampling to configure.
    if (UConfig.ResampleInputMode > 0) ShowSRCalibPage("TS_SRCalibrator");
    return 0;
}

// The resampling mode is chosen in the calibrator's window: its list is dropped down there.
int ResampleInput(T_CircuitPopupContext&)
{
    ShowSRCalibPage("TS_SRCalibrator", "Cb_SyncdResample");
    return 0;
}

// Refused with 0 while the context reports something busy. Otherwise zero becomes 1 and any other
// value becomes 0. The switch also decides whether the right-hand nodes count as available when
// there is only one input channel.
int SwitchChainMode(T_CircuitPopupContext& c)
{
    if (c.BusyCount != 0) return 0;
    UConfig.ChainBothChannels = UConfig.ChainBothChannels != 0 ? 0 : 1;
    return 1;
}

// One handler per direction, chosen at compile time, because a row stores a plain function. Only
// the shift bit is touched, so the other preprocessor flags keep their values.
template <bool on>
int FrequencyShift(T_CircuitPopupContext&)
{
    if (on) {
        UConfig.InputPreprocFlags |= CFG_INPUT_PREPROC_NCO_SHIFT;
    } else {
        UConfig.InputPreprocFlags &= ~CFG_INPUT_PREPROC_NCO_SHIFT;
    }
    return 1;
}

template <int channel>
int ShowFilter(T_CircuitPopupContext&)
{
    // The channel is set before the window is shown, so the filter window already has the right
    // one when it appears. It is set even when no window hook is installed.
    FFTFILT_SetDisplayedChannel(channel);
    if (CIRCUIT_DialogHooks.ShowWindow != nullptr) CIRCUIT_DialogHooks.ShowWindow(6);
    return 0;
}

// The number serves twice: it is the tag of the trace table and it selects the page. 1 opens the
// sample-rate page, and 2, the other value used in the rows, opens the frequency page.
template <int tag>
int ShowCalibrator(T_CircuitPopupContext&)
{
    CIRCUIT_TraceCall(tag, tag == 1 ? "Trying to open SR calib screen" : "Trying to open Freq-calib screen");
    ShowSRCalibPage(tag == 1 ? "TS_SRCalibrator" : "TS_FOCalibrator");
    return 0;
}

// The On/Off popup's switch of its component: the analysers' and the scope's "active" setting.
int32_t* ActiveSetting(int component)
{
    // Maps a component to the address of its switch. Components 52 and 53 share one setting, so
    // turning either off turns off both. Null means the component has no such switch, and callers
    // test for that before they write or open anything.
    if (component == 50) return &UConfig.Display[0].SpectrumActive;
    if (component == 51) return &UConfig.Display[1].SpectrumActive;
    if (component == 52 || component == 53) return &UConfig.TDScope.Active;
    return nullptr;
}

// Returns 1 only when a switch was found and written. For a component without one, no setting
// changes and the result is 0.
template <int32_t active>
int TurnOnOff(T_CircuitPopupContext& c)
{
    int32_t* setting = ActiveSetting(c.Component);
    if (setting != nullptr) *setting = active;
    // The context's component is cleared once it has been used, so a later command cannot act on
    // it by accident. The pointer has to be fetched before this, because -1 has no setting.
    c.Component = -1;
    return setting != nullptr ? 1 : 0;
}

int NameOrSettings(T_CircuitPopupContext& c)
{
    if (c.Component == 50) ShowConfigPage("TS_Spectrum1");
    return 0;
}

int FindWindow(T_CircuitPopupContext& c)
{
    // 7 is the fallback for every component other than 50 and 51. The test of ActiveSetting below
    // narrows it to 52 and 53, so an unrelated component opens no window.
    const int number = c.Component == 50 ? 1 : (c.Component == 51 ? 2 : 7);
    if (ActiveSetting(c.Component) != nullptr && CIRCUIT_DialogHooks.ShowWindow != nullptr) {
        CIRCUIT_DialogHooks.ShowWindow(number);
    }
    c.Component = -1;
    return 0;
}

// The item names here are also the keys under which the popup functions set captions and ticks, so
// renaming one means changing both places. The texts of items such as "Status: " are placeholders
// that get replaced when the popup is prepared. Rows without a menu belong to controls that are
// clicked directly.
std::vector<T_CircuitMenuItem> BuildRows()
{
    return {
        Row(kAdc, "Menu_ADconverter", "Configure A/D converter..", A::Function, nullptr, 0, ConfigureAdc),
        Row(kAdc, "Menu_ADC_Enabled", "Enabled", A::InvertInt, InputOn, 0, nullptr, F::InputOutputEnabled),
        Row(kAdc, "Menu_ADC_StereoMode", "Stereo Mode", A::OpenPage, nullptr, 0, nullptr, F::Nothing, -1,
            "TS_AudioSettings"),
        Row(kAdc, "Menu_ADCSampleRate", "Nominal Sample Rate = ", A::OpenPage, nullptr, 0, nullptr, F::Nothing, -1,
            "TS_AudioSettings"),
        Row(kAdc, "Menu_ADC_SwapChannels", "Swap left and right input channel", A::InvertInt, SwapChannels),
        Row(kAdc, "Menu_ADC_IQAdjustEnable", "Enable amplitude- and phase adjustment for I/Q input :", A::InvertInt,
            IqAdjust),
        Row(kAdc, "Menu_ADC_IQ_GainAdjust", "I/Q adjustment: balance correction =", A::Prompt, nullptr, 232),
        Row(kAdc, "Menu_ADC_IQ_PhaseAdjust", "I/Q adjustment: phase correction =", A::Prompt, nullptr, 233),
        Row(kAdc, "MI_ADC_ErrorMessage", "(no error detected yet)", A::None),
        Row(kAdc, "Menu_ADC_Help", "Help", A::Help, nullptr, 220),

        Row(kPreProc, "MI_PrePro_Headline", "Configure input preprocessor ...", A::Function, nullptr, 0,
            PreprocessorHeadline),
        Row(kPreProc, "MI_PrePro_SwapLR", "Swap 'L' and 'R' input (for some SDRs)", A::InvertInt, SwapChannels),
        Row(kPreProc, "MI_PrePro_ShiftFreq", "Frequency shift", A::Submenu),
        Row(kShift, "MI_PrePro_FreqShiftOff", "turn off (no frequency shifting)", A::Function, nullptr, 0,
            FrequencyShift<false>),
        Row(kShift, "MI_PrePro_FreqShiftOn", "turn on (activate frequency shifting)", A::Function, nullptr, 0,
            FrequencyShift<true>),
        Row(kShift, "MI_PrePro_SetFreqShift", "modify center frequency...", A::Prompt, nullptr, 234),
        Row(kPreProc, "MI_PrePro_DecimateBy", "Decimate by", A::Submenu),
        Row(kDecimate, "MI_PrePro_DecBy1", "1 (i.e. don't decimate input)", A::SetInt, Divisor, 1),
        Row(kDecimate, "MI_PrePro_DecBy2", "2 (i.e. proc sample rate = half input sample rate)", A::SetInt, Divisor,
            2),
        Row(kDecimate, "MI_PrePro_DecBy4", "4", A::SetInt, Divisor, 4),
        Row(kDecimate, "MI_PrePro_DecBy8", "8", A::SetInt, Divisor, 8),
        Row(kDecimate, "MI_PrePro_DecBy16", "16", A::SetInt, Divisor, 16),
        Row(kPreProc, "MI_PrePro_Resample", "Resample (by SR calibration)", A::Function, nullptr, 0, ResampleInput),
        Row(kPreProc, "MI_PreProc_Help", "Help (on the input pre-processor)", A::Help, nullptr, 905),

        Row(kOnOff, "Pop_OnOff_NameOrSettings", "...", A::Function, nullptr, 0, NameOrSettings),
        Row(kOnOff, "Pop_OnOff_Status", "Status: ", A::None),
        Row(kOnOff, "Pop_TurnOn", "Turn On", A::Function, nullptr, 0, TurnOnOff<1>),
        Row(kOnOff, "Pop_TurnOff", "Turn Off", A::Function, nullptr, 0, TurnOnOff<0>),
        Row(kOnOff, "Pop_FindWindow", "Find Window", A::Function, nullptr, 0, FindWindow),

        // Controls clicked directly.
        Row(nullptr, "Pnl_ChainChannels", "", A::Function, nullptr, 0, SwitchChainMode),
        Row(nullptr, "Pnl_InputMon", "", A::OpenWindow, nullptr, 11),
        Row(nullptr, "Pnl_OutputMon", "", A::OpenWindow, nullptr, 12),
        Row(nullptr, "Pnl_Generator", "", A::OpenWindow, nullptr, 13),
        Row(nullptr, "Pnl_DigiModulator", "", A::OpenWindow, nullptr, 14),
        Row(nullptr, "Pnl_DigiDemod", "", A::OpenWindow, nullptr, 14),
        Row(nullptr, "Pnl_Filter1Left", "", A::Function, nullptr, 0, ShowFilter<0>),
        Row(nullptr, "Pnl_Filter1Right", "", A::Function, nullptr, 0, ShowFilter<1>),
        Row(nullptr, "Shp_Filt1Qin", "", A::Function, nullptr, 0, ShowFilter<0>),
        Row(nullptr, "Shp_FiltQout", "", A::Function, nullptr, 0, ShowFilter<0>),
        Row(nullptr, "Pnl_SRCalib", "", A::Function, nullptr, 0, ShowCalibrator<1>),
        Row(nullptr, "Pnl_FOCalib", "", A::Function, nullptr, 0, ShowCalibrator<2>),
    };
}

void AdcPopup(const T_CircuitPopupContext& c, T_CircuitPopupState& s)
{
    // Replaces the text "(no error detected yet)" from the row table with the first error item of
    // the context.
    s.Captions["MI_ADC_ErrorMessage"] = c.ConverterErrorItems[0];
    // Both variants are written each time, so the normal caption returns once the file or stream
    // no longer replaces the converter.
    s.Captions["Menu_ADconverter"] = UConfig.ConsADCactive != 0 ? "A/D converter: REPLACED BY AUDIO FILE/STREAM.."
                                                                 : "Configure A/D converter..";
    s.Checked["Menu_ADC_Enabled"] = UConfig.StartSoundInput != 0;
    s.Checked["Menu_ADC_StereoMode"] = UConfig.ADC_Channels >= 2;
    // Shows the rate of node L0 cut to whole samples: 47999.6 appears as 47999.
    s.Captions["Menu_ADCSampleRate"] =
        "Nominal ADC Sample Rate = " + std::to_string(static_cast<long long>(SOUND_GetNodeSampleRate(NODE_L0))) + " S/sec";
    s.Checked["Menu_ADC_SwapChannels"] = UConfig.IQInputSwapChannels != 0;
    s.Checked["Menu_ADC_IQAdjustEnable"] = UConfig.IQInputAdjustEnable != 0;
    s.Captions["Menu_ADC_IQ_GainAdjust"] =
        "I/Q adjustment: balance corr. = " + CIRCUIT_PopupNumber("#0.000", UConfig.IQAdjustBalance) + " %";
    s.Captions["Menu_ADC_IQ_PhaseAdjust"] =
        "I/Q adjustment: phase offset = " + CIRCUIT_PopupNumber("0.000", UConfig.IQAdjustPhase) + " \u00b0";
}

// Fills the items of the two submenus as well, so their ticks are set when the parent menu is
// prepared and not when a submenu path is passed.
void PreProcPopup(T_CircuitPopupState& s)
{
    const bool shift = (UConfig.InputPreprocFlags & CFG_INPUT_PREPROC_NCO_SHIFT) != 0;
    s.Checked["MI_PrePro_ShiftFreq"] = shift;
    // Any divisor up to 1 counts as no decimation. The caption then shows the resampler's ratio if
    // resampling is on, or 1 if it is off, and the shift is announced as impossible.
    if (UConfig.SampleRateDivisor <= 1) {
        double ratio = 1.0;
        if (UConfig.ResampleInputMode > 0) ratio = static_cast<double>(RESAMPLER_GetRatio(&SOUND_InputResampler));
        s.Captions["MI_PrePro_DecimateBy"] = "Resample/decimate by " + CIRCUIT_PopupNumber("#0.00####", ratio);
        s.Checked["MI_PrePro_DecimateBy"] = false;
        s.Captions["MI_PrePro_ShiftFreq"] = "Frequency shift : impossible without decimation";
    } else {
        s.Captions["MI_PrePro_DecimateBy"] = "Decimate by " + std::to_string(UConfig.SampleRateDivisor);
        s.Checked["MI_PrePro_DecimateBy"] = true;
        // The frequency stays visible while the shift is off, with "  (OFF)" added, so the stored
        // value can be seen before it is activated.
        s.Captions["MI_PrePro_ShiftFreq"] = "Shift Freq down by " +
                                            CIRCUIT_PopupNumber("##0.0###", UConfig.InputPreprocNCOFreq) + " Hz" +
                                            (shift ? "" : "  (OFF)");
    }
    const int32_t divisors[] = {1, 2, 4, 8, 16};
    // Builds the item name from the number, so 4 addresses "MI_PrePro_DecBy4". At most one item is
    // ticked, and a divisor outside the list, for instance 3, leaves all five without a tick.
    for (int32_t d : divisors) s.Checked["MI_PrePro_DecBy" + std::to_string(d)] = UConfig.SampleRateDivisor == d;
    s.Checked["MI_PrePro_FreqShiftOff"] = !shift;
    s.Checked["MI_PrePro_FreqShiftOn"] = shift;
    s.Checked["MI_PrePro_SwapLR"] = UConfig.IQInputSwapChannels != 0;
    std::string mode;
    const int32_t m = UConfig.ResampleInputMode;
    // A disabled calibration takes precedence: even with mode 2 the caption says "disabled".
    if (UConfig.SrCalEnabled == 0) {
        mode = "disabled";
    } else if (m >= 0 && m <= 2) {
        // The range test above protects this index. Mode 1 gives "all except sync-input", while a
        // stored 5 falls through to "? mode 5 ?".
        const char* const modes[] = {"off", "all except sync-input", "enabled"};
        mode = modes[m];
    } else {
        mode = "? mode " + std::to_string(m) + " ?";
    }
    s.Captions["MI_PrePro_Resample"] = "Resample (by SR calib) : " + mode;
}

void OnOffPopup(const T_CircuitPopupContext& c, T_CircuitPopupState& s)
{
    // Without a known component the state is left as it came, and the row's own texts remain.
    if (ActiveSetting(c.Component) == nullptr) return;
    s.Captions["Pop_OnOff_NameOrSettings"] = std::string(CIRCUIT_GetComponentName(c.Component)) + "...";
    s.Captions["Pop_OnOff_Status"] = std::string("Status: ") + SOUND_ComponentStateName(c.Component);
}

}  // namespace

// The table is built on the first call and then kept for the whole run, so the reference stays
// valid. State that varies must therefore go into the popup state and not into the rows.
const std::vector<T_CircuitMenuItem>& CIRCUIT_InputSideRows()
{
    static const std::vector<T_CircuitMenuItem> rows = BuildRows();
    return rows;
}

// The state is only added to, and a menu name not handled here leaves it untouched, so the
// function can be called for any popup.
void CIRCUIT_InputSidePopup(const std::string& menu, T_CircuitPopupContext& context, T_CircuitPopupState& s)
{
    if (menu == kAdc) AdcPopup(context, s);
    if (menu == kPreProc) PreProcPopup(s);
    if (menu == kOnOff) OnOffPopup(context, s);
}
