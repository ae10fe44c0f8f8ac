// Defaults and file section of the sound thread's settings, [SOUND_THREAD].
#include "config/sound_thread_settings.h"

#include "config/config_store.h"
#include "config/section_io.h"
#include "config/user_config.h"

namespace {

using cfg_io::ReadDouble;
using cfg_io::ReadInt;

constexpr const char* kSection = "SOUND_THREAD";

// Files of an older format hold StereoProcessing in place of ADC_Channels; it is read (never
// written) as the channel count, and ADC_Channels, when present, wins over it.
void LoadInputChannels(const CIniFile& ini)
{
    T_UConfig& u = UConfig;
    const int32_t olderDefault = u.ADC_Channels >= 2 ? 1 : 0;
    ReadInt(ini, kSection, "StereoProcessing", &u.ADC_Channels, olderDefault);
    ReadInt(ini, kSection, "ADC_Channels", &u.ADC_Channels);
    CFG_LimitInt(&u.ADC_Channels, 1, CFG_MAX_ADC_CHANNELS);
}

}  // namespace

void CFG_SetSoundThreadDefaults()
{
    T_UConfig& u = UConfig;
    u.StartSoundThread = 1;
    u.StartSoundInput = 1;
    u.StartSoundOutput = 0;
    u.StartSignalGenerator = 0;
    u.SignalGeneratorUnits = 0;
    u.StartDigitalFilter = 0;
    u.DigitalFilterBypass = 1;
    u.FreeRunningSpeedPcnt = 100;
    u.ADC_Channels = 1;
    u.MinimizeLatency = 0;
    u.AudioInputLatency_ms = 0;
    u.AudioOutputLatency_ms = 0;
    u.ChainBothChannels = 0;
    u.DAC_Switches = CFG_DAC_STRAIGHT;
    u.DAC_Channels = 1;
    u.IQInputSwapChannels = 0;
    u.IQInputAdjustEnable = 0;
    u.IQAdjustBalance = 0.0;
    u.IQAdjustPhase = 0.0;
    u.PrimaryTimeSource = CFG_TIME_SOURCE_SAMPLE_CLOCK;
    u.ManualAnalysisStartTime = 0.0;
}

void CFG_LoadSoundThreadSection(const CIniFile& ini)
{
    T_UConfig& u = UConfig;
    const char* s = kSection;
    ReadInt(ini, s, "StartSoundThread", &u.StartSoundThread);
    ReadInt(ini, s, "FreeRunningSpeedPcnt", &u.FreeRunningSpeedPcnt, 100);
    LoadInputChannels(ini);
    ReadInt(ini, s, "DAC_Channels", &u.DAC_Channels);
    ReadInt(ini, s, "MinimizeLatency", &u.MinimizeLatency);
    ReadInt(ini, s, "AudioOutputLatency_ms", &u.AudioOutputLatency_ms);
    ReadInt(ini, s, "AudioInputLatency_ms", &u.AudioInputLatency_ms);
    ReadInt(ini, s, "ChainBothChannels", &u.ChainBothChannels, 0);
    ReadInt(ini, s, "DAC_Switches", &u.DAC_Switches, CFG_DAC_STRAIGHT);
    ReadInt(ini, s, "IQInputSwapChannels", &u.IQInputSwapChannels, 0);
    ReadInt(ini, s, "IQInputAdjustEnable", &u.IQInputAdjustEnable, 0);
    ReadDouble(ini, s, "IQAdjustBalance", &u.IQAdjustBalance, 0.0);
    ReadDouble(ini, s, "IQAdjustPhase", &u.IQAdjustPhase, 0.0);
    ReadInt(ini, s, "StartSoundInput", &u.StartSoundInput);
    ReadInt(ini, s, "StartSoundOutput", &u.StartSoundOutput);
    ReadInt(ini, s, "StartSignalGenerator", &u.StartSignalGenerator);
    ReadInt(ini, s, "SignalGeneratorUnits", &u.SignalGeneratorUnits);
    ReadInt(ini, s, "StartDigitalFilter", &u.StartDigitalFilter);
    ReadInt(ini, s, "DigitalFilterBypass", &u.DigitalFilterBypass);
    ReadInt(ini, s, "PrimaryTimeSource", &u.PrimaryTimeSource);
    ReadDouble(ini, s, "ManualAnalysisStartTime", &u.ManualAnalysisStartTime, 0.0);
}

void CFG_SaveSoundThreadSection(CIniFile& ini)
{
    const T_UConfig& u = UConfig;
    const char* s = kSection;
    CFG_WriteInteger(ini, s, "StartSoundThread", u.StartSoundThread);
    CFG_WriteInteger(ini, s, "StartSoundInput", u.StartSoundInput);
    CFG_WriteInteger(ini, s, "StartSoundOutput", u.StartSoundOutput);
    CFG_WriteInteger(ini, s, "StartSignalGenerator", u.StartSignalGenerator);
    CFG_WriteInteger(ini, s, "SignalGeneratorUnits", u.SignalGeneratorUnits);
    CFG_WriteInteger(ini, s, "StartDigitalFilter", u.StartDigitalFilter);
    CFG_WriteInteger(ini, s, "DigitalFilterBypass", u.DigitalFilterBypass);
    CFG_WriteInteger(ini, s, "FreeRunningSpeedPcnt", u.FreeRunningSpeedPcnt);
    CFG_WriteInteger(ini, s, "ADC_Channels", u.ADC_Channels);
    CFG_WriteInteger(ini, s, "MinimizeLatency", u.MinimizeLatency);
    CFG_WriteInteger(ini, s, "AudioInputLatency_ms", u.AudioInputLatency_ms);
    CFG_WriteInteger(ini, s, "AudioOutputLatency_ms", u.AudioOutputLatency_ms);
    CFG_WriteInteger(ini, s, "ChainBothChannels", u.ChainBothChannels);
    CFG_WriteInteger(ini, s, "DAC_Switches", u.DAC_Switches);
    CFG_WriteInteger(ini, s, "DAC_Channels", u.DAC_Channels);
    CFG_WriteInteger(ini, s, "IQInputSwapChannels", u.IQInputSwapChannels);
    CFG_WriteInteger(ini, s, "IQInputAdjustEnable", u.IQInputAdjustEnable);
    CFG_WriteDouble(ini, s, "IQAdjustBalance", u.IQAdjustBalance);
    CFG_WriteDouble(ini, s, "IQAdjustPhase", u.IQAdjustPhase);
    CFG_WriteInteger(ini, s, "PrimaryTimeSource", u.PrimaryTimeSource);
    CFG_WriteDouble(ini, s, "ManualAnalysisStartTime", u.ManualAnalysisStartTime);
}
