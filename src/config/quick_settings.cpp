// The Quick-Settings presets and their helpers. Every preset runs the same frame: the common
// reset of analyser 0 and display 0, the preset's own settings, then the generator slider and
// the cursor's time read-out.
#include "config/quick_settings.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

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

// Truncates toward zero, within the integer range.
int32_t TruncateToInt(double value)
{
    if (std::isnan(value)) return 0;
    if (value <= -2147483648.0) return INT32_MIN;
    if (value >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(value);
}

T_AnalyserConfig& Analyser0()
{
    return UConfig.Analyser[0];
}

T_AnalyserChannelConfig& Channel0()
{
    return UConfig.Analyser[0].Channel[0];
}

T_DisplayConfig& Display0()
{
    return UConfig.Display[0];
}

T_DisplayChannelConfig& Section(int s)
{
    return UConfig.Display[0].Section[s];
}

void CopyChannel0To(int lastChannel)
{
    T_AnalyserConfig& a = Analyser0();
    for (int c = 1; c <= lastChannel && c < CFG_NUM_ANALYSER_CHANNELS; ++c) {
        a.Channel[c] = a.Channel[0];
    }
}

void CopyChannel0ToAll()
{
    CopyChannel0To(CFG_NUM_ANALYSER_CHANNELS - 1);
}

void SetMenuText(const std::string& text)
{
    CopyText(UConfig.MenuText, 64, text);  // at most 63 characters
}

void HideMarkers()
{
    UConfig.FreqMarkers.Hidden = 1;
    UConfig.FreqMarkers.ShowInScreenshot = 0;
}

void SetMarker(int index, const char* name, const char* setProc, const char* getFunc)
{
    T_FreqMarker& m = UConfig.FreqMarkers.Marker[index];
    CopyText(m.Name, sizeof m.Name, name);
    if (setProc != nullptr) CopyText(m.SetProc, sizeof m.SetProc, setProc);
    CopyText(m.GetFunc, sizeof m.GetFunc, getFunc);
}

void SetPalette(const char* paletteName)
{
    CopyText(Section(0).WaterColorPalette, sizeof Section(0).WaterColorPalette,
             CFG_GetPaletteFilePath(paletteName));
}

// Oscillators 0 and 1 on, 2 off, all without modulation at the amplitude given.
void SetTestOscillators(double amplitude)
{
    for (int i = 0; i < CFG_NUM_OSCILLATORS; ++i) {
        T_OscillatorConfig& osc = UConfig.Generator.Osc[i];
        osc.Enabled = i < 2 ? 1 : 0;
        osc.AmMod = 0;
        osc.FmMod = 0;
        osc.SinAmpl = amplitude;
        osc.ParamsChanged = 1;
    }
}

// ---- the frame ----

void ApplyCommonPart(PresetCall* call)
{
    T_AnalyserConfig& a = Analyser0();
    T_AnalyserChannelConfig& c = a.Channel[0];
    c.NrOfSamples = 16384;
    c.RateDivisor = 1;
    c.Average = 1;
    c.BinSmoothing = 0;
    c.ComplexFFT = CFG_FFT_REAL;
    c.NeedPhaseInfo = CFG_OUTPUT_AMPLITUDE;
    CopyChannel0ToAll();
    a.Same4AllChnls = 1;
    a.ApplyFOCalib = 0;

    T_DisplayConfig& d = Display0();
    CopyText(d.UserDbOffset, sizeof d.UserDbOffset, "0.0");
    d.SpectrumActive = 1;
    d.SpectrumOrient = 0;
    d.SpecGraphArea = 100;
    d.DrawingOptions = 0;
    d.SpectrumMirror = 0;
    d.LogFreqScale = 0;
    d.SpectrumStyleNPos = CFG_STYLE_GRAPH_RIGHT;
    d.SpectrumMathOptions = 0;
    d.SpecialDisplayMode = 0;
    d.ReassignmentFlags = 0;
    d.AmplitudeGrid = 1;
    d.WaterLineWidth = 1;
    d.WaterScrollEnabled = 1;
    d.WaterScrollInterval = 0.3;
    d.AutoScrollSpeed = 1;
    d.AutoScrollOverlap = 2;
    d.WaterfallAveraging = 1;
    d.PeakInterval = 5.0;
    d.LTAvrgHalfLife = 0.0;

    T_MonitorScopesConfig& scopes = UConfig.MonitorScopes;
    for (int m = 0; m < 2; ++m) {
        scopes.BackgndColor[m] = CFG_MONITOR_BACKGROUND_COLOR;
        scopes.GridColor[m] = CFG_MONITOR_GRID_COLOR;
        scopes.CurveColor[m] = CFG_MONITOR_CURVE_COLOR;
        scopes.ClippedCurveColor[m] = CFG_MONITOR_CLIPPED_CURVE_COLOR;
    }
    for (T_OscillatorConfig& osc : UConfig.Generator.Osc) osc.ParamsChanged = 1;
    UConfig.StartSoundThread = 1;
    UConfig.FreeRunningSpeedPcnt = 100;
    UConfig.DCF77Active = 0;

    call->InputKind = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver);
    call->Fc = call->P1 >= 10.0 ? call->P1 : kDefaultCentreFrequency;
}

void ApplyFinalPart()
{
    if (UConfig.FSliderMax < 2000) UConfig.FSliderMax = UConfig.SampleRate / 2;
    CopyText(UConfig.UserCursorExpr1, sizeof UConfig.UserCursorExpr1,
             CFG_CursorTimeExpression(Display0().WaterScrollInterval));
}

// ---- presets 1 to 4: slow Morse (QRSS) ----

void ApplySlowMorse(const PresetCall& call)
{
    const uint32_t n = call.Preset;
    const int32_t secondsPerDot = TruncateToInt(call.P2);
    if (UConfig.ConsADCactive == 0) {
        // The 10 s and longer presets leave the centre frequency's default out of the rate.
        const double highest = (n >= CFG_QS_SLOW_CW_10S ? call.P1 : call.Fc) + 100.0;
        const int32_t rate = CFG_PickStandardSampleRate(highest);
        if (UConfig.SampleRate < rate) UConfig.SampleRate = rate;
    }
    T_DisplayConfig& d = Display0();
    d.SpectrumOrient = 1;
    d.AutoScrollSpeed = 1;
    d.AutoScrollOverlap = 3;
    d.WaterFreqGrid = 0;
    switch (n) {
        case CFG_QS_SLOW_CW_1S:
            d.WaterScrollInterval = 0.2;
            d.TimeGridSeconds = 30.0;
            d.WaterTimeLabel = CFG_TIME_LABEL_HH_MM_SS;
            SetMenuText("\"QRSS 1\"");
            break;
        case CFG_QS_SLOW_CW_3S:
            d.WaterScrollInterval = 0.5;
            d.TimeGridSeconds = 60.0;
            d.WaterTimeLabel = CFG_TIME_LABEL_HH_MM;
            SetMenuText("\"QRSS 3\"");
            break;
        case CFG_QS_SLOW_CW_10S:
            d.WaterScrollInterval = 1.5;
            d.TimeGridSeconds = 60.0;
            d.WaterTimeLabel = CFG_TIME_LABEL_HH_MM;
            SetMenuText("\"QRSS 10\"");
            break;
        default:
            d.WaterScrollInterval = 5.0;
            d.TimeGridSeconds = secondsPerDot > 60 ? 900.0 : 300.0;
            d.WaterTimeLabel = CFG_TIME_LABEL_HH_MM;
            SetMenuText("\"QRSS " + std::to_string(secondsPerDot) + "\"");
            break;
    }
    if (n <= CFG_QS_SLOW_CW_3S) {
        CFG_PresetComplexFFT(CFG_FFT_REAL);
        CFG_PresetFftSizeForBinWidth(1, 0.3);
    } else {
        CFG_PresetComplexFFT(CFG_FFT_COMPLEX_SHIFTED);
        Channel0().CenterFrequency = call.Fc;
        if (n == CFG_QS_SLOW_CW_10S) {
            CFG_PresetFftSizeForBinWidth(2, 0.09);
        } else {
            CFG_PresetFftSizeForBinWidth(2, 1.25 / secondsPerDot);
            Analyser0().AntiAlias = 1;
        }
    }
    Section(0).OnePixelPerBin = 1;
    Section(0).FreqMin = call.Fc;
    Section(0).FreqMax = call.Fc;
    CFG_FitDisplayToBins(0, 0);
    CopyChannel0ToAll();
}

// ---- preset 7: fast Morse as a tape ----

void ApplyMorseTape()
{
    CFG_PresetComplexFFT(CFG_FFT_REAL);
    CFG_PresetFftSizeForBinWidth(1, 10.0);
    Channel0().Average = 0;
    T_DisplayConfig& d = Display0();
    d.SpectrumOrient = 1;
    d.DrawingOptions = CFG_DRAW_MULTI_STRIP;
    d.SpectrumStyleNPos = CFG_STYLE_WATERFALL_ONLY;
    d.WaterLineWidth = 2;
    d.WaterScrollEnabled = 0;
    d.WaterScrollInterval = 0.02;
    d.AutoScrollOverlap = 2;
    UConfig.SampleRateDivisor = 1;
    d.FreqScaleOptions = 1;
    d.WaterTimeLabel = CFG_TIME_LABEL_SECONDS;
    d.WaterStripPixels = 100;
    d.SmoothScroll = 1;
    Analyser0().TrigOptions = 0;
    Section(0).FreqMin = 0.0;
    Section(0).FreqMax = 2000.0;
    d.TimeGridSeconds = 1.0;
    SetMenuText("Morse Tape");
}

// ---- preset 8: very slow Morse with the sample-rate calibrator's reference ----

void ApplyQrssWithCalibration(const PresetCall& call)
{
    const double fc = Channel0().CenterFrequency;
    int32_t stepSeconds = TruncateToInt(call.P1);
    if (stepSeconds < 3) stepSeconds = 3;
    T_UConfig& u = UConfig;
    u.BitsPerSample = 16;
    u.ADC_Channels = 1;
    u.ChainBothChannels = 0;
    u.DAC_Switches = CFG_DAC_LEFT_FROM_LEFT_CHAIN | CFG_DAC_RIGHT_FROM_RIGHT_CHAIN;
    u.FSliderMax = u.SampleRate / 2;
    u.PrimaryTimeSource = CFG_TIME_SOURCE_SAMPLE_CLOCK;
    u.StartSoundInput = 1;
    u.StartSoundOutput = 0;
    u.StartSignalGenerator = 0;
    u.Generator.NoiseOn = 0;
    u.ConnectGeneratorToInput = 0;
    u.ConnectGeneratorToOutput = CFG_GENERATOR_LEFT | CFG_GENERATOR_RIGHT;
    u.StartDigitalFilter = 0;
    u.DigitalFilterBypass = 0;
    SetTestOscillators(kTestToneAmplitude);
    u.Generator.Osc[0].SinFreq = fc;
    u.SampleRateDivisor = 1;

    T_AnalyserConfig& a = Analyser0();
    a.ConnectSpectrumTo = 1;
    a.ConnectSpectrumTo_Q = 0;
    a.ConnectSpectrumCh2To = 1;
    a.ConnectSpectrumCh2To_Q = 0;
    CFG_PresetComplexFFT(CFG_FFT_COMPLEX_SHIFTED);
    a.AntiAlias = 1;
    a.Same4AllChnls = 0;
    a.ApplyFOCalib = 0;
    a.TrigOptions = 0;
    Channel0().PhysicalUnit = UNIT_DBFS;
    CFG_PresetFftSizeForBinWidth(2, call.P2);

    T_DisplayConfig& d = Display0();
    d.SpecialDisplayMode = 1;
    d.SpectrumOrient = 1;
    d.SpectrumStyleNPos = CFG_STYLE_GRAPH_RIGHT;
    d.SpecGraphArea = 150;
    d.AmplitudeBar = 1;
    d.WaterTimeGrid = 3;
    d.WaterScrollInterval = stepSeconds;
    d.AutoScrollSpeed = 0;
    d.AutoScrollOverlap = 3;
    d.WaterFreqGrid = 0;
    d.WaterfallAveraging = 1;
    T_DisplayChannelConfig& s0 = Section(0);
    s0.VisualAGCMode = 0;
    s0.VisualAGCRef = -100.0;
    s0.AmplMin = -140.0;
    s0.AmplMax = -40.0;
    s0.ColorPalContrast = 140;
    s0.ColorPalBrightness = 140;
    s0.ColorPalSaturation = 128;
    d.ChnIndividualContrast = 0;
    d.FreqOffset = 0.0;
    d.SplitFreqPercent[0] = 75;
    CopyText(u.FrequencyListFile, sizeof u.FrequencyListFile,
             "frequencies/default.txt, frequencies/Eu_NDB_list.txt");
    d.FreqScaleOptions = 32;
    d.FreqScaleFixedSize = 0;
    s0.OnePixelPerBin = 1;
    s0.FreqMin = fc;
    s0.FreqMax = fc;
    CFG_FitDisplayToBins(0, 0);
    d.TimeGridSeconds = 60.0 * stepSeconds;
    d.WaterTimeLabel = CFG_TIME_LABEL_HH_MM;
    CopyChannel0ToAll();
    // The second channel watches the calibrator's reference carrier.
    a.Channel[1].CenterFrequency = 11904.7619;
    Section(1).FreqMin = 11903.5;
    Section(1).FreqMax = 11905.5;
    Section(1).OnePixelPerBin = 0;

    char resolution[8];
    UTL_FormatValueWithUnit(resolution, sizeof resolution, 3, UNIT_HERTZ, call.P2);
    SetMenuText(std::string("QRSSS ") + resolution + " " + std::to_string(stepSeconds) + "s");
}

// ---- preset 10: narrow CW filter ----

void ApplyCwFilter(const PresetCall& call)
{
    T_UConfig& u = UConfig;
    const bool iq = CFG_IsIQInputDeviceType(call.InputKind);
    u.UseDifferentOutputSR = 0;
    switch (call.InputKind) {
        case CFG_INPUT_DLL:
            u.SampleRate =
                CFG_GetNearestSupportedSampleRate(MConfig.AudioInputDeviceOrDriver, u.SampleRate);
            break;
        case CFG_INPUT_PERSEUS:
            u.PerseusBitstreamNr = 0;
            u.SampleRate =
                TruncateToInt(CFG_PerseusSampleRate(MConfig.PerseusAdcClockFrequency, 0));
            break;
        case CFG_INPUT_SDR_IQ:
            u.SdrIqFilterNr = 2;
            u.SampleRate = 37793;
            break;
        default:
            break;
    }
    if (iq) {
        u.UseDifferentOutputSR = 1;
    } else {
        u.NominalOutputSampleRate = u.SampleRate;
    }
    u.SampleRateDivisor = 1;

    T_AnalyserChannelConfig& c = Channel0();
    c.NeedPhaseInfo = CFG_OUTPUT_COMPLEX;
    c.WindowFunc = CFG_WINDOW_HANN;
    c.NrOfSamples = 4096;
    c.RateDivisor = 1;
    c.Average = 0;
    c.PhysicalUnit = UNIT_DBFS;
    Analyser0().TrigOptions = 0;
    c.ComplexFFT = iq ? CFG_FFT_COMPLEX_IQ : CFG_FFT_REAL;
    CopyChannel0ToAll();

    T_DisplayConfig& d = Display0();
    d.SpectrumOrient = 0;
    d.DrawingOptions = 0;
    d.SpectrumStyleNPos = CFG_STYLE_GRAPH_RIGHT;
    d.WaterLineWidth = 2;
    d.WaterScrollEnabled = 1;
    d.SmoothScroll = 1;
    d.WaterScrollInterval = 0.02;
    d.AutoScrollSpeed = 1;
    d.AutoScrollOverlap = 1;
    d.FreqScaleOptions = 1;
    d.WaterTimeLabel = CFG_TIME_LABEL_SECONDS;
    d.WaterStripPixels = 100;
    d.WaterFreqGrid = 0;
    Section(0).AmplMin = -120.0;
    Section(0).AmplMax = 0.0;
    Section(0).FreqMin = iq ? d.FreqOffset - 2000.0 : d.FreqOffset;
    Section(0).FreqMax = d.FreqOffset + 2000.0;
    d.TimeGridSeconds = 1.0;
    d.AmplitudeBar = 1;
    d.AmplitudeBarOpts = 2;
    d.AmplitudeBarSize = 75;
    d.AmplitudeBarRange = 10.0;
    d.AmplBarShowChannelsFromWatchWindow = 0;

    CFG_PresetStartFilteredAudio();  // with the channel count in force now
    T_FftFiltersConfig& filters = u.FftFilters;
    filters.DisplayOptions = CFG_FFTF_SHOW_INPUT_SPECTRUM | CFG_FFTF_SHOW_OUTPUT_SPECTRUM;
    CFG_CopyFftFilterTemplate(2, &filters.Filter[0]);
    CFG_CopyFftFilterTemplate(2, &filters.Filter[1]);
    filters.Filter[0].FftFilterOptions =
        iq ? CFG_FFTF_SHOW_PASSBAND | CFG_FFTF_IQ_INPUT : CFG_FFTF_SHOW_PASSBAND;
    u.ADC_Channels = iq ? 2 : 1;
    u.DAC_Channels = iq ? 2 : 1;
    HideMarkers();
    SetMarker(0, "filter center frequency", "filter[0].fft.fc=x", "filter[0].fft.fc");
    SetMarker(1, "filter bandwidth (upper edge)", "filter[0].fft.bw=2*(x-filter[0].fft.fc)",
              "filter[0].fft.fc+filter[0].fft.bw/2");
    SetMarker(2, "audio pitch shift", "filter[0].fft.fs=x", "filter[0].fft.fs");
    CFG_CopyBlackboxTemplate(&u.Blackbox[2]);
    SetMenuText(iq ? "IQ CW Audio Filter" : "CW Audio Filter");
}

// ---- presets 11 and 12: multi-tone Hellschreiber ----

void ApplyMtHell(const PresetCall& call)
{
    const bool narrow = call.Preset == CFG_QS_MT_HELL_5HZ;
    UConfig.SampleRateDivisor = 1;
    T_DisplayConfig& d = Display0();
    d.SpectrumOrient = 1;
    T_AnalyserChannelConfig& c = Channel0();
    c.NrOfSamples = narrow ? 32768 : 16384;
    d.WaterScrollInterval = narrow ? 0.74 : 0.37;
    c.ComplexFFT = CFG_FFT_REAL;
    Analyser0().TrigOptions = 0;
    CopyChannel0ToAll();
    // Centred on the digimode decoder's receive frequency when it decodes.
    const t_DigM_Settings& decoder = DigiModeSettings[0];
    const double f = decoder.fc_rx;
    if (decoder.Active > 0 && f >= 40.0 && f <= 3000.0) {
        Section(0).FreqMin = f + c.CenterFrequency - 20.0;
        Section(0).FreqMax = f + c.CenterFrequency + 20.0;
    } else {
        Section(0).FreqMin = c.CenterFrequency + 500.0;
        Section(0).FreqMax = c.CenterFrequency + 850.0;
    }
    d.TimeGridSeconds = 10.0;
    d.WaterTimeLabel = CFG_TIME_LABEL_SECONDS;
    SetMenuText(narrow ? "MT Hell, 5 Hz" : "MT Hell, 10 Hz");
}

// ---- preset 13: direct-conversion receiver (I/Q from a stereo input) ----

void ApplyDcReceiver(const PresetCall& call)
{
    T_UConfig& u = UConfig;
    const double rate = call.P1;
    u.SampleRate = TruncateToInt(rate);
    u.SampleRateDivisor = 1;
    u.BitsPerSample = 16;
    u.ADC_Channels = 2;
    u.DAC_Channels = 2;
    u.ChainBothChannels = 0;
    u.DAC_Switches = CFG_DAC_LEFT_FROM_LEFT_CHAIN | CFG_DAC_RIGHT_FROM_RIGHT_CHAIN;

    T_AnalyserConfig& a = Analyser0();
    T_AnalyserChannelConfig& c = a.Channel[0];
    c.CenterFrequency = 0.0;
    a.Channel[1].CenterFrequency = 0.0;
    c.NrOfSamples = 32768;
    c.RateDivisor = 1;
    c.Average = 0;
    c.PhysicalUnit = UNIT_DBFS;
    c.ComplexFFT = CFG_FFT_COMPLEX_IQ;
    c.NeedPhaseInfo = CFG_OUTPUT_COMPLEX;
    c.WindowFunc = CFG_WINDOW_HANN;
    CopyChannel0ToAll();
    a.ConnectSpectrumTo = 1;
    a.ConnectSpectrumTo_Q = 2;
    a.ConnectSpectrumCh2To = 0;
    a.ConnectSpectrumCh2To_Q = 0;

    T_DisplayConfig& d = Display0();
    d.AutoScrollSpeed = 1;
    d.AutoScrollOverlap = 1;
    d.SpectrumOrient = 0;
    d.SpectrumStyleNPos = CFG_STYLE_GRAPH_RIGHT;
    d.SpecGraphArea = 100;
    d.AmplitudeBar = 1;
    d.WaterTimeGrid = 3;
    d.TimeGridStyle = 2;
    d.WaterLineWidth = 1;
    d.WaterScrollEnabled = 1;
    d.SmoothScroll = 1;
    d.WaterScrollInterval = 0.15;
    d.WaterFreqGrid = 0;
    Section(0).OnePixelPerBin = 0;
    Section(0).AmplMin = -130.0;
    Section(0).AmplMax = 0.0;
    d.FreqOffset = 0.0;
    Section(0).FreqMin = -rate / 2.0;
    Section(0).FreqMax = rate / 2.0;
    d.TimeGridSeconds = 30.0;
    d.WaterTimeLabel = CFG_TIME_LABEL_HH_MM_SS;
    HideMarkers();
    SetMenuText("DC Receiver " + std::to_string(TruncateToInt((rate + 0.5) * 0.001)) + "k");
}

// ---- presets 14 to 16: fast broadband waterfalls ----

struct FastWaterfall {
    int32_t Rate;
    int32_t FftSize;
    double ScrollInterval;
    const char* MenuText;
};

FastWaterfall FastWaterfallOf(uint32_t preset)
{
    switch (preset) {
        case CFG_QS_SFERICS: return {48000, 512, 0.002, "Sferics && Tweeks"};
        case CFG_QS_ANIMAL_VOICES: return {22050, 1024, 0.02, "Animal voices"};
        default: return {96000, 512, 0.001, "Bat Converter"};
    }
}

void ApplyFastWaterfall(const PresetCall& call)
{
    const FastWaterfall variant = FastWaterfallOf(call.Preset);
    const bool bat = call.Preset == CFG_QS_BAT_CONVERTER;
    T_UConfig& u = UConfig;
    u.Downsampled = 0;
    u.WaveSaveSampleRate = 22050.0;
    // Audio through another program's files keeps that program's rate.
    if (u.ConsADCactive == 0) {
        CFG_SetInputSampleRate(variant.Rate);
        if (bat) {
            u.ADC_Channels = 1;
            u.DAC_Channels = 1;
        }
    }
    u.SampleRateDivisor = 1;
    HideMarkers();

    T_AnalyserConfig& a = Analyser0();
    T_AnalyserChannelConfig& c = a.Channel[0];
    c.RateDivisor = 1;
    c.Average = 0;
    c.ComplexFFT = CFG_FFT_REAL;
    a.TrigOptions = 0;
    c.PhysicalUnit = UNIT_DBFS;
    c.NrOfSamples = variant.FftSize;
    u.Trigger.TrigSource = 0;

    T_DisplayConfig& d = Display0();
    d.SpectrumOrient = 1;
    d.SpectrumStyleNPos = CFG_STYLE_WATERFALL_ONLY;
    d.SplitFreqScale = 0;
    d.WaterTimeGrid = 3;
    d.TimeGridStyle = 2;
    d.WaterScrollEnabled = 0;
    d.SmoothScroll = 1;
    d.WaterFreqGrid = 0;
    d.WaterLineWidth = 2;
    T_DisplayChannelConfig& s0 = Section(0);
    s0.AmplMin = -130.0;
    s0.AmplMax = bat ? -50.0 : 0.0;
    d.FreqOffset = 0.0;
    s0.FreqMin = 0.0;
    s0.FreqMax = CFG_GetInputSampleRate() / 2.0;
    d.TimeGridSeconds = bat ? 0.1 : 1.0;
    d.WaterTimeLabel = CFG_TIME_LABEL_SECONDS;
    d.AutoScrollSpeed = 1;
    d.AutoScrollOverlap = 1;
    s0.OnePixelPerBin = 0;
    Section(1).OnePixelPerBin = 0;
    d.AmplitudeBar = 1;
    d.AmplitudeBarSize = 75;
    d.AmplitudeBarRange = bat ? 2.0 : 100.0;
    s0.ColorPalContrast = 100;
    s0.ColorPalBrightness = 128;
    SetPalette("sunrise");
    d.WaterScrollInterval = variant.ScrollInterval;
    for (T_BlackboxConfig& box : u.Blackbox) box.CompType = 0;
    CopyChannel0ToAll();
    if (u.ADC_Channels <= 1) {
        a.ConnectSpectrumTo_Q = 0;
        a.ConnectSpectrumCh2To = 0;
        a.ConnectSpectrumCh2To_Q = 0;
    }
    if (bat) {
        // The downconverter: the filter shifts the ultrasound into the audible range.
        CFG_PresetStartFilteredAudio();
        u.FftFilters.DisplayOptions = CFG_FFTF_SHOW_INPUT_SPECTRUM | CFG_FFTF_SHOW_OUTPUT_SPECTRUM;
        CFG_CopyFftFilterTemplate(0, &u.FftFilters.Filter[0]);
        CFG_CopyFftFilterTemplate(0, &u.FftFilters.Filter[1]);
        CFG_CopyBlackboxTemplate(&u.Blackbox[2]);
    }
    SetMenuText(variant.MenuText);
}

// ---- preset 17: hydrophone live spectrograms ----

void ApplyHydrophone(const PresetCall& call)
{
    const int32_t mode = TruncateToInt(call.P1 + 0.5);
    T_UConfig& u = UConfig;
    CFG_SetInputSampleRate(44100);
    u.SampleRateDivisor = 1;
    HideMarkers();
    T_AnalyserConfig& a = Analyser0();
    T_AnalyserChannelConfig& c = a.Channel[0];
    a.TrigOptions = 0;
    c.RateDivisor = 1;
    c.Average = 0;
    c.ComplexFFT = CFG_FFT_REAL;
    c.PhysicalUnit = UNIT_DBFS;
    c.NrOfSamples = 8192;
    CopyChannel0To(1);
    u.Trigger.TrigSource = 0;

    T_DisplayConfig& d = Display0();
    d.SpectrumOrient = 1;
    d.SpectrumStyleNPos = CFG_STYLE_WATERFALL_ONLY;
    d.SplitFreqScale = 0;
    d.WaterTimeGrid = 3;
    d.TimeGridStyle = 2;
    d.WaterScrollEnabled = 1;
    d.SmoothScroll = 1;
    d.WaterFreqGrid = 0;
    d.WaterLineWidth = 2;
    d.LogFreqScale = 1;
    for (int s = 0; s < 2; ++s) {
        Section(s).FreqMin = 50.0;
        Section(s).FreqMax = 15500.0;
        Section(s).OnePixelPerBin = 0;
    }
    d.FreqOffset = 0.0;
    Section(0).AmplMin = -100.0;
    Section(0).AmplMax = -20.0;
    d.TimeGridSeconds = 1.0;
    d.WaterTimeLabel = CFG_TIME_LABEL_SECONDS;
    d.AutoScrollSpeed = 1;
    d.AutoScrollOverlap = 1;
    d.AmplitudeBar = 1;
    d.AmplitudeBarSize = 75;
    d.AmplitudeBarRange = 25.0;
    Section(0).ColorPalContrast = 160;
    Section(0).ColorPalBrightness = 128;
    d.WaterScrollInterval = 0.1;
    SetPalette("sunrise");
    for (T_BlackboxConfig& box : u.Blackbox) box.CompType = 0;

    std::string menuText = kHydrophoneName;
    switch (mode) {
        case 0:
            u.ADC_Channels = 1;
            menuText += " Mono WF";
            break;
        case 1:
            u.ADC_Channels = 2;
            menuText += " 2 channel";
            break;
        case 2:
            u.ADC_Channels = 2;
            d.DrawingOptions = CFG_DRAW_STEREO_COLOURS;
            SetPalette("stereo3d_cyan_red");
            menuText += " Stereo";
            break;
        default:
            break;
    }
    a.ConnectSpectrumTo = 1;
    a.ConnectSpectrumTo_Q = 0;
    a.ConnectSpectrumCh2To = 0;
    a.ConnectSpectrumCh2To_Q = 0;
    if (u.ADC_Channels > 1) {
        a.ConnectSpectrumCh2To = 2;
        u.DAC_Channels = 2;
    }
    SetMenuText(menuText);
}

// ---- presets 18 to 20: test signals ----

void ApplyTestSignals(const PresetCall& call)
{
    const uint32_t n = call.Preset;
    T_UConfig& u = UConfig;
    u.BitsPerSample = 16;
    u.ADC_Channels = 1;
    u.ChainBothChannels = 0;
    u.DAC_Switches = CFG_DAC_LEFT_FROM_LEFT_CHAIN | CFG_DAC_RIGHT_FROM_RIGHT_CHAIN;
    u.FSliderMax = u.SampleRate / 2;
    u.PrimaryTimeSource = CFG_TIME_SOURCE_SAMPLE_CLOCK;
    u.StartSoundInput = 1;
    u.StartSoundOutput = 1;
    u.StartSignalGenerator = 1;
    u.Generator.NoiseOn = 0;
    u.ConnectGeneratorToInput = 0;
    u.ConnectGeneratorToOutput = CFG_GENERATOR_LEFT | CFG_GENERATOR_RIGHT;
    u.StartDigitalFilter = 0;
    u.DigitalFilterBypass = 0;
    SetTestOscillators(kTestToneAmplitude);
    u.Generator.Osc[0].SinFreq = call.P1;
    u.Generator.Osc[1].SinFreq = call.P2;
    u.Generator.Osc[2].SinFreq = 1000.0;

    T_FreqMarkersConfig& markers = u.FreqMarkers;
    for (int i = 0; i < CFG_NUM_FREQ_MARKERS; ++i) {
        markers.Marker[i].Name[0] = '\0';
        markers.Marker[i].Color = CFG_DefaultFreqMarkerColor(i);
    }
    markers.Hidden = 0;
    markers.ShowInScreenshot = 0;
    SetMarker(0, "Tone #1", "gen[0].freq=x", "gen[0].freq");
    SetMarker(1, "Tone #2", "gen[1].freq=x", "gen[1].freq");

    T_AnalyserConfig& a = Analyser0();
    a.ConnectSpectrumTo = 3;
    a.ConnectSpectrumTo_Q = 0;
    a.ConnectSpectrumCh2To = 1;
    a.ConnectSpectrumCh2To_Q = 0;

    T_DisplayConfig& d = Display0();
    d.SpectrumOrient = 0;
    d.SpectrumStyleNPos = CFG_STYLE_GRAPH_ONLY;
    d.WaterScrollInterval = 0.1;
    d.WaterfallAveraging = 1;
    d.WaterFreqGrid = 0;
    d.FreqOffset = 0.0;
    Section(0).FreqMin = 0.0;
    Section(1).FreqMin = 0.0;
    d.TimeGridSeconds = 60.0;
    d.WaterTimeLabel = CFG_TIME_LABEL_HH_MM;
    if (n == CFG_QS_AF_GENERATOR) {
        d.SpecialDisplayMode = 0;
        Section(0).FreqMax = u.SampleRate / 2;
        d.SplitFreqPercent[0] = 50;
    } else {
        d.SpecialDisplayMode = 1;
        Section(0).FreqMax = 3500.0;
        d.SplitFreqPercent[0] = 25;
        d.SplitFreqPercent[1] = 25;
    }
    Section(1).FreqMax = Section(0).FreqMax;

    T_AnalyserChannelConfig& c = a.Channel[0];
    c.RateDivisor = 1;
    c.NrOfSamples = 16384;
    c.ComplexFFT = CFG_FFT_REAL;
    a.TrigOptions = 0;
    CopyChannel0ToAll();
    u.Trigger.TrigSource = 0;

    T_MacroDef& button0 = MacroButtonTable[0];
    T_MacroDef& button1 = MacroButtonTable[1];
    if (n == CFG_QS_TWO_TONE_TEST) {
        SetMarker(2, "IMD3_a", nullptr, "2*gen[0].freq-gen[1].freq");
        SetMarker(3, "IMD3_b", nullptr, "2*gen[1].freq-gen[0].freq");
        CopyText(button0.Caption, sizeof button0.Caption,
                 "\"IMD3_a: \"+str(\"00.00\",peak_a(#2,gen[0].freq-20,gen[0].freq+20)-peak_a(#2,"
                 "2*gen[0].freq-gen[1].freq-20,2*gen[0].freq-gen[1].freq+20))+\" dB\"");
        CopyText(button0.Commands, sizeof button0.Commands, "REM IMD3 at 2*F1 - F2");
        button0.Options = CFG_MACRO_UPDATE_PERIODICALLY;
        CopyText(button1.Caption, sizeof button1.Caption,
                 "\"IMD3_b: \"+str(\"00.00\",peak_a(#2,gen[1].freq-20,gen[1].freq+20)-peak_a(#2,"
                 "2*gen[1].freq-gen[0].freq-20,2*gen[1].freq-gen[0].freq+20))+\" dB\"");
        button1.Options = CFG_MACRO_UPDATE_PERIODICALLY;
        SetMenuText("Two Tone Test (IMD3)");
    } else if (n == CFG_QS_SINAD_TEST) {
        u.Generator.Osc[1].Enabled = 0;
        u.Generator.Osc[0].SinFreq = 1000.0;
        u.Generator.Osc[0].SinAmpl = 0.7071;
        CopyText(button0.Caption, sizeof button0.Caption,
                 "\"SINAD_i: \"+str(\"00.00\",sinad(#2,1000,30,1))+\" dB\"");
        CopyText(button0.Commands, sizeof button0.Commands,
                 "REM calculate SINAD for device under test");
        button0.Options = CFG_MACRO_UPDATE_PERIODICALLY;
        CopyText(button1.Caption, sizeof button1.Caption,
                 "\"SINAD_g: \"+str(\"00.00\",sinad(#1,1000,30,1))+\" dB\"");
        CopyText(button1.Commands, sizeof button1.Commands,
                 "REM calculate SINAD for generator (internal)");
        button1.Options = CFG_MACRO_UPDATE_PERIODICALLY;
        SetMenuText("SINAD Test");
    } else {
        SetMenuText("AF Test Signal");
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

void SetIQFilterPair(int templateIndex, double bandwidth, double centre)
{
    T_UConfig& u = UConfig;
    u.StartSoundInput = 1;
    u.StartSoundOutput = 1;
    u.StartDigitalFilter = 1;
    u.DigitalFilterBypass = 0;
    T_FftFiltersConfig& filters = u.FftFilters;
    filters.DisplayOptions = CFG_FFTF_SHOW_INPUT_SPECTRUM | CFG_FFTF_SHOW_OUTPUT_SPECTRUM;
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
    T_UConfig& u = UConfig;
    u.StartSoundInput = 1;
    u.StartSoundOutput = 1;
    u.DAC_Channels = 1;
    u.StartDigitalFilter = 1;
    if (u.ADC_Channels > 1) {
        u.StartDigitalFilter = 3;  // both filters
        u.DAC_Channels = 2;
    }
    u.DigitalFilterBypass = 0;
}

void CFG_PresetComplexFFT(int32_t mode)
{
    const int32_t kind = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver);
    if (CFG_IsIQInputDeviceType(kind)) {
        UConfig.ADC_Channels = 2;
        Channel0().ComplexFFT = CFG_FFT_COMPLEX_IQ;
    } else {
        Channel0().ComplexFFT = mode;
    }
}

void CFG_PresetFftSizeForBinWidth(int32_t minDecimation, double binWidth)
{
    int32_t size = kLargestFftSize;
    int32_t decimation = 0;
    for (;; size /= 2) {
        const double wanted = UConfig.SampleRate / (size * binWidth);
        // A width of 0 asks for the finest resolution, so for the most decimation; a negative
        // one for none.
        decimation = wanted > 0.0 ? TruncateToInt(std::fmin(wanted, 1e9)) : 0;
        if (decimation >= minDecimation || size <= kSmallestFftSize) break;
    }
    Channel0().NrOfSamples = size;
    Channel0().RateDivisor = DEC_GetNearestRatio(decimation, kDecimatorStages);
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
        CFG_GetFftBinWidth(CFG_GetDecimatedInputSampleRate(), UConfig.Analyser[display].Channel,
                           CFG_FftParamSet(display, channel));
    T_DisplayChannelConfig& s = UConfig.Display[display].Section[section];
    const double middle = (s.FreqMin + s.FreqMax) / 2.0;
    s.FreqMin = middle - pixels * binWidth / 2.0;
    s.FreqMax = middle + pixels * binWidth / 2.0;
}

void CFG_PresetIQFftFilters(double bandwidth, double centre)
{
    SetIQFilterPair(1, bandwidth, centre);
    CFG_CopyBlackboxTemplate(&UConfig.Blackbox[2]);
}

void CFG_PresetFilterMarkers()
{
    SetMarker(0, "VFO", "filter[0].fft.fs=x-filter[0].fft.fc",
              "filter[0].fft.fs+filter[0].fft.fc");
    SetMarker(1, "Zero Beat",
              "filter[0].fft.fc=filter[0].fft.fc+filter[0].fft.fs-x : filter[0].fft.fs=x",
              "filter[0].fft.fs");
    SetMarker(2, "AudioBW", "filter[0].fft.bw=2*(x-filter[0].fft.fs-filter[0].fft.fc)",
              "filter[0].fft.fs+filter[0].fft.fc+0.5*filter[0].fft.bw");
    for (int i = 0; i < 3; ++i) UConfig.FreqMarkers.Marker[i].FreqIncludesVFO = 0;
    HideMarkers();
    for (T_FftFilterConfig& filter : UConfig.FftFilters.Filter) {
        filter.FftFilterOptions |= CFG_FFTF_SHOW_PASSBAND;
    }
}

void CFG_PresetSfericsFftFilter(double bandwidth, double centre)
{
    SetIQFilterPair(3, bandwidth, centre);
}

void CFG_PresetGeneratorTones(int32_t startFlag)
{
    for (int i = 0; i < CFG_NUM_OSCILLATORS; ++i) {
        T_OscillatorConfig& osc = UConfig.Generator.Osc[i];
        osc.Enabled = 1;
        osc.SinFreq = 50.0 + 10.2 * i;
        osc.SinAmpl = 0.1;
        osc.Wave = CFG_WAVE_SAWTOOTH;
        osc.AmMod = 0;
        osc.FmMod = 0;
        osc.ParamsChanged = 1;
    }
    UConfig.ConnectGeneratorToInput = CFG_GENERATOR_LEFT | CFG_GENERATOR_RIGHT;
    UConfig.StartSignalGenerator = startFlag;
}
