// Defaults and file sections of audio-file analysis, the audio recorder and the spectrum
// player: [WAVE_ANALYSIS], [WAVE_SAVE] and [SpectrumPlayer].
#include "config/recorder_settings.h"

#include "config/settings_rows.h"
#include "config/user_config.h"

namespace {

using namespace cfg_rows;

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
    Int("PlayInLoops", u.PlayInLoops).Default(0).Script("WavePlayLoops"),
    Int("StopAnalyzerOnEOF", u.StopAnalyzerOnEOF).Default(1),
    Int("PlayUpsampled", u.PlayUpsampled).Default(1).Script("WavePlayUpsamp"),
    Int("WaveAnalysisSp", u.WaveAnalysisSp).Default(CFG_FILE_ANALYSIS_SPEED_MEDIUM)
        .Script("WaveAnalysisSp"),
    Int("WaveAnalysisScMode", u.WaveAnalysisScMode).Default(CFG_FILE_ANALYSIS_SCROLL_AS_REALTIME),
    Int("WaveAnalysisOptions", u.WaveAnalysisOptions).ReadDefault(0).Default(0),
    Int("WaveAnalysisNumThreads", u.WaveAnalysisNumThreads).ReadDefault(1).Default(1),
    Int("WaveAnalysisRawDataType", u.WaveAnalysisRawDataType).ReadDefault(2).Default(0),
    Int("WaveAnalysisRawTypeFlags", u.WaveAnalysisRawTypeFlags).ReadDefault(0).Default(0),
    Int("WaveAnalysisRawNChannels", u.WaveAnalysisRawNChannels).ReadDefault(0).Default(0),
    Double("WaveAnalysisRawFileSampleRate", u.WaveAnalysisRawFileSampleRate).Default(0.0)
        .LoadWith(LoadRawFileRate),
    Double("WaveAnalysisFullScaleSampleValue", u.WaveAnalysisFullScaleSampleValue)
        .ReadDefault(1.0).Default(1.0));

constexpr auto kWaveSaveRows = Rows(
    Int("Downsampled", u.Downsampled).Default(0).Script("WaveSaveDowns"),
    Double("SampleRate", u.WaveSaveSampleRate).Default(4000.0).Script("WaveSaveSRate"),
    Int("BitsPerSample", u.WaveSaveBitsPerSample).ReadDefault(16).Default(16)
        .Script("WaveSaveBitsPS"),
    Int("AsComplexPairs", u.AsComplexPairs).Default(0).Script("WaveSaveIQpair"),
    Int("InvertQChannel", u.InvertQChannel).Default(0),
    Double("CenterFrequency", u.CenterFrequency).Default(0.0).Script("WaveSaveCtFreq"),
    Int("WaveFileFormat", u.WaveFileFormat).Default(CFG_WAVE_FORMAT_WAVE).Script("WaveSaveFormat"),
    Int("WaveSaveFileMode", u.WaveSaveFileMode).Default(CFG_WAVE_SAVE_OVERWRITE),
    Int("InfoInHeader", u.InfoInHeader).Default(1).Script("WaveSaveInfos"),
    Int("WriteAuxFile", u.WriteAuxFile).Default(0).Script("WaveSaveAuxFile"),
    Int("TimestampsMandatory", u.TimestampsMandatory).Default(0).Script("WaveSaveTstamps"),
    Int("MaxFileSize", u.MaxFileSize).Default(1400).Script("WaveSaveMaxKb"),
    Int("Flags", u.RecorderFlags).ReadDefault(0).Default(0),
    Int("Source", u.RecorderSource).ReadDefault(kLeftOutput).Default(kOutputPair),
    Int("FileIndex", u.FileIndex).ReadDefault(0).Default(0),
    // An empty name in the file keeps the current one.
    SlashedFileName("TrigRecorderFile", u.TrigRecorderFile)
        .KeepWhenEmpty().Default("RecordedAudio_nnnn.WAV"),
    Int("TrigRecorderFileMode", u.TrigRecorderFileMode)
        .ReadDefault(CFG_RECORDER_FILE_SEQUENCE).Default(CFG_RECORDER_FILE_SEQUENCE),
    Double("PreTrigSeconds", u.PreTrigSeconds).Default(5.0),
    Double("PostTrigSeconds", u.PostTrigSeconds).Default(5.0));

constexpr auto kSpectrumPlayerRows = Rows(
    Int("Options", u.PlayerOptions).ReadDefault(0).Default(0),
    Int("LoopMode", u.LoopMode).ReadDefault(CFG_PLAYER_LOOP_ONCE).Default(CFG_PLAYER_LOOP_ONCE),
    Int("Gain_dB", u.Gain_dB).ReadDefault(0).Default(0),
    Double("FinMin", u.FinMin).ReadDefault(0.0).Default(0.0),
    Double("FinMax", u.FinMax).ReadDefault(3000.0).Default(3000.0),
    Double("FoutMin", u.FoutMin).ReadDefault(0.0).Default(0.0));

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
