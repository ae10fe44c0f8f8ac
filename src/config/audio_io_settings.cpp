// Defaults and file sections of the user's audio input and output settings: [SOUNDCARD]
// (user part), [AUDIO_VIA_IP], [AUDIO_FILE_IO] and [WEB_STREAMS].
#include "config/audio_io_settings.h"

#include "config/setting_limits.h"
#include "config/settings_rows.h"
#include "config/user_config.h"
#include "util/units.h"

namespace {

using namespace cfg_rows;
using namespace cfg_limits;

constexpr T_UConfig& u = UConfig;

// ---- [SOUNDCARD], user part ----

constexpr auto kSoundcardRows = Rows(
    Int("SampleRate", u.SampleRate).Limits(kSampleRate).Default(11025).Script("NominalAudioSR"),
    Int("UseDifferentOutputSR", u.UseDifferentOutputSR).Limits(kAnyInteger).Default(0),
    Int("ResampleToNominalOutputSR", u.ResampleToNominalOutputSR).Limits(kAnyInteger).Default(0),
    Int("TEST_JitterFreeTimestamps", u.TEST_JitterFreeTimestamps).Limits(kAnyInteger).ReadDefault(0)
        .Default(0),
    Int("NominalOutputSampleRate", u.NominalOutputSampleRate).Limits(kSampleRate).Default(11025),
    Int("BitsPerSample", u.BitsPerSample).Limits(Between(0, 32)).ReadDefault(16).Default(16),
    Int("SampleRateDivisor", u.SampleRateDivisor).Limits(Between(1, 256)).Default(1),
    Int("InputPreprocFlags", u.InputPreprocFlags).Limits(kAnyInteger).Default(0),
    Double("InputPreprocNCOFreq", u.InputPreprocNCOFreq).Limits(kFrequency).ReadDefault(0.0)
        .Default(0.0),
    Int("ResampleQuality1", u.ResampleQuality1).Limits(kAnyInteger)
        .Default(CFG_RESAMPLE_QUALITY_MEDIUM),
    Int("ExternalAudioOptions", u.ExternalAudioOptions).Limits(kAnyInteger).ReadDefault(0)
        .Default(0),
    Text("AudioInputStreamID", u.AudioInputStreamID).ReadDefault("").Default(""),
    Text("AudioOutputStreamID", u.AudioOutputStreamID).ReadDefault("").Default(""));

// ---- [AUDIO_VIA_IP] ----

constexpr auto kAudioViaIpRows = Rows(
    Int("Options", u.AudioViaIPOptions).Limits(kAnyInteger).Default(0),
    Int("RcvFromPort", u.RcvFromPort).Limits(kPortNumber).Default(1024),
    Int("SendToPort", u.SendToPort).Limits(kPortNumber).Default(1024),
    Text<20>("RcvFromIp", u.RcvFromIp).Default("192.168.0.200"),
    Text<20>("SendToIp", u.SendToIp).Default("192.168.0.200"));

// ---- [AUDIO_FILE_IO] ----

// A converter calibration value of 0 or below (or one that is no number) would make every
// physical unit meaningless: it falls back to the standard value, the row's default.
void LoadPositive(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    CFG_ReadRowValue(ini, s, row);
    double& value = *static_cast<double*>(row.Field);
    if (!(value > 0.0)) value = row.DefaultValue.Number;
}

// The file names and command lines of the file servers: an empty or missing value keeps the
// current one.
constexpr auto kAudioFileIoRows = Rows(
    Int("ConsADCactive", u.ConsADCactive).Limits(kAnyInteger).Default(0).Script("ConsumeADfile"),
    SlashedFileName("ConsADCfile", u.ConsADCfile)
        .KeepWhenEmpty().Default("audio.dat").Script("ConsADfilename"),
    Text("CmdToStartADCfile", u.CmdToStartADCfile)
        .KeepWhenEmpty().Default("Eskarin.exe /sr=11025 /ch=1 /chunk=512 /minsize=512")
        .Script("ToStartADfile"),
    Text("CmdToStopADCfile", u.CmdToStopADCfile)
        .KeepWhenEmpty().Default("Eskarin.exe /quit").Script("ToStopADfile"),
    Int("ProdDACactive", u.ProdDACactive).Limits(kAnyInteger).Default(0).Script("ProduceDAfile"),
    Int("MaxServerFileSizeKb", u.MaxServerFileSizeKb).Limits(kFileSize).ReadDefault(64).Default(0)
        .Script("MaxSrvFilesz"),
    SlashedFileName("ProdDACfile", u.ProdDACfile).KeepWhenEmpty().Default("")
        .Script("ProdDAfilename"),
    Text("CmdToStartDACfile", u.CmdToStartDACfile).KeepWhenEmpty().Default("")
        .Script("ToStartDAfile"),
    Text("CmdToStopDACfile", u.CmdToStopDACfile).KeepWhenEmpty().Default("")
        .Script("ToStopDAfile"),
    Int("RcvAudioViaCopydata", u.RcvAudioViaCopydata).Limits(kAnyInteger).ReadDefault(0).Default(0),
    Int("SendAudioViaCopydata", u.SendAudioViaCopydata).Limits(kAnyInteger).ReadDefault(0)
        .Default(0),
    Text("SendCopydataTo", u.SendCopydataTo).ReadDefault("").Default(""),
    Double("AdcFullScaleInputVoltage", AdcFullScaleInputVoltage).Limits(Between(0.0, 1e6))
        .Default(1.0)  // Vpk
        .LoadWith(LoadPositive),
    Double("AdcInputImpedance", AdcInputImpedance).Limits(Between(0.0, 1e12))
        .Default(600.0)  // ohms
        .LoadWith(LoadPositive));

// ---- [WEB_STREAMS] ----

// With SaveURLHistory 0 the history is neither read nor written.
bool UrlHistoryKept(const T_CFG_SettingRow&)
{
    return u.SaveURLHistory != 0;
}

constexpr auto kWebStreamsRows = Join(
    Rows(Text("AnalysedStream", u.AnalysedStream).ReadDefault("").Default(""),
         Int("StreamFormat", u.StreamFormat).Limits(kAnyInteger).ReadDefault(0)
             .Default(CFG_STREAM_FORMAT_AUTO),
         Int("SaveURLHistory", u.SaveURLHistory).Limits(kAnyInteger).ReadDefault(1).Default(1)),
    Repeat<CFG_URL_HISTORY_LENGTH>([](int i) {
        return Text(Key("URLHistory", i), u.URLHistory[i])
                   .ReadDefault("").Default("").OnlyWhen(UrlHistoryKept);
    }),
    Rows(Int("Options", u.StreamOptions).Limits(kAnyInteger).ReadDefault(0).Default(0),
         SlashedFileName("OutputStreamConfig", u.OutputStreamConfig)
             .ReadDefault("").Default("configurations/output_stream_config.txt"),
         Int("OutputStreamReconnTime", u.OutputStreamReconnTime).Limits(Between(0, 86400))
             .ReadDefault(30).Default(30),
         SlashedFileName("InputAudioLog", u.InputAudioLog).Default("logfiles/stream_log_in.ogg"),
         SlashedFileName("OutputAudioLog", u.OutputAudioLog)
             .Default("logfiles/stream_log_out.ogg"),
         Int("AudioStreamServerPort", u.AudioStreamServerPort).Limits(kPortNumber).ReadDefault(0)
             .Default(0),
         Int("AudioStreamServerProtocol", u.AudioStreamServerProtocol).Limits(kAnyInteger)
             .ReadDefault(0).Default(CFG_STREAM_SERVER_OFF),
         Int("AudioStreamServerFormatAndCompression", u.AudioStreamServerFormatAndCompression)
             .Limits(kAnyInteger)
             .ReadDefault(0).Default(0),
         Int("DataTypeFlags", u.DataTypeFlags).Limits(kAnyInteger).ReadDefault(0)
             .Default(CFG_STREAM_DATA_INTEGER),
         Int("SizeOfDataType", u.SizeOfDataType).Limits(Between(0, 8)).ReadDefault(2).Default(0)));

constexpr T_CFG_Section kSections[] = {
    {"SOUNDCARD", -1, kSoundcardRows},
    {"AUDIO_VIA_IP", -1, kAudioViaIpRows},
    {"AUDIO_FILE_IO", -1, kAudioFileIoRows},
    {"WEB_STREAMS", -1, kWebStreamsRows},
};

}  // namespace

void CFG_SetAudioIoDefaults()
{
    CFG_SetSectionDefaults(kSections);
}

T_CFG_SectionList CFG_AudioIoSections()
{
    return kSections;
}
