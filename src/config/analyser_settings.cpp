// Defaults of the analyser settings and their [FFT_INPUT] / [FFT_OUTPUT] sections (with "2"
// appended for the second analyser).
#include "config/analyser_settings.h"
#include "config/analyser_param_sets.h"

#include <cstring>
#include <string>

#include "config/setting_limits.h"
#include "config/settings_rows.h"
#include "config/user_config.h"
#include "util/units.h"

namespace {

using namespace cfg_rows;
using namespace cfg_limits;

// Channel 1's keys, and channels 1..3 apart from channel 0, exist only when the analyser's
// channels do not all use channel 0's settings.
bool ChannelsDiffer(const T_CFG_SettingRow& row)
{
    return UConfig.Analyser[row.Index].Same4AllChnls == 0;
}

// Channels without keys of their own are copies of channel 0.
void CopyChannel0(const CIniFile&, const char*, T_AnalyserConfig& a)
{
    for (int ch = 1; ch < CFG_NUM_ANALYSER_CHANNELS; ++ch) a.Channel[ch] = a.Channel[0];
}

// The keys that channel 1 has of its own when the channels differ.
constexpr auto Channel1InputRows(T_AnalyserChannelConfig& c, int a)
{
    return Rows(Int(ChannelKey("NrOfSamples", 1), c.NrOfSamples).Limits(Between(32, 2097152))
                    .OnlyWhen(ChannelsDiffer).At(a),
                Int(ChannelKey("RateDivisor", 1), c.RateDivisor).Limits(Between(1, 531441))
                    .OnlyWhen(ChannelsDiffer).At(a),
                Int(ChannelKey("WindowFunc", 1), c.WindowFunc).Limits(kAnyInteger)
                    .OnlyWhen(ChannelsDiffer).At(a),
                Double(ChannelKey("CenterFrequency", 1), c.CenterFrequency).Limits(kFrequency)
                    .OnlyWhen(ChannelsDiffer).At(a),
                Int(ChannelKey("ComplexFFT", 1), c.ComplexFFT).Limits(kAnyInteger)
                    .OnlyWhen(ChannelsDiffer).At(a));
}

// [FFT_INPUT] of analyser 0 (the script reaches it), [FFT_INPUT2] of analyser 1.
constexpr auto InputRows(T_AnalyserConfig& a, int index)
{
    const bool scripted = index == 0;
    T_AnalyserChannelConfig& c0 = a.Channel[0];
    return Join(
        Rows(Int("ConnectSpectrumTo", a.ConnectSpectrumTo).Limits(kCircuitNode)
                 .Default(index == 0 ? 1 : 2),  // L1, R1
             Int("ConnectSpectrumTo_Q", a.ConnectSpectrumTo_Q).Limits(kCircuitNode),
             Int("ConnectSpectrumCh2To", a.ConnectSpectrumCh2To).Limits(kCircuitNode),
             Int("ConnectSpectrumCh2To_Q", a.ConnectSpectrumCh2To_Q).Limits(kCircuitNode),
             Int("ConnectSpectrumCh3To", a.ConnectSpectrumCh3To).Limits(kCircuitNode),
             Int("ConnectSpectrumCh3To_Q", a.ConnectSpectrumCh3To_Q).Limits(kCircuitNode),
             Int("ConnectSpectrumCh4To", a.ConnectSpectrumCh4To).Limits(kCircuitNode),
             Int("ConnectSpectrumCh4To_Q", a.ConnectSpectrumCh4To_Q).Limits(kCircuitNode),
             Int("Same4AllChnls", a.Same4AllChnls).Limits(kAnyInteger).ReadDefault(1).Default(1),
             Int("RateDivisor", c0.RateDivisor).Limits(Between(1, 531441)).Default(1)
                 .Script("FFTInputDec", scripted),
             Int("AntiAlias", a.AntiAlias).Limits(kAnyInteger).ReadDefault(1).Default(1),
             Int("ApplyFOCalib", a.ApplyFOCalib).Limits(kAnyInteger),
             Int("TrigOptions", a.TrigOptions).Limits(kAnyInteger),
             Int("TriggeredAverages", a.TriggeredAverages).Limits(kCount),
             // The main window's analyser starts as every Quick-Settings preset leaves it:
             // 16384 points averaged once. The second spectrogram's starts smaller and
             // without averaging.
             Int("NrOfSamples", c0.NrOfSamples).Limits(Between(32, 2097152))
                 .Default(index == 0 ? 16384 : 8192)
                 .Script("FFTSize", scripted),
             Int("Average", c0.Average).Limits(kCount).Default(index == 0 ? 1 : 0)
                 .Script("FFTAverage", scripted),
             Int("BinSmoothing", c0.BinSmoothing).Limits(Between(0, 65536)),
             Int("WindowFunc", c0.WindowFunc).Limits(kAnyInteger).Default(CFG_WINDOW_HANN)
                 .Script("FFTWindowFunc", scripted),
             Int("ComplexFFT", c0.ComplexFFT).Limits(kAnyInteger).Default(CFG_FFT_REAL),
             Double("CenterFrequency", c0.CenterFrequency).Limits(kFrequency)
                 .Script("FFTCenterFreq", scripted),
             Step<CopyChannel0, nullptr>(a)),
        Channel1InputRows(a.Channel[1], index),
        Rows(Double("LoSweepRate", a.LoSweepRate).Limits(kFrequency).ReadDefault(0.0)
                 .Script("FFTLoSweepRate", scripted),
             Int("LoSweepMode", a.LoSweepMode).Limits(kAnyInteger).ReadDefault(0)
                 .Script("FFTLoSweepMode", scripted)));
}

// Unit names are stored as text; an empty text keeps the unit.
void LoadUnit(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    const std::string text = CFG_ReadString(ini, s, CFG_KeyName(row.Key).c_str(), "");
    if (text.empty()) return;
    const char* cursor = text.c_str();
    *static_cast<int32_t*>(row.Field) = UTL_ParseScaleAndUnit(&cursor, nullptr);
}

// Older files had no unit, only a switch between a linear and a logarithmic scale (missing
// counts as logarithmic).
void LoadUnitOrScale(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    LoadUnit(ini, s, row);
    int32_t& unit = *static_cast<int32_t*>(row.Field);
    const int32_t logSpectrum = ini.ReadInteger(s, "LogSpectrum", -1);
    if (unit == UNIT_UNKNOWN || unit == UNIT_LINEAR) unit = logSpectrum != 0 ? UNIT_DB : UNIT_VOLT;
}

void SaveUnit(CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    CFG_WriteString(ini, s, CFG_KeyName(row.Key).c_str(),
                    UTL_UnitName(*static_cast<const int32_t*>(row.Field), 1));
}

// The channels copied from channel 0 before its output keys were read take the unit and
// output type just read too; otherwise they would keep the values of before the load.
void CopyOutputOfChannel0(const CIniFile&, const char*, T_AnalyserConfig& a)
{
    const int firstCopy = a.Same4AllChnls == 0 ? 2 : 1;
    for (int ch = firstCopy; ch < CFG_NUM_ANALYSER_CHANNELS; ++ch) {
        a.Channel[ch].PhysicalUnit = a.Channel[0].PhysicalUnit;
        a.Channel[ch].NeedPhaseInfo = a.Channel[0].NeedPhaseInfo;
    }
}

// Channel 1's output type falls back to channel 0's.
void LoadPhaseInfoOfChannel1(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    const T_AnalyserChannelConfig* channels = UConfig.Analyser[row.Index].Channel;
    CFG_ReadRowValue(ini, s, row, {static_cast<double>(channels[0].NeedPhaseInfo)});
}

// [FFT_OUTPUT] and [FFT_OUTPUT2], which also keep the dB reference of display 0 and 1.
constexpr auto OutputRows(T_AnalyserConfig& a, int index)
{
    T_AnalyserChannelConfig& c0 = a.Channel[0];
    T_AnalyserChannelConfig& c1 = a.Channel[1];
    return Rows(
        Int("PhysicalUnit", c0.PhysicalUnit).Limits(kAnyInteger).Default(UNIT_DB)
            .LoadWith(LoadUnitOrScale).SaveWith(SaveUnit),
        Int("NeedPhaseInfo", c0.NeedPhaseInfo).Limits(kAnyInteger).Default(CFG_OUTPUT_AMPLITUDE),
        Step<CopyOutputOfChannel0, nullptr>(a),
        Int(ChannelKey("PhysicalUnit", 1), c1.PhysicalUnit).Limits(kAnyInteger).LoadWith(LoadUnit)
            .SaveWith(SaveUnit)
            .OnlyWhen(ChannelsDiffer).At(index),
        Int(ChannelKey("NeedPhaseInfo", 1), c1.NeedPhaseInfo).Limits(kAnyInteger)
            .LoadWith(LoadPhaseInfoOfChannel1)
            .OnlyWhen(ChannelsDiffer).At(index),
        Text<255>("UserDbOffset", UConfig.Display[index].UserDbOffset)
            .Script("SpecDbOffsExpr", index == 0));
}

static_assert(CFG_NUM_ANALYSERS == 2 && CFG_NUM_DISPLAYS >= CFG_NUM_ANALYSERS);
constexpr auto kInput0Rows = InputRows(UConfig.Analyser[0], 0);
constexpr auto kOutput0Rows = OutputRows(UConfig.Analyser[0], 0);
constexpr auto kInput1Rows = InputRows(UConfig.Analyser[1], 1);
constexpr auto kOutput1Rows = OutputRows(UConfig.Analyser[1], 1);

constexpr T_CFG_Section kSections[] = {
    {"FFT_INPUT", -1, kInput0Rows},
    {"FFT_OUTPUT", -1, kOutput0Rows},
    {"FFT_INPUT", 2, kInput1Rows},
    {"FFT_OUTPUT", 2, kOutput1Rows},
};

}  // namespace

void CFG_SetAnalyserDefaults(T_AnalyserConfig* analyser, int analyserIndex)
{
    std::memset(analyser, 0, sizeof *analyser);  // padding included
    CFG_SetRowDefaults(InputRows(*analyser, analyserIndex));
    CFG_SetRowDefaults(OutputRows(*analyser, analyserIndex));
    // Every channel starts as channel 0.
    for (int ch = 1; ch < CFG_NUM_ANALYSER_CHANNELS; ++ch) {
        analyser->Channel[ch] = analyser->Channel[0];
    }
}

T_CFG_SectionList CFG_AnalyserSections()
{
    return kSections;
}

int CFG_FftParamSet(int analyser, int channel)
{
    const T_AnalyserConfig& a = UConfig.Analyser[(analyser >= 0 && analyser < CFG_NUM_ANALYSERS) ? analyser : 0];
    if (a.Same4AllChnls != 0 || a.Channel[0].NeedPhaseInfo == CFG_OUTPUT_DIRECTION_FINDER) return 0;
    return (channel >= 0 && channel < CFG_NUM_ANALYSER_CHANNELS) ? channel : 0;
}
