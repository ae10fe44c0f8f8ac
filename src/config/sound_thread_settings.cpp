// Defaults and file section of the sound thread's settings, [SOUND_THREAD].
#include "config/sound_thread_settings.h"

#include "config/settings_rows.h"
#include "config/user_config.h"

namespace {

using namespace cfg_rows;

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
    Int("StartSoundThread", u.StartSoundThread).Default(1),
    Int("StartSoundInput", u.StartSoundInput).Default(1).Script("AdcInputActive"),
    Int("StartSoundOutput", u.StartSoundOutput).Default(0).Script("DacOutputActive"),
    Int("StartSignalGenerator", u.StartSignalGenerator).Default(0).Script("SignalGenActive"),
    Int("SignalGeneratorUnits", u.SignalGeneratorUnits).Default(0),
    Int("StartDigitalFilter", u.StartDigitalFilter).Default(0).Script("UsrFilterActive"),
    Int("DigitalFilterBypass", u.DigitalFilterBypass).Default(1).Script("UsrFilterBypass"),
    Int("FreeRunningSpeedPcnt", u.FreeRunningSpeedPcnt).ReadDefault(100).Default(100),
    Int("ADC_Channels", u.ADC_Channels).Default(1).Script("NumInputChnls")
        .LoadWith(LoadInputChannels),
    Int("MinimizeLatency", u.MinimizeLatency).Default(0),
    Int("AudioInputLatency_ms", u.AudioInputLatency_ms).Default(0),
    Int("AudioOutputLatency_ms", u.AudioOutputLatency_ms).Default(0),
    Int("ChainBothChannels", u.ChainBothChannels).ReadDefault(0).Default(0),
    Int("DAC_Switches", u.DAC_Switches).ReadDefault(CFG_DAC_STRAIGHT).Default(CFG_DAC_STRAIGHT),
    Int("DAC_Channels", u.DAC_Channels).Default(1).Script("NumOutputChnls"),
    Int("IQInputSwapChannels", u.IQInputSwapChannels).ReadDefault(0).Default(0),
    Int("IQInputAdjustEnable", u.IQInputAdjustEnable).ReadDefault(0).Default(0),
    Double("IQAdjustBalance", u.IQAdjustBalance).ReadDefault(0.0).Default(0.0),
    Double("IQAdjustPhase", u.IQAdjustPhase).ReadDefault(0.0).Default(0.0),
    Int("PrimaryTimeSource", u.PrimaryTimeSource).Default(CFG_TIME_SOURCE_SAMPLE_CLOCK),
    Double("ManualAnalysisStartTime", u.ManualAnalysisStartTime).ReadDefault(0.0).Default(0.0));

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
