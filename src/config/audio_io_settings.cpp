// Defaults and file sections of the user's audio input and output settings: [SOUNDCARD]
// (user part), [AUDIO_VIA_IP], [AUDIO_FILE_IO] and [WEB_STREAMS].
#include "config/audio_io_settings.h"

#include <string>

#include "config/config_store.h"
#include "config/path_fields.h"
#include "config/section_io.h"
#include "config/user_config.h"
#include "util/units.h"

namespace {

using cfg_io::CopyText;
using cfg_io::ReadDouble;
using cfg_io::ReadInt;
using cfg_io::ReadText;
using cfg_paths::ReadFileName;
using cfg_paths::ReadFileNameUnlessEmpty;
using cfg_paths::WriteFileName;

constexpr int32_t kTextRoom = 255 + 1;
constexpr int32_t kAddressRoom = 20 + 1;

constexpr double kDefaultFullScaleVoltage = 1.0;  // Vpk
constexpr double kDefaultInputImpedance = 600.0;  // ohms

// ---- [SOUNDCARD], user part ----

void LoadSoundcard(const CIniFile& ini)
{
    T_UConfig& u = UConfig;
    const char* s = "SOUNDCARD";
    ReadInt(ini, s, "SampleRate", &u.SampleRate);
    ReadInt(ini, s, "ResampleToNominalOutputSR", &u.ResampleToNominalOutputSR);
    ReadInt(ini, s, "UseDifferentOutputSR", &u.UseDifferentOutputSR);
    ReadInt(ini, s, "TEST_JitterFreeTimestamps", &u.TEST_JitterFreeTimestamps, 0);
    ReadInt(ini, s, "NominalOutputSampleRate", &u.NominalOutputSampleRate);
    ReadInt(ini, s, "BitsPerSample", &u.BitsPerSample, 16);
    ReadInt(ini, s, "SampleRateDivisor", &u.SampleRateDivisor);
    ReadInt(ini, s, "InputPreprocFlags", &u.InputPreprocFlags);
    ReadDouble(ini, s, "InputPreprocNCOFreq", &u.InputPreprocNCOFreq, 0.0);
    ReadInt(ini, s, "ResampleQuality1", &u.ResampleQuality1);
    ReadInt(ini, s, "ExternalAudioOptions", &u.ExternalAudioOptions, 0);
    ReadText(ini, s, "AudioInputStreamID", u.AudioInputStreamID, kTextRoom, "");
    ReadText(ini, s, "AudioOutputStreamID", u.AudioOutputStreamID, kTextRoom, "");
}

void SaveSoundcard(CIniFile& ini)
{
    const T_UConfig& u = UConfig;
    const char* s = "SOUNDCARD";
    CFG_WriteInteger(ini, s, "SampleRate", u.SampleRate);
    CFG_WriteInteger(ini, s, "UseDifferentOutputSR", u.UseDifferentOutputSR);
    CFG_WriteInteger(ini, s, "ResampleToNominalOutputSR", u.ResampleToNominalOutputSR);
    CFG_WriteInteger(ini, s, "TEST_JitterFreeTimestamps", u.TEST_JitterFreeTimestamps);
    CFG_WriteInteger(ini, s, "NominalOutputSampleRate", u.NominalOutputSampleRate);
    CFG_WriteInteger(ini, s, "BitsPerSample", u.BitsPerSample);
    CFG_WriteInteger(ini, s, "SampleRateDivisor", u.SampleRateDivisor);
    CFG_WriteInteger(ini, s, "InputPreprocFlags", u.InputPreprocFlags);
    CFG_WriteDouble(ini, s, "InputPreprocNCOFreq", u.InputPreprocNCOFreq);
    CFG_WriteInteger(ini, s, "ResampleQuality1", u.ResampleQuality1);
    CFG_WriteInteger(ini, s, "ExternalAudioOptions", u.ExternalAudioOptions);
    CFG_WriteString(ini, s, "AudioInputStreamID", u.AudioInputStreamID);
    CFG_WriteString(ini, s, "AudioOutputStreamID", u.AudioOutputStreamID);
}

// ---- [AUDIO_VIA_IP] ----

void LoadAudioViaIp(const CIniFile& ini)
{
    T_UConfig& u = UConfig;
    const char* s = "AUDIO_VIA_IP";
    ReadInt(ini, s, "Options", &u.AudioViaIPOptions);
    ReadInt(ini, s, "RcvFromPort", &u.RcvFromPort);
    ReadInt(ini, s, "SendToPort", &u.SendToPort);
    ReadText(ini, s, "RcvFromIp", u.RcvFromIp, kAddressRoom);
    ReadText(ini, s, "SendToIp", u.SendToIp, kAddressRoom);
}

void SaveAudioViaIp(CIniFile& ini)
{
    const T_UConfig& u = UConfig;
    const char* s = "AUDIO_VIA_IP";
    CFG_WriteInteger(ini, s, "Options", u.AudioViaIPOptions);
    CFG_WriteInteger(ini, s, "RcvFromPort", u.RcvFromPort);
    CFG_WriteInteger(ini, s, "SendToPort", u.SendToPort);
    CFG_WriteString(ini, s, "RcvFromIp", u.RcvFromIp);
    CFG_WriteString(ini, s, "SendToIp", u.SendToIp);
}

// ---- [AUDIO_FILE_IO] ----

// A command line of the file servers; an empty or missing value keeps the current one.
void ReadCommandLine(const CIniFile& ini, const char* s, const char* key, char* field)
{
    const std::string text = CFG_ReadString(ini, s, key, "");
    if (!text.empty()) CopyText(field, kTextRoom, text);
}

// A converter calibration value of 0 or below (or one that is no number) would make every
// physical unit meaningless: it falls back to the standard value.
double PositiveOr(double value, double standard)
{
    return value > 0.0 ? value : standard;
}

void LoadAudioFileIo(const CIniFile& ini)
{
    T_UConfig& u = UConfig;
    const char* s = "AUDIO_FILE_IO";
    ReadInt(ini, s, "ConsADCactive", &u.ConsADCactive);
    ReadFileNameUnlessEmpty(ini, s, "ConsADCfile", u.ConsADCfile, kTextRoom);
    ReadCommandLine(ini, s, "CmdToStartADCfile", u.CmdToStartADCfile);
    ReadCommandLine(ini, s, "CmdToStopADCfile", u.CmdToStopADCfile);
    ReadInt(ini, s, "ProdDACactive", &u.ProdDACactive);
    ReadInt(ini, s, "MaxServerFileSizeKb", &u.MaxServerFileSizeKb, 64);
    ReadFileNameUnlessEmpty(ini, s, "ProdDACfile", u.ProdDACfile, kTextRoom);
    ReadCommandLine(ini, s, "CmdToStartDACfile", u.CmdToStartDACfile);
    ReadCommandLine(ini, s, "CmdToStopDACfile", u.CmdToStopDACfile);
    ReadInt(ini, s, "RcvAudioViaCopydata", &u.RcvAudioViaCopydata, 0);
    ReadInt(ini, s, "SendAudioViaCopydata", &u.SendAudioViaCopydata, 0);
    ReadText(ini, s, "SendCopydataTo", u.SendCopydataTo, kTextRoom, "");
    AdcFullScaleInputVoltage = PositiveOr(
        CFG_ReadDouble(ini, s, "AdcFullScaleInputVoltage", AdcFullScaleInputVoltage),
        kDefaultFullScaleVoltage);
    AdcInputImpedance = PositiveOr(CFG_ReadDouble(ini, s, "AdcInputImpedance", AdcInputImpedance),
                                   kDefaultInputImpedance);
}

void SaveAudioFileIo(CIniFile& ini)
{
    const T_UConfig& u = UConfig;
    const char* s = "AUDIO_FILE_IO";
    CFG_WriteInteger(ini, s, "ConsADCactive", u.ConsADCactive);
    WriteFileName(ini, s, "ConsADCfile", u.ConsADCfile);
    CFG_WriteString(ini, s, "CmdToStartADCfile", u.CmdToStartADCfile);
    CFG_WriteString(ini, s, "CmdToStopADCfile", u.CmdToStopADCfile);
    CFG_WriteInteger(ini, s, "ProdDACactive", u.ProdDACactive);
    CFG_WriteInteger(ini, s, "MaxServerFileSizeKb", u.MaxServerFileSizeKb);
    WriteFileName(ini, s, "ProdDACfile", u.ProdDACfile);
    CFG_WriteString(ini, s, "CmdToStartDACfile", u.CmdToStartDACfile);
    CFG_WriteString(ini, s, "CmdToStopDACfile", u.CmdToStopDACfile);
    CFG_WriteInteger(ini, s, "RcvAudioViaCopydata", u.RcvAudioViaCopydata);
    CFG_WriteInteger(ini, s, "SendAudioViaCopydata", u.SendAudioViaCopydata);
    CFG_WriteString(ini, s, "SendCopydataTo", u.SendCopydataTo);
    CFG_WriteDouble(ini, s, "AdcFullScaleInputVoltage", AdcFullScaleInputVoltage);
    CFG_WriteDouble(ini, s, "AdcInputImpedance", AdcInputImpedance);
}

// ---- [WEB_STREAMS] ----

void LoadWebStreams(const CIniFile& ini)
{
    T_UConfig& u = UConfig;
    const char* s = "WEB_STREAMS";
    ReadText(ini, s, "AnalysedStream", u.AnalysedStream, kTextRoom, "");
    ReadInt(ini, s, "StreamFormat", &u.StreamFormat, 0);
    ReadInt(ini, s, "SaveURLHistory", &u.SaveURLHistory, 1);
    if (u.SaveURLHistory != 0) {
        for (int i = 0; i < CFG_URL_HISTORY_LENGTH; ++i) {
            CFG_ReadStringBuffer(ini, s, "URLHistory", i, u.URLHistory[i], kTextRoom, "");
        }
    }
    ReadInt(ini, s, "Options", &u.StreamOptions, 0);
    ReadFileName(ini, s, "OutputStreamConfig", u.OutputStreamConfig, kTextRoom, "");
    ReadInt(ini, s, "OutputStreamReconnTime", &u.OutputStreamReconnTime, 30);
    ReadFileName(ini, s, "InputAudioLog", u.InputAudioLog, kTextRoom);
    ReadFileName(ini, s, "OutputAudioLog", u.OutputAudioLog, kTextRoom);
    ReadInt(ini, s, "AudioStreamServerPort", &u.AudioStreamServerPort, 0);
    ReadInt(ini, s, "AudioStreamServerProtocol", &u.AudioStreamServerProtocol, 0);
    ReadInt(ini, s, "AudioStreamServerFormatAndCompression",
            &u.AudioStreamServerFormatAndCompression, 0);
    ReadInt(ini, s, "DataTypeFlags", &u.DataTypeFlags, 0);
    ReadInt(ini, s, "SizeOfDataType", &u.SizeOfDataType, 2);
}

void SaveWebStreams(CIniFile& ini)
{
    const T_UConfig& u = UConfig;
    const char* s = "WEB_STREAMS";
    CFG_WriteString(ini, s, "AnalysedStream", u.AnalysedStream);
    CFG_WriteInteger(ini, s, "StreamFormat", u.StreamFormat);
    CFG_WriteInteger(ini, s, "SaveURLHistory", u.SaveURLHistory);
    if (u.SaveURLHistory != 0) {
        for (int i = 0; i < CFG_URL_HISTORY_LENGTH; ++i) {
            CFG_WriteString(ini, s, CFG_IndexedKeyName("URLHistory", i).c_str(), u.URLHistory[i]);
        }
    }
    CFG_WriteInteger(ini, s, "Options", u.StreamOptions);
    WriteFileName(ini, s, "OutputStreamConfig", u.OutputStreamConfig);
    CFG_WriteInteger(ini, s, "OutputStreamReconnTime", u.OutputStreamReconnTime);
    WriteFileName(ini, s, "InputAudioLog", u.InputAudioLog);
    WriteFileName(ini, s, "OutputAudioLog", u.OutputAudioLog);
    CFG_WriteInteger(ini, s, "AudioStreamServerPort", u.AudioStreamServerPort);
    CFG_WriteInteger(ini, s, "AudioStreamServerProtocol", u.AudioStreamServerProtocol);
    CFG_WriteInteger(ini, s, "AudioStreamServerFormatAndCompression",
                     u.AudioStreamServerFormatAndCompression);
    CFG_WriteInteger(ini, s, "DataTypeFlags", u.DataTypeFlags);
    CFG_WriteInteger(ini, s, "SizeOfDataType", u.SizeOfDataType);
}

}  // namespace

void CFG_SetAudioIoDefaults()
{
    T_UConfig& u = UConfig;
    // [SOUNDCARD]
    u.SampleRate = 11025;
    u.UseDifferentOutputSR = 0;
    u.ResampleToNominalOutputSR = 0;
    u.TEST_JitterFreeTimestamps = 0;
    u.NominalOutputSampleRate = 11025;
    u.BitsPerSample = 16;
    u.SampleRateDivisor = 1;
    u.InputPreprocFlags = 0;
    u.InputPreprocNCOFreq = 0.0;
    u.ResampleQuality1 = CFG_RESAMPLE_QUALITY_MEDIUM;
    u.ExternalAudioOptions = 0;
    CopyText(u.AudioInputStreamID, sizeof u.AudioInputStreamID, "");
    CopyText(u.AudioOutputStreamID, sizeof u.AudioOutputStreamID, "");
    // [AUDIO_VIA_IP]
    u.AudioViaIPOptions = 0;
    u.RcvFromPort = 1024;
    u.SendToPort = 1024;
    CopyText(u.RcvFromIp, sizeof u.RcvFromIp, "192.168.0.200");
    CopyText(u.SendToIp, sizeof u.SendToIp, "192.168.0.200");
    // [AUDIO_FILE_IO]
    u.ConsADCactive = 0;
    CopyText(u.ConsADCfile, sizeof u.ConsADCfile, "audio.dat");
    CopyText(u.CmdToStartADCfile, sizeof u.CmdToStartADCfile,
             "Eskarin.exe /sr=11025 /ch=1 /chunk=512 /minsize=512");
    CopyText(u.CmdToStopADCfile, sizeof u.CmdToStopADCfile, "Eskarin.exe /quit");
    u.ProdDACactive = 0;
    u.MaxServerFileSizeKb = 0;
    CopyText(u.ProdDACfile, sizeof u.ProdDACfile, "");
    CopyText(u.CmdToStartDACfile, sizeof u.CmdToStartDACfile, "");
    CopyText(u.CmdToStopDACfile, sizeof u.CmdToStopDACfile, "");
    u.RcvAudioViaCopydata = 0;
    u.SendAudioViaCopydata = 0;
    CopyText(u.SendCopydataTo, sizeof u.SendCopydataTo, "");
    AdcFullScaleInputVoltage = kDefaultFullScaleVoltage;
    AdcInputImpedance = kDefaultInputImpedance;
    // [WEB_STREAMS]
    CopyText(u.AnalysedStream, sizeof u.AnalysedStream, "");
    u.StreamFormat = CFG_STREAM_FORMAT_AUTO;
    u.SaveURLHistory = 1;
    for (auto& entry : u.URLHistory) entry[0] = '\0';
    u.StreamOptions = 0;
    CopyText(u.OutputStreamConfig, sizeof u.OutputStreamConfig,
             "configurations/output_stream_config.txt");
    u.OutputStreamReconnTime = 30;
    CopyText(u.InputAudioLog, sizeof u.InputAudioLog, "logfiles/stream_log_in.ogg");
    CopyText(u.OutputAudioLog, sizeof u.OutputAudioLog, "logfiles/stream_log_out.ogg");
    u.AudioStreamServerPort = 0;
    u.AudioStreamServerProtocol = CFG_STREAM_SERVER_OFF;
    u.AudioStreamServerFormatAndCompression = 0;
    u.DataTypeFlags = CFG_STREAM_DATA_INTEGER;
    u.SizeOfDataType = 0;
}

void CFG_LoadAudioIoSections(const CIniFile& ini)
{
    LoadSoundcard(ini);
    LoadAudioViaIp(ini);
    LoadAudioFileIo(ini);
    LoadWebStreams(ini);
}

void CFG_SaveAudioIoSections(CIniFile& ini)
{
    SaveSoundcard(ini);
    SaveAudioViaIp(ini);
    SaveAudioFileIo(ini);
    SaveWebStreams(ini);
}
