// The calibrator window's logic: settings, presets, labels and readouts.
#include "references/calibrator_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/config_store.h"
#include "config/user_config.h"
#include "script/interpreter_context.h"
#include "util/units.h"
#include "util/value_format.h"

const char* const CALWIN_AlgorithmItems[5] = {"Decimator + phase meter", "Goertzel filters (narrow bw)",
                                              "MSK demodulator", "GPS sync w/ NMEA decoder", "GPS sync without NMEA"};
const char* const CALWIN_ResampleItems[3] = {"nothing (don't resample)", "only 'the other' channels",
                                             "all input channels"};
const char* const CALWIN_ReferencePresetItems[20] = {
    "1 Hz [GPS 1pps, see help]",  "5000.0000  [OCXO; GPS]",      "10000.0000 [OCXO; GPS]",
    "11904.7619 [\"Alpha\" f1]",  "12648.8095 [\"Alpha\" f2]",   "14880.9524 [\"Alpha\" f3]",
    "15625.00000 [TV sync]",      "16400.0 [JXN, MSK200]",       "16800.0 [FTA, MSK100]",
    "18300.0 [HWU, MSK200]",      "19580.0 [GBZ, MSK200]",       "20270.0 [ICV, MSK200]",
    "20900.0 [FTA, MSK100]",      "22100.0 [GQD, MSK100]",       "23400.00006 [DHO38, MSK200]",
    "24000.0 [NAA, MSK200]",      "25200.0 [NML, MSK200]",       "60000.0 [MSF, time sigs]",
    "77500.0 [DCF77, time sigs]", "19000.0 [stereo pilot]"};

namespace {

constexpr double kAlphaRounded[3] = {11904.7619, 12648.8095, 14880.9524};
constexpr double kAlphaExact[3] = {11904.7619047619, 12648.8095238095, 14880.9523809524};
constexpr int kScopeOptions = 5;
constexpr double kDegrees = 180.0 / 3.14159265358979323846;

bool Near(double a, double b)
{
    return std::fabs(a - b) <= 0.01;
}

bool IsGps(int algorithm)
{
    return algorithm == FREQCAL_ALGO_GPS_NMEA || algorithm == FREQCAL_ALGO_GPS_PULSE;
}

std::string Int(long v)
{
    return std::to_string(v);
}

// An integer field: the whole text (blanks around allowed) or the default.
long IntOrDefault(const std::string& text, long def)
{
    const char* p = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0') return def;
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    return *end == '\0' ? v : def;
}

double Eval(const std::string& text, double def)
{
    return CLI_EvalNumericText(8, text.substr(0, 80).c_str(), def);
}

double FloatOrDefault(const std::string& text, double def)
{
    return CFG_StrToFloatDef(text.c_str(), def);
}

long Averages(const std::string& text)
{
    return std::min<long>(IntOrDefault(text, FREQCAL_MAX_AVERAGES), FREQCAL_MAX_AVERAGES);
}

std::string Signed(double v, int decimals)
{
    return (v < 0.0 ? "-" : "+") + CALWIN_Fixed(std::fabs(v), decimals, decimals);
}

// Fixed decimals without a leading zero before the point ("#.00000").
std::string NoLeadingZero(double v, int decimals)
{
    std::string t = CALWIN_Fixed(v, decimals, decimals);
    if (t.rfind("0.", 0) == 0) t.erase(0, 1);
    else if (t.rfind("-0.", 0) == 0) t.erase(1, 1);
    return t;
}

}  // namespace

std::string CALWIN_Fixed(double value, int minDecimals, int maxDecimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", maxDecimals, value);
    std::string t = text;
    const size_t point = t.find('.');
    if (point == std::string::npos) return t;
    size_t keep = t.size();
    while (keep > point + 1 + static_cast<size_t>(minDecimals) && t[keep - 1] == '0') --keep;
    if (keep == point + 1) --keep;  // no decimals: no point
    t.resize(keep);
    if (t == "-0") t = "0";
    return t;
}

std::string CALWIN_FormatReference(int algorithm, double hz)
{
    if (IsGps(algorithm) && hz >= 0.1 && hz <= 100.0) return CALWIN_Fixed(hz, 1, 5) + " Hz [GPS pulse rate]";
    return CALWIN_Fixed(hz, 6, 10) + " Hz";
}

double CALWIN_ParseReference(const std::string& text, double current)
{
    const double v = Eval(text, current);
    for (int i = 0; i < 3; ++i) {
        if (v == kAlphaRounded[i]) return kAlphaExact[i];
    }
    return v;
}

T_SrCalSettingsView CALWIN_ShowSrSettings()
{
    T_SrCalSettingsView v;
    v.Enabled = UConfig.SrCalEnabled != 0;
    v.MeasureOnly = UConfig.MeasureOnly != 0;
    v.SourceNode = UConfig.SrCalConnectTo & 0xFF;
    v.ComplexInput = (UConfig.SrCalConnectTo & 0x100) != 0;
    v.Algorithm = UConfig.Algorithm;
    v.RefFrequency = CALWIN_FormatReference(UConfig.Algorithm, UConfig.SrCalRefFrequency);
    if (UConfig.RefPeriodicity != 0.0) {
        v.Periodicity = CALWIN_Fixed(UConfig.RefPeriodicity, 2, 14) + " Hz";
    } else {
        v.PeriodicityLightRed = UConfig.Algorithm == FREQCAL_ALGO_GPS_NMEA;
    }
    char text[40];
    UTL_FormatValueWithUnit(text, sizeof text, 0, UNIT_SECOND, UConfig.RefPulseWidth);
    v.PulseWidth = text;
    v.MinRefAmpl = Int(UConfig.SrCalMinRefAmpl);
    v.UpdateCycle = CALWIN_Fixed(UConfig.UpdateCycle, 0, 1);
    v.Bandwidth = CALWIN_Fixed(UConfig.SrCalBandwidth, 1, 2);
    v.MaxOffset = CALWIN_Fixed(UConfig.MaxOffset_ppm, 1, 1);
    v.Averages = Int(UConfig.SrCalAverages);
    v.ScopeOpt = (UConfig.ScopeOpt >= 0 && UConfig.ScopeOpt < kScopeOptions) ? UConfig.ScopeOpt : -1;
    v.ResampleMode = (UConfig.ResampleInputMode >= 0 && UConfig.ResampleInputMode < 3) ? UConfig.ResampleInputMode : 0;
    v.GpsPhaseLock = UConfig.PhasesLockedToGPS != 0;
    v.PulseOutput = UConfig.TestPulseOutput != 0;
    v.NmeaLate = UConfig.NMEA_late != 0;
    v.SubtractPulse = UConfig.SubtractPulseFromInput != 0;
    v.AlternativeAlgo = UConfig.AlternativeAlgorithm != 0;
    return v;
}

bool CALWIN_ApplySrSettings(const T_SrCalSettingsView& v)
{
    const bool changed = (UConfig.SrCalEnabled != 0) != v.Enabled || (UConfig.MeasureOnly != 0) != v.MeasureOnly ||
                         UConfig.ResampleInputMode != v.ResampleMode;
    UConfig.SrCalEnabled = v.Enabled ? 1 : 0;
    UConfig.MeasureOnly = v.MeasureOnly ? 1 : 0;
    UConfig.SrCalConnectTo = (v.SourceNode & 0xFF) | (v.ComplexInput ? 0x100 : 0);
    UConfig.Algorithm = v.Algorithm;
    UConfig.SrCalRefFrequency = CALWIN_ParseReference(v.RefFrequency, UConfig.SrCalRefFrequency);
    UConfig.RefPeriodicity = Eval(v.Periodicity, 0.0);
    UConfig.RefPulseWidth = Eval(v.PulseWidth, 0.0);
    UConfig.SrCalMinRefAmpl = static_cast<int32_t>(IntOrDefault(v.MinRefAmpl, -80));
    UConfig.UpdateCycle = FloatOrDefault(v.UpdateCycle, UConfig.UpdateCycle);
    UConfig.SrCalBandwidth = FloatOrDefault(v.Bandwidth, UConfig.SrCalBandwidth);
    UConfig.MaxOffset_ppm = FloatOrDefault(v.MaxOffset, UConfig.MaxOffset_ppm);
    UConfig.SrCalAverages = static_cast<int32_t>(Averages(v.Averages));
    UConfig.ScopeOpt = v.ScopeOpt;
    UConfig.ResampleInputMode = v.ResampleMode;
    UConfig.PhasesLockedToGPS = v.GpsPhaseLock ? 1 : 0;
    UConfig.TestPulseOutput = v.PulseOutput ? 1 : 0;
    UConfig.NMEA_late = v.NmeaLate ? 1 : 0;
    UConfig.SubtractPulseFromInput = v.SubtractPulse ? 1 : 0;
    UConfig.AlternativeAlgorithm = v.AlternativeAlgo ? 1 : 0;
    return changed;
}

T_FoCalSettingsView CALWIN_ShowFoSettings()
{
    T_FoCalSettingsView v;
    v.Enabled = UConfig.FoCalEnabled != 0;
    v.SourceNode = UConfig.FoCalConnectTo & 0xFF;
    v.ComplexInput = (UConfig.FoCalConnectTo & 0x100) != 0;
    v.MinRefAmpl = Int(UConfig.FoCalMinRefAmpl);
    v.RefFrequency = CALWIN_Fixed(UConfig.FoCalRefFrequency, 4, 6);
    v.Bandwidth = CALWIN_Fixed(UConfig.FoCalBandwidth, 1, 2);
    v.MaxOffset = CALWIN_Fixed(UConfig.MaxFreqOffset, 1, 4);
    v.Averages = Int(UConfig.FoCalAverages);
    return v;
}

void CALWIN_ApplyFoSettings(const T_FoCalSettingsView& v)
{
    UConfig.FoCalEnabled = v.Enabled ? 1 : 0;
    UConfig.FoCalConnectTo = (v.SourceNode & 0xFF) | (v.ComplexInput ? 0x100 : 0);
    UConfig.FoCalMinRefAmpl = static_cast<int32_t>(IntOrDefault(v.MinRefAmpl, -80));
    UConfig.FoCalRefFrequency = FloatOrDefault(v.RefFrequency, UConfig.FoCalRefFrequency);
    UConfig.FoCalBandwidth = FloatOrDefault(v.Bandwidth, UConfig.FoCalBandwidth);
    UConfig.MaxFreqOffset = FloatOrDefault(v.MaxOffset, UConfig.MaxFreqOffset);
    UConfig.FoCalAverages = static_cast<int32_t>(Averages(v.Averages));
}

T_RefPreset CALWIN_ReferencePreset(const std::string& comboText, double currentReference, int soundcardRate)
{
    T_RefPreset r;
    const double f = Eval(comboText, currentReference);
    r.SampleRateTooLow = f > soundcardRate / 2;
    int mskRate = 0;
    const size_t msk = comboText.find("MSK");
    if (msk != std::string::npos) mskRate = std::atoi(comboText.c_str() + msk + 3);
    const bool alpha = Near(f, kAlphaRounded[0]) || Near(f, kAlphaRounded[1]) || Near(f, kAlphaRounded[2]);
    const auto set = [&r](int algorithm, const char* periodicity, const char* cycle, const std::string& bandwidth) {
        r.Matched = true;
        r.Algorithm = algorithm;
        r.Periodicity = periodicity;
        r.UpdateCycle = cycle;
        r.Bandwidth = bandwidth;
    };
    if (Near(f, 1.0)) {
        set(FREQCAL_ALGO_GPS_NMEA, "9600", "1", "1");
    } else if (Near(f, 10000.0) || Near(f, 5000.0) || Near(f, 19000.0) || Near(f, 15625.0)) {
        set(FREQCAL_ALGO_GOERTZEL, "", "10", "3.0");
    } else if (Near(f, 60000.0) || Near(f, 77500.0)) {
        set(FREQCAL_ALGO_GOERTZEL, "", "10", "1.0");
    } else if (alpha) {
        set(FREQCAL_ALGO_GOERTZEL, "0.27777777", "60", "1.5");
        r.MaxOffset = "5.0";
    } else if (mskRate > 0) {
        set(FREQCAL_ALGO_MSK, "", "10", Int(3L * mskRate / 2));
        r.Periodicity = Int(mskRate);
    }
    return r;
}

const char* CALWIN_PeriodicityLabel(int algorithm)
{
    switch (algorithm) {
        case FREQCAL_ALGO_MSK: return "Bitrate:";
        case FREQCAL_ALGO_GPS_NMEA: return "NMEA bit/s";
        case FREQCAL_ALGO_GPS_PULSE: return "NMEA n/a";
        default: return "Periodicity:";
    }
}

bool CALWIN_PulseWidthSilver(int algorithm)
{
    return !IsGps(algorithm);
}

std::string CALWIN_GpsReferenceFix(int algorithm, const std::string& comboText, double currentReference)
{
    if (!IsGps(algorithm)) return {};
    const double f = Eval(comboText, currentReference);
    return (f >= 0.1 && f <= 100.0) ? std::string() : std::string(CALWIN_GPS_PULSE_RATE);
}

std::string CALWIN_ScopeOptionItem(int algorithm, int i)
{
    return "[" + Int(i) + "]  " + FREQCAL_GetScopeChannelName(algorithm, i);
}

std::string CALWIN_SignalLevels(const T_FreqCalShown& s)
{
    const double level = s.RefAmplitude > 0.0 ? 20.0 * std::log10(s.RefAmplitude / 32767.0) : -200.0;
    return "S=" + CALWIN_Fixed(level, 1, 1) + " dB  S/(S+N)=" + CALWIN_Fixed(s.RefAmplitude, 3, 3) + "/" +
           CALWIN_Fixed(s.BroadbandAmplitude, 3, 3) + " = " + CALWIN_Fixed(s.SSN_dB, 1, 1) + " dB";
}

T_SrCalReadout CALWIN_SrReadout(const T_FreqCalShown& s, int algorithm, int32_t* lastMeasurement,
                                double systemMinusGps)
{
    T_SrCalReadout r;
    r.LockedRate = CALWIN_Fixed(s.AveragedRate, 6, 6);
    const bool newMeasurement = s.MeasurementCount != *lastMeasurement;
    if (algorithm == FREQCAL_ALGO_PHASE_METER) {
        r.DecimationScheme = "Decimation: ";
        for (int i = 0; i < DEC_MAX_STAGES; ++i) r.DecimationScheme += (i > 0 ? "*" : "") + Int(s.StageRatios[i]);
        r.DecimationScheme += " = " + Int(s.DecimationRatio);
        r.SignalLevels = CALWIN_SignalLevels(s);
        r.RefLockPhase = "Phase=" + CALWIN_Fixed(s.LastPhase * kDegrees, 1, 2) + " °  DeltaPhi=" +
                         CALWIN_Fixed(s.DeltaPhi * kDegrees, 3, 6) + " °";
    } else if (algorithm == FREQCAL_ALGO_GOERTZEL || algorithm == FREQCAL_ALGO_MSK) {
        const std::string deviation = Signed(s.Deviation_ppm, 3);
        r.DecimationScheme = "SampR: start=" + CALWIN_Fixed(s.NominalSampleRate, 6, 6) + " Hz  " + deviation + " ppm";
        if (newMeasurement) r.HistoryEntry = deviation;
        r.SignalLevels = "RefSig: meas'd " + CALWIN_Fixed(s.MeasuredCarrier, 6, 6) + " Hz, ampl=" +
                         CALWIN_Fixed(s.RefAmplitude, 1, 1);
        r.RefLockPhase = "Error Integral=" + NoLeadingZero(s.ErrorIntegral, 5) +
                         (algorithm == FREQCAL_ALGO_MSK ? " Dec=" + Int(s.DecimationRatio) : std::string()) +
                         " Rbw=" + NoLeadingZero(s.BinSpacing, 3) + " Hz";
    } else if (IsGps(algorithm)) {
        r.DecimationScheme = s.PulseInfo[0];
        r.SignalLevels = s.PulseInfo[1];
        r.RefLockPhase = s.PulseInfo[2];
        r.TimeInfo = s.PulseInfo[3];
        r.TimeInfoRed = std::fabs(systemMinusGps) > 5.0;
        if (newMeasurement) r.HistoryEntry = Signed(s.Deviation_ppm, 3);
    }
    *lastMeasurement = s.MeasurementCount;
    return r;
}

T_FoCalReadout CALWIN_FoReadout(const T_FreqCalShown& s)
{
    T_FoCalReadout r;
    r.MeasuredFreq = CALWIN_Fixed(s.MeasuredFrequency, 2, 8);
    r.Phase = "Phase=" + CALWIN_Fixed(s.LastPhase * kDegrees, 1, 1) + " °  Ref=" +
              CALWIN_Fixed(s.LockPhase * kDegrees, 1, 1) + " °";
    r.Levels = CALWIN_SignalLevels(s);
    r.AverageOffset = CALWIN_Fixed(s.AverageOffset, 3, 7);
    return r;
}

std::string CALWIN_CutText(const std::string& text)
{
    return text.size() > 12000 ? text.substr(text.size() - 10000) : text;
}
