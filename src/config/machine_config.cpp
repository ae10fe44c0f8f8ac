// The machine configuration record, its defaults and its sections of the machine file.
// The loader and the saver walk the sections in the same order; keys that only one of them
// handles are noted where they occur.
#include "config/machine_config.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "config/config_store.h"
#include "config/sample_rates.h"
#include "config/section_io.h"
#include "config/user_config.h"
#include "config/winamp_plugins.h"
#include "platform/instance_info.h"
#include "util/pending_util.h"

T_MConfig MConfig{};

namespace {

using cfg_io::CopyText;
using cfg_io::ReadDouble;
using cfg_io::ReadInt;
using cfg_io::ReadText;

// ---- [RECENT_FILES] ----

void LoadRecentFiles(const CIniFile& ini)
{
    for (int i = 0; i < CFG_NUM_RECENT_FILES; ++i) {
        ReadText(ini, "RECENT_FILES", CFG_IndexedKeyName("File", i).c_str(), MConfig.RecentFiles[i],
                 sizeof MConfig.RecentFiles[i], "");
    }
}

void SaveRecentFiles(CIniFile& ini)
{
    for (int i = 0; i < CFG_NUM_RECENT_FILES; ++i) {
        CFG_WriteString(ini, "RECENT_FILES", CFG_IndexedKeyName("File", i).c_str(),
                        MConfig.RecentFiles[i]);
    }
}

// ---- [PTT_CONTROL] ----

void LoadPttControl(const CIniFile& ini)
{
    const char* s = "PTT_CONTROL";
    ReadText(ini, s, "FullPortName", MConfig.PttFullPortName, sizeof MConfig.PttFullPortName, "");
    ReadInt(ini, s, "PttPortNumber", &MConfig.PttPortNumber);
    ReadInt(ini, s, "PttLineNr", &MConfig.PttLineNr);
    ReadInt(ini, s, "KeyerLineNr", &MConfig.KeyerLineNr);
    ReadInt(ini, s, "AlertBellLineNr", &MConfig.AlertBellLineNr);
    ReadInt(ini, s, "PTTPilotFreq", &MConfig.PTTPilotFreq);
}

void SavePttControl(CIniFile& ini)
{
    const char* s = "PTT_CONTROL";
    CFG_WriteString(ini, s, "FullPortName", MConfig.PttFullPortName);
    CFG_WriteInteger(ini, s, "PttPortNumber", MConfig.PttPortNumber);
    CFG_WriteInteger(ini, s, "PttLineNr", MConfig.PttLineNr);
    CFG_WriteInteger(ini, s, "KeyerLineNr", MConfig.KeyerLineNr);
    CFG_WriteInteger(ini, s, "AlertBellLineNr", MConfig.AlertBellLineNr);
    CFG_WriteInteger(ini, s, "PTTPilotFreq", MConfig.PTTPilotFreq);
}

// ---- serial port parameters, shared by [RADIO_CONTROL] and the client ports ----

void LoadSerialLine(const CIniFile& ini, const char* s, T_SerialPortConfig* port)
{
    ReadText(ini, s, "FullPortName", port->FullPortName, sizeof port->FullPortName, "");
    ReadInt(ini, s, "PortNumber", &port->PortNumber, 0);
    ReadInt(ini, s, "Baudrate", &port->Baudrate, 9600);
    ReadInt(ini, s, "SerialDataBits", &port->SerialDataBits, 8);
    ReadInt(ini, s, "SerialParity", &port->SerialParity, 0);
    ReadInt(ini, s, "SerialStopbits", &port->SerialStopbits, 1);
    ReadInt(ini, s, "FlowControl", &port->FlowControl, 0);
}

void SaveSerialLine(CIniFile& ini, const char* s, const T_SerialPortConfig& port)
{
    CFG_WriteString(ini, s, "FullPortName", port.FullPortName);
    CFG_WriteInteger(ini, s, "PortNumber", port.PortNumber);
    CFG_WriteInteger(ini, s, "Baudrate", port.Baudrate);
    CFG_WriteInteger(ini, s, "SerialDataBits", port.SerialDataBits);
    CFG_WriteInteger(ini, s, "SerialParity", port.SerialParity);
    CFG_WriteInteger(ini, s, "SerialStopbits", port.SerialStopbits);
    CFG_WriteInteger(ini, s, "FlowControl", port.FlowControl);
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

std::string LoginTextForFile(const char* text)
{
    const std::string value = text;
    if (value.empty()) return value;
    if (IsTrimmedAway(value.front()) || IsTrimmedAway(value.back()) || IsQuoted(value)) {
        return '"' + value + '"';
    }
    return value;
}

void ReadLoginText(const CIniFile& ini, const char* s, const char* key, char* field, int32_t size)
{
    std::string value = CFG_ReadString(ini, s, key, "");
    if (IsQuoted(value)) value = value.substr(1, value.size() - 2);
    CopyText(field, size, value);
}

void LoadRadioControl(const CIniFile& ini)
{
    const char* s = "RADIO_CONTROL";
    LoadSerialLine(ini, s, &MConfig.SerialPorts[0]);
    ReadInt(ini, s, "CtrlProtocol", &MConfig.CtrlProtocol, 0);
    ReadInt(ini, s, "RadioAddress", &MConfig.RadioAddress, 72);
    ReadInt(ini, s, "MasterAddress", &MConfig.MasterAddress, 224);
    // The login fields keep everything up to their size: the dialog accepts 16 characters,
    // more than the 15 the fields were once cut to. Never logged.
    ReadLoginText(ini, s, "RadioUserID", MConfig.RadioUserID, sizeof MConfig.RadioUserID);
    ReadLoginText(ini, s, "RadioPasswd", MConfig.RadioPasswd, sizeof MConfig.RadioPasswd);
}

void SaveRadioControl(CIniFile& ini)
{
    const char* s = "RADIO_CONTROL";
    SaveSerialLine(ini, s, MConfig.SerialPorts[0]);
    CFG_WriteInteger(ini, s, "CtrlProtocol", MConfig.CtrlProtocol);
    CFG_WriteInteger(ini, s, "RadioAddress", MConfig.RadioAddress);
    CFG_WriteInteger(ini, s, "MasterAddress", MConfig.MasterAddress);
    CFG_WriteString(ini, s, "RadioUserID", LoginTextForFile(MConfig.RadioUserID).c_str());
    CFG_WriteString(ini, s, "RadioPasswd", LoginTextForFile(MConfig.RadioPasswd).c_str());
}

// ---- [COM_PORT_DUPLICATOR1], [COM_PORT_DUPLICATOR2] ----

const char* const kClientPortSections[] = {"COM_PORT_DUPLICATOR1", "COM_PORT_DUPLICATOR2"};

void LoadClientPorts(const CIniFile& ini)
{
    for (int i = 0; i < 2; ++i) {
        T_SerialPortConfig* port = &MConfig.SerialPorts[i + 1];
        LoadSerialLine(ini, kClientPortSections[i], port);
        ReadInt(ini, kClientPortSections[i], "ClientOptions", &port->ClientOptions, 0);
    }
}

void SaveClientPorts(CIniFile& ini)
{
    for (int i = 0; i < 2; ++i) {
        const T_SerialPortConfig& port = MConfig.SerialPorts[i + 1];
        SaveSerialLine(ini, kClientPortSections[i], port);
        CFG_WriteInteger(ini, kClientPortSections[i], "ClientOptions", port.ClientOptions);
    }
}

// ---- [GPS_RECEIVER], machine part ----

void LoadGpsReceiver(const CIniFile& ini)
{
    const char* s = "GPS_RECEIVER";
    ReadText(ini, s, "FullPortName", MConfig.GpsFullPortName, sizeof MConfig.GpsFullPortName, "");
    ReadInt(ini, s, "PortNumber", &MConfig.GpsPortNumber, 0);
    ReadInt(ini, s, "Baudrate", &MConfig.GpsBaudrate, 9600);
    ReadInt(ini, s, "InitialLat_asec", &MConfig.InitialLat_asec, 0);
    ReadInt(ini, s, "InitialLon_asec", &MConfig.InitialLon_asec, 0);
    ReadInt(ini, s, "GpsDateRolloverCorrectionInDays", &MConfig.GpsDateRolloverCorrectionInDays, 0);
}

void SaveGpsReceiver(CIniFile& ini)
{
    const char* s = "GPS_RECEIVER";
    CFG_WriteString(ini, s, "FullPortName", MConfig.GpsFullPortName);
    CFG_WriteInteger(ini, s, "PortNumber", MConfig.GpsPortNumber);
    CFG_WriteInteger(ini, s, "Baudrate", MConfig.GpsBaudrate);
    CFG_WriteInteger(ini, s, "InitialLat_asec", MConfig.InitialLat_asec);
    CFG_WriteInteger(ini, s, "InitialLon_asec", MConfig.InitialLon_asec);
    CFG_WriteInteger(ini, s, "GpsDateRolloverCorrectionInDays",
                     MConfig.GpsDateRolloverCorrectionInDays);
}

// ---- [MEMORY] ----

void LoadMemory(const CIniFile& ini)
{
    const char* s = "MEMORY";
    ReadInt(ini, s, "MaxSpectrumBufferSize_RAM_MB", &MConfig.MaxSpectrumBufferSize_RAM_MB);
    ReadInt(ini, s, "UseFileAsSpectrumBuffer", &MConfig.UseFileAsSpectrumBuffer);
    ReadInt(ini, s, "PeriodicallySave", &MConfig.PeriodicallySave);
    ReadInt(ini, s, "MaxSpectrumBufferFileSizeMB", &MConfig.MaxSpectrumBufferFileSizeMB);
    ReadText(ini, s, "SpectrumBufferFileName", MConfig.SpectrumBufferFileName,
             sizeof MConfig.SpectrumBufferFileName);
}

void SaveMemory(CIniFile& ini)
{
    const char* s = "MEMORY";
    CFG_WriteInteger(ini, s, "MaxSpectrumBufferSize_RAM_MB", MConfig.MaxSpectrumBufferSize_RAM_MB);
    CFG_WriteInteger(ini, s, "UseFileAsSpectrumBuffer", MConfig.UseFileAsSpectrumBuffer);
    CFG_WriteInteger(ini, s, "PeriodicallySave", MConfig.PeriodicallySave);
    CFG_WriteInteger(ini, s, "MaxSpectrumBufferFileSizeMB", MConfig.MaxSpectrumBufferFileSizeMB);
    // The user's bin limit of the spectrum buffer, for information only: the loader takes it
    // from the user's [SPECTRUM_BUFFER].
    CFG_WriteInteger(ini, s, "MaxSpectrumBufferFftBins", UConfig.MaxSpectrumBufferFftBins);
    CFG_WriteString(ini, s, "SpectrumBufferFileName", MConfig.SpectrumBufferFileName);
}

// ---- [SYSTEM] ----

void LoadSystem(const CIniFile& ini)
{
    const char* s = "SYSTEM";
    ReadInt(ini, s, "StopBuggingMe", &MConfig.StopBuggingMe, 0);
    ReadInt(ini, s, "AutoOpenErrorWindow", &MConfig.AutoOpenErrorWindow, 1);
    // Older files held the offset as LocalMinusUTC in hours (read, never written); it only
    // supplies the default of the newer key, with the sign those files were written with.
    const double localMinusUtc = CFG_ReadDouble(ini, s, "LocalMinusUTC", 0.0);
    ReadDouble(ini, s, "SecondsAddedToUTC_for_Display", &MConfig.SecondsAddedToUTC_for_Display,
               -3600.0 * localMinusUtc);
    ReadInt(ini, s, "GetTimeZoneFromOS", &MConfig.GetTimeZoneFromOS, 1);
    ReadDouble(ini, s, "DailyRtcError", &MConfig.DailyRtcError);
    ReadDouble(ini, s, "DailyRtcReference", &MConfig.DailyRtcReference);
    // Stored in MHz.
    const double mhz = CFG_ReadDouble(ini, s, "PerformanceTimerFrequency",
                                      MConfig.PerformanceTimerFrequency / 1e6);
    MConfig.PerformanceTimerFrequency =
        CFG_PlausibleCounterFrequency(mhz * 1e6, CFG_OS_COUNTER_FREQUENCY_HZ);
    ReadInt(ini, s, "AudioThreadPriority", &MConfig.AudioThreadPriority, 0);
    ReadInt(ini, s, "DisableOverloadDetection", &MConfig.DisableOverloadDetection, 0);
    ReadInt(ini, s, "ConfirmExit", &MConfig.ConfirmExit, 0);
    CopyText(HELP_BrowserCommand, sizeof HELP_BrowserCommand,
             CFG_ReadString(ini, s, "HtmlBrowser", ""));
    WPH_SetEnabledPlugins(CFG_ReadString(ini, s, "AllowedWinampPlugins", "").c_str());
}

void SaveSystem(CIniFile& ini)
{
    const char* s = "SYSTEM";
    CFG_WriteInteger(ini, s, "StopBuggingMe", MConfig.StopBuggingMe);
    CFG_WriteInteger(ini, s, "AutoOpenErrorWindow", MConfig.AutoOpenErrorWindow);
    CFG_WriteDouble(ini, s, "SecondsAddedToUTC_for_Display", MConfig.SecondsAddedToUTC_for_Display);
    CFG_WriteInteger(ini, s, "GetTimeZoneFromOS", MConfig.GetTimeZoneFromOS);
    CFG_WriteDouble(ini, s, "DailyRtcError", MConfig.DailyRtcError);
    CFG_WriteDouble(ini, s, "DailyRtcReference", MConfig.DailyRtcReference);
    CFG_WriteDouble(ini, s, "PerformanceTimerFrequency", MConfig.PerformanceTimerFrequency / 1e6);
    CFG_WriteInteger(ini, s, "AudioThreadPriority", MConfig.AudioThreadPriority);
    CFG_WriteInteger(ini, s, "DisableOverloadDetection", MConfig.DisableOverloadDetection);
    CFG_WriteInteger(ini, s, "ConfirmExit", MConfig.ConfirmExit);
    CFG_WriteString(ini, s, "HtmlBrowser", HELP_BrowserCommand);
    CFG_WriteString(ini, s, "AllowedWinampPlugins", WPH_GetEnabledPlugins());
}

// ---- [HTTP_SERVER], [AUDIO_SERVER] ----

void LoadServers(const CIniFile& ini)
{
    const char* s = "HTTP_SERVER";
    ReadInt(ini, s, "Options", &MConfig.HttpOptions);
    ReadInt(ini, s, "BandwidthLimit", &MConfig.BandwidthLimit, 0);
    ReadInt(ini, s, "MaxFileAge_ms", &MConfig.MaxFileAge_ms, 500);
    ReadInt(ini, s, "PortNr", &MConfig.HttpPortNr);
    ReadText(ini, s, "WebPageDir", MConfig.WebPageDir, sizeof MConfig.WebPageDir);
    ReadText(ini, s, "ServerHostnameOrPublicIP", MConfig.ServerHostnameOrPublicIP,
             sizeof MConfig.ServerHostnameOrPublicIP);
    ReadInt(ini, "AUDIO_SERVER", "PortNr", &MConfig.AudioServerPortNr);
}

void SaveServers(CIniFile& ini)
{
    const char* s = "HTTP_SERVER";
    CFG_WriteInteger(ini, s, "Options", MConfig.HttpOptions);
    CFG_WriteInteger(ini, s, "BandwidthLimit", MConfig.BandwidthLimit);
    CFG_WriteInteger(ini, s, "MaxFileAge_ms", MConfig.MaxFileAge_ms);
    CFG_WriteInteger(ini, s, "PortNr", MConfig.HttpPortNr);
    CFG_WriteString(ini, s, "WebPageDir", MConfig.WebPageDir);
    CFG_WriteString(ini, s, "ServerHostnameOrPublicIP", MConfig.ServerHostnameOrPublicIP);
    CFG_WriteInteger(ini, "AUDIO_SERVER", "PortNr", MConfig.AudioServerPortNr);
}

// ---- [EXTRA_INPUT_DEVICES], [EXTRA_OUTPUT_DEVICES] ----

using DeviceList = char[CFG_NUM_EXTRA_DEVICES][256];

void LoadExtraDevices(const CIniFile& ini, const char* s, DeviceList& devices, DeviceList& params)
{
    for (int i = 0; i < CFG_NUM_EXTRA_DEVICES; ++i) {
        ReadText(ini, s, CFG_IndexedKeyName("Dev", i).c_str(), devices[i], sizeof devices[i], "");
        ReadText(ini, s, CFG_IndexedKeyName("Par", i).c_str(), params[i], sizeof params[i], "");
    }
}

void SaveExtraDevices(CIniFile& ini, const char* s, const DeviceList& devices,
                      const DeviceList& params)
{
    for (int i = 0; i < CFG_NUM_EXTRA_DEVICES; ++i) {
        const std::string dev = CFG_IndexedKeyName("Dev", i);
        const std::string par = CFG_IndexedKeyName("Par", i);
        if (i == 0 || devices[i][0] != '\0') {
            CFG_WriteString(ini, s, dev.c_str(), devices[i]);
            CFG_WriteString(ini, s, par.c_str(), params[i]);
        } else {
            // An entry the user removed must not come back from the old file on the next load.
            ini.DeleteKey(s, dev);
            ini.DeleteKey(s, par);
        }
    }
}

// ---- [SOUNDCARD], machine part ----

// Older files named the devices by number; that number supplies the read default of the
// device key.
std::string DeviceNameFromOldId(int32_t id, bool input)
{
    if (id == -2) return "SDR-IQ / SDR-14";
    if (id == -3 && input) return "Perseus";
    return std::to_string(id);
}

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

void LoadSampleRateSlots(const CIniFile& ini, const char* s)
{
    for (int slot = CFG_FIRST_USER_RATE_SLOT; slot < CFG_NUM_SAMPLE_RATE_SLOTS; ++slot) {
        const std::string key =
            CFG_IndexedKeyName("NonStandardSampleRate", slot - CFG_FIRST_USER_RATE_SLOT);
        const int32_t rate = ini.ReadInteger(s, key, 0);
        MConfig.SampleRateSlots[slot] = CFG_IsStandardSampleRate(rate) ? 0 : rate;
    }
    for (int slot = 0; slot < CFG_NUM_SAMPLE_RATE_SLOTS; ++slot) {
        if (slot < CFG_FIRST_USER_RATE_SLOT) {
            MConfig.SampleRateSlots[slot] = CFG_STANDARD_SAMPLE_RATES[slot];
        }
        const int32_t rate = MConfig.SampleRateSlots[slot];
        MConfig.CalibInputRate[slot] = PlausibleCalibratedRate(
            CFG_ReadDouble(ini, s, CalibKey("Calib", rate).c_str(), rate), rate);
        MConfig.CalibOutputRate[slot] = PlausibleCalibratedRate(
            CFG_ReadDouble(ini, s, CalibKey("CalibOutput", rate).c_str(), rate), rate);
    }
}

void SaveSampleRateSlots(CIniFile& ini, const char* s)
{
    for (int slot = CFG_FIRST_USER_RATE_SLOT; slot < CFG_NUM_SAMPLE_RATE_SLOTS; ++slot) {
        const std::string key =
            CFG_IndexedKeyName("NonStandardSampleRate", slot - CFG_FIRST_USER_RATE_SLOT);
        if (MConfig.SampleRateSlots[slot] != 0) {
            CFG_WriteInteger(ini, s, key.c_str(), MConfig.SampleRateSlots[slot]);
        } else {
            ini.DeleteKey(s, key);  // an emptied slot must not come back from the old file
        }
    }
    for (int slot = 0; slot < CFG_NUM_SAMPLE_RATE_SLOTS; ++slot) {
        const int32_t rate = slot < CFG_FIRST_USER_RATE_SLOT ? CFG_STANDARD_SAMPLE_RATES[slot]
                                                             : MConfig.SampleRateSlots[slot];
        if (rate == 0) continue;
        CFG_WriteDoublePrecise(ini, s, CalibKey("Calib", rate).c_str(),
                               MConfig.CalibInputRate[slot]);
        CFG_WriteDoublePrecise(ini, s, CalibKey("CalibOutput", rate).c_str(),
                               MConfig.CalibOutputRate[slot]);
    }
}

void LoadSoundcard(const CIniFile& ini)
{
    const char* s = "SOUNDCARD";
    ReadInt(ini, s, "AudioChunkSize_ms", &MConfig.AudioChunkSize_ms, 200);
    ReadInt(ini, s, "InputTimeout_ms", &MConfig.InputTimeout_ms, 500);
    const int32_t oldInputId = ini.ReadInteger(s, "AudioInputDevID", -1);
    const int32_t oldOutputId = ini.ReadInteger(s, "AudioOutputDevID", -1);
    ReadText(ini, s, "AudioInputDeviceOrDriver", MConfig.AudioInputDeviceOrDriver,
             sizeof MConfig.AudioInputDeviceOrDriver,
             DeviceNameFromOldId(oldInputId, true).c_str());
    ReadText(ini, s, "AudioInputDriverParamStr", MConfig.AudioInputDriverParamStr,
             sizeof MConfig.AudioInputDriverParamStr, "");
    ReadText(ini, s, "AudioOutputDeviceOrDriver", MConfig.AudioOutputDeviceOrDriver,
             sizeof MConfig.AudioOutputDeviceOrDriver,
             DeviceNameFromOldId(oldOutputId, false).c_str());
    ReadText(ini, s, "AudioOutputDriverParamStr", MConfig.AudioOutputDriverParamStr,
             sizeof MConfig.AudioOutputDriverParamStr, "");
    ReadInt(ini, s, "ASIOInputSelector", &MConfig.ASIOInputSelector, 3);
    ReadInt(ini, s, "ASIOOutputSelector", &MConfig.ASIOOutputSelector, 3);
    LoadSampleRateSlots(ini, s);
}

void SaveSoundcard(CIniFile& ini)
{
    const char* s = "SOUNDCARD";
    CFG_WriteInteger(ini, s, "AudioChunkSize_ms", MConfig.AudioChunkSize_ms);
    CFG_WriteInteger(ini, s, "InputTimeout_ms", MConfig.InputTimeout_ms);
    CFG_WriteString(ini, s, "AudioInputDeviceOrDriver", MConfig.AudioInputDeviceOrDriver);
    CFG_WriteString(ini, s, "AudioInputDriverParamStr", MConfig.AudioInputDriverParamStr);
    CFG_WriteString(ini, s, "AudioOutputDeviceOrDriver", MConfig.AudioOutputDeviceOrDriver);
    CFG_WriteString(ini, s, "AudioOutputDriverParamStr", MConfig.AudioOutputDriverParamStr);
    CFG_WriteInteger(ini, s, "ASIOInputSelector", MConfig.ASIOInputSelector);
    CFG_WriteInteger(ini, s, "ASIOOutputSelector", MConfig.ASIOOutputSelector);
    SaveSampleRateSlots(ini, s);
}

// ---- [SDR_IQ], [PERSEUS], machine parts ----

void LoadReceivers(const CIniFile& ini)
{
    ReadDouble(ini, "SDR_IQ", "AdcClockFrequency", &MConfig.SdrIqAdcClockFrequency);
    ReadText(ini, "SDR_IQ", "RemoteIPAddr", MConfig.SdrIqRemoteIPAddr, 81, "");
    ReadText(ini, "PERSEUS", "PathToFPGAAndDriver", MConfig.PathToFPGAAndDriver,
             sizeof MConfig.PathToFPGAAndDriver, "");
    ReadDouble(ini, "PERSEUS", "AdcClockFrequency", &MConfig.PerseusAdcClockFrequency);
    ReadText(ini, "PERSEUS", "RemoteIPAddr", MConfig.PerseusRemoteIPAddr, 81, "");
}

void SaveReceivers(CIniFile& ini)
{
    CFG_WriteDoublePrecise(ini, "SDR_IQ", "AdcClockFrequency", MConfig.SdrIqAdcClockFrequency);
    CFG_WriteString(ini, "SDR_IQ", "RemoteIPAddr", MConfig.SdrIqRemoteIPAddr);
    CFG_WriteString(ini, "PERSEUS", "PathToFPGAAndDriver", MConfig.PathToFPGAAndDriver);
    CFG_WriteDoublePrecise(ini, "PERSEUS", "AdcClockFrequency", MConfig.PerseusAdcClockFrequency);
    CFG_WriteString(ini, "PERSEUS", "RemoteIPAddr", MConfig.PerseusRemoteIPAddr);
}

}  // namespace

double CFG_PlausibleCounterFrequency(double configuredHz, double systemHz)
{
    const bool plausible = configuredHz >= 0.9 * systemHz && configuredHz <= 1.1 * systemHz;
    return plausible ? configuredHz : systemHz;
}

void CFG_LoadMachineDefaults()
{
    std::memset(&MConfig, 0, sizeof MConfig);
    MConfig.StopBuggingMe = 0;
    MConfig.AutoOpenErrorWindow = 1;
    MConfig.GpsPortNumber = 0;
    MConfig.GpsBaudrate = 9600;
    MConfig.PttPortNumber = 0;
    MConfig.PttLineNr = 2;
    MConfig.KeyerLineNr = 3;
    MConfig.AlertBellLineNr = 1;
    MConfig.PTTPilotFreq = 0;
    MConfig.HttpOptions = 0;
    MConfig.BandwidthLimit = 0;
    MConfig.MaxFileAge_ms = 1000;
    MConfig.HttpPortNr = 80;
    char dataDir[241];  // at most 240 characters of the folder
    CopyText(dataDir, sizeof dataDir, APP_DataFilesDirectory());
    std::string pages = dataDir;
    if (!pages.empty() && pages.back() != '/') pages += '/';
    pages += "server_pages";
    CopyText(MConfig.WebPageDir, sizeof MConfig.WebPageDir, pages);
    CopyText(MConfig.ServerHostnameOrPublicIP, sizeof MConfig.ServerHostnameOrPublicIP,
             "127.0.0.1");
    MConfig.AudioServerPortNr = 1024;
    MConfig.InputTimeout_ms = 500;
    MConfig.AudioInputDeviceOrDriver[0] = '\0';
    MConfig.AudioOutputDeviceOrDriver[0] = '\0';
    MConfig.ASIOInputSelector = 3;
    MConfig.ASIOOutputSelector = 3;
    for (int slot = 0; slot < CFG_NUM_SAMPLE_RATE_SLOTS; ++slot) {
        const double rate = slot < CFG_FIRST_USER_RATE_SLOT ? CFG_STANDARD_SAMPLE_RATES[slot] : 0;
        MConfig.CalibInputRate[slot] = rate;
        MConfig.CalibOutputRate[slot] = rate;
    }
    MConfig.SdrIqAdcClockFrequency = 66666666.667;
    MConfig.MaxSpectrumBufferSize_RAM_MB = 64;
    MConfig.MaxSpectrumBufferFileSizeMB = 128;
    MConfig.UseFileAsSpectrumBuffer = 0;
    MConfig.PeriodicallySave = 0;
    CopyText(MConfig.SpectrumBufferFileName, sizeof MConfig.SpectrumBufferFileName,
             "SpectrumBuffer.bin");
    MConfig.SecondsAddedToUTC_for_Display = 0.0;
    MConfig.GetTimeZoneFromOS = 1;
    MConfig.DailyRtcError = 0.0;
    MConfig.DailyRtcReference = 0.0;
    MConfig.PerformanceTimerFrequency = CFG_OS_COUNTER_FREQUENCY_HZ;
}

void CFG_LoadMachineSections(const CIniFile& ini)
{
    LoadRecentFiles(ini);
    LoadPttControl(ini);
    LoadRadioControl(ini);
    LoadClientPorts(ini);
    LoadGpsReceiver(ini);
    LoadMemory(ini);
    LoadSystem(ini);
    LoadServers(ini);
    LoadExtraDevices(ini, "EXTRA_INPUT_DEVICES", MConfig.ExtraInputDev, MConfig.ExtraInputPar);
    LoadExtraDevices(ini, "EXTRA_OUTPUT_DEVICES", MConfig.ExtraOutputDev, MConfig.ExtraOutputPar);
    LoadSoundcard(ini);
    LoadReceivers(ini);
}

void CFG_SaveMachineSections(CIniFile& ini)
{
    SaveRecentFiles(ini);
    SavePttControl(ini);
    SaveRadioControl(ini);
    SaveClientPorts(ini);
    SaveGpsReceiver(ini);
    SaveMemory(ini);
    SaveSystem(ini);
    SaveServers(ini);
    SaveExtraDevices(ini, "EXTRA_INPUT_DEVICES", MConfig.ExtraInputDev, MConfig.ExtraInputPar);
    SaveExtraDevices(ini, "EXTRA_OUTPUT_DEVICES", MConfig.ExtraOutputDev, MConfig.ExtraOutputPar);
    SaveSoundcard(ini);
    SaveReceivers(ini);
}
