// The Quick-Settings presets and their helpers. Every preset runs the same frame: the common
// reset of analyser 0 and display 0, the preset's own settings, then the generator slider and
// the cursor's time read-out. What a preset sets to fixed values is an overlay table; code is
// left only for what depends on the parameters, the input device or the settings in force, and
// for the order in which the tables must be laid (the channels are copied after channel 0 is
// set, a display is fitted to its bins after its layout is set).
#include "config/quick_settings.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "config/analyser_param_sets.h"
#include "config/analyser_settings.h"
#include "config/blackbox_settings.h"
#include "config/circuit_settings.h"
#include "config/config_hooks.h"
#include "config/data_folders.h"
#include "config/defaults.h"
#include "config/digimode_settings.h"
#include "config/display_settings.h"
#include "config/fft_filter_settings.h"
#include "config/freq_marker_settings.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/macro_settings.h"
#include "config/preset_overlay.h"
#include "config/preset_templates.h"
#include "config/sample_rates.h"
#include "config/section_io.h"
#include "config/sound_thread_settings.h"
#include "config/user_config.h"
#include "dsp/decimator_stage.h"
#include "util/units.h"
#include "util/value_format.h"

namespace {

using cfg_io::CopyText;
using cfg_overlay::Set;
using cfg_rows::Join;
using cfg_rows::Repeat;
using cfg_rows::Rows;
using T_Overlay = std::span<const T_CFG_SettingRow>;

// What every preset step may use: the preset, its parameters, the kind of the configured
// input device and the working centre frequency.
struct PresetCall {
    uint32_t Preset;
    double P1;
    double P2;
    int32_t InputKind;
    double Fc;  // p1 when it is 10 Hz or more, else 650 Hz
};

constexpr int kDecimatorStages = 12;
constexpr int32_t kLargestFftSize = 262144;
constexpr int32_t kSmallestFftSize = 1024;
constexpr double kDefaultCentreFrequency = 650.0;
constexpr double kTestToneAmplitude = 0.316227766;  // -10 dB
// Short name of the hydrophone project whose live spectrograms preset 17 sets up.
constexpr const char* kHydrophoneName = "Hydro";

// The records the presets work on: analyser 0 with its channel 0, display 0 with its first two
// sections.
constexpr T_UConfig& U = UConfig;
constexpr T_AnalyserConfig& A0 = UConfig.Analyser[0];
constexpr T_AnalyserChannelConfig& C0 = UConfig.Analyser[0].Channel[0];
constexpr T_DisplayConfig& D0 = UConfig.Display[0];
constexpr T_DisplayChannelConfig& S0 = UConfig.Display[0].Section[0];
constexpr T_DisplayChannelConfig& S1 = UConfig.Display[0].Section[1];
constexpr T_FreqMarker (&Marker)[CFG_NUM_FREQ_MARKERS] = UConfig.FreqMarkers.Marker;

// The menu text that names the preset in force: at most 63 characters.
constexpr T_CFG_SettingRow MenuText(const char* text)
{
    return Set<63>(U.MenuText, text);
}

// Truncates toward zero, within the integer range.
int32_t TruncateToInt(double value)
{
    if (std::isnan(value)) return 0;
    if (value <= -2147483648.0) return INT32_MIN;
    if (value >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(value);
}

void CopyChannel0To(int lastChannel)
{
    for (int c = 1; c <= lastChannel && c < CFG_NUM_ANALYSER_CHANNELS; ++c) {
        A0.Channel[c] = C0;
    }
}

void CopyChannel0ToAll()
{
    CopyChannel0To(CFG_NUM_ANALYSER_CHANNELS - 1);
}

void SetMenuText(const std::string& text)
{
    CopyText(U.MenuText, 64, text);  // at most 63 characters
}

void SetPalette(const char* paletteName)
{
    CopyText(S0.WaterColorPalette, sizeof S0.WaterColorPalette,
             CFG_GetPaletteFilePath(paletteName));
}

// ---- overlays shared by several presets ----

constexpr auto kHiddenMarkers = Rows(Set(U.FreqMarkers.Hidden, 1),
                                     Set(U.FreqMarkers.ShowInScreenshot, 0));

constexpr auto kNoBlackboxes = Repeat<CFG_NUM_BLACKBOXES>(
    [](int i) { return Set(U.Blackbox[i].CompType, 0); });

// Oscillators 0 and 1 on, 2 off, all without modulation at the test tones' amplitude.
constexpr auto kTestOscillators = Repeat<CFG_NUM_OSCILLATORS>([](int i) {
    T_OscillatorConfig& osc = U.Generator.Osc[i];
    return Rows(Set(osc.Enabled, i < 2 ? 1 : 0), Set(osc.AmMod, 0), Set(osc.FmMod, 0),
                Set(osc.SinAmpl, kTestToneAmplitude), Set(osc.ParamsChanged, 1));
});

// The generator feeding both outputs of an otherwise plain single-channel input.
constexpr auto kTestGenerator = Join(
    Rows(Set(U.BitsPerSample, 16), Set(U.ADC_Channels, 1), Set(U.ChainBothChannels, 0),
         Set(U.DAC_Switches, CFG_DAC_LEFT_FROM_LEFT_CHAIN | CFG_DAC_RIGHT_FROM_RIGHT_CHAIN),
         Set(U.PrimaryTimeSource, CFG_TIME_SOURCE_SYSTEM), Set(U.StartSoundInput, 1),
         Set(U.Generator.NoiseOn, 0), Set(U.ConnectGeneratorToInput, 0),
         Set(U.ConnectGeneratorToOutput, CFG_GENERATOR_LEFT | CFG_GENERATOR_RIGHT),
         Set(U.StartDigitalFilter, 0), Set(U.DigitalFilterBypass, 0)),
    kTestOscillators);

// Without a second input channel nothing feeds the spectrum's second inputs.
constexpr auto kSingleInputConnections = Rows(
    Set(A0.ConnectSpectrumTo_Q, 0), Set(A0.ConnectSpectrumCh2To, 0),
    Set(A0.ConnectSpectrumCh2To_Q, 0));

constexpr auto kBothFiltersShown = Rows(
    Set(U.FftFilters.DisplayOptions, CFG_FFTF_SHOW_INPUT_SPECTRUM | CFG_FFTF_SHOW_OUTPUT_SPECTRUM));

// ---- the frame ----

constexpr auto kCommonPart = Join(
    Rows(Set(C0.NrOfSamples, 16384), Set(C0.RateDivisor, 1), Set(C0.Average, 1),
         Set(C0.BinSmoothing, 0), Set(C0.ComplexFFT, CFG_FFT_REAL),
         Set(C0.NeedPhaseInfo, CFG_OUTPUT_AMPLITUDE), Set(A0.Same4AllChnls, 1),
         Set(A0.ApplyFOCalib, 0), Set(D0.UserDbOffset, "0.0"), Set(D0.SpectrumActive, 1),
         Set(D0.SpectrumOrient, 0), Set(D0.SpecGraphArea, 100), Set(D0.DrawingOptions, 0),
         Set(D0.SpectrumMirror, 0), Set(D0.LogFreqScale, 0),
         Set(D0.SpectrumStyleNPos, CFG_STYLE_GRAPH_RIGHT), Set(D0.SpectrumMathOptions, 0),
         Set(D0.SpecialDisplayMode, 0), Set(D0.ReassignmentFlags, 0), Set(D0.AmplitudeGrid, 1),
         Set(D0.WaterLineWidth, 1), Set(D0.WaterScrollEnabled, 1),
         Set(D0.WaterScrollInterval, 0.3), Set(D0.AutoScrollSpeed, 1),
         Set(D0.AutoScrollOverlap, 2), Set(D0.WaterfallAveraging, 1), Set(D0.PeakInterval, 5.0),
         Set(D0.LTAvrgHalfLife, 0.0), Set(U.StartSoundThread, 1),
         Set(U.FreeRunningSpeedPcnt, 100), Set(U.DCF77Active, 0)),
    Repeat<2>([](int m) {
        T_MonitorScopesConfig& scopes = U.MonitorScopes;
        return Rows(Set(scopes.BackgndColor[m], CFG_MONITOR_BACKGROUND_COLOR),
                    Set(scopes.GridColor[m], CFG_MONITOR_GRID_COLOR),
                    Set(scopes.CurveColor[m], CFG_MONITOR_CURVE_COLOR),
                    Set(scopes.ClippedCurveColor[m], CFG_MONITOR_CLIPPED_CURVE_COLOR));
    }),
    Repeat<CFG_NUM_OSCILLATORS>([](int i) { return Set(U.Generator.Osc[i].ParamsChanged, 1); }));

void ApplyCommonPart(PresetCall* call)
{
    CFG_ApplyOverlay(kCommonPart);
    CopyChannel0ToAll();
    call->InputKind = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver);
    call->Fc = call->P1 >= 10.0 ? call->P1 : kDefaultCentreFrequency;
}

void ApplyFinalPart()
{
    if (U.FSliderMax < 2000) U.FSliderMax = U.SampleRate / 2;
    CopyText(U.UserCursorExpr1, sizeof U.UserCursorExpr1,
             CFG_CursorTimeExpression(D0.WaterScrollInterval));
}

// ---- presets 1 to 4: slow Morse (QRSS) ----

constexpr auto kSlowMorse = Rows(Set(D0.SpectrumOrient, 1), Set(D0.AutoScrollSpeed, 1),
                                 Set(D0.AutoScrollOverlap, 3), Set(D0.WaterFreqGrid, 0),
                                 Set(S0.OnePixelPerBin, 1));
constexpr auto kSlowMorse1s = Rows(Set(D0.WaterScrollInterval, 0.2),
                                   Set(D0.TimeGridSeconds, 30.0),
                                   Set(D0.WaterTimeLabel, CFG_TIME_LABEL_HH_MM_SS),
                                   MenuText("\"QRSS 1\""));
constexpr auto kSlowMorse3s = Rows(Set(D0.WaterScrollInterval, 0.5),
                                   Set(D0.TimeGridSeconds, 60.0),
                                   Set(D0.WaterTimeLabel, CFG_TIME_LABEL_HH_MM),
                                   MenuText("\"QRSS 3\""));
constexpr auto kSlowMorse10s = Rows(Set(D0.WaterScrollInterval, 1.5),
                                    Set(D0.TimeGridSeconds, 60.0),
                                    Set(D0.WaterTimeLabel, CFG_TIME_LABEL_HH_MM),
                                    MenuText("\"QRSS 10\""));
// The time grid and the menu text follow the seconds per dot.
constexpr auto kSlowMorseLong = Rows(Set(D0.WaterScrollInterval, 5.0),
                                     Set(D0.WaterTimeLabel, CFG_TIME_LABEL_HH_MM),
                                     Set(A0.AntiAlias, 1));

T_Overlay SlowMorseOverlay(uint32_t preset)
{
    switch (preset) {
        case CFG_QS_SLOW_CW_1S: return kSlowMorse1s;
        case CFG_QS_SLOW_CW_3S: return kSlowMorse3s;
        case CFG_QS_SLOW_CW_10S: return kSlowMorse10s;
        default: return kSlowMorseLong;
    }
}

void ApplySlowMorse(const PresetCall& call)
{
    const uint32_t n = call.Preset;
    const int32_t secondsPerDot = TruncateToInt(call.P2);
    if (U.ConsADCactive == 0) {
        // The 10 s and longer presets leave the centre frequency's default out of the rate.
        const double highest = (n >= CFG_QS_SLOW_CW_10S ? call.P1 : call.Fc) + 100.0;
        const int32_t rate = CFG_PickStandardSampleRate(highest);
        if (U.SampleRate < rate) U.SampleRate = rate;
    }
    CFG_ApplyOverlay(kSlowMorse);
    CFG_ApplyOverlay(SlowMorseOverlay(n));
    if (n == CFG_QS_SLOW_CW_LONG) {
        D0.TimeGridSeconds = secondsPerDot > 60 ? 900.0 : 300.0;
        SetMenuText("\"QRSS " + std::to_string(secondsPerDot) + "\"");
    }
    if (n <= CFG_QS_SLOW_CW_3S) {
        CFG_PresetComplexFFT(CFG_FFT_REAL);
        CFG_PresetFftSizeForBinWidth(1, 0.3);
    } else {
        CFG_PresetComplexFFT(CFG_FFT_COMPLEX_SHIFTED);
        C0.CenterFrequency = call.Fc;
        if (n == CFG_QS_SLOW_CW_10S) {
            CFG_PresetFftSizeForBinWidth(2, 0.09);
        } else {
            CFG_PresetFftSizeForBinWidth(2, 1.25 / secondsPerDot);
        }
    }
    S0.FreqMin = call.Fc;
    S0.FreqMax = call.Fc;
    CFG_FitDisplayToBins(0, 0);
    CopyChannel0ToAll();
}

// ---- preset 7: fast Morse as a tape ----

constexpr auto kMorseTape = Rows(
    Set(C0.Average, 0), Set(D0.SpectrumOrient, 1), Set(D0.DrawingOptions, CFG_DRAW_MULTI_STRIP),
    Set(D0.SpectrumStyleNPos, CFG_STYLE_WATERFALL_ONLY), Set(D0.WaterLineWidth, 2),
    Set(D0.WaterScrollEnabled, 0), Set(D0.WaterScrollInterval, 0.02),
    Set(D0.AutoScrollOverlap, 2), Set(U.SampleRateDivisor, 1), Set(D0.FreqScaleOptions, 1),
    Set(D0.WaterTimeLabel, CFG_TIME_LABEL_SECONDS), Set(D0.WaterStripPixels, 100),
    Set(D0.SmoothScroll, 1), Set(A0.TrigOptions, 0), Set(S0.FreqMin, 0.0),
    Set(S0.FreqMax, 2000.0), Set(D0.TimeGridSeconds, 1.0), MenuText("Morse Tape"));

void ApplyMorseTape()
{
    CFG_PresetComplexFFT(CFG_FFT_REAL);
    CFG_PresetFftSizeForBinWidth(1, 10.0);
    CFG_ApplyOverlay(kMorseTape);
}

// ---- preset 8: very slow Morse with the sample-rate calibrator's reference ----

// Before the analyser's type and size are chosen: the input stays single-channel unless the
// device delivers I/Q pairs.
constexpr auto kQrssCalibration = Join(
    kTestGenerator,
    Rows(Set(U.StartSoundOutput, 0), Set(U.StartSignalGenerator, 0), Set(U.SampleRateDivisor, 1),
         Set(A0.ConnectSpectrumTo, 1), Set(A0.ConnectSpectrumTo_Q, 0),
         Set(A0.ConnectSpectrumCh2To, 1), Set(A0.ConnectSpectrumCh2To_Q, 0),
         Set(A0.AntiAlias, 1), Set(A0.Same4AllChnls, 0), Set(A0.ApplyFOCalib, 0),
         Set(A0.TrigOptions, 0), Set(C0.PhysicalUnit, UNIT_DBFS), Set(D0.SpecialDisplayMode, 1),
         Set(D0.SpectrumOrient, 1), Set(D0.SpectrumStyleNPos, CFG_STYLE_GRAPH_RIGHT),
         Set(D0.SpecGraphArea, 150), Set(D0.AmplitudeBar, 1), Set(D0.WaterTimeGrid, 3),
         Set(D0.AutoScrollSpeed, 0), Set(D0.AutoScrollOverlap, 3), Set(D0.WaterFreqGrid, 0),
         Set(D0.WaterfallAveraging, 1), Set(S0.VisualAGCMode, 0), Set(S0.VisualAGCRef, -100.0),
         Set(S0.AmplMin, -140.0), Set(S0.AmplMax, -40.0), Set(S0.ColorPalContrast, 140),
         Set(S0.ColorPalBrightness, 140), Set(S0.ColorPalSaturation, 128),
         Set(D0.ChnIndividualContrast, 0), Set(D0.FreqOffset, 0.0),
         Set(D0.SplitFreqPercent[0], 75),
         Set(U.FrequencyListFile, "frequencies/default.txt, frequencies/Eu_NDB_list.txt"),
         Set(D0.FreqScaleOptions, 32), Set(D0.FreqScaleFixedSize, 0),
         Set(S0.OnePixelPerBin, 1)));
// After the channels are copied: the second channel watches the calibrator's reference carrier.
constexpr auto kCalibratorCarrier = Rows(
    Set(D0.WaterTimeLabel, CFG_TIME_LABEL_HH_MM), Set(A0.Channel[1].CenterFrequency, 11904.7619),
    Set(S1.FreqMin, 11903.5), Set(S1.FreqMax, 11905.5), Set(S1.OnePixelPerBin, 0));

void ApplyQrssWithCalibration(const PresetCall& call)
{
    const double fc = C0.CenterFrequency;
    int32_t stepSeconds = TruncateToInt(call.P1);
    if (stepSeconds < 3) stepSeconds = 3;
    CFG_ApplyOverlay(kQrssCalibration);
    U.FSliderMax = U.SampleRate / 2;
    U.Generator.Osc[0].SinFreq = fc;
    CFG_PresetComplexFFT(CFG_FFT_COMPLEX_SHIFTED);
    CFG_PresetFftSizeForBinWidth(2, call.P2);
    D0.WaterScrollInterval = stepSeconds;
    S0.FreqMin = fc;
    S0.FreqMax = fc;
    CFG_FitDisplayToBins(0, 0);
    D0.TimeGridSeconds = 60.0 * stepSeconds;
    CopyChannel0ToAll();
    CFG_ApplyOverlay(kCalibratorCarrier);

    char resolution[8];
    UTL_FormatValueWithUnit(resolution, sizeof resolution, 3, UNIT_HERTZ, call.P2);
    SetMenuText(std::string("QRSSS ") + resolution + " " + std::to_string(stepSeconds) + "s");
}

// ---- preset 10: narrow CW filter ----

// Before the channels are copied, with the analyser's type chosen by the input.
constexpr auto kCwFilterAnalyser = Rows(
    Set(U.SampleRateDivisor, 1), Set(C0.NeedPhaseInfo, CFG_OUTPUT_COMPLEX),
    Set(C0.WindowFunc, CFG_WINDOW_HANN), Set(C0.NrOfSamples, 4096), Set(C0.RateDivisor, 1),
    Set(C0.Average, 0), Set(C0.PhysicalUnit, UNIT_DBFS), Set(A0.TrigOptions, 0));
// The display; the frequency range follows the display's offset.
constexpr auto kCwFilterDisplay = Rows(
    Set(D0.SpectrumOrient, 0), Set(D0.DrawingOptions, 0),
    Set(D0.SpectrumStyleNPos, CFG_STYLE_GRAPH_RIGHT), Set(D0.WaterLineWidth, 2),
    Set(D0.WaterScrollEnabled, 1), Set(D0.SmoothScroll, 1), Set(D0.WaterScrollInterval, 0.02),
    Set(D0.AutoScrollSpeed, 1), Set(D0.AutoScrollOverlap, 1), Set(D0.FreqScaleOptions, 1),
    Set(D0.WaterTimeLabel, CFG_TIME_LABEL_SECONDS), Set(D0.WaterStripPixels, 100),
    Set(D0.WaterFreqGrid, 0), Set(S0.AmplMin, -120.0), Set(S0.AmplMax, 0.0),
    Set(D0.TimeGridSeconds, 1.0), Set(D0.AmplitudeBar, 1), Set(D0.AmplitudeBarOpts, 2),
    Set(D0.AmplitudeBarSize, 75), Set(D0.AmplitudeBarRange, 10.0),
    Set(D0.AmplBarShowChannelsFromWatchWindow, 0));
// After the filter templates: the filter's tuning handles as markers.
constexpr auto kCwFilterMarkers = Join(
    kHiddenMarkers,
    Rows(Set(Marker[0].Name, "filter center frequency"), Set(Marker[0].SetProc, "filter[0].fft.fc=x"),
         Set(Marker[0].GetFunc, "filter[0].fft.fc"),
         Set(Marker[1].Name, "filter bandwidth (upper edge)"),
         Set(Marker[1].SetProc, "filter[0].fft.bw=2*(x-filter[0].fft.fc)"),
         Set(Marker[1].GetFunc, "filter[0].fft.fc+filter[0].fft.bw/2"),
         Set(Marker[2].Name, "audio pitch shift"), Set(Marker[2].SetProc, "filter[0].fft.fs=x"),
         Set(Marker[2].GetFunc, "filter[0].fft.fs")));
constexpr auto kCwFilterAudio = Rows(
    Set(U.FftFilters.Filter[0].FftFilterOptions, CFG_FFTF_SHOW_PASSBAND), Set(U.ADC_Channels, 1),
    Set(U.DAC_Channels, 1), MenuText("CW Audio Filter"));
constexpr auto kCwFilterIQ = Rows(
    Set(U.FftFilters.Filter[0].FftFilterOptions, CFG_FFTF_SHOW_PASSBAND | CFG_FFTF_IQ_INPUT),
    Set(U.ADC_Channels, 2), Set(U.DAC_Channels, 2), MenuText("IQ CW Audio Filter"));

// The rate the receiver delivers at its narrowest setting.
void SetReceiverRate(int32_t inputKind)
{
    switch (inputKind) {
        case CFG_INPUT_DLL:
            U.SampleRate =
                CFG_GetNearestSupportedSampleRate(MConfig.AudioInputDeviceOrDriver, U.SampleRate);
            break;
        case CFG_INPUT_PERSEUS:
            U.PerseusBitstreamNr = 0;
            U.SampleRate =
                TruncateToInt(CFG_PerseusSampleRate(MConfig.PerseusAdcClockFrequency, 0));
            break;
        case CFG_INPUT_SDR_IQ:
            U.SdrIqFilterNr = 2;
            U.SampleRate = 37793;
            break;
        default:
            break;
    }
}

void ApplyCwFilter(const PresetCall& call)
{
    const bool iq = CFG_IsIQInputDeviceType(call.InputKind);
    U.UseDifferentOutputSR = 0;
    SetReceiverRate(call.InputKind);
    if (iq) {
        U.UseDifferentOutputSR = 1;
    } else {
        U.NominalOutputSampleRate = U.SampleRate;
    }
    CFG_ApplyOverlay(kCwFilterAnalyser);
    C0.ComplexFFT = iq ? CFG_FFT_COMPLEX_IQ : CFG_FFT_REAL;
    CopyChannel0ToAll();
    CFG_ApplyOverlay(kCwFilterDisplay);
    S0.FreqMin = iq ? D0.FreqOffset - 2000.0 : D0.FreqOffset;
    S0.FreqMax = D0.FreqOffset + 2000.0;

    CFG_PresetStartFilteredAudio();  // with the channel count in force now
    CFG_ApplyOverlay(kBothFiltersShown);
    CFG_CopyFftFilterTemplate(2, &U.FftFilters.Filter[0]);
    CFG_CopyFftFilterTemplate(2, &U.FftFilters.Filter[1]);
    CFG_ApplyOverlay(kCwFilterMarkers);
    CFG_ApplyOverlay(iq ? T_Overlay(kCwFilterIQ) : T_Overlay(kCwFilterAudio));
    CFG_CopyBlackboxTemplate(&U.Blackbox[2]);
}

// ---- presets 11 and 12: multi-tone Hellschreiber ----

constexpr auto kMtHell = Rows(Set(U.SampleRateDivisor, 1), Set(D0.SpectrumOrient, 1),
                              Set(C0.ComplexFFT, CFG_FFT_REAL), Set(A0.TrigOptions, 0),
                              Set(D0.TimeGridSeconds, 10.0),
                              Set(D0.WaterTimeLabel, CFG_TIME_LABEL_SECONDS));
constexpr auto kMtHell5Hz = Rows(Set(C0.NrOfSamples, 32768), Set(D0.WaterScrollInterval, 0.74),
                                 MenuText("MT Hell, 5 Hz"));
constexpr auto kMtHell10Hz = Rows(Set(C0.NrOfSamples, 16384), Set(D0.WaterScrollInterval, 0.37),
                                  MenuText("MT Hell, 10 Hz"));

void ApplyMtHell(const PresetCall& call)
{
    const bool narrow = call.Preset == CFG_QS_MT_HELL_5HZ;
    CFG_ApplyOverlay(kMtHell);
    CFG_ApplyOverlay(narrow ? T_Overlay(kMtHell5Hz) : T_Overlay(kMtHell10Hz));
    CopyChannel0ToAll();
    // Centred on the digimode decoder's receive frequency when it decodes.
    const t_DigM_Settings& decoder = DigiModeSettings[0];
    const double f = decoder.fc_rx;
    if (decoder.Active > 0 && f >= 40.0 && f <= 3000.0) {
        S0.FreqMin = f + C0.CenterFrequency - 20.0;
        S0.FreqMax = f + C0.CenterFrequency + 20.0;
    } else {
        S0.FreqMin = C0.CenterFrequency + 500.0;
        S0.FreqMax = C0.CenterFrequency + 850.0;
    }
}

// ---- preset 13: direct-conversion receiver (I/Q from a stereo input) ----

constexpr auto kDcReceiver = Join(
    Rows(Set(U.SampleRateDivisor, 1), Set(U.BitsPerSample, 16), Set(U.ADC_Channels, 2),
         Set(U.DAC_Channels, 2), Set(U.ChainBothChannels, 0),
         Set(U.DAC_Switches, CFG_DAC_LEFT_FROM_LEFT_CHAIN | CFG_DAC_RIGHT_FROM_RIGHT_CHAIN),
         Set(C0.CenterFrequency, 0.0), Set(A0.Channel[1].CenterFrequency, 0.0),
         Set(C0.NrOfSamples, 32768), Set(C0.RateDivisor, 1), Set(C0.Average, 0),
         Set(C0.PhysicalUnit, UNIT_DBFS), Set(C0.ComplexFFT, CFG_FFT_COMPLEX_IQ),
         Set(C0.NeedPhaseInfo, CFG_OUTPUT_COMPLEX), Set(C0.WindowFunc, CFG_WINDOW_HANN),
         Set(A0.ConnectSpectrumTo, 1), Set(A0.ConnectSpectrumTo_Q, 2),
         Set(A0.ConnectSpectrumCh2To, 0), Set(A0.ConnectSpectrumCh2To_Q, 0),
         Set(D0.AutoScrollSpeed, 1), Set(D0.AutoScrollOverlap, 1), Set(D0.SpectrumOrient, 0),
         Set(D0.SpectrumStyleNPos, CFG_STYLE_GRAPH_RIGHT), Set(D0.SpecGraphArea, 100),
         Set(D0.AmplitudeBar, 1), Set(D0.WaterTimeGrid, 3), Set(D0.TimeGridStyle, 2),
         Set(D0.WaterLineWidth, 1), Set(D0.WaterScrollEnabled, 1), Set(D0.SmoothScroll, 1),
         Set(D0.WaterScrollInterval, 0.15), Set(D0.WaterFreqGrid, 0),
         Set(S0.OnePixelPerBin, 0), Set(S0.AmplMin, -130.0), Set(S0.AmplMax, 0.0),
         Set(D0.FreqOffset, 0.0), Set(D0.TimeGridSeconds, 30.0),
         Set(D0.WaterTimeLabel, CFG_TIME_LABEL_HH_MM_SS)),
    kHiddenMarkers);

void ApplyDcReceiver(const PresetCall& call)
{
    const double rate = call.P1;
    U.SampleRate = TruncateToInt(rate);
    CFG_ApplyOverlay(kDcReceiver);
    CopyChannel0ToAll();
    S0.FreqMin = -rate / 2.0;
    S0.FreqMax = rate / 2.0;
    SetMenuText("DC Receiver " + std::to_string(TruncateToInt((rate + 0.5) * 0.001)) + "k");
}

// ---- presets 14 to 16: fast broadband waterfalls ----

// Set after the input's rate: analyser, display and processing of all three.
constexpr auto kFastWaterfall = Join(
    Rows(Set(U.SampleRateDivisor, 1), Set(C0.RateDivisor, 1), Set(C0.Average, 0),
         Set(C0.ComplexFFT, CFG_FFT_REAL), Set(A0.TrigOptions, 0),
         Set(C0.PhysicalUnit, UNIT_DBFS), Set(U.Trigger.TrigSource, 0),
         Set(D0.SpectrumOrient, 1), Set(D0.SpectrumStyleNPos, CFG_STYLE_WATERFALL_ONLY),
         Set(D0.SplitFreqScale, 0), Set(D0.WaterTimeGrid, 3), Set(D0.TimeGridStyle, 2),
         Set(D0.WaterScrollEnabled, 0), Set(D0.SmoothScroll, 1), Set(D0.WaterFreqGrid, 0),
         Set(D0.WaterLineWidth, 2), Set(S0.AmplMin, -130.0), Set(D0.FreqOffset, 0.0),
         Set(S0.FreqMin, 0.0), Set(D0.WaterTimeLabel, CFG_TIME_LABEL_SECONDS),
         Set(D0.AutoScrollSpeed, 1), Set(D0.AutoScrollOverlap, 1), Set(S0.OnePixelPerBin, 0),
         Set(S1.OnePixelPerBin, 0), Set(D0.AmplitudeBar, 1), Set(D0.AmplitudeBarSize, 75),
         Set(S0.ColorPalContrast, 100), Set(S0.ColorPalBrightness, 128)),
    kHiddenMarkers, kNoBlackboxes);
constexpr auto kSferics = Rows(
    Set(C0.NrOfSamples, 512), Set(S0.AmplMax, 0.0), Set(D0.TimeGridSeconds, 1.0),
    Set(D0.AmplitudeBarRange, 100.0), Set(D0.WaterScrollInterval, 0.002),
    MenuText("Sferics && Tweeks"));
constexpr auto kAnimalVoices = Rows(
    Set(C0.NrOfSamples, 1024), Set(S0.AmplMax, 0.0), Set(D0.TimeGridSeconds, 1.0),
    Set(D0.AmplitudeBarRange, 100.0), Set(D0.WaterScrollInterval, 0.02),
    MenuText("Animal voices"));
constexpr auto kBatConverter = Rows(
    Set(C0.NrOfSamples, 512), Set(S0.AmplMax, -50.0), Set(D0.TimeGridSeconds, 0.1),
    Set(D0.AmplitudeBarRange, 2.0), Set(D0.WaterScrollInterval, 0.001),
    MenuText("Bat Converter"));

struct FastWaterfall {
    int32_t Rate;
    T_Overlay Overlay;
};

FastWaterfall FastWaterfallOf(uint32_t preset)
{
    switch (preset) {
        case CFG_QS_SFERICS: return {48000, kSferics};
        case CFG_QS_ANIMAL_VOICES: return {22050, kAnimalVoices};
        default: return {96000, kBatConverter};
    }
}

void ApplyFastWaterfall(const PresetCall& call)
{
    const FastWaterfall variant = FastWaterfallOf(call.Preset);
    const bool bat = call.Preset == CFG_QS_BAT_CONVERTER;
    U.Downsampled = 0;
    U.WaveSaveSampleRate = 22050.0;
    // Audio through another program's files keeps that program's rate.
    if (U.ConsADCactive == 0) {
        CFG_SetInputSampleRate(variant.Rate);
        if (bat) {
            U.ADC_Channels = 1;
            U.DAC_Channels = 1;
        }
    }
    CFG_ApplyOverlay(kFastWaterfall);
    CFG_ApplyOverlay(variant.Overlay);
    S0.FreqMax = CFG_GetInputSampleRate() / 2.0;
    SetPalette("sunrise");
    CopyChannel0ToAll();
    if (U.ADC_Channels <= 1) CFG_ApplyOverlay(kSingleInputConnections);
    if (bat) {
        // The downconverter: the filter shifts the ultrasound into the audible range.
        CFG_PresetStartFilteredAudio();
        CFG_ApplyOverlay(kBothFiltersShown);
        CFG_CopyFftFilterTemplate(0, &U.FftFilters.Filter[0]);
        CFG_CopyFftFilterTemplate(0, &U.FftFilters.Filter[1]);
        CFG_CopyBlackboxTemplate(&U.Blackbox[2]);
    }
}

// ---- preset 17: hydrophone live spectrograms ----

// Channel 0 before it is copied into channel 1.
constexpr auto kHydrophoneAnalyser = Rows(
    Set(U.SampleRateDivisor, 1), Set(A0.TrigOptions, 0), Set(C0.RateDivisor, 1),
    Set(C0.Average, 0), Set(C0.ComplexFFT, CFG_FFT_REAL), Set(C0.PhysicalUnit, UNIT_DBFS),
    Set(C0.NrOfSamples, 8192));
constexpr auto kHydrophoneDisplay = Join(
    Rows(Set(U.Trigger.TrigSource, 0), Set(D0.SpectrumOrient, 1),
         Set(D0.SpectrumStyleNPos, CFG_STYLE_WATERFALL_ONLY), Set(D0.SplitFreqScale, 0),
         Set(D0.WaterTimeGrid, 3), Set(D0.TimeGridStyle, 2), Set(D0.WaterScrollEnabled, 1),
         Set(D0.SmoothScroll, 1), Set(D0.WaterFreqGrid, 0), Set(D0.WaterLineWidth, 2),
         Set(D0.LogFreqScale, 1), Set(D0.FreqOffset, 0.0), Set(S0.AmplMin, -100.0),
         Set(S0.AmplMax, -20.0), Set(D0.TimeGridSeconds, 1.0),
         Set(D0.WaterTimeLabel, CFG_TIME_LABEL_SECONDS), Set(D0.AutoScrollSpeed, 1),
         Set(D0.AutoScrollOverlap, 1), Set(D0.AmplitudeBar, 1), Set(D0.AmplitudeBarSize, 75),
         Set(D0.AmplitudeBarRange, 25.0), Set(S0.ColorPalContrast, 160),
         Set(S0.ColorPalBrightness, 128), Set(D0.WaterScrollInterval, 0.1)),
    Repeat<2>([](int s) {
        T_DisplayChannelConfig& section = U.Display[0].Section[s];
        return Rows(Set(section.FreqMin, 50.0), Set(section.FreqMax, 15500.0),
                    Set(section.OnePixelPerBin, 0));
    }),
    kHiddenMarkers, kNoBlackboxes);
constexpr auto kHydrophoneConnections = Rows(
    Set(A0.ConnectSpectrumTo, 1), Set(A0.ConnectSpectrumTo_Q, 0),
    Set(A0.ConnectSpectrumCh2To, 0), Set(A0.ConnectSpectrumCh2To_Q, 0));
constexpr auto kHydrophoneSecondChannel = Rows(Set(A0.ConnectSpectrumCh2To, 2),
                                               Set(U.DAC_Channels, 2));

void ApplyHydrophone(const PresetCall& call)
{
    const int32_t mode = TruncateToInt(call.P1 + 0.5);
    CFG_SetInputSampleRate(44100);
    CFG_ApplyOverlay(kHydrophoneAnalyser);
    CopyChannel0To(1);
    CFG_ApplyOverlay(kHydrophoneDisplay);
    SetPalette("sunrise");

    std::string menuText = kHydrophoneName;
    switch (mode) {
        case 0:
            U.ADC_Channels = 1;
            menuText += " Mono WF";
            break;
        case 1:
            U.ADC_Channels = 2;
            menuText += " 2 channel";
            break;
        case 2:
            U.ADC_Channels = 2;
            D0.DrawingOptions = CFG_DRAW_STEREO_COLOURS;
            SetPalette("stereo3d_cyan_red");
            menuText += " Stereo";
            break;
        default:
            break;
    }
    CFG_ApplyOverlay(kHydrophoneConnections);
    if (U.ADC_Channels > 1) CFG_ApplyOverlay(kHydrophoneSecondChannel);
    SetMenuText(menuText);
}

// ---- presets 18 to 20: test signals ----

constexpr auto kTestSignals = Join(
    kTestGenerator,
    Rows(Set(U.StartSoundOutput, 1), Set(U.StartSignalGenerator, 1),
         Set(U.Generator.Osc[2].SinFreq, 1000.0), Set(A0.ConnectSpectrumTo, 3),
         Set(A0.ConnectSpectrumTo_Q, 0), Set(A0.ConnectSpectrumCh2To, 1),
         Set(A0.ConnectSpectrumCh2To_Q, 0), Set(D0.SpectrumOrient, 0),
         Set(D0.SpectrumStyleNPos, CFG_STYLE_GRAPH_ONLY), Set(D0.WaterScrollInterval, 0.1),
         Set(D0.WaterfallAveraging, 1), Set(D0.WaterFreqGrid, 0), Set(D0.FreqOffset, 0.0),
         Set(S0.FreqMin, 0.0), Set(S1.FreqMin, 0.0), Set(D0.TimeGridSeconds, 60.0),
         Set(D0.WaterTimeLabel, CFG_TIME_LABEL_HH_MM), Set(C0.RateDivisor, 1),
         Set(C0.NrOfSamples, 16384), Set(C0.ComplexFFT, CFG_FFT_REAL), Set(A0.TrigOptions, 0),
         Set(U.Trigger.TrigSource, 0)));
// After every marker was cleared: the two tones' markers, shown.
constexpr auto kToneMarkers = Rows(
    Set(U.FreqMarkers.Hidden, 0), Set(U.FreqMarkers.ShowInScreenshot, 0),
    Set(Marker[0].Name, "Tone #1"), Set(Marker[0].SetProc, "gen[0].freq=x"),
    Set(Marker[0].GetFunc, "gen[0].freq"), Set(Marker[1].Name, "Tone #2"),
    Set(Marker[1].SetProc, "gen[1].freq=x"), Set(Marker[1].GetFunc, "gen[1].freq"));
// The measurements show a split spectrum up to 3.5 kHz.
constexpr auto kMeasurementDisplay = Rows(
    Set(D0.SpecialDisplayMode, 1), Set(S0.FreqMax, 3500.0), Set(D0.SplitFreqPercent[0], 25),
    Set(D0.SplitFreqPercent[1], 25));
constexpr auto kGeneratorDisplay = Rows(Set(D0.SpecialDisplayMode, 0),
                                        Set(D0.SplitFreqPercent[0], 50));

constexpr T_MacroDef (&Button)[CFG_NUM_MACRO_BUTTONS] = MacroTables.Buttons;

constexpr auto kTwoToneTest = Rows(
    Set(Marker[2].Name, "IMD3_a"), Set(Marker[2].GetFunc, "2*gen[0].freq-gen[1].freq"),
    Set(Marker[3].Name, "IMD3_b"), Set(Marker[3].GetFunc, "2*gen[1].freq-gen[0].freq"),
    Set(Button[0].Caption,
        "\"IMD3_a: \"+str(\"00.00\",peak_a(#2,gen[0].freq-20,gen[0].freq+20)-peak_a(#2,"
        "2*gen[0].freq-gen[1].freq-20,2*gen[0].freq-gen[1].freq+20))+\" dB\""),
    Set(Button[0].Commands, "REM IMD3 at 2*F1 - F2"),
    Set(Button[0].Options, CFG_MACRO_UPDATE_PERIODICALLY),
    Set(Button[1].Caption,
        "\"IMD3_b: \"+str(\"00.00\",peak_a(#2,gen[1].freq-20,gen[1].freq+20)-peak_a(#2,"
        "2*gen[1].freq-gen[0].freq-20,2*gen[1].freq-gen[0].freq+20))+\" dB\""),
    Set(Button[1].Options, CFG_MACRO_UPDATE_PERIODICALLY), MenuText("Two Tone Test (IMD3)"));
constexpr auto kSinadTest = Rows(
    Set(U.Generator.Osc[1].Enabled, 0), Set(U.Generator.Osc[0].SinFreq, 1000.0),
    Set(U.Generator.Osc[0].SinAmpl, 0.7071),
    Set(Button[0].Caption, "\"SINAD_i: \"+str(\"00.00\",sinad(#2,1000,30,1))+\" dB\""),
    Set(Button[0].Commands, "REM calculate SINAD for device under test"),
    Set(Button[0].Options, CFG_MACRO_UPDATE_PERIODICALLY),
    Set(Button[1].Caption, "\"SINAD_g: \"+str(\"00.00\",sinad(#1,1000,30,1))+\" dB\""),
    Set(Button[1].Commands, "REM calculate SINAD for generator (internal)"),
    Set(Button[1].Options, CFG_MACRO_UPDATE_PERIODICALLY), MenuText("SINAD Test"));
constexpr auto kAfGenerator = Rows(MenuText("AF Test Signal"));

void ApplyTestSignals(const PresetCall& call)
{
    const uint32_t n = call.Preset;
    CFG_ApplyOverlay(kTestSignals);
    U.FSliderMax = U.SampleRate / 2;
    U.Generator.Osc[0].SinFreq = call.P1;
    U.Generator.Osc[1].SinFreq = call.P2;
    for (int i = 0; i < CFG_NUM_FREQ_MARKERS; ++i) {
        Marker[i].Name[0] = '\0';
        Marker[i].Color = CFG_DefaultFreqMarkerColor(i);
    }
    CFG_ApplyOverlay(kToneMarkers);
    if (n == CFG_QS_AF_GENERATOR) {
        CFG_ApplyOverlay(kGeneratorDisplay);
        S0.FreqMax = U.SampleRate / 2;
    } else {
        CFG_ApplyOverlay(kMeasurementDisplay);
    }
    S1.FreqMax = S0.FreqMax;
    CopyChannel0ToAll();
    switch (n) {
        case CFG_QS_TWO_TONE_TEST: CFG_ApplyOverlay(kTwoToneTest); break;
        case CFG_QS_SINAD_TEST: CFG_ApplyOverlay(kSinadTest); break;
        default: CFG_ApplyOverlay(kAfGenerator); break;
    }
}

void ApplyOwnSettings(const PresetCall& call)
{
    switch (call.Preset) {
        case CFG_QS_DEFAULTS:
            CFG_SetUserDefaults();
            break;
        case CFG_QS_SLOW_CW_1S:
        case CFG_QS_SLOW_CW_3S:
        case CFG_QS_SLOW_CW_10S:
        case CFG_QS_SLOW_CW_LONG:
            ApplySlowMorse(call);
            break;
        case CFG_QS_MORSE_TAPE:
            ApplyMorseTape();
            break;
        case CFG_QS_QRSS_WITH_SR_CAL:
            ApplyQrssWithCalibration(call);
            break;
        case CFG_QS_CW_FILTER:
            ApplyCwFilter(call);
            break;
        case CFG_QS_MT_HELL_5HZ:
        case CFG_QS_MT_HELL_10HZ:
            ApplyMtHell(call);
            break;
        case CFG_QS_DC_RECEIVER:
            ApplyDcReceiver(call);
            break;
        case CFG_QS_SFERICS:
        case CFG_QS_ANIMAL_VOICES:
        case CFG_QS_BAT_CONVERTER:
            ApplyFastWaterfall(call);
            break;
        case CFG_QS_HYDROPHONE:
            ApplyHydrophone(call);
            break;
        case CFG_QS_TWO_TONE_TEST:
        case CFG_QS_SINAD_TEST:
        case CFG_QS_AF_GENERATOR:
            ApplyTestSignals(call);
            break;
        default:  // 5, 6 and 9 have nothing of their own
            break;
    }
}

// ---- the helpers' overlays ----

constexpr auto kFilteredAudio = Rows(
    Set(U.StartSoundInput, 1), Set(U.StartSoundOutput, 1), Set(U.DAC_Channels, 1),
    Set(U.StartDigitalFilter, 1), Set(U.DigitalFilterBypass, 0));
constexpr auto kFilteredStereo = Rows(Set(U.StartDigitalFilter, 3),  // both filters
                                      Set(U.DAC_Channels, 2));

constexpr auto kIQFilterPair = Join(
    Rows(Set(U.StartSoundInput, 1), Set(U.StartSoundOutput, 1), Set(U.StartDigitalFilter, 1),
         Set(U.DigitalFilterBypass, 0)),
    kBothFiltersShown);

constexpr auto kFilterMarkers = Join(
    Rows(Set(Marker[0].Name, "VFO"), Set(Marker[0].SetProc, "filter[0].fft.fs=x-filter[0].fft.fc"),
         Set(Marker[0].GetFunc, "filter[0].fft.fs+filter[0].fft.fc"),
         Set(Marker[1].Name, "Zero Beat"),
         Set(Marker[1].SetProc,
             "filter[0].fft.fc=filter[0].fft.fc+filter[0].fft.fs-x : filter[0].fft.fs=x"),
         Set(Marker[1].GetFunc, "filter[0].fft.fs"), Set(Marker[2].Name, "AudioBW"),
         Set(Marker[2].SetProc, "filter[0].fft.bw=2*(x-filter[0].fft.fs-filter[0].fft.fc)"),
         Set(Marker[2].GetFunc, "filter[0].fft.fs+filter[0].fft.fc+0.5*filter[0].fft.bw")),
    Repeat<3>([](int i) { return Set(U.FreqMarkers.Marker[i].FreqIncludesVFO, 0); }),
    kHiddenMarkers);

constexpr auto kGeneratorTones = Join(
    Repeat<CFG_NUM_OSCILLATORS>([](int i) {
        T_OscillatorConfig& osc = U.Generator.Osc[i];
        return Rows(Set(osc.Enabled, 1), Set(osc.SinFreq, 50.0 + 10.2 * i),
                    Set(osc.SinAmpl, 0.1), Set(osc.Wave, CFG_WAVE_SAWTOOTH), Set(osc.AmMod, 0),
                    Set(osc.FmMod, 0), Set(osc.ParamsChanged, 1));
    }),
    Rows(Set(U.ConnectGeneratorToInput, CFG_GENERATOR_LEFT | CFG_GENERATOR_RIGHT)));

void SetIQFilterPair(int templateIndex, double bandwidth, double centre)
{
    CFG_ApplyOverlay(kIQFilterPair);
    T_FftFiltersConfig& filters = U.FftFilters;
    CFG_CopyFftFilterTemplate(templateIndex, &filters.Filter[0]);
    filters.Filter[0].FftFilterBW = bandwidth;
    filters.Filter[0].FftFilterFC = centre;
    // Whole records, padding included: the sound thread compares them byte for byte.
    std::memcpy(&filters.Filter[1], &filters.Filter[0], sizeof filters.Filter[1]);
}

}  // namespace

void CFG_ApplyQuickSettings(uint32_t preset, double p1, double p2)
{
    if (preset > CFG_QS_LAST) return;
    if (preset == CFG_QS_DEFAULTS) CFG_ClearUserConfig();
    PresetCall call{preset, p1, p2, CFG_INPUT_SOUNDCARD, kDefaultCentreFrequency};
    ApplyCommonPart(&call);
    ApplyOwnSettings(call);
    ApplyFinalPart();
}

void CFG_PresetStartFilteredAudio()
{
    CFG_ApplyOverlay(kFilteredAudio);
    if (U.ADC_Channels > 1) CFG_ApplyOverlay(kFilteredStereo);
}

void CFG_PresetComplexFFT(int32_t mode)
{
    const int32_t kind = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver);
    if (CFG_IsIQInputDeviceType(kind)) {
        U.ADC_Channels = 2;
        C0.ComplexFFT = CFG_FFT_COMPLEX_IQ;
    } else {
        C0.ComplexFFT = mode;
    }
}

void CFG_PresetFftSizeForBinWidth(int32_t minDecimation, double binWidth)
{
    int32_t size = kLargestFftSize;
    int32_t decimation = 0;
    for (;; size /= 2) {
        const double wanted = U.SampleRate / (size * binWidth);
        // A width of 0 asks for the finest resolution, so for the most decimation; a negative
        // one for none.
        decimation = wanted > 0.0 ? TruncateToInt(std::fmin(wanted, 1e9)) : 0;
        if (decimation >= minDecimation || size <= kSmallestFftSize) break;
    }
    C0.NrOfSamples = size;
    C0.RateDivisor = DEC_GetNearestRatio(decimation, kDecimatorStages);
}

void CFG_FitDisplayToBins(int display, int section)
{
    if (display < 0 || display >= CFG_NUM_DISPLAYS || section < 0 ||
        section >= CFG_NUM_DISPLAY_SECTIONS) {
        return;
    }
    const double pixels = CFG_DisplaySectionPixels(display, section);
    const int channel = section < CFG_NUM_ANALYSER_CHANNELS ? section : 0;
    const double binWidth =
        CFG_GetFftBinWidth(CFG_GetDecimatedInputSampleRate(), U.Analyser[display].Channel,
                           CFG_FftParamSet(display, channel));
    T_DisplayChannelConfig& s = U.Display[display].Section[section];
    const double middle = (s.FreqMin + s.FreqMax) / 2.0;
    s.FreqMin = middle - pixels * binWidth / 2.0;
    s.FreqMax = middle + pixels * binWidth / 2.0;
}

void CFG_PresetIQFftFilters(double bandwidth, double centre)
{
    SetIQFilterPair(1, bandwidth, centre);
    CFG_CopyBlackboxTemplate(&U.Blackbox[2]);
}

void CFG_PresetFilterMarkers()
{
    CFG_ApplyOverlay(kFilterMarkers);
    for (T_FftFilterConfig& filter : U.FftFilters.Filter) {
        filter.FftFilterOptions |= CFG_FFTF_SHOW_PASSBAND;
    }
}

void CFG_PresetSfericsFftFilter(double bandwidth, double centre)
{
    SetIQFilterPair(3, bandwidth, centre);
}

void CFG_PresetGeneratorTones(int32_t startFlag)
{
    CFG_ApplyOverlay(kGeneratorTones);
    U.StartSignalGenerator = startFlag;
}
