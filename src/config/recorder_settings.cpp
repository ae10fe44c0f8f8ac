// Defaults and file sections of audio-file analysis, the audio recorder and the spectrum
// player: [WAVE_ANALYSIS], [WAVE_SAVE] and [SpectrumPlayer].
#include "config/recorder_settings.h"

#include "config/setting_limits.h"
#include "config/settings_rows.h"
#include "config/user_config.h"

namespace {

using namespace cfg_rows;
using namespace cfg_limits;

constexpr T_UConfig& u = UConfig;

constexpr int32_t kOutputPair = 259;  // L5 + 256: the stereo output
constexpr int32_t kLeftOutput = 3;    // L5

// Raw files without a rate of their own are taken at the nominal input rate, which this load
// has read already.
void LoadRawFileRate(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    CFG_ReadRowValue(ini, s, row, {static_cast<double>(u.SampleRate)});
}

constexpr auto kWaveAnalysisRows = Rows(
    Int("PlayInLoops", u.PlayInLoops).Limits(kAnyInteger).Default(0).Script("WavePlayLoops"),
    Int("StopAnalyzerOnEOF", u.StopAnalyzerOnEOF).Limits(kAnyInteger).Default(1),
    Int("PlayUpsampled", u.PlayUpsampled).Limits(kAnyInteger).Default(1).Script("WavePlayUpsamp"),
    Int("WaveAnalysisSp", u.WaveAnalysisSp).Limits(kAnyInteger)
        .Default(CFG_FILE_ANALYSIS_SPEED_MEDIUM)
        .Script("WaveAnalysisSp"),
    Int("WaveAnalysisScMode", u.WaveAnalysisScMode).Limits(kAnyInteger)
        .Default(CFG_FILE_ANALYSIS_SCROLL_AS_REALTIME),
    Int("WaveAnalysisOptions", u.WaveAnalysisOptions).Limits(kAnyInteger).ReadDefault(0).Default(0),
    Int("WaveAnalysisNumThreads", u.WaveAnalysisNumThreads).Limits(Between(0, 256)).ReadDefault(1)
        .Default(1),
    Int("WaveAnalysisRawDataType", u.WaveAnalysisRawDataType).Limits(Between(0, 8)).ReadDefault(2)
        .Default(0),
    Int("WaveAnalysisRawTypeFlags", u.WaveAnalysisRawTypeFlags).Limits(kAnyInteger).ReadDefault(0)
        .Default(0),
    Int("WaveAnalysisRawNChannels", u.WaveAnalysisRawNChannels).Limits(Between(0, 64))
        .ReadDefault(0).Default(0),
    Double("WaveAnalysisRawFileSampleRate", u.WaveAnalysisRawFileSampleRate).Limits(kCalibratedRate)
        .Default(0.0)
        .LoadWith(LoadRawFileRate),
    Double("WaveAnalysisFullScaleSampleValue", u.WaveAnalysisFullScaleSampleValue)
        .Limits(kAnyNumber)
        .ReadDefault(1.0).Default(1.0));

constexpr auto kWaveSaveRows = Rows(
    Int("Downsampled", u.Downsampled).Limits(kAnyInteger).Default(0).Script("WaveSaveDowns"),
    Double("SampleRate", u.WaveSaveSampleRate).Limits(kCalibratedRate).Default(4000.0)
        .Script("WaveSaveSRate"),
    Int("BitsPerSample", u.WaveSaveBitsPerSample).Limits(Between(0, 32)).ReadDefault(16).Default(16)
        .Script("WaveSaveBitsPS"),
    Int("AsComplexPairs", u.AsComplexPairs).Limits(kAnyInteger).Default(0).Script("WaveSaveIQpair"),
    Int("InvertQChannel", u.InvertQChannel).Limits(kAnyInteger).Default(0),
    Double("CenterFrequency", u.CenterFrequency).Limits(kFrequency).Default(0.0)
        .Script("WaveSaveCtFreq"),
    Int("WaveFileFormat", u.WaveFileFormat).Limits(kAnyInteger).Default(CFG_WAVE_FORMAT_WAVE)
        .Script("WaveSaveFormat"),
    Int("WaveSaveFileMode", u.WaveSaveFileMode).Limits(kAnyInteger)
        .Default(CFG_WAVE_SAVE_OVERWRITE),
    Int("InfoInHeader", u.InfoInHeader).Limits(kAnyInteger).Default(1).Script("WaveSaveInfos"),
    Int("WriteAuxFile", u.WriteAuxFile).Limits(kAnyInteger).Default(0).Script("WaveSaveAuxFile"),
    Int("TimestampsMandatory", u.TimestampsMandatory).Limits(kAnyInteger).Default(0)
        .Script("WaveSaveTstamps"),
    Int("MaxFileSize", u.MaxFileSize).Limits(Between(0, 2147483647)).Default(1400)
        .Script("WaveSaveMaxKb"),
    Int("Flags", u.RecorderFlags).Limits(kAnyInteger).ReadDefault(0).Default(0),
    Int("Source", u.RecorderSource).Limits(kCircuitNode).ReadDefault(kLeftOutput)
        .Default(kOutputPair),
    Int("FileIndex", u.FileIndex).Limits(Between(0, 2147483647)).ReadDefault(0).Default(0),
    // An empty name in the file keeps the current one.
    SlashedFileName("TrigRecorderFile", u.TrigRecorderFile)
        .KeepWhenEmpty().Default("RecordedAudio_nnnn.WAV"),
    Int("TrigRecorderFileMode", u.TrigRecorderFileMode).Limits(kAnyInteger)
        .ReadDefault(CFG_RECORDER_FILE_SEQUENCE).Default(CFG_RECORDER_FILE_SEQUENCE),
    Double("PreTrigSeconds", u.PreTrigSeconds).Limits(Between(0.0, 86400.0)).Default(5.0),
    Double("PostTrigSeconds", u.PostTrigSeconds).Limits(Between(0.0, 86400.0)).Default(5.0));

constexpr auto kSpectrumPlayerRows = Rows(
    Int("Options", u.PlayerOptions).Limits(kAnyInteger).ReadDefault(0).Default(0),
    Int("LoopMode", u.LoopMode).Limits(kAnyInteger).ReadDefault(CFG_PLAYER_LOOP_ONCE)
        .Default(CFG_PLAYER_LOOP_ONCE),
    Int("Gain_dB", u.Gain_dB).Limits(Between(-1000, 1000)).ReadDefault(0).Default(0),
    Double("FinMin", u.FinMin).Limits(kFrequency).ReadDefault(0.0).Default(0.0),
    Double("FinMax", u.FinMax).Limits(kFrequency).ReadDefault(3000.0).Default(3000.0),
    Double("FoutMin", u.FoutMin).Limits(kFrequency).ReadDefault(0.0).Default(0.0));

constexpr T_CFG_Section kSections[] = {
    {"WAVE_ANALYSIS", -1, kWaveAnalysisRows},
    {"WAVE_SAVE", -1, kWaveSaveRows},
    {"SpectrumPlayer", -1, kSpectrumPlayerRows},
};

}  // namespace

void CFG_SetRecorderDefaults()
{
    CFG_SetSectionDefaults(kSections);
    u.PlayerSpeed = 0.0;  // no key: the replay window chooses it
}

T_CFG_SectionList CFG_RecorderSections()
{
    return kSections;
}
