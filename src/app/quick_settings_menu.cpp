// The "Quick Settings" menu.
#include "app/quick_settings_menu.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "analysis/direction_finder.h"
#include "app/adapt_config.h"
#include "app/colour_controls.h"
#include "app/frequency_fields.h"
#include "app/help_menu.h"
#include "app/flag_list_edit.h"
#include "app/main_form.h"
#include "app/sound_thread_start.h"
#include "app/sr_calibration_question.h"
#include "app/string_edit.h"
#include "app/user_menus.h"
#include "app/user_settings_files.h"
#include "app/window_registry.h"
#include "config/analyser_settings.h"
#include "config/color_df_settings.h"
#include "config/config_store.h"
#include "config/data_folders.h"
#include "config/macro_settings.h"
#include "config/digimode_settings.h"
#include "config/action_settings.h"
#include "config/blackbox_settings.h"
#include "config/display_settings.h"
#include "config/export_gps_settings.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/preset_templates.h"
#include "config/quick_settings.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "devices/perseus_control.h"
#include "digimodes/digimode_channels.h"
#include "digimodes/terminal_requests.h"
#include "display/frequency_list.h"
#include "display/display_arrangement.h"
#include "display/display_layout.h"
#include "display/spectrum_frequencies.h"
#include "display/palettes.h"
#include "display/reassigned_cells.h"
#include "engine/circuit_switching.h"
#include "engine/signal_generator.h"
#include "engine/sound_module.h"
#include "script/interpreter_context.h"
#include "util/small_dialogs.h"

const T_QuickSettingsMenuItem kQuickSettingsMenu[] = {
    {"MI_TwoToneTest", "Two Tone Test (IMD3)"},
    {"MI_SINAD_Test", "SINAD Test (1 kHz)"},
    {"MI_TestSigGen", "Audio Test Signal Generator"},
    {"", ""},
    {"Menu_SlowCW1", "Slow CW, 1 sec/dot"},
    {"Menu_SlowCW3", "Slow CW, 3 sec/dot"},
    {"Menu_SlowCW10", "Slow CW, 10 sec/dot"},
    {"Menu_SlowCW30", "Slow CW, 30 sec/dot"},
    {"Menu_SlowCW60", "Slow CW, 60 sec/dot"},
    {"Menu_SlowCW120", "Slow CW, 120 sec/dot"},
    {"MI_Info_ModesWithSRcalib", "'Very slow' modes with SR calibration per MSK:"},
    {"Menu_Slow_CAL_60_4", "60 sec/step, 4 mHz resolution, with SR CAL"},
    {"Menu_Slow_CAL_120_2", "120 sec/step, 2 mHz resolution, with SR CAL"},
    {"Menu_Slow_CAL_600_1", "600 sec/step, 1 mHz resolution, with SR CAL"},
    {"QSMenu_MtHell10Hz", "MT HELL, 0.7 sec/pixel, 10 Hz BW"},
    {"QSMenu_MtHell5Hz", "MT HELL, 1.5 sec/pixel, 5 Hz BW"},
    {"Menu_FastCW1", "Fast Morse \"Tape Reader\""},
    {"MI_QS_NarrowCWFilter", "Narrow CW filter, adjustable with frequency-markers"},
    {"", ""},
    {"QSMenu_IQWater48", "SDR on stereo soundcard, broadband display, 48 kHz  sample rate"},
    {"QSMenu_IQWater96", "SDR on stereo soundcard, broadband display, 96 kHz sample rate"},
    {"QSMenu_IQWater48AudioOut", "SDR on stereo soundcard, 48 kHz sampling, downconverter, adjustable filter"},
    {"QSMenu_SdrIqWater196", "SDR-IQ, 196 kHz sampling rate, waterfall + spectrum only"},
    {"QSMenu_SdrIqSSB_USB", "SDR-IQ, 37 kHz sampling rate, downconverter, adjustable filter"},
    {"QSMenu_SdrIq_VLF", "SDR-IQ, 37 kHz sampling rate, as VLF station monitor"},
    {"QSMenu_PerseusIqWater500", "PERSEUS, 125 kHz sampling, downconverter, adjustable filter"},
    {"QSMenu_Perseus_500kHz", "PERSEUS, 500 kHz sampling, waterfall + spectrum only"},
    {">ColourDirectionFinder", "Colour Direction Finder"},
    {"QSMenu_CDF_TwoLoops_CurrentParams", "Two loops, using current FFT parameters"},
    {"QSMenu_CDF_HybridCombi_CurrentParams", "2 loops + 1 E-field ant, current FFT params"},
    {"<", ""},
    {"", ""},
    {"QSMenu_Tweeks", "Sferics and Tweeks (fast broadband waterfall)"},
    {"QSMenu_TweeksFiltered", "Sferics, Tweeks, Whistlers with filtered audio output"},
    {"QSMenu_TweeksFilteredRASpec", "  \" \" \" , with Reassigned spectrogram display"},
    {"QSM_AnimalVoices", "Animal Voices (non-scrolling medium speed waterfall)"},
    {"QSM_BatConverter", "Bat Converter (fast spectrogram + downconverter)"},
    {">Hydrophone", "Hydrophone (PALAOA)"},
    {"QSM_PALAOA_Mono", "simple, monophone"},
    {"QSM_PALAOA_2Chn", "two channels, separate spectrograms"},
    {"QSM_PALAOA_Stereo", "stereo, cyan/red composite spectrogram"},
    {"<", ""},
    {"MI_MusicalNotes", "Logarithmic display with Musical Note Frequencies"},
    {"MI_BassNotes", "\" \" \",  bass frequency range only"},
    {"MI_AllPianoNotes", " \" \" \", show all 88 piano key notes ( A0 .. C8 )"},
    {"MI_QS_ReassignedVoiceSpectrogram", "Voices (reassigned, log frequency scale)"},
    {">ReassignedSpectrograms1", "Reassigned Spectrograms"},
    {"MI_QS_UseReassignedSpectrogram", "Time- and  Frequency reassigned display"},
    {"MI_QS_OnlyFreqReassigned", "Frequency- but not time-reassigned display"},
    {"MI_QS_UseClassicSpectrogram", "Classic spectrogram (not reassigned)"},
    {"<", ""},
    {"MI_QS_ChirpRadar", "Chirp Radar Experiment"},
    {"MI_QS_EbNaut_rx", "EbNaut Receiver (decimating wave file recorder)"},
    {"QSMenu_PredefDigimodes", "Predefined digimodes ..."},
    {"", ""},
    {"QSMenu_FactorySettings", "Restore all \"factory\" settings"},
    {"QSMenu_User1", "for rent #1"},
    {"QSMenu_User2", "for rent #2"},
    {"QSMenu_User3", "for rent #3"},
    {"QSMenu_User4", "#4"},
    {"QSMenu_User5", "#5"},
    {"QSMenu_User6", "#6"},
    {"QSMenu_User7", "#7"},
    {"QSMenu_User8", "#8"},
    {"QSMenu_User9", "#9"},
    {"QSMenu_User10", "#10"},
    {"QSMenu_UserDefined", "Load && Create user-def'd entries..."},
};
const int kQuickSettingsMenuSize = static_cast<int>(sizeof kQuickSettingsMenu / sizeof kQuickSettingsMenu[0]);

namespace {

constexpr int HELP_QUICK_SETTINGS = 1040;
constexpr int ANSWER_YES = 1;
constexpr int ANSWER_NO = 4;
constexpr int ANSWER_CANCEL = 2;

T_DisplayConfig& D()
{
    return UConfig.Display[0];
}

void CopyFirstFftChannelToSecond()
{
    UConfig.Analyser[0].Channel[1] = UConfig.Analyser[0].Channel[0];
}

bool RateSelectable()
{
    return IsNotSdrInputKind(CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver));
}

void Flags()
{
    ConfigChangeFlags = 0xFFFF;
}

void ApplyAndReopen(T_MainWindow& form)
{
    Flags();
    AdaptConfig(form);
    SOUND_RequestInitAudioDevices();
}

void HideBottomBar(T_MainWindow& form)
{
    if (form.Hooks.HideBottomPanel) form.Hooks.HideBottomPanel();
    form.ResizePending = 1;
}

void SetMenuText(const char* text)
{
    std::snprintf(UConfig.MenuText, sizeof UConfig.MenuText, "%s", text);
}

// *rate?*: the question where the rate is selectable; false when cancelled.
bool RateQuestionWhereSelectable(T_MainWindow& form)
{
    return !RateSelectable() || AskSampleRateChange(form) != ANSWER_CANCEL;
}

void FinishQuickSettings(T_MainWindow& form)
{
    Flags();
    if (UConfig.StartDigitalFilter != 0) ShowWindowByNumber(6, APP_SHOW_RESTORE);
    AdaptConfig(form);
    SOUND_RequestInitAudioDevices();
}

void MusicalNotes(T_MainWindow& form, double fmin, double fmax, const char* name)
{
    CFG_ApplyQuickSettings(CFG_QS_ANIMAL_VOICES, 0, 0);
    CFG_SetInputSampleRate(22050);
    UConfig.Analyser[0].Channel[0].NrOfSamples = 4096;
    CopyFirstFftChannelToSecond();
    T_DisplayConfig& d = D();
    std::snprintf(d.Section[0].WaterColorPalette, sizeof d.Section[0].WaterColorPalette, "%s",
                  CFG_GetPaletteFilePath("sunrise").c_str());
    d.Section[0].FreqMin = fmin;
    d.Section[0].FreqMax = fmax;
    d.Section[0].AmplMin = -130;
    d.Section[0].AmplMax = 0;
    d.SpectrumOrient = 0;
    d.SpectrumStyleNPos = 2;
    d.SplitFreqScale = 0;
    d.AmplitudeBar = 0;
    d.SpecGraphArea = 200;
    d.DrawingOptions = 10;
    d.WaterTimeGrid = 3;
    d.TimeGridStyle = 2;
    d.WaterFreqGrid = 0;
    d.LogFreqScale = 1;
    d.WaterLineWidth = 1;
    d.WaterScrollEnabled = 1;
    d.AutoScrollSpeed = 1;
    d.AutoScrollOverlap = 3;
    d.FreqScaleFixedSize = 0;
    d.FreqScaleOptions = 0x21;
    std::snprintf(UConfig.FrequencyListFile, sizeof UConfig.FrequencyListFile, "%s",
                  "frequencies\\piano_key_notes.txt");
    FREQLIST_LoadFiles(UConfig.FrequencyListFile);
    SetMenuText(name);
    RASP_SetMode(3);
    ApplyAndReopen(form);
}

// Symbol rate (baud) and frequency shift (Hz) of QRSS and DFCW with d seconds per dot.
void QrssTiming(int d, bool dfcw, double* symbolRate, double* shift)
{
    switch (d) {
        case 1: *symbolRate = 1.0; *shift = 5.0; return;
        case 3: *symbolRate = dfcw ? 0.3 : 0.3333; *shift = 2.0; return;
        case 10: *symbolRate = 0.1; *shift = 0.66; return;
        case 30: *symbolRate = 0.03333; *shift = 0.2; return;
        case 60: *symbolRate = 0.01667; *shift = 0.1; return;
        default: *symbolRate = 1.0 / d; *shift = 6.0 / d; return;
    }
}

// The QRSS transmit set-up of a digimode channel (d seconds per dot, centre frequency f): asked
// first, then its options in the check list, then the channel's settings, and its terminal opens.
void ConfigureQrssTerminal(T_MainWindow& form, int channel, int d, double f)
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "Also configure the digimode terminal to TRANSMIT QRSS%d\r\n or DFCW%d with an audio center "
                  "frequency of %6.1lf Hz ?",
                  d, d, f);
    if (!form.Hooks.AskYesNoCancel || form.Hooks.AskYesNoCancel("Telvoro", text) != ANSWER_YES) return;
    if (channel < 0 || channel >= CFG_NUM_DIGIMODE_CHANNELS) return;
    if (!DIGIMODE_Initialised.load()) DIGIMODE_Init();
    t_DigM_Settings& s = DigiModeSettings[channel];
    constexpr int32_t kDfcw = 1, kSoftEdges = 2, kBeacon = 4;
    int32_t options = (s.Modulation == DIGIM_MOD_A_FSK ? kDfcw : 0) | (s.pulse_shaping == 1 ? kSoftEdges : 0) |
                      (s.BeaconMode != 0 ? kBeacon : 0);
    static const T_FlagListEntry kOptions[] = {{kDfcw, "DFCW (dual-frequency morse, not QRSS)"},
                                               {kSoftEdges, "soft amplitude transitions (avoid clicks)"},
                                               {kBeacon, "Beacon mode (repeat transmission endlessly)"}};
    if (!FLAGLIST_EditFlags("Select DFCW / QRSS transmit options",
                            "You can 'tweak' the settings in the terminal's menu later.", 223, kOptions, 3, &options)) {
        return;
    }
    s.OperMode = DIGIM_OPMODE_CHARACTERS;
    s.Modulation = (options & kDfcw) != 0 ? DIGIM_MOD_A_FSK : DIGIM_MOD_ASK;
    s.CodesetNr = DIGIM_CODESET_MORSE;
    s.BitEncoding = 1;
    if ((options & kSoftEdges) != 0) {
        s.pulse_shaping = 1;
        s.shape_percent = s.Modulation == DIGIM_MOD_A_FSK ? 10.0 : 25.0;
    } else {
        s.pulse_shaping = 0;
    }
    s.BeaconMode = (options & kBeacon) != 0 ? 1 : 0;
    s.output_level = 75.0;
    s.use_afc = 0;
    s.fc_rx = f;
    s.fc_tx = f;
    QrssTiming(d, s.Modulation == DIGIM_MOD_A_FSK, &s.symbol_rate, &s.f_shift);
    s.fc_stepwidth = s.f_shift;
    // The engine and the terminal take the new settings (the terminal with its Hell font).
    TerminalSettingsChanged[channel].store(1);
    TerminalRefreshRequest[channel].store(1);
    ShowTerminalForm(channel, 3);
}

void SlowCw(T_MainWindow& form, uint32_t preset, int d, double p2)
{
    if (!RateQuestionWhereSelectable(form)) return;
    double f = UConfig.PrefRxAudioCenterFreq;
    if (AskAudioCenterFreq(form, &f, HELP_QUICK_SETTINGS) == 0) return;
    CFG_ApplyQuickSettings(preset, f, p2);
    ConfigureQrssTerminal(form, 0, d, f);
    Flags();
}

void TestSignal(T_MainWindow& form, uint32_t preset, double p1, double p2)
{
    if (AskSampleRateChange(form) == ANSWER_CANCEL) return;
    CFG_ApplyQuickSettings(preset, p1, p2);
    Flags();
    ShowWindowByNumber(5, APP_SHOW_RESTORE);
    ShowGeneratorForm(1);
}

void LoadSettingsFile(T_MainWindow& form, const char* name)
{
    const std::string path = CFG_GetDataSubfolder("configurations") + "/" + name;
    SPECDISP_LoadSettings(form, path.c_str());
    SPECDISP_AddRecentSettingsFile(form, path.c_str());
}

void FactorySettings(T_MainWindow& form)
{
    if (!form.Hooks.AskYesNoCancel ||
        form.Hooks.AskYesNoCancel("Telvoro",
                                  "Are you sure to restore all\r\ndefault \"factory\" settings ?\r\n (except the "
                                  "\"system\" settings)") != ANSWER_YES) {
        return;
    }
    CFG_ApplyQuickSettings(CFG_QS_DEFAULTS, 0, 0);
    form.SelectedDisplaySection = 0;
    SetDefaultMacroButtons();
    UConfig.LeftCtrls = 1;
    form.ResizePending = 1;
    UConfig.Export.Active = 0;
    for (int channel = 0; channel < 6; ++channel) SPECDISP_InitPalette(channel);
    Flags();
    RefreshPaletteControls(form);
    for (int channel = 0; channel < 6; ++channel) SPECDISP_ApplyContrastBrightness(0, channel);
    AdaptConfig(form);
    SOUND_ApplyCircuitSettings();
    UConfig.FftGraphFmin = 0;
    UConfig.FftGraphFmax = UConfig.SampleRate / 2;
    GENERATOR_InitArbitraryWaveform();
    UpdateFreqScaleControls(form, form.SelectedDisplaySection, 0);
    DisplayUpdateRequests[18] |= 2;
}

// The receiver items select their receiver as input unless a receiver or plug-in is selected
// already.
void ChooseReceiver(const char* name)
{
    const int32_t kind = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver);
    if (kind == CFG_INPUT_SDR_IQ || kind == CFG_INPUT_PERSEUS || kind == CFG_INPUT_DLL) return;
    std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "%s", name);
}

void ChoosePerseusReceiver()
{
    ChooseReceiver("Perseus");
}

// What both Perseus items set after the preset: the receiver's panel, its options and front end.
void PresetPerseusReceiver()
{
    UConfig.Analyser[0].Channel[0].NrOfSamples = 65536;
    CopyFirstFftChannelToSecond();
    D().FreqScaleOptions |= 0x20;
    UConfig.ResampleQuality1 = 0;
    UConfig.ReceiverPanelPosition.Visible = 1;
    UConfig.SdrOptions = 3;
    UConfig.PerseusRFgain_dB = -10;
    UConfig.PerseusPreselectorNr = 11;
    UConfig.PerseusRefFrequency = 198000.0;
}

void PerseusIqWater500(T_MainWindow& form)
{
    ChoosePerseusReceiver();
    const double rate = CFG_GetNearestSupportedSampleRate(MConfig.AudioInputDeviceOrDriver, 125000);
    UConfig.ADC_Channels = 2;
    UConfig.StartSignalGenerator = 0;
    for (T_BlackboxConfig& box : UConfig.Blackbox) box.CompType = 0;
    CFG_ApplyQuickSettings(CFG_QS_DC_RECEIVER, rate, 0);
    PresetPerseusReceiver();
    UConfig.SampleRate = 11025;
    UConfig.PerseusBitstreamNr = 0;
    CFG_PresetIQFftFilters(3000, 1500);
    CFG_PresetFilterMarkers();
    ApplyAndReopen(form);
}

void Perseus500kHz(T_MainWindow& form)
{
    ChoosePerseusReceiver();
    UConfig.ADC_Channels = 2;
    UConfig.UseDifferentOutputSR = 1;
    UConfig.StartSoundOutput = 0;
    UConfig.StartDigitalFilter = 0;
    UConfig.NominalOutputSampleRate = 11025;
    CFG_ApplyQuickSettings(CFG_QS_DC_RECEIVER, 500000, 0);
    PresetPerseusReceiver();
    UConfig.InputPreprocFlags = 0;
    UConfig.InputPreprocNCOFreq = 0.0;
    UConfig.PerseusBitstreamNr = 2;
    UConfig.NcoFreqHz = 10700000.0;
    ApplyAndReopen(form);
}

void SdrIqWater196(T_MainWindow& form)
{
    ChooseReceiver("SDR-IQ / SDR-14");
    const bool sdrIq = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver) == CFG_INPUT_SDR_IQ;
    const double rate = sdrIq ? 196000.0 : CFG_GetNearestSupportedSampleRate(MConfig.AudioInputDeviceOrDriver, 196000);
    UConfig.ADC_Channels = 2;
    UConfig.SdrIqFilterNr = 12;
    UConfig.UseDifferentOutputSR = 1;
    UConfig.NominalOutputSampleRate = 11025;
    CFG_ApplyQuickSettings(CFG_QS_DC_RECEIVER, rate, 0);
    D().FreqScaleOptions |= 0x20;
    UConfig.ReceiverPanelPosition.Visible = 1;
    UConfig.SdrOptions = 3;
    ApplyAndReopen(form);
}

// The SDR-IQ at 37 kHz with the I/Q filter: variant 0 for SSB, 1 as a VLF station monitor.
void SdrIq37k(T_MainWindow& form, int variant)
{
    ChooseReceiver("SDR-IQ / SDR-14");
    const double rate = CFG_GetNearestSupportedSampleRate(MConfig.AudioInputDeviceOrDriver, 37793);
    UConfig.ADC_Channels = 2;
    UConfig.StartSignalGenerator = 0;
    for (T_BlackboxConfig& box : UConfig.Blackbox) box.CompType = 0;
    UConfig.UseDifferentOutputSR = 1;
    UConfig.NominalOutputSampleRate = 11025;
    CFG_ApplyQuickSettings(CFG_QS_DC_RECEIVER, rate, 0);
    UConfig.Analyser[0].Channel[0].NrOfSamples = 8192;
    CopyFirstFftChannelToSecond();
    D().FreqScaleOptions |= 0x20;
    UConfig.SampleRate = 11025;
    UConfig.SdrIqFilterNr = 2;
    UConfig.ReceiverPanelPosition.Visible = 1;
    UConfig.SdrOptions = 3;
    CFG_PresetIQFftFilters(3000, 1500);
    CFG_PresetFilterMarkers();
    if (variant == 1) {
        D().SpectrumOrient = 0;
        D().SpectrumStyleNPos = 1;
        UConfig.NcoFreqHz = 17000.0;
        D().Section[0].FreqMin = -6000.0;
        D().Section[0].FreqMax = 12000.0;
        UConfig.SampleRate = 22050;
        UConfig.NominalOutputSampleRate = 22050;
        CFG_PresetIQFftFilters(100, 650);
        T_FftFilterConfig& filter = UConfig.FftFilters.Filter[0];
        CFG_CopyFftFilterTemplate(2, &filter);  // the narrow I/Q filter around 650 Hz
        filter.FftFilterFC = 650.0;
        filter.FftFilterBW = 250.0;
        filter.FftFreqShift = 6367.0;
        UConfig.FftFilters.Filter[1] = filter;
    }
    ApplyAndReopen(form);
}

void SetMacroButton(int index, const char* caption, const char* commands, int32_t options)
{
    T_MacroDef& button = MacroButtonTable[index];
    std::snprintf(button.Caption, sizeof button.Caption, "%s", caption);
    std::snprintf(button.Commands, sizeof button.Commands, "%s", commands);
    button.Options = options;
}

// The sferics presets' common extras: the first digimode channel prepared to send Hell text into
// the output, and a periodic capture action (not yet active) that stamps the time.
void PresetSfericsCapture()
{
    DIGIMODE_SetHellPreset(0, 12345.0, 4.0);
    DigiModeSettings[0].ModulatorDest1 = 1;
    T_PeriodicActionConfig& a = UConfig.PeriodicActions;
    a.Time_From = 0.0;
    a.Time_To = 86399.0;
    a.TimeInterval = 60.0;
    a.TimerActive = 0;
    for (auto& line : a.PeriodicAction) line[0] = '\0';
    std::snprintf(a.PeriodicAction[0], sizeof a.PeriodicAction[0], "%s",
                  "di.tx(\"|  \"+str(\"hh:mm:ss\",now)) :  REM send some text with the digimode terminal");
}

void Sferics(T_MainWindow& form)
{
    if (!RateQuestionWhereSelectable(form)) return;
    CFG_ApplyQuickSettings(CFG_QS_SFERICS, 0, 0);
    CFG_AddDefaultURLsToHistory();
    UConfig.Analyser[0].ConnectSpectrumTo = 1;  // circuit node L1
    PresetSfericsCapture();
    Flags();
}

// Sferics with filtered audio output; false when cancelled.
bool ApplyFilteredSfericsPreset(T_MainWindow& form)
{
    if (!RateQuestionWhereSelectable(form)) return false;
    UConfig.ADC_Channels = 1;
    CFG_ApplyQuickSettings(CFG_QS_SFERICS, 0, 0);
    PresetSfericsCapture();
    SetMenuText("Sferics, Tweeks, Whistlers; filtered");
    UConfig.ResampleQuality1 = 1;
    T_AnalyserChannelConfig& c = UConfig.Analyser[0].Channel[0];
    UConfig.Analyser[0].ConnectSpectrumTo = 3;  // circuit node L5, the processed output
    c.NrOfSamples = 2048;
    c.NeedPhaseInfo = 2;
    c.WindowFunc = 2;
    CopyFirstFftChannelToSecond();
    D().AutoScrollSpeed = 1;
    D().WaterScrollEnabled = 0;
    D().SmoothScroll = 1;
    UConfig.ADC_Channels = 1;
    T_BlackboxConfig& box = UConfig.Blackbox[0];
    box.HumFiltTrackAlgo = 11;
    box.HumFiltSlewRate = 0.1;
    box.CompType = 0;
    CFG_PresetGeneratorTones(0);
    CFG_PresetSfericsFftFilter(13000, 6800);
    Flags();
    return true;
}

// QRSS far below a hertz per pixel, its sample rate calibrated against a reference signal (s seconds
// per step, r Hz resolution). Audio processing stops for the questions and starts again in any case.
void ApplyVerySlowPreset(T_MainWindow& form, double s, double r)
{
    if (!RateQuestionWhereSelectable(form)) return;
    SOUND_TerminateAndDeleteThread();
    double f = UConfig.PrefRxAudioCenterFreq;
    if (AskAudioCenterFreq(form, &f, HELP_QUICK_SETTINGS) != 0) {
        UConfig.PrefRxAudioCenterFreq = f;
        UConfig.Analyser[0].Channel[0].CenterFrequency = f;
        AskSrCalibration(form);
        double x = f;
        if (UConfig.SrCalEnabled != 0 && UConfig.SrCalRefFrequency > x) {
            x = UConfig.SrCalRefFrequency;
        }
        switch (CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver)) {
            case CFG_INPUT_PERSEUS:
                UConfig.PerseusBitstreamNr = 0;
                UConfig.SampleRate =
                    static_cast<int32_t>(CPerseusCtrl::SampleRateForRateIndex(MConfig.PerseusAdcClockFrequency, 0));
                break;
            case CFG_INPUT_SDR_IQ:
                UConfig.SdrIqFilterNr = 2;
                UConfig.SampleRate = 37793;
                break;
            default: {
                const int r0 = CFG_PickStandardSampleRate(x + 100);
                if (UConfig.SampleRate < r0) {
                    const int chosen = SelectSoundcardSampleRate(r0);
                    if (chosen > 100) UConfig.SampleRate = chosen;
                }
                break;
            }
        }
        CFG_ApplyQuickSettings(CFG_QS_QRSS_WITH_SR_CAL, s, r);
        FREQLIST_LoadFiles(UConfig.FrequencyListFile);
        SetMacroButton(0, "\"Capture now\"", "capture(\"capt\"+str(\"YYMMDDhhmmss\",now)+\".jpg\")", 1);
        SetMacroButton(1, "str(\"YYYY-MM-DD hh:mm:ss\",now)", "", 2);
        char peak[200];
        std::snprintf(peak, sizeof peak, "\"peak at \"+str(\"###0.00 Hz\",peak_f(%d,%d))", static_cast<int>(f - 0.5),
                      static_cast<int>(f + 1.5));
        SetMacroButton(2, peak, "", 2);
        Flags();
    }
    SOUND_RequestInitAudioDevices();
    StartAudioProcessing();
}

using T_Item = std::function<void(T_MainWindow&)>;

// The colour direction finder with the current FFT parameters, for one antenna arrangement.
void ColourDirectionFinder(T_MainWindow& f, int32_t antennaSetup)
{
    if (!RateQuestionWhereSelectable(f)) return;
    CDF_ApplyAnalyserPreset();
    ColorDFConfig.AntennaSetup = antennaSetup;
    Flags();
}

const std::map<std::string, T_Item>& Items()
{
    static const std::map<std::string, T_Item> items = {
        {"MI_TwoToneTest", [](T_MainWindow& f) { TestSignal(f, CFG_QS_TWO_TONE_TEST, 1200, 1700); }},
        {"MI_SINAD_Test", [](T_MainWindow& f) { TestSignal(f, CFG_QS_SINAD_TEST, 1000, 0); }},
        {"MI_TestSigGen", [](T_MainWindow& f) { TestSignal(f, CFG_QS_AF_GENERATOR, 1000, 0); }},
        {"Menu_SlowCW1", [](T_MainWindow& f) { SlowCw(f, CFG_QS_SLOW_CW_1S, 1, 0); }},
        {"Menu_SlowCW3", [](T_MainWindow& f) { SlowCw(f, CFG_QS_SLOW_CW_3S, 3, 0); }},
        {"Menu_SlowCW10", [](T_MainWindow& f) { SlowCw(f, CFG_QS_SLOW_CW_10S, 10, 0); }},
        {"Menu_SlowCW30", [](T_MainWindow& f) { SlowCw(f, CFG_QS_SLOW_CW_LONG, 30, 30); }},
        {"Menu_SlowCW60", [](T_MainWindow& f) { SlowCw(f, CFG_QS_SLOW_CW_LONG, 60, 60); }},
        {"Menu_SlowCW120", [](T_MainWindow& f) { SlowCw(f, CFG_QS_SLOW_CW_LONG, 120, 120); }},
        {"QSMenu_MtHell10Hz",
         [](T_MainWindow& f) {
             if (!RateQuestionWhereSelectable(f)) return;
             double fc = UConfig.PrefRxAudioCenterFreq;
             if (AskAudioCenterFreq(f, &fc, HELP_QUICK_SETTINGS) == 0) return;
             CFG_ApplyQuickSettings(CFG_QS_MT_HELL_10HZ, fc, 0);
             Flags();
         }},
        {"QSMenu_MtHell5Hz",
         [](T_MainWindow& f) {
             if (!RateQuestionWhereSelectable(f)) return;
             double fc = UConfig.PrefRxAudioCenterFreq;
             if (AskAudioCenterFreq(f, &fc, HELP_QUICK_SETTINGS) == 0) return;
             CFG_ApplyQuickSettings(CFG_QS_MT_HELL_5HZ, fc, 0);
             Flags();
         }},
        {"MI_Info_ModesWithSRcalib", [](T_MainWindow&) {}},  // a heading of the three items below
        {"Menu_Slow_CAL_60_4", [](T_MainWindow& f) { ApplyVerySlowPreset(f, 60, 0.004); }},
        {"Menu_Slow_CAL_120_2", [](T_MainWindow& f) { ApplyVerySlowPreset(f, 120, 0.002); }},
        {"Menu_Slow_CAL_600_1", [](T_MainWindow& f) { ApplyVerySlowPreset(f, 600, 0.001); }},
        {"QSMenu_Tweeks", Sferics},
        {"QSMenu_TweeksFiltered",
         [](T_MainWindow& f) {
             if (ApplyFilteredSfericsPreset(f)) CFG_AddDefaultURLsToHistory();
         }},
        {"QSMenu_TweeksFilteredRASpec",
         [](T_MainWindow& f) {
             if (!ApplyFilteredSfericsPreset(f)) return;
             RASP_SetMode(3);
             D().AutoScrollOverlap = 2;
             UConfig.Analyser[0].Channel[0].NrOfSamples = 1024;
             CFG_AddDefaultURLsToHistory();
         }},
        {"Menu_FastCW1",
         [](T_MainWindow& f) {
             if (!RateQuestionWhereSelectable(f)) return;
             CFG_ApplyQuickSettings(CFG_QS_MORSE_TAPE, 0, 0);
             Flags();
             HideBottomBar(f);
         }},
        {"MI_QS_NarrowCWFilter",
         [](T_MainWindow& f) {
             if (!RateQuestionWhereSelectable(f)) return;
             CFG_ApplyQuickSettings(CFG_QS_CW_FILTER, 650, 100);
             CFG_PresetFilterMarkers();
             D().FreqScaleOptions |= 0x20;
             ShowWindowByNumber(6, APP_SHOW_RESTORE);
             Flags();
             HideBottomBar(f);
         }},
        {"QSMenu_IQWater48",
         [](T_MainWindow&) {
             CFG_ApplyQuickSettings(CFG_QS_DC_RECEIVER,
                                    CFG_GetNearestSupportedSampleRate(MConfig.AudioInputDeviceOrDriver, 48000), 0);
             Flags();
         }},
        {"QSMenu_IQWater96",
         [](T_MainWindow&) {
             CFG_ApplyQuickSettings(CFG_QS_DC_RECEIVER,
                                    CFG_GetNearestSupportedSampleRate(MConfig.AudioInputDeviceOrDriver, 96000), 0);
             Flags();
             SOUND_RequestInitAudioDevices();
         }},
        {"QSMenu_IQWater48AudioOut",
         [](T_MainWindow& f) {
             UConfig.ADC_Channels = 2;
             CFG_ApplyQuickSettings(CFG_QS_DC_RECEIVER,
                                    CFG_GetNearestSupportedSampleRate(MConfig.AudioInputDeviceOrDriver, 48000), 0);
             UConfig.Analyser[0].Channel[0].NrOfSamples = 8192;
             CopyFirstFftChannelToSecond();
             D().FreqScaleOptions |= 0x20;
             UConfig.SampleRate = 48000;
             CFG_PresetIQFftFilters(3000, 1500);
             CFG_PresetFilterMarkers();
             ApplyAndReopen(f);
         }},
        {"QSM_AnimalVoices",
         [](T_MainWindow& f) {
             CFG_ApplyQuickSettings(CFG_QS_ANIMAL_VOICES, 0, 0);
             ApplyAndReopen(f);
         }},
        {"QSM_BatConverter",
         [](T_MainWindow& f) {
             CFG_ApplyQuickSettings(CFG_QS_BAT_CONVERTER, 0, 0);
             FinishQuickSettings(f);
         }},
        {"QSM_PALAOA_Mono",
         [](T_MainWindow& f) {
             CFG_ApplyQuickSettings(CFG_QS_HYDROPHONE, 0, 0);
             FinishQuickSettings(f);
         }},
        {"QSM_PALAOA_2Chn",
         [](T_MainWindow& f) {
             CFG_ApplyQuickSettings(CFG_QS_HYDROPHONE, 1, 0);
             FinishQuickSettings(f);
         }},
        {"QSM_PALAOA_Stereo",
         [](T_MainWindow& f) {
             CFG_ApplyQuickSettings(CFG_QS_HYDROPHONE, 2, 0);
             FinishQuickSettings(f);
         }},
        {"MI_MusicalNotes", [](T_MainWindow& f) { MusicalNotes(f, 82, 1200, "Musical Notes"); }},
        {"MI_BassNotes", [](T_MainWindow& f) { MusicalNotes(f, 26, 200, "Bass Notes"); }},
        {"MI_AllPianoNotes", [](T_MainWindow& f) { MusicalNotes(f, 26, 4200, "All Piano Notes"); }},
        {"MI_QS_ReassignedVoiceSpectrogram",
         [](T_MainWindow& f) {
             CFG_ApplyQuickSettings(CFG_QS_ANIMAL_VOICES, 0, 0);
             CFG_SetInputSampleRate(22050);
             UConfig.Analyser[0].Channel[0].NrOfSamples = 1024;
             CopyFirstFftChannelToSecond();
             T_DisplayConfig& d = D();
             std::snprintf(d.Section[0].WaterColorPalette, sizeof d.Section[0].WaterColorPalette, "%s",
                           CFG_GetPaletteFilePath("Blue2Red2Yellow").c_str());
             d.Section[0].FreqMin = 16;
             d.Section[0].FreqMax = 8000;
             d.LogFreqScale = 1;
             d.WaterLineWidth = 2;
             d.WaterScrollEnabled = 0;
             d.AutoScrollSpeed = 1;
             d.AutoScrollOverlap = 4;
             SetMenuText("Voices (reassigned)");
             RASP_SetMode(3);
             ApplyAndReopen(f);
         }},
        {"MI_QS_UseReassignedSpectrogram", [](T_MainWindow&) { RASP_SetMode(3); }},
        {"MI_QS_OnlyFreqReassigned", [](T_MainWindow&) { RASP_SetMode(1); }},
        {"MI_QS_UseClassicSpectrogram",
         [](T_MainWindow&) {
             UConfig.Analyser[0].Channel[0].NeedPhaseInfo = 2;
             D().ReassignmentFlags = 0;
         }},
        {"MI_QS_ChirpRadar",
         [](T_MainWindow& f) {
             if (!RateQuestionWhereSelectable(f)) return;
             LoadSettingsFile(f, "ChirpRadar.usr");
             ShowWindowByNumber(7, APP_SHOW_RESTORE);
             HideBottomBar(f);
         }},
        {"MI_QS_EbNaut_rx",
         [](T_MainWindow& f) {
             if (RateSelectable()) {
                 UConfig.SampleRate = 48000;
                 if (AskSampleRateChange(f) == ANSWER_CANCEL) return;
             }
             LoadSettingsFile(f, "EbNaut_Rcvr.usr");
             HideBottomBar(f);
         }},
        {"QSMenu_PredefDigimodes",
         [](T_MainWindow&) {
             if (ShowTerminalForm(0, 3) != 0) ShowTerminalConfigPage(0, 1);
         }},
        {"QSMenu_FactorySettings", FactorySettings},
        {"QSMenu_SdrIqWater196", SdrIqWater196},
        {"QSMenu_SdrIqSSB_USB", [](T_MainWindow& f) { SdrIq37k(f, 0); }},
        {"QSMenu_SdrIq_VLF", [](T_MainWindow& f) { SdrIq37k(f, 1); }},
        {"QSMenu_PerseusIqWater500", PerseusIqWater500},
        {"QSMenu_Perseus_500kHz", Perseus500kHz},
        {"QSMenu_CDF_TwoLoops_CurrentParams", [](T_MainWindow& f) { ColourDirectionFinder(f, CDF_ANTENNA_TWO_LOOPS); }},
        {"QSMenu_CDF_HybridCombi_CurrentParams",
         [](T_MainWindow& f) { ColourDirectionFinder(f, CDF_ANTENNA_LOOPS_AND_E_FIELD); }},
    };
    return items;
}

}  // namespace

void MI_QSetClick(T_UserQuickSettingsItem items[10])
{
    const int current = CFG_FindUserMenuEntry();
    for (int i = 0; i < CFG_NUM_USER_MENU_ENTRIES; ++i) {
        const T_UserMenuEntry& entry = UserMenuTable[i];
        T_UserQuickSettingsItem& item = items[i];
        if (entry.MenuText[0] == '\0') {
            item = T_UserQuickSettingsItem{"for rent #" + std::to_string(i + 1), "", false, false};
        } else {
            item = T_UserQuickSettingsItem{entry.MenuText, entry.InfoText, true, i == current};
        }
    }
}

int ReassignedSpectrograms1Click()
{
    switch (D().ReassignmentFlags) {
    case 3: return 0;
    case 1: return 1;
    case 0: return 2;
    default: return -1;
    }
}

int AskSampleRateChange(T_MainWindow& /*form*/)
{
    if ((MConfig.StopBuggingMe & 1) != 0) return ANSWER_YES;
    char text[200];
    std::snprintf(text, sizeof text,
                  "Select a different sampling rate ?\r\n\r\n Currently %d samples/second,\r\n -> max signal "
                  "frequency = %d Hz .",
                  UConfig.SampleRate, UConfig.SampleRate / 2);
    const int answer = YESNO_Ask("Telvoro - Configuration", text);
    if (answer == YESNO_NO) return ANSWER_NO;
    if (answer != YESNO_YES) return ANSWER_CANCEL;
    const int rate = SelectSoundcardSampleRate(UConfig.SampleRate);
    if (rate > 100) UConfig.SampleRate = rate;
    return ANSWER_YES;
}

int SelectSoundcardSampleRate(int rate)
{
    std::vector<int32_t> rates;
    std::vector<std::string> lines;
    int preselected = -1;
    for (int slot = 0; slot < 20; ++slot) {
        const int32_t r = CFG_IndexToSampleRate(slot);
        if (r < 1) break;
        if (r == rate) preselected = static_cast<int>(rates.size());
        rates.push_back(r);
        lines.push_back(std::to_string(r));
    }
    const int chosen = LISTBOX_SelectFromList("Select the soundcard sampling rate", "", 0, lines, preselected);
    return chosen >= 0 && chosen < static_cast<int>(rates.size()) ? rates[static_cast<size_t>(chosen)] : 0;
}

int AskAudioCenterFreq(T_MainWindow& form, double* frequency, int helpContext)
{
    // The default: the given frequency, else the centre of the FFT the selected display channel
    // uses, else the first digimode channel's receive frequency in baseband, else 650 Hz.
    double f = *frequency;
    if (!(f > 0.0)) {
        const int set = SPECDISP_GetFftParamSetOfChannel(form.SelectedDisplaySection < 4 ? form.SelectedDisplaySection : 0);
        f = UConfig.Analyser[0].Channel[set].CenterFrequency;
    }
    if (!(f > 0.0)) f = CLI_ToBasebandFreq(0, 0, DigiModeSettings[0].fc_rx, CLI_FREQ_AUTO);
    if (!(f > 0.0)) f = 650.0;
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", f);
    int remember = 0;
    if (APP_EditStringWithOption("Telvoro", "Enter AUDIO center frequency [Hz]", "Remember this answer", &remember, text,
                                 20, helpContext) == 0) {
        return 0;
    }
    *frequency = CLI_EvalNumericText(CLI_KIND_DISPLAY, text, *frequency);
    if (remember != 0) UConfig.PrefRxAudioCenterFreq = *frequency;
    return 1;
}

bool APP_QuickSettingsItemAvailable(const std::string& itemName)
{
    if (itemName == "QSMenu_PredefDigimodes") return APP_ChildFormAvailable(CHILD_TERMINAL1);
    if (itemName == "QSMenu_UserDefined") return USERMENU_HasDialog();
    return Items().count(itemName) != 0 || itemName.rfind("QSMenu_User", 0) == 0;
}

void LoadUserQuickSettings(T_MainWindow& form, int index)
{
    if (index < 0 || index >= CFG_NUM_USER_MENU_ENTRIES) return;
    const char* file = UserMenuTable[index].Filename;
    SPECDISP_LoadSettings(form, file);
    SPECDISP_AddRecentSettingsFile(form, file);
}

bool APP_RunQuickSettingsItem(T_MainWindow& form, const std::string& itemName)
{
    if (itemName == "QSMenu_UserDefined") {
        QSMenu_UserDefinedClick(form);
        return true;
    }
    if (itemName.rfind("QSMenu_User", 0) == 0 && itemName != "QSMenu_UserDefined") {
        LoadUserQuickSettings(form, std::atoi(itemName.c_str() + 11) - 1);
        return true;
    }
    const auto found = Items().find(itemName);
    if (found == Items().end()) return false;
    found->second(form);
    return true;
}
