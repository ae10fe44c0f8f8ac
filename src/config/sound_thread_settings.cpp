// Defaults and file section of the sound thread's settings, [SOUND_THREAD].
#include "config/sound_thread_settings.h"

#include "config/setting_limits.h"
#include "config/settings_rows.h"
#include "config/user_config.h"

namespace {

using namespace cfg_rows;
using namespace cfg_limits;

constexpr T_UConfig& u = UConfig;

// Files of an older format hold StereoProcessing in place of ADC_Channels; it is read (never
// written) as the channel count, and ADC_Channels, when present, wins over it.
void LoadInputChannels(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    int32_t& channels = *static_cast<int32_t*>(row.Field);
    const int32_t olderDefault = channels >= 2 ? 1 : 0;
    channels = ini.ReadInteger(s, "StereoProcessing", olderDefault);
    CFG_ReadRowValue(ini, s, row);
    CFG_LimitInt(&channels, 1, CFG_MAX_ADC_CHANNELS);
}

constexpr auto kRows = Rows(
    Int("StartSoundThread", u.StartSoundThread).Limits(kAnyInteger).Default(1),
    Int("StartSoundInput", u.StartSoundInput).Limits(kAnyInteger).Default(1)
        .Script("AdcInputActive"),
    Int("StartSoundOutput", u.StartSoundOutput).Limits(kAnyInteger).Default(0)
        .Script("DacOutputActive"),
    Int("StartSignalGenerator", u.StartSignalGenerator).Limits(kAnyInteger).Default(0)
        .Script("SignalGenActive"),
    Int("SignalGeneratorUnits", u.SignalGeneratorUnits).Limits(kAnyInteger).Default(0),
    Int("StartDigitalFilter", u.StartDigitalFilter).Limits(kAnyInteger).Default(0)
        .Script("UsrFilterActive"),
    Int("DigitalFilterBypass", u.DigitalFilterBypass).Limits(kAnyInteger).Default(1)
        .Script("UsrFilterBypass"),
    Int("FreeRunningSpeedPcnt", u.FreeRunningSpeedPcnt).Limits(Between(-2147483648, 100000))
        .ReadDefault(100).Default(100),
    Int("ADC_Channels", u.ADC_Channels).Limits(Between(1, 4)).Default(1).Script("NumInputChnls")
        .LoadWith(LoadInputChannels),
    Int("MinimizeLatency", u.MinimizeLatency).Limits(kAnyInteger).Default(0),
    Int("AudioInputLatency_ms", u.AudioInputLatency_ms).Limits(Between(-86400000, 86400000))
        .Default(0),
    Int("AudioOutputLatency_ms", u.AudioOutputLatency_ms).Limits(Between(-86400000, 86400000))
        .Default(0),
    Int("ChainBothChannels", u.ChainBothChannels).Limits(kAnyInteger).ReadDefault(0).Default(0),
    Int("DAC_Switches", u.DAC_Switches).Limits(kAnyInteger).ReadDefault(CFG_DAC_STRAIGHT)
        .Default(CFG_DAC_STRAIGHT),
    Int("DAC_Channels", u.DAC_Channels).Limits(Between(0, 8)).Default(1).Script("NumOutputChnls"),
    Int("IQInputSwapChannels", u.IQInputSwapChannels).Limits(kAnyInteger).ReadDefault(0).Default(0),
    Int("IQInputAdjustEnable", u.IQInputAdjustEnable).Limits(kAnyInteger).ReadDefault(0).Default(0),
    Double("IQAdjustBalance", u.IQAdjustBalance).Limits(Between(-100.0, 100.0)).ReadDefault(0.0)
        .Default(0.0),
    Double("IQAdjustPhase", u.IQAdjustPhase).Limits(Between(-360.0, 360.0)).ReadDefault(0.0)
        .Default(0.0),
    Int("PrimaryTimeSource", u.PrimaryTimeSource).Limits(kAnyInteger)
        .Default(CFG_TIME_SOURCE_SYSTEM),
    Double("ManualAnalysisStartTime", u.ManualAnalysisStartTime).Limits(Between(-1e12, 1e12))
        .ReadDefault(0.0).Default(0.0));

constexpr T_CFG_Section kSections[] = {{"SOUND_THREAD", -1, kRows}};

}  // namespace

void CFG_SetSoundThreadDefaults()
{
    CFG_SetSectionDefaults(kSections);
}

T_CFG_SectionList CFG_SoundThreadSections()
{
    return kSections;
}
