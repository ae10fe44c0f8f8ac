// Defaults of the analyser settings and their [FFT_INPUT] / [FFT_OUTPUT] sections (with "2"
// appended for the second analyser).
#include "config/analyser_settings.h"

#include <cstring>
#include <string>

#include "config/config_store.h"
#include "config/section_io.h"
#include "config/user_config.h"
#include "util/units.h"

namespace {

using cfg_io::ReadDouble;
using cfg_io::ReadInt;

std::string InputSection(int a)
{
    return CFG_ChannelKeyName("FFT_INPUT", a);
}

std::string OutputSection(int a)
{
    return CFG_ChannelKeyName("FFT_OUTPUT", a);
}

// Key of channel 0 ("NrOfSamples") or channel 1 ("NrOfSamples2").
std::string Key(const char* key, int channel)
{
    return CFG_ChannelKeyName(key, channel);
}

// Unit names are stored as text; an empty text keeps the unit.
void ReadUnit(const CIniFile& ini, const char* section, const std::string& key, int32_t* unit)
{
    const std::string text = CFG_ReadString(ini, section, key.c_str(), "");
    if (text.empty()) return;
    const char* cursor = text.c_str();
    *unit = UTL_ParseScaleAndUnit(&cursor, nullptr);
}

// The channel keys that channel 1 has of its own when the channels differ.
void ReadChannelInput(const CIniFile& ini, const char* s, int channel, T_AnalyserChannelConfig* c)
{
    ReadInt(ini, s, Key("NrOfSamples", channel).c_str(), &c->NrOfSamples);
    ReadInt(ini, s, Key("RateDivisor", channel).c_str(), &c->RateDivisor);
    ReadInt(ini, s, Key("WindowFunc", channel).c_str(), &c->WindowFunc);
    ReadDouble(ini, s, Key("CenterFrequency", channel).c_str(), &c->CenterFrequency);
    ReadInt(ini, s, Key("ComplexFFT", channel).c_str(), &c->ComplexFFT);
}

void WriteChannelInput(CIniFile& ini, const char* s, int channel, const T_AnalyserChannelConfig& c)
{
    CFG_WriteInteger(ini, s, Key("NrOfSamples", channel).c_str(), c.NrOfSamples);
    CFG_WriteInteger(ini, s, Key("RateDivisor", channel).c_str(), c.RateDivisor);
    CFG_WriteInteger(ini, s, Key("WindowFunc", channel).c_str(), c.WindowFunc);
    CFG_WriteDouble(ini, s, Key("CenterFrequency", channel).c_str(), c.CenterFrequency);
    CFG_WriteInteger(ini, s, Key("ComplexFFT", channel).c_str(), c.ComplexFFT);
}

void LoadInput(const CIniFile& ini, const char* s, T_AnalyserConfig* a)
{
    ReadInt(ini, s, "ConnectSpectrumTo", &a->ConnectSpectrumTo);
    ReadInt(ini, s, "ConnectSpectrumTo_Q", &a->ConnectSpectrumTo_Q);
    ReadInt(ini, s, "ConnectSpectrumCh2To", &a->ConnectSpectrumCh2To);
    ReadInt(ini, s, "ConnectSpectrumCh2To_Q", &a->ConnectSpectrumCh2To_Q);
    ReadInt(ini, s, "ConnectSpectrumCh3To", &a->ConnectSpectrumCh3To);
    ReadInt(ini, s, "ConnectSpectrumCh3To_Q", &a->ConnectSpectrumCh3To_Q);
    ReadInt(ini, s, "ConnectSpectrumCh4To", &a->ConnectSpectrumCh4To);
    ReadInt(ini, s, "ConnectSpectrumCh4To_Q", &a->ConnectSpectrumCh4To_Q);
    ReadInt(ini, s, "Same4AllChnls", &a->Same4AllChnls, 1);
    ReadInt(ini, s, "AntiAlias", &a->AntiAlias, 1);
    ReadInt(ini, s, "ApplyFOCalib", &a->ApplyFOCalib);
    ReadInt(ini, s, "TrigOptions", &a->TrigOptions);
    ReadInt(ini, s, "TriggeredAverages", &a->TriggeredAverages);

    T_AnalyserChannelConfig& c0 = a->Channel[0];
    ReadInt(ini, s, "NrOfSamples", &c0.NrOfSamples);
    ReadInt(ini, s, "RateDivisor", &c0.RateDivisor);
    ReadInt(ini, s, "Average", &c0.Average);
    ReadInt(ini, s, "BinSmoothing", &c0.BinSmoothing);
    ReadInt(ini, s, "WindowFunc", &c0.WindowFunc);
    ReadInt(ini, s, "ComplexFFT", &c0.ComplexFFT);
    ReadDouble(ini, s, "CenterFrequency", &c0.CenterFrequency);

    // Channels without keys of their own are copies of channel 0.
    for (int ch = 1; ch < CFG_NUM_ANALYSER_CHANNELS; ++ch) a->Channel[ch] = c0;
    if (a->Same4AllChnls == 0) ReadChannelInput(ini, s, 1, &a->Channel[1]);

    ReadDouble(ini, s, "LoSweepRate", &a->LoSweepRate, 0.0);
    ReadInt(ini, s, "LoSweepMode", &a->LoSweepMode, 0);
}

void LoadOutput(const CIniFile& ini, const char* s, T_AnalyserConfig* a)
{
    T_AnalyserChannelConfig& c0 = a->Channel[0];
    ReadUnit(ini, s, "PhysicalUnit", &c0.PhysicalUnit);
    // Older files had no unit, only a switch between a linear and a logarithmic scale
    // (missing counts as logarithmic).
    const int32_t logSpectrum = ini.ReadInteger(s, "LogSpectrum", -1);
    if (c0.PhysicalUnit == UNIT_UNKNOWN || c0.PhysicalUnit == UNIT_LINEAR) {
        c0.PhysicalUnit = logSpectrum != 0 ? UNIT_DB : UNIT_VOLT;
    }
    ReadInt(ini, s, "NeedPhaseInfo", &c0.NeedPhaseInfo);

    // The channels copied from channel 0 before its output keys were read take the unit and
    // output type just read too; otherwise they would keep the values of before the load.
    const int firstCopy = a->Same4AllChnls == 0 ? 2 : 1;
    for (int ch = firstCopy; ch < CFG_NUM_ANALYSER_CHANNELS; ++ch) {
        a->Channel[ch].PhysicalUnit = c0.PhysicalUnit;
        a->Channel[ch].NeedPhaseInfo = c0.NeedPhaseInfo;
    }
    if (a->Same4AllChnls == 0) {
        T_AnalyserChannelConfig& c1 = a->Channel[1];
        ReadUnit(ini, s, "PhysicalUnit2", &c1.PhysicalUnit);
        ReadInt(ini, s, "NeedPhaseInfo2", &c1.NeedPhaseInfo, c0.NeedPhaseInfo);
    }
}

void SaveInput(CIniFile& ini, const char* s, const T_AnalyserConfig& a)
{
    CFG_WriteInteger(ini, s, "ConnectSpectrumTo", a.ConnectSpectrumTo);
    CFG_WriteInteger(ini, s, "ConnectSpectrumTo_Q", a.ConnectSpectrumTo_Q);
    CFG_WriteInteger(ini, s, "ConnectSpectrumCh2To", a.ConnectSpectrumCh2To);
    CFG_WriteInteger(ini, s, "ConnectSpectrumCh2To_Q", a.ConnectSpectrumCh2To_Q);
    CFG_WriteInteger(ini, s, "ConnectSpectrumCh3To", a.ConnectSpectrumCh3To);
    CFG_WriteInteger(ini, s, "ConnectSpectrumCh3To_Q", a.ConnectSpectrumCh3To_Q);
    CFG_WriteInteger(ini, s, "ConnectSpectrumCh4To", a.ConnectSpectrumCh4To);
    CFG_WriteInteger(ini, s, "ConnectSpectrumCh4To_Q", a.ConnectSpectrumCh4To_Q);
    CFG_WriteInteger(ini, s, "Same4AllChnls", a.Same4AllChnls);
    const T_AnalyserChannelConfig& c0 = a.Channel[0];
    CFG_WriteInteger(ini, s, "RateDivisor", c0.RateDivisor);
    CFG_WriteInteger(ini, s, "AntiAlias", a.AntiAlias);
    CFG_WriteInteger(ini, s, "ApplyFOCalib", a.ApplyFOCalib);
    CFG_WriteInteger(ini, s, "TrigOptions", a.TrigOptions);
    CFG_WriteInteger(ini, s, "TriggeredAverages", a.TriggeredAverages);
    CFG_WriteInteger(ini, s, "NrOfSamples", c0.NrOfSamples);
    CFG_WriteInteger(ini, s, "Average", c0.Average);
    CFG_WriteInteger(ini, s, "BinSmoothing", c0.BinSmoothing);
    CFG_WriteInteger(ini, s, "WindowFunc", c0.WindowFunc);
    CFG_WriteInteger(ini, s, "ComplexFFT", c0.ComplexFFT);
    CFG_WriteDouble(ini, s, "CenterFrequency", c0.CenterFrequency);
    if (a.Same4AllChnls == 0) WriteChannelInput(ini, s, 1, a.Channel[1]);
    CFG_WriteDouble(ini, s, "LoSweepRate", a.LoSweepRate);
    CFG_WriteInteger(ini, s, "LoSweepMode", a.LoSweepMode);
}

void SaveOutput(CIniFile& ini, const char* s, const T_AnalyserConfig& a, const char* userDbOffset)
{
    CFG_WriteString(ini, s, "PhysicalUnit", UTL_UnitName(a.Channel[0].PhysicalUnit, 1));
    CFG_WriteInteger(ini, s, "NeedPhaseInfo", a.Channel[0].NeedPhaseInfo);
    if (a.Same4AllChnls == 0) {
        CFG_WriteString(ini, s, "PhysicalUnit2", UTL_UnitName(a.Channel[1].PhysicalUnit, 1));
        CFG_WriteInteger(ini, s, "NeedPhaseInfo2", a.Channel[1].NeedPhaseInfo);
    }
    CFG_WriteString(ini, s, "UserDbOffset", userDbOffset);
}

}  // namespace

void CFG_SetAnalyserDefaults(T_AnalyserConfig* analyser, int analyserIndex)
{
    std::memset(analyser, 0, sizeof *analyser);  // padding included
    T_AnalyserChannelConfig channel;
    std::memset(&channel, 0, sizeof channel);
    // The main window's analyser starts as every Quick-Settings preset leaves it: 16384 points
    // averaged once. The second spectrogram's starts smaller and without averaging.
    channel.NrOfSamples = analyserIndex == 0 ? 16384 : 8192;
    channel.Average = analyserIndex == 0 ? 1 : 0;
    channel.RateDivisor = 1;
    channel.WindowFunc = CFG_WINDOW_HANN;
    channel.ComplexFFT = CFG_FFT_REAL;
    channel.PhysicalUnit = UNIT_DB;
    channel.NeedPhaseInfo = CFG_OUTPUT_AMPLITUDE;
    for (T_AnalyserChannelConfig& c : analyser->Channel) c = channel;
    analyser->Same4AllChnls = 1;
    // Analyser 0 listens to the left input (L1), analyser 1 to the right one (R1).
    analyser->ConnectSpectrumTo = analyserIndex == 0 ? 1 : 2;
    analyser->AntiAlias = 1;
}

void CFG_LoadAnalyserSections(const CIniFile& ini)
{
    for (int a = 0; a < CFG_NUM_ANALYSERS; ++a) {
        LoadInput(ini, InputSection(a).c_str(), &UConfig.Analyser[a]);
        LoadOutput(ini, OutputSection(a).c_str(), &UConfig.Analyser[a]);
    }
}

void CFG_SaveAnalyserSections(CIniFile& ini)
{
    for (int a = 0; a < CFG_NUM_ANALYSERS; ++a) {
        SaveInput(ini, InputSection(a).c_str(), UConfig.Analyser[a]);
        SaveOutput(ini, OutputSection(a).c_str(), UConfig.Analyser[a],
                   UConfig.Display[a].UserDbOffset);
    }
}
