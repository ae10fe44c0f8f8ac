// The machine configuration: the settings that belong to this computer rather than to the
// user's way of working (ports, audio devices, sample-rate calibration, memory sizes, clock
// corrections, servers and receiver addresses), and its sections of the machine file.
#pragma once

#include <cstdint>

#include "config/settings_rows.h"
#include "platform/ini_file.h"

// One serial port of the transceiver link or of a client port.
struct T_SerialPortConfig {
    int32_t PortNumber;     // 1..99 for COMn, 0 = none
    char FullPortName[40];  // a device path or network address; replaces the plain number
    int32_t Baudrate;
    int32_t SerialDataBits;
    int32_t SerialParity;    // index of a parity choice
    int32_t SerialStopbits;  // index of a stop-bit choice
    int32_t FlowControl;     // index of a flow-control choice
    int32_t ClientOptions;   // bit 0 reject unsolicited messages, bit 1 emulate the CI-V echo
};

constexpr int CFG_NUM_RECENT_FILES = 4;
constexpr int CFG_NUM_SERIAL_PORT_SLOTS = 3;  // 0 the transceiver, 1 and 2 the client ports
constexpr int CFG_NUM_EXTRA_DEVICES = 15;
constexpr int CFG_NUM_SAMPLE_RATE_SLOTS = 15;  // 0..11 the standard rates, 12..14 the user's
constexpr int CFG_FIRST_USER_RATE_SLOT = 12;

// HttpOptions bits.
constexpr int32_t CFG_HTTP_SERVER_ON = 0x0001;  // start the built-in HTTP server
constexpr int32_t CFG_HTTP_SHOW_REQUESTS = 0x0100;
constexpr int32_t CFG_HTTP_REMOTE_RADIO_CONTROL = 0x1000;

struct T_MConfig {
    int32_t StopBuggingMe;        // bit mask of questions not to be asked again
    int32_t AutoOpenErrorWindow;  // 1 = errors in the error history open the debug window
    char RecentFiles[CFG_NUM_RECENT_FILES][256];  // newest first

    // PTT and keying port.
    int32_t PttPortNumber;
    char PttFullPortName[40];
    int32_t PttLineNr;        // 1 TXD, 2 RTS, 3 DTR
    int32_t KeyerLineNr;      // same codes
    int32_t AlertBellLineNr;  // same codes
    int32_t PTTPilotFreq;     // Hz, 0 = no pilot tone

    // GPS receiver port.
    int32_t GpsPortNumber;
    char GpsFullPortName[40];
    int32_t GpsBaudrate;
    int32_t GpsDateRolloverCorrectionInDays;

    // Transceiver control.
    int32_t CtrlProtocol;   // 0 none, 1..3 the protocol choices
    int32_t RadioAddress;   // CI-V address of the transceiver
    int32_t MasterAddress;  // CI-V address of this program
    T_SerialPortConfig SerialPorts[CFG_NUM_SERIAL_PORT_SLOTS];
    char RadioUserID[20];
    char RadioPasswd[20];  // network login; kept in plain text, never logged

    // Audio devices and drivers.
    char AudioInputDeviceOrDriver[256];
    char AudioInputDriverParamStr[256];
    char ExtraInputDev[CFG_NUM_EXTRA_DEVICES][256];
    char ExtraInputPar[CFG_NUM_EXTRA_DEVICES][256];
    char AudioOutputDeviceOrDriver[256];
    char AudioOutputDriverParamStr[256];
    char ExtraOutputDev[CFG_NUM_EXTRA_DEVICES][256];
    char ExtraOutputPar[CFG_NUM_EXTRA_DEVICES][256];
    int32_t InputTimeout_ms;
    int32_t ASIOInputSelector;   // bit mask of the low-latency driver's input channels
    int32_t ASIOOutputSelector;  // bit mask of its output channels

    // Sample-rate slots and their calibrated rates.
    int32_t SampleRateSlots[CFG_NUM_SAMPLE_RATE_SLOTS];
    double CalibInputRate[CFG_NUM_SAMPLE_RATE_SLOTS];
    double CalibOutputRate[CFG_NUM_SAMPLE_RATE_SLOTS];
    double SdrIqAdcClockFrequency;    // Hz
    double PerseusAdcClockFrequency;  // Hz, 0 = the receiver's nominal clock
    int32_t AudioChunkSize_ms;

    int32_t AudioThreadPriority;
    int32_t DisableOverloadDetection;
    int32_t ConfirmExit;

    // Spectrum history memory.
    int32_t PeriodicallySave;
    int32_t MaxSpectrumBufferSize_RAM_MB;
    int32_t UseFileAsSpectrumBuffer;
    int32_t MaxSpectrumBufferFileSizeMB;
    char SpectrumBufferFileName[256];

    int32_t InitialLat_asec;  // fixed position while the GPS receiver has no fix
    int32_t InitialLon_asec;

    // Time and timer corrections.
    double SecondsAddedToUTC_for_Display;
    int32_t GetTimeZoneFromOS;
    double DailyRtcError;  // seconds per day
    double DailyRtcReference;
    double PerformanceTimerFrequency;  // Hz of the high-resolution counter, calibrated

    // HTTP server and audio server.
    int32_t HttpOptions;  // CFG_HTTP_... bits
    int32_t BandwidthLimit;
    int32_t MaxFileAge_ms;
    int32_t HttpPortNr;
    char WebPageDir[256];
    char ServerHostnameOrPublicIP[256];
    int32_t AudioServerPortNr;

    // Receivers reached over the network.
    char SdrIqRemoteIPAddr[84];
    char PerseusRemoteIPAddr[84];
    char PathToFPGAAndDriver[512];
};

extern T_MConfig MConfig;

// The standard nominal rates of the sample-rate slots 0..11.
constexpr int32_t CFG_STANDARD_SAMPLE_RATES[CFG_FIRST_USER_RATE_SLOT] = {
    5512, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 96000, 192000};

// The frequency of the operating system's high-resolution counter: the monotonic clock
// counts nanoseconds.
constexpr double CFG_OS_COUNTER_FREQUENCY_HZ = 1e9;

// Zeroes MConfig and gives its fields their built-in defaults.
void CFG_LoadMachineDefaults();

// Reads every machine section from the INI image into MConfig (and the two settings that
// other modules hold).
void CFG_LoadMachineSections(const CIniFile& ini);
// Writes every machine section of MConfig into the INI image.
void CFG_SaveMachineSections(CIniFile& ini);
// The rows of the machine sections, in the file order.
T_CFG_SectionList CFG_MachineSections();

// The calibrated counter frequency to use: configured when it lies within 0.9 to 1.1 times
// the frequency the system reports, else the system's.
double CFG_PlausibleCounterFrequency(double configuredHz, double systemHz);
