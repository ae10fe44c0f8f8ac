// The machine configuration record, its defaults and its sections of the machine file.
// The loader and the saver walk the sections in the same order; keys that only one of them
// handles are noted where they occur.
#include "config/machine_config.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/config_store.h"
#include "config/sample_rates.h"
#include "config/section_io.h"
#include "config/setting_limits.h"
#include "config/settings_rows.h"
#include "config/user_config.h"
#include "config/winamp_plugins.h"
#include "platform/instance_info.h"
#include "util/help_launcher.h"

T_MConfig MConfig{};

namespace {

using namespace cfg_rows;
using namespace cfg_limits;
using cfg_io::CopyText;

constexpr T_MConfig& m = MConfig;

// ---- [RECENT_FILES], [PTT_CONTROL] ----

constexpr auto kRecentFilesRows = Repeat<CFG_NUM_RECENT_FILES>(
    [](int i) { return Text(Key("File", i), m.RecentFiles[i]).ReadDefault(""); });

constexpr auto kPttControlRows = Rows(
    Text("FullPortName", m.PttFullPortName).ReadDefault(""),
    Int("PttPortNumber", m.PttPortNumber).Limits(Between(0, 99)).Default(0),
    Int("PttLineNr", m.PttLineNr).Limits(kAnyInteger).Default(2),
    Int("KeyerLineNr", m.KeyerLineNr).Limits(kAnyInteger).Default(3),
    Int("AlertBellLineNr", m.AlertBellLineNr).Limits(kAnyInteger).Default(1),
    Int("PTTPilotFreq", m.PTTPilotFreq).Limits(Between(0, 1000000)).Default(0));

// ---- serial port parameters, shared by [RADIO_CONTROL] and the client ports ----

constexpr auto SerialLineRows(T_SerialPortConfig& port)
{
    return Rows(Text("FullPortName", port.FullPortName).ReadDefault(""),
                Int("PortNumber", port.PortNumber).Limits(Between(0, 99)).ReadDefault(0),
                Int("Baudrate", port.Baudrate).Limits(Between(0, 100000000)).ReadDefault(9600),
                Int("SerialDataBits", port.SerialDataBits).Limits(kAnyInteger).ReadDefault(8),
                Int("SerialParity", port.SerialParity).Limits(kAnyInteger).ReadDefault(0),
                Int("SerialStopbits", port.SerialStopbits).Limits(kAnyInteger).ReadDefault(1),
                Int("FlowControl", port.FlowControl).Limits(kAnyInteger).ReadDefault(0));
}

// ---- [RADIO_CONTROL] ----

// The transceiver login keeps every character the dialog accepts. The INI reader trims
// blanks and control characters around a value, so a login text that begins or ends with
// one, or that is itself enclosed in double quotes, is written inside a pair of double
// quotes, which the loader takes off again.
bool IsTrimmedAway(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

bool IsQuoted(const std::string& text)
{
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

void SaveLoginText(CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    std::string value = static_cast<const char*>(row.Field);
    if (!value.empty() &&
        (IsTrimmedAway(value.front()) || IsTrimmedAway(value.back()) || IsQuoted(value))) {
        value = '"' + value + '"';
    }
    CFG_WriteString(ini, s, CFG_KeyName(row.Key).c_str(), value.c_str());
}

void LoadLoginText(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    std::string value = CFG_ReadString(ini, s, CFG_KeyName(row.Key).c_str(), "");
    if (IsQuoted(value)) value = value.substr(1, value.size() - 2);
    CopyText(static_cast<char*>(row.Field), row.Length + 1, value);
}

// The login fields keep everything up to their size: the dialog accepts 16 characters, more
// than the 15 the fields were once cut to. Never logged.
constexpr auto kRadioControlRows = Join(
    SerialLineRows(m.SerialPorts[0]),
    Rows(Int("CtrlProtocol", m.CtrlProtocol).Limits(kAnyInteger).ReadDefault(0),
         Int("RadioAddress", m.RadioAddress).Limits(kByte).ReadDefault(72),
         Int("MasterAddress", m.MasterAddress).Limits(kByte).ReadDefault(224),
         Text("RadioUserID", m.RadioUserID).LoadWith(LoadLoginText).SaveWith(SaveLoginText),
         Text("RadioPasswd", m.RadioPasswd).LoadWith(LoadLoginText).SaveWith(SaveLoginText)));

// ---- [COM_PORT_DUPLICATOR1], [COM_PORT_DUPLICATOR2] ----

constexpr auto ClientPortRows(T_SerialPortConfig& port)
{
    return Join(SerialLineRows(port),
                Rows(Int("ClientOptions", port.ClientOptions).Limits(kAnyInteger).ReadDefault(0)));
}

constexpr auto kClientPort1Rows = ClientPortRows(m.SerialPorts[1]);
constexpr auto kClientPort2Rows = ClientPortRows(m.SerialPorts[2]);

// ---- [GPS_RECEIVER], machine part ----

constexpr auto kGpsReceiverRows = Rows(
    Text("FullPortName", m.GpsFullPortName).ReadDefault(""),
    Int("PortNumber", m.GpsPortNumber).Limits(Between(-1, 99)).ReadDefault(0).Default(0),
    Int("Baudrate", m.GpsBaudrate).Limits(Between(0, 100000000)).ReadDefault(9600).Default(9600),
    Int("InitialLat_asec", m.InitialLat_asec).Limits(Between(-324000, 324000)).ReadDefault(0),
    Int("InitialLon_asec", m.InitialLon_asec).Limits(Between(-648000, 648000)).ReadDefault(0),
    Int("GpsDateRolloverCorrectionInDays", m.GpsDateRolloverCorrectionInDays)
        .Limits(Between(-100000, 100000)).ReadDefault(0));

// ---- [MEMORY] ----

constexpr auto kMemoryRows = Rows(
    Int("MaxSpectrumBufferSize_RAM_MB", m.MaxSpectrumBufferSize_RAM_MB).Limits(Between(0, 65536))
        .Default(64),
    Int("UseFileAsSpectrumBuffer", m.UseFileAsSpectrumBuffer).Limits(kAnyInteger).Default(0),
    Int("PeriodicallySave", m.PeriodicallySave).Limits(kAnyInteger).Default(0),
    Int("MaxSpectrumBufferFileSizeMB", m.MaxSpectrumBufferFileSizeMB).Limits(Between(0, 1048576))
        .Default(128),
    // The user's bin limit of the spectrum buffer, for information only: the loader takes it
    // from the user's [SPECTRUM_BUFFER].
    Int("MaxSpectrumBufferFftBins", UConfig.MaxSpectrumBufferFftBins).SaveOnly(),
    Text("SpectrumBufferFileName", m.SpectrumBufferFileName).Default("SpectrumBuffer.bin"));

// ---- [SYSTEM] ----

// Older files held the offset as LocalMinusUTC in hours (read, never written); it only
// supplies the default of the newer key, with the sign those files were written with.
void LoadUtcOffset(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    const double localMinusUtc = CFG_ReadDouble(ini, s, "LocalMinusUTC", 0.0);
    // The older key is no safer than the newer one.
    const double fallback = -3600.0 * localMinusUtc;
    const double limited = std::isnan(fallback) ? 0.0 : CFG_ClampNumber(row.Range, fallback);
    if (limited != fallback) {
        CFG_ReportClampedValue(s, "LocalMinusUTC", std::to_string(localMinusUtc));
    }
    CFG_ReadRowValue(ini, s, row, {limited});
}

// Stored in MHz; a value far from the system's counter frequency is taken as a typing error.
void LoadCounterFrequency(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    double& hz = *static_cast<double*>(row.Field);
    const double mhz = CFG_ReadDouble(ini, s, CFG_KeyName(row.Key).c_str(), hz / 1e6);
    hz = CFG_PlausibleCounterFrequency(mhz * 1e6, CFG_OS_COUNTER_FREQUENCY_HZ);
}

void SaveCounterFrequency(CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    CFG_WriteDouble(ini, s, CFG_KeyName(row.Key).c_str(),
                    *static_cast<const double*>(row.Field) / 1e6);
}

// The list of the enabled audio plug-ins is kept by their host.
void LoadEnabledPlugins(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    WPH_SetEnabledPlugins(CFG_ReadString(ini, s, CFG_KeyName(row.Key).c_str(), "").c_str());
}

void SaveEnabledPlugins(CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    CFG_WriteString(ini, s, CFG_KeyName(row.Key).c_str(), WPH_GetEnabledPlugins());
}

constexpr auto kSystemRows = Rows(
    Int("StopBuggingMe", m.StopBuggingMe).Limits(kAnyInteger).ReadDefault(0).Default(0),
    Int("AutoOpenErrorWindow", m.AutoOpenErrorWindow).Limits(kAnyInteger).ReadDefault(1).Default(1),
    Double("SecondsAddedToUTC_for_Display", m.SecondsAddedToUTC_for_Display).Limits(kSignedSeconds)
        .Default(0.0)
        .LoadWith(LoadUtcOffset),
    Int("GetTimeZoneFromOS", m.GetTimeZoneFromOS).Limits(kAnyInteger).ReadDefault(1).Default(1),
    Double("DailyRtcError", m.DailyRtcError).Limits(kAnyNumber).Default(0.0),
    Double("DailyRtcReference", m.DailyRtcReference).Limits(Between(-1e12, 1e12)).Default(0.0),
    Double("PerformanceTimerFrequency", m.PerformanceTimerFrequency).Limits(Between(0.0, 1e15))
        .Default(CFG_OS_COUNTER_FREQUENCY_HZ)
        .LoadWith(LoadCounterFrequency).SaveWith(SaveCounterFrequency),
    Int("AudioThreadPriority", m.AudioThreadPriority).Limits(kAnyInteger).ReadDefault(0),
    Int("DisableOverloadDetection", m.DisableOverloadDetection).Limits(kAnyInteger).ReadDefault(0),
    Int("ConfirmExit", m.ConfirmExit).Limits(kAnyInteger).ReadDefault(0)
        .ScriptUnusable("ConfirmExit"),
    Text("HtmlBrowser", HELP_BrowserCommand).ReadDefault(""),
    Value("AllowedWinampPlugins", T_CFG_Form::Step, nullptr)
        .LoadWith(LoadEnabledPlugins).SaveWith(SaveEnabledPlugins));

// ---- [HTTP_SERVER], [AUDIO_SERVER] ----

constexpr auto kHttpServerRows = Rows(
    Int("Options", m.HttpOptions).Limits(kAnyInteger).Default(0),
    Int("BandwidthLimit", m.BandwidthLimit).Limits(kAnyInteger).ReadDefault(0).Default(0),
    Int("MaxFileAge_ms", m.MaxFileAge_ms).Limits(kMilliseconds).ReadDefault(500).Default(1000),
    Int("PortNr", m.HttpPortNr).Limits(kPortNumber).Default(80),
    Text("WebPageDir", m.WebPageDir),
    Text("ServerHostnameOrPublicIP", m.ServerHostnameOrPublicIP).Default("127.0.0.1"));

constexpr auto kAudioServerRows = Rows(Int("PortNr", m.AudioServerPortNr).Limits(kPortNumber)
                                           .Default(1024));

// ---- [EXTRA_INPUT_DEVICES], [EXTRA_OUTPUT_DEVICES] ----

using DeviceList = char[CFG_NUM_EXTRA_DEVICES][256];

// An entry the user removed must not come back from the old file on the next load: the
// first entry is always written, the others while they name a device.
bool InputDeviceKept(const T_CFG_SettingRow& row)
{
    return row.Index == 0 || m.ExtraInputDev[row.Index][0] != '\0';
}

bool OutputDeviceKept(const T_CFG_SettingRow& row)
{
    return row.Index == 0 || m.ExtraOutputDev[row.Index][0] != '\0';
}

constexpr auto ExtraDeviceRows(DeviceList& devices, DeviceList& params, T_CFG_RowTest kept)
{
    return Repeat<CFG_NUM_EXTRA_DEVICES>([&devices, &params, kept](int i) {
        return Rows(Text(Key("Dev", i), devices[i]).ReadDefault("").SavedWhen(kept, true).At(i),
                    Text(Key("Par", i), params[i]).ReadDefault("").SavedWhen(kept, true).At(i));
    });
}

constexpr auto kExtraInputRows = ExtraDeviceRows(m.ExtraInputDev, m.ExtraInputPar, InputDeviceKept);
constexpr auto kExtraOutputRows =
    ExtraDeviceRows(m.ExtraOutputDev, m.ExtraOutputPar, OutputDeviceKept);

// ---- [SOUNDCARD], machine part ----

// Older files named the devices by number; that number supplies the read default of the
// device key.
std::string DeviceNameFromOldId(int32_t id, bool input)
{
    if (id == -2) return "SDR-IQ / SDR-14";
    if (id == -3 && input) return "Perseus";
    return std::to_string(id);
}

void LoadInputDevice(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    const std::string old = DeviceNameFromOldId(ini.ReadInteger(s, "AudioInputDevID", -1), true);
    CFG_ReadRowValue(ini, s, row, {0.0, old.c_str()});
}

void LoadOutputDevice(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    const std::string old = DeviceNameFromOldId(ini.ReadInteger(s, "AudioOutputDevID", -1), false);
    CFG_ReadRowValue(ini, s, row, {0.0, old.c_str()});
}

// The keys of the calibrated rates carry the nominal rate ("Calib44100"), so they are made
// while loading and saving.
std::string CalibKey(const char* prefix, int32_t rate)
{
    char key[40];
    std::snprintf(key, sizeof key, "%s%05d", prefix, static_cast<int>(rate));
    return key;
}

// A calibrated rate more than 10 % off its nominal rate (any value but 0 for an empty
// slot) is taken as a typing error and replaced by the nominal rate.
double PlausibleCalibratedRate(double value, int32_t nominal)
{
    if (nominal == 0) return 0.0;
    return value >= 0.9 * nominal && value <= 1.1 * nominal ? value : nominal;
}

void LoadSampleRateSlots(const CIniFile& ini, const char* s, T_MConfig& config)
{
    for (int slot = CFG_FIRST_USER_RATE_SLOT; slot < CFG_NUM_SAMPLE_RATE_SLOTS; ++slot) {
        const std::string key =
            CFG_IndexedKeyName("NonStandardSampleRate", slot - CFG_FIRST_USER_RATE_SLOT);
        int32_t rate = ini.ReadInteger(s, key, 0);
        const double limited = CFG_ClampNumber(kSampleRate, rate);
        if (limited != rate) {
            CFG_ReportClampedValue(s, key.c_str(), std::to_string(rate));
            rate = static_cast<int32_t>(limited);
        }
        config.SampleRateSlots[slot] = CFG_IsStandardSampleRate(rate) ? 0 : rate;
    }
    for (int slot = 0; slot < CFG_NUM_SAMPLE_RATE_SLOTS; ++slot) {
        if (slot < CFG_FIRST_USER_RATE_SLOT) {
            config.SampleRateSlots[slot] = CFG_STANDARD_SAMPLE_RATES[slot];
        }
        const int32_t rate = config.SampleRateSlots[slot];
        config.CalibInputRate[slot] = PlausibleCalibratedRate(
            CFG_ReadDouble(ini, s, CalibKey("Calib", rate).c_str(), rate), rate);
        config.CalibOutputRate[slot] = PlausibleCalibratedRate(
            CFG_ReadDouble(ini, s, CalibKey("CalibOutput", rate).c_str(), rate), rate);
    }
}

void SaveSampleRateSlots(CIniFile& ini, const char* s, const T_MConfig& config)
{
    for (int slot = CFG_FIRST_USER_RATE_SLOT; slot < CFG_NUM_SAMPLE_RATE_SLOTS; ++slot) {
        const std::string key =
            CFG_IndexedKeyName("NonStandardSampleRate", slot - CFG_FIRST_USER_RATE_SLOT);
        if (config.SampleRateSlots[slot] != 0) {
            CFG_WriteInteger(ini, s, key.c_str(), config.SampleRateSlots[slot]);
        } else {
            ini.DeleteKey(s, key);  // an emptied slot must not come back from the old file
        }
    }
    for (int slot = 0; slot < CFG_NUM_SAMPLE_RATE_SLOTS; ++slot) {
        const int32_t rate = slot < CFG_FIRST_USER_RATE_SLOT ? CFG_STANDARD_SAMPLE_RATES[slot]
                                                             : config.SampleRateSlots[slot];
        if (rate == 0) continue;
        CFG_WriteDoublePrecise(ini, s, CalibKey("Calib", rate).c_str(), config.CalibInputRate[slot]);
        CFG_WriteDoublePrecise(ini, s, CalibKey("CalibOutput", rate).c_str(),
                               config.CalibOutputRate[slot]);
    }
}

constexpr auto kSoundcardRows = Rows(
    Int("AudioChunkSize_ms", m.AudioChunkSize_ms).Limits(Between(0, 2000)).ReadDefault(200),
    Int("InputTimeout_ms", m.InputTimeout_ms).Limits(kMilliseconds).ReadDefault(500).Default(500),
    Text("AudioInputDeviceOrDriver", m.AudioInputDeviceOrDriver).Default("")
        .LoadWith(LoadInputDevice),
    Text("AudioInputDriverParamStr", m.AudioInputDriverParamStr).ReadDefault(""),
    Text("AudioOutputDeviceOrDriver", m.AudioOutputDeviceOrDriver).Default("")
        .LoadWith(LoadOutputDevice),
    Text("AudioOutputDriverParamStr", m.AudioOutputDriverParamStr).ReadDefault(""),
    Int("ASIOInputSelector", m.ASIOInputSelector).Limits(kAnyInteger).ReadDefault(3).Default(3),
    Int("ASIOOutputSelector", m.ASIOOutputSelector).Limits(kAnyInteger).ReadDefault(3).Default(3),
    Step<LoadSampleRateSlots, SaveSampleRateSlots>(m));

// ---- [SDR_IQ], [PERSEUS], machine parts ----

constexpr auto kSdrIqRows = Rows(
    DoublePrecise("AdcClockFrequency", m.SdrIqAdcClockFrequency).Limits(kFrequency)
        .Default(66666666.667),
    Text<80>("RemoteIPAddr", m.SdrIqRemoteIPAddr).ReadDefault(""));

constexpr auto kPerseusRows = Rows(
    Text("PathToFPGAAndDriver", m.PathToFPGAAndDriver).ReadDefault(""),
    DoublePrecise("AdcClockFrequency", m.PerseusAdcClockFrequency).Limits(kFrequency),
    Text<80>("RemoteIPAddr", m.PerseusRemoteIPAddr).ReadDefault(""));

constexpr T_CFG_Section kSections[] = {
    {"RECENT_FILES", -1, kRecentFilesRows},
    {"PTT_CONTROL", -1, kPttControlRows},
    {"RADIO_CONTROL", -1, kRadioControlRows},
    {"COM_PORT_DUPLICATOR", 1, kClientPort1Rows},
    {"COM_PORT_DUPLICATOR", 2, kClientPort2Rows},
    {"GPS_RECEIVER", -1, kGpsReceiverRows},
    {"MEMORY", -1, kMemoryRows},
    {"SYSTEM", -1, kSystemRows},
    {"HTTP_SERVER", -1, kHttpServerRows},
    {"AUDIO_SERVER", -1, kAudioServerRows},
    {"EXTRA_INPUT_DEVICES", -1, kExtraInputRows},
    {"EXTRA_OUTPUT_DEVICES", -1, kExtraOutputRows},
    {"SOUNDCARD", -1, kSoundcardRows},
    {"SDR_IQ", -1, kSdrIqRows},
    {"PERSEUS", -1, kPerseusRows},
};

}  // namespace

double CFG_PlausibleCounterFrequency(double configuredHz, double systemHz)
{
    const bool plausible = configuredHz >= 0.9 * systemHz && configuredHz <= 1.1 * systemHz;
    return plausible ? configuredHz : systemHz;
}

void CFG_LoadMachineDefaults()
{
    std::memset(&MConfig, 0, sizeof MConfig);
    CFG_SetSectionDefaults(kSections);
    char dataDir[241];  // at most 240 characters of the folder
    CopyText(dataDir, sizeof dataDir, APP_DataFilesDirectory());
    std::string pages = dataDir;
    if (!pages.empty() && pages.back() != '/') pages += '/';
    pages += "server_pages";
    CopyText(MConfig.WebPageDir, sizeof MConfig.WebPageDir, pages);
    for (int slot = 0; slot < CFG_NUM_SAMPLE_RATE_SLOTS; ++slot) {
        const double rate = slot < CFG_FIRST_USER_RATE_SLOT ? CFG_STANDARD_SAMPLE_RATES[slot] : 0;
        MConfig.CalibInputRate[slot] = rate;
        MConfig.CalibOutputRate[slot] = rate;
    }
}

void CFG_LoadMachineSections(const CIniFile& ini)
{
    CFG_LoadSections(ini, kSections);
}

void CFG_SaveMachineSections(CIniFile& ini)
{
    CFG_SaveSections(ini, kSections);
}

T_CFG_SectionList CFG_MachineSections()
{
    return kSections;
}
