// Defaults of the time-domain scope settings and their sections [TDScope], [TDScope_Chn0] and
// [TDScope_Chn1].
#include "config/tdscope_settings.h"

#include <cstring>
#include <string>

#include "config/config_store.h"
#include "config/section_io.h"
#include "config/user_config.h"

namespace {

using cfg_io::ReadDouble;
using cfg_io::ReadInt;

constexpr const char* kScopeSection = "TDScope";

// Amplitude limits beyond which a stored range is taken as damaged.
constexpr double kAmplLimit = 32000.0;
constexpr double kAmplMinFallback = -100.0;
constexpr double kAmplMaxFallback = 100.0;

std::string ChannelSection(int c)
{
    return CFG_IndexedKeyName("TDScope_Chn", c);
}

void LoadScope(const CIniFile& ini, T_TDScopeConfig* t)
{
    const char* s = kScopeSection;
    CFG_ReadWindowPosition(ini, s, &UConfig.TDScopeWindow);
    ReadInt(ini, s, "Active", &t->Active);
    ReadInt(ini, s, "NrOfChannels", &t->NrOfChannels);
    ReadInt(ini, s, "Mode", &t->Mode);
    ReadInt(ini, s, "DebugMode", &t->DebugMode);
    ReadInt(ini, s, "AutoRanging", &t->AutoRanging);
    ReadInt(ini, s, "Decimation", &t->Decimation);
    ReadInt(ini, s, "Averages", &t->Averages);
    ReadInt(ini, s, "UseMovingAverage", &t->UseMovingAverage);
    ReadInt(ini, s, "PeakDetect", &t->PeakDetect);
    ReadInt(ini, s, "Persistance", &t->Persistance);
    ReadInt(ini, s, "SlowFadeImage", &t->SlowFadeImage, CFG_TDS_FADE_NONE);
    ReadDouble(ini, s, "HorzScalePercent", &t->HorzScalePercent, 100.0);
    ReadInt(ini, s, "DispBufSamples", &t->DispBufSamples, 0);
    ReadInt(ini, s, "DispZoomedStart", &t->DispZoomedStart, 0);
    ReadInt(ini, s, "TriggerMode", &t->TriggerMode);
    ReadInt(ini, s, "TriggerSlope", &t->TriggerSlope);
    ReadInt(ini, s, "TriggerSource", &t->TriggerSource);
    ReadInt(ini, s, "TriggerCoupling", &t->TriggerCoupling);
    ReadInt(ini, s, "PretriggerPercent", &t->PretriggerPercent);
    ReadDouble(ini, s, "TriggerLevel", &t->TriggerLevel);
    ReadDouble(ini, s, "TriggerSyncTime", &t->TriggerSyncTime);
    ReadDouble(ini, s, "DispPhaseRange", &t->DispPhaseRange);
    ReadInt(ini, s, "BkgndColor", &t->BkgndColor, CFG_TDS_BACKGROUND_COLOR);
    ReadInt(ini, s, "ScaleColor", &t->ScaleColor, CFG_TDS_SCALE_COLOR);
    ReadInt(ini, s, "LabelColor", &t->LabelColor, CFG_TDS_SCALE_COLOR);
    ReadInt(ini, s, "GridColor", &t->GridColor, CFG_TDS_SCALE_COLOR);
    ReadInt(ini, s, "GridVisible", &t->GridVisible, 0);
}

void SaveScope(CIniFile& ini, const T_TDScopeConfig& t)
{
    const char* s = kScopeSection;
    CFG_WriteWindowPosition(ini, s, &UConfig.TDScopeWindow);
    CFG_WriteInteger(ini, s, "Active", t.Active);
    CFG_WriteInteger(ini, s, "NrOfChannels", t.NrOfChannels);
    CFG_WriteInteger(ini, s, "Mode", t.Mode);
    CFG_WriteInteger(ini, s, "DebugMode", t.DebugMode);
    CFG_WriteInteger(ini, s, "AutoRanging", t.AutoRanging);
    CFG_WriteInteger(ini, s, "Decimation", t.Decimation);
    CFG_WriteInteger(ini, s, "Averages", t.Averages);
    CFG_WriteInteger(ini, s, "UseMovingAverage", t.UseMovingAverage);
    CFG_WriteInteger(ini, s, "PeakDetect", t.PeakDetect);
    CFG_WriteInteger(ini, s, "Persistance", t.Persistance);
    CFG_WriteInteger(ini, s, "SlowFadeImage", t.SlowFadeImage);
    CFG_WriteDouble(ini, s, "HorzScalePercent", t.HorzScalePercent);
    CFG_WriteInteger(ini, s, "DispBufSamples", t.DispBufSamples);
    CFG_WriteInteger(ini, s, "DispZoomedStart", t.DispZoomedStart);
    CFG_WriteInteger(ini, s, "TriggerMode", t.TriggerMode);
    CFG_WriteInteger(ini, s, "TriggerSlope", t.TriggerSlope);
    CFG_WriteInteger(ini, s, "TriggerSource", t.TriggerSource);
    CFG_WriteInteger(ini, s, "TriggerCoupling", t.TriggerCoupling);
    CFG_WriteInteger(ini, s, "PretriggerPercent", t.PretriggerPercent);
    CFG_WriteDouble(ini, s, "TriggerLevel", t.TriggerLevel);
    CFG_WriteDouble(ini, s, "TriggerSyncTime", t.TriggerSyncTime);
    CFG_WriteDouble(ini, s, "DispPhaseRange", t.DispPhaseRange);
    CFG_WriteInteger(ini, s, "BkgndColor", t.BkgndColor);
    CFG_WriteInteger(ini, s, "ScaleColor", t.ScaleColor);
    CFG_WriteInteger(ini, s, "LabelColor", t.LabelColor);
    CFG_WriteInteger(ini, s, "GridColor", t.GridColor);
    CFG_WriteInteger(ini, s, "GridVisible", t.GridVisible);
}

void LoadChannel(const CIniFile& ini, const char* s, int c, T_TDScopeChannelConfig* ch)
{
    ReadInt(ini, s, "ShowWhat", &ch->ShowWhat);
    ReadInt(ini, s, "DisplayStyle", &ch->DisplayStyle);
    ReadInt(ini, s, "ConnectTo", &ch->ConnectTo);
    ReadDouble(ini, s, "RefFrequency", &ch->RefFrequency);
    ReadDouble(ini, s, "AmplMin", &ch->AmplMin);
    ReadDouble(ini, s, "AmplMax", &ch->AmplMax);
    // A range far outside full scale (or no number at all) would leave the scope unusable;
    // it starts again from plus or minus 100 percent. This holds for the value already in
    // the field too.
    if (!(ch->AmplMin > -kAmplLimit)) ch->AmplMin = kAmplMinFallback;
    if (ch->AmplMax >= kAmplLimit) ch->AmplMax = kAmplMaxFallback;
    ReadInt(ini, s, "LogScale", &ch->LogScale);
    ReadDouble(ini, s, "ZeroDecibelValue", &ch->ZeroDecibelValue, 100.0);
    ReadInt(ini, s, "UseFOCalib", &ch->UseFOCalib);
    ReadInt(ini, s, "PenColor", &ch->PenColor, CFG_TDS_PEN_COLORS[c]);
    ReadInt(ini, s, "PhzColor", &ch->PhzColor, CFG_TDS_PHASE_PEN_COLORS[c]);
}

void SaveChannel(CIniFile& ini, const char* s, const T_TDScopeChannelConfig& ch)
{
    CFG_WriteInteger(ini, s, "ShowWhat", ch.ShowWhat);
    CFG_WriteInteger(ini, s, "DisplayStyle", ch.DisplayStyle);
    CFG_WriteInteger(ini, s, "ConnectTo", ch.ConnectTo);
    CFG_WriteDouble(ini, s, "RefFrequency", ch.RefFrequency);
    CFG_WriteDouble(ini, s, "AmplMin", ch.AmplMin);
    CFG_WriteDouble(ini, s, "AmplMax", ch.AmplMax);
    CFG_WriteInteger(ini, s, "LogScale", ch.LogScale);
    CFG_WriteDouble(ini, s, "ZeroDecibelValue", ch.ZeroDecibelValue);
    CFG_WriteInteger(ini, s, "UseFOCalib", ch.UseFOCalib);
    CFG_WriteInteger(ini, s, "PenColor", ch.PenColor);
    CFG_WriteInteger(ini, s, "PhzColor", ch.PhzColor);
}

void SetChannelDefaults(T_TDScopeChannelConfig* ch, int c)
{
    ch->ShowWhat = CFG_TDS_SHOW_AVERAGE;
    ch->DisplayStyle = CFG_TDS_STYLE_MIXED;
    ch->PenColor = CFG_TDS_PEN_COLORS[c];
    ch->PhzColor = CFG_TDS_PHASE_PEN_COLORS[c];
    ch->ConnectTo = c == 0 ? 1 : 2;  // L1 and R1, the left and right inputs
    ch->RefFrequency = c == 0 ? 650.0 : 800.0;
    ch->AmplMin = -1.0;
    ch->AmplMax = 1.0;
    ch->LogScale = 0;
    ch->ZeroDecibelValue = 100.0;
    ch->UseFOCalib = 1;
}

}  // namespace

void CFG_SetTDScopeDefaults(T_TDScopeConfig* scope)
{
    T_TDScopeConfig& t = *scope;
    std::memset(&t, 0, sizeof t);
    t.Active = 0;
    t.NrOfChannels = 1;
    t.Mode = CFG_TDS_MODE_YT;
    t.Decimation = 1;
    t.Averages = 0;
    t.UseMovingAverage = 1;
    t.SlowFadeImage = CFG_TDS_FADE_NONE;
    t.HorzScalePercent = 100.0;
    t.TriggerMode = CFG_TDS_TRIGGER_OFF;
    t.PretriggerPercent = 50;
    t.TriggerLevel = 0.0;
    t.TriggerSyncTime = 0.07499;
    t.DispPhaseRange = 360.0;
    for (int c = 0; c < CFG_NUM_TDSCOPE_CHANNELS; ++c) SetChannelDefaults(&t.Channel[c], c);
    t.BkgndColor = CFG_TDS_BACKGROUND_COLOR;
    t.ScaleColor = CFG_TDS_SCALE_COLOR;
    t.LabelColor = CFG_TDS_SCALE_COLOR;
    t.GridColor = CFG_TDS_SCALE_COLOR;
    t.GridVisible = 0;
    t.SameLoForPhaseMeters = 0;
}

void CFG_LoadTDScopeSections(const CIniFile& ini)
{
    T_TDScopeConfig& t = UConfig.TDScope;
    LoadScope(ini, &t);
    std::string section;
    for (int c = 0; c < CFG_NUM_TDSCOPE_CHANNELS; ++c) {
        section = ChannelSection(c);
        LoadChannel(ini, section.c_str(), c, &t.Channel[c]);
    }
    // Kept in the last channel section.
    ReadInt(ini, section.c_str(), "SameLoForPhaseMeters", &t.SameLoForPhaseMeters);
}

void CFG_SaveTDScopeSections(CIniFile& ini)
{
    const T_TDScopeConfig& t = UConfig.TDScope;
    SaveScope(ini, t);
    std::string section;
    for (int c = 0; c < CFG_NUM_TDSCOPE_CHANNELS; ++c) {
        section = ChannelSection(c);
        SaveChannel(ini, section.c_str(), t.Channel[c]);
    }
    CFG_WriteInteger(ini, section.c_str(), "SameLoForPhaseMeters", t.SameLoForPhaseMeters);
}
