// Defaults and file sections of audio-file analysis, the audio recorder and the spectrum
// player: [WAVE_ANALYSIS], [WAVE_SAVE] and [SpectrumPlayer].
#include "config/recorder_settings.h"

#include "config/config_store.h"
#include "config/path_fields.h"
#include "config/section_io.h"
#include "config/user_config.h"

namespace {

using cfg_io::CopyText;
using cfg_io::ReadDouble;
using cfg_io::ReadInt;

constexpr int32_t kTextRoom = 255 + 1;
constexpr int32_t kOutputPair = 259;  // L5 + 256: the stereo output
constexpr int32_t kLeftOutput = 3;    // L5

// ---- [WAVE_ANALYSIS] ----

void LoadWaveAnalysis(const CIniFile& ini)
{
    T_UConfig& u = UConfig;
    const char* s = "WAVE_ANALYSIS";
    ReadInt(ini, s, "PlayInLoops", &u.PlayInLoops);
    ReadInt(ini, s, "StopAnalyzerOnEOF", &u.StopAnalyzerOnEOF);
    ReadInt(ini, s, "PlayUpsampled", &u.PlayUpsampled);
    ReadInt(ini, s, "WaveAnalysisSp", &u.WaveAnalysisSp);
    ReadInt(ini, s, "WaveAnalysisScMode", &u.WaveAnalysisScMode);
    ReadInt(ini, s, "WaveAnalysisOptions", &u.WaveAnalysisOptions, 0);
    ReadInt(ini, s, "WaveAnalysisNumThreads", &u.WaveAnalysisNumThreads, 1);
    ReadInt(ini, s, "WaveAnalysisRawDataType", &u.WaveAnalysisRawDataType, 2);
    ReadInt(ini, s, "WaveAnalysisRawTypeFlags", &u.WaveAnalysisRawTypeFlags, 0);
    ReadInt(ini, s, "WaveAnalysisRawNChannels", &u.WaveAnalysisRawNChannels, 0);
    // Raw files without a rate of their own are taken at the nominal input rate.
    ReadDouble(ini, s, "WaveAnalysisRawFileSampleRate", &u.WaveAnalysisRawFileSampleRate,
               u.SampleRate);
    ReadDouble(ini, s, "WaveAnalysisFullScaleSampleValue", &u.WaveAnalysisFullScaleSampleValue,
               1.0);
}

void SaveWaveAnalysis(CIniFile& ini)
{
    const T_UConfig& u = UConfig;
    const char* s = "WAVE_ANALYSIS";
    CFG_WriteInteger(ini, s, "PlayInLoops", u.PlayInLoops);
    CFG_WriteInteger(ini, s, "StopAnalyzerOnEOF", u.StopAnalyzerOnEOF);
    CFG_WriteInteger(ini, s, "PlayUpsampled", u.PlayUpsampled);
    CFG_WriteInteger(ini, s, "WaveAnalysisSp", u.WaveAnalysisSp);
    CFG_WriteInteger(ini, s, "WaveAnalysisScMode", u.WaveAnalysisScMode);
    CFG_WriteInteger(ini, s, "WaveAnalysisOptions", u.WaveAnalysisOptions);
    CFG_WriteInteger(ini, s, "WaveAnalysisNumThreads", u.WaveAnalysisNumThreads);
    CFG_WriteInteger(ini, s, "WaveAnalysisRawDataType", u.WaveAnalysisRawDataType);
    CFG_WriteInteger(ini, s, "WaveAnalysisRawTypeFlags", u.WaveAnalysisRawTypeFlags);
    CFG_WriteInteger(ini, s, "WaveAnalysisRawNChannels", u.WaveAnalysisRawNChannels);
    CFG_WriteDouble(ini, s, "WaveAnalysisRawFileSampleRate", u.WaveAnalysisRawFileSampleRate);
    CFG_WriteDouble(ini, s, "WaveAnalysisFullScaleSampleValue",
                    u.WaveAnalysisFullScaleSampleValue);
}

// ---- [WAVE_SAVE] ----

void LoadWaveSave(const CIniFile& ini)
{
    T_UConfig& u = UConfig;
    const char* s = "WAVE_SAVE";
    ReadInt(ini, s, "Downsampled", &u.Downsampled);
    ReadDouble(ini, s, "SampleRate", &u.WaveSaveSampleRate);
    ReadInt(ini, s, "BitsPerSample", &u.WaveSaveBitsPerSample, 16);
    ReadInt(ini, s, "AsComplexPairs", &u.AsComplexPairs);
    ReadInt(ini, s, "InvertQChannel", &u.InvertQChannel);
    ReadDouble(ini, s, "CenterFrequency", &u.CenterFrequency);
    ReadInt(ini, s, "WaveFileFormat", &u.WaveFileFormat);
    ReadInt(ini, s, "WaveSaveFileMode", &u.WaveSaveFileMode);
    ReadInt(ini, s, "InfoInHeader", &u.InfoInHeader);
    ReadInt(ini, s, "WriteAuxFile", &u.WriteAuxFile);
    ReadInt(ini, s, "TimestampsMandatory", &u.TimestampsMandatory);
    ReadInt(ini, s, "MaxFileSize", &u.MaxFileSize);
    ReadInt(ini, s, "Flags", &u.RecorderFlags, 0);
    ReadInt(ini, s, "Source", &u.RecorderSource, kLeftOutput);
    ReadInt(ini, s, "FileIndex", &u.FileIndex, 0);
    // An empty name in the file keeps the current one.
    cfg_paths::ReadFileNameUnlessEmpty(ini, s, "TrigRecorderFile", u.TrigRecorderFile, kTextRoom);
    ReadInt(ini, s, "TrigRecorderFileMode", &u.TrigRecorderFileMode, CFG_RECORDER_FILE_SEQUENCE);
    ReadDouble(ini, s, "PreTrigSeconds", &u.PreTrigSeconds);
    ReadDouble(ini, s, "PostTrigSeconds", &u.PostTrigSeconds);
}

void SaveWaveSave(CIniFile& ini)
{
    const T_UConfig& u = UConfig;
    const char* s = "WAVE_SAVE";
    CFG_WriteInteger(ini, s, "Downsampled", u.Downsampled);
    CFG_WriteDouble(ini, s, "SampleRate", u.WaveSaveSampleRate);
    CFG_WriteInteger(ini, s, "BitsPerSample", u.WaveSaveBitsPerSample);
    CFG_WriteInteger(ini, s, "AsComplexPairs", u.AsComplexPairs);
    CFG_WriteInteger(ini, s, "InvertQChannel", u.InvertQChannel);
    CFG_WriteDouble(ini, s, "CenterFrequency", u.CenterFrequency);
    CFG_WriteInteger(ini, s, "WaveFileFormat", u.WaveFileFormat);
    CFG_WriteInteger(ini, s, "WaveSaveFileMode", u.WaveSaveFileMode);
    CFG_WriteInteger(ini, s, "InfoInHeader", u.InfoInHeader);
    CFG_WriteInteger(ini, s, "WriteAuxFile", u.WriteAuxFile);
    CFG_WriteInteger(ini, s, "TimestampsMandatory", u.TimestampsMandatory);
    CFG_WriteInteger(ini, s, "MaxFileSize", u.MaxFileSize);
    CFG_WriteInteger(ini, s, "Flags", u.RecorderFlags);
    CFG_WriteInteger(ini, s, "Source", u.RecorderSource);
    CFG_WriteInteger(ini, s, "FileIndex", u.FileIndex);
    cfg_paths::WriteFileName(ini, s, "TrigRecorderFile", u.TrigRecorderFile);
    CFG_WriteInteger(ini, s, "TrigRecorderFileMode", u.TrigRecorderFileMode);
    CFG_WriteDouble(ini, s, "PreTrigSeconds", u.PreTrigSeconds);
    CFG_WriteDouble(ini, s, "PostTrigSeconds", u.PostTrigSeconds);
}

// ---- [SpectrumPlayer] ----

void LoadSpectrumPlayer(const CIniFile& ini)
{
    T_UConfig& u = UConfig;
    const char* s = "SpectrumPlayer";
    ReadInt(ini, s, "Options", &u.PlayerOptions, 0);
    ReadInt(ini, s, "LoopMode", &u.LoopMode, CFG_PLAYER_LOOP_ONCE);
    ReadInt(ini, s, "Gain_dB", &u.Gain_dB, 0);
    ReadDouble(ini, s, "FinMin", &u.FinMin, 0.0);
    ReadDouble(ini, s, "FinMax", &u.FinMax, 3000.0);
    ReadDouble(ini, s, "FoutMin", &u.FoutMin, 0.0);
}

void SaveSpectrumPlayer(CIniFile& ini)
{
    const T_UConfig& u = UConfig;
    const char* s = "SpectrumPlayer";
    CFG_WriteInteger(ini, s, "Options", u.PlayerOptions);
    CFG_WriteInteger(ini, s, "LoopMode", u.LoopMode);
    CFG_WriteInteger(ini, s, "Gain_dB", u.Gain_dB);
    CFG_WriteDouble(ini, s, "FinMin", u.FinMin);
    CFG_WriteDouble(ini, s, "FinMax", u.FinMax);
    CFG_WriteDouble(ini, s, "FoutMin", u.FoutMin);
}

}  // namespace

void CFG_SetRecorderDefaults()
{
    T_UConfig& u = UConfig;
    // [WAVE_ANALYSIS]
    u.PlayInLoops = 0;
    u.StopAnalyzerOnEOF = 1;
    u.PlayUpsampled = 1;
    u.WaveAnalysisNumThreads = 1;
    u.WaveAnalysisSp = CFG_FILE_ANALYSIS_SPEED_MEDIUM;
    u.WaveAnalysisScMode = CFG_FILE_ANALYSIS_SCROLL_AS_REALTIME;
    u.WaveAnalysisOptions = 0;
    u.WaveAnalysisRawDataType = 0;
    u.WaveAnalysisRawTypeFlags = 0;
    u.WaveAnalysisRawNChannels = 0;
    u.WaveAnalysisRawFileSampleRate = 0.0;
    u.WaveAnalysisFullScaleSampleValue = 1.0;
    // [WAVE_SAVE]
    u.Downsampled = 0;
    u.WaveSaveSampleRate = 4000.0;
    u.WaveFileFormat = CFG_WAVE_FORMAT_WAVE;
    u.WaveSaveFileMode = CFG_WAVE_SAVE_OVERWRITE;
    u.InfoInHeader = 1;
    u.WriteAuxFile = 0;
    u.TimestampsMandatory = 0;
    u.AsComplexPairs = 0;
    u.InvertQChannel = 0;
    u.WaveSaveBitsPerSample = 16;
    u.CenterFrequency = 0.0;
    u.MaxFileSize = 1400;
    u.RecorderFlags = 0;
    u.RecorderSource = kOutputPair;
    u.FileIndex = 0;
    CopyText(u.TrigRecorderFile, sizeof u.TrigRecorderFile, "RecordedAudio_nnnn.WAV");
    u.PreTrigSeconds = 5.0;
    u.PostTrigSeconds = 5.0;
    u.TrigRecorderFileMode = CFG_RECORDER_FILE_SEQUENCE;
    // [SpectrumPlayer]
    u.PlayerOptions = 0;
    u.LoopMode = CFG_PLAYER_LOOP_ONCE;
    u.Gain_dB = 0;
    u.FinMin = 0.0;
    u.FinMax = 3000.0;
    u.FoutMin = 0.0;
    u.PlayerSpeed = 0.0;  // the replay window chooses it
}

void CFG_LoadRecorderSections(const CIniFile& ini)
{
    LoadWaveAnalysis(ini);
    LoadWaveSave(ini);
    LoadSpectrumPlayer(ini);
}

void CFG_SaveRecorderSections(CIniFile& ini)
{
    SaveWaveAnalysis(ini);
    SaveWaveSave(ini);
    SaveSpectrumPlayer(ini);
}
