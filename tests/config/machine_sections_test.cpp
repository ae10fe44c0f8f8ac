// The machine sections: one harness table per section, and the rules that go beyond one key
// per field (sample-rate slots, the counter frequency, older keys, conditional keys, the
// transceiver login).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/machine_config.h"
#include "config/section_harness.h"
#include "config/winamp_plugins.h"
#include "platform/ini_file.h"
#include "support/test_support.h"
#include "util/debug_log.h"
#include "util/error_history.h"
#include "util/memory.h"
#include "util/help_launcher.h"

namespace machine_sections_test {

using section_harness::Constant;
using section_harness::Current;
using section_harness::Double12;
using section_harness::Double16;
using section_harness::Integer;
using section_harness::Row;
using section_harness::Scaled;
using section_harness::SectionTable;
using section_harness::String;
using section_harness::Text;
using section_harness::Use;
using test_support::TempDir;

namespace {

// Checks the machine settings from two sides. Tables of rows tie an INI section and key to a live
// field, mostly in MConfig, with its format and the value expected when the key is missing, and
// SECTION_HARNESS_TABLE hands each table to the shared harness. The MachineFile tests then write,
// save and load a real INI file in a temporary directory and look at the fields or at the keys in
// the file. Both sides work on the same global settings, so the fixture loads the defaults before
// and after each of its tests.
constexpr uint8_t kMachine = CFG_MACHINE_SECTIONS;

// ---- one table per section ----

SectionTable RecentFilesTable()
{
    SectionTable t;
    // The loop below indexes this list with the same i as the field, so it needs at least
    // CFG_NUM_RECENT_FILES names.
    static const char* const keys[] = {"File0", "File1", "File2", "File3"};
    for (int i = 0; i < CFG_NUM_RECENT_FILES; ++i) {
        t.rows.push_back({"RECENT_FILES", keys[i], Text(MConfig.RecentFiles[i]), String(255),
                          Constant(""), kMachine});
    }
    return t;
}
const SectionTable kRecentFiles = RecentFilesTable();
SECTION_HARNESS_TABLE(RecentFiles, kRecentFiles);

// Current() marks a field that keeps its value when the key is missing, Constant() one that is
// reset. So a file without this section clears the port name but leaves the line numbers alone: a
// PttLineNr of 3 is still 3 after loading an empty file.
const SectionTable kPttControl{{
    {"PTT_CONTROL", "FullPortName", Text(MConfig.PttFullPortName), String(39), Constant(""),
     kMachine},
    {"PTT_CONTROL", "PttPortNumber", &MConfig.PttPortNumber, Integer(), Current(), kMachine},
    {"PTT_CONTROL", "PttLineNr", &MConfig.PttLineNr, Integer(), Current(), kMachine},
    {"PTT_CONTROL", "KeyerLineNr", &MConfig.KeyerLineNr, Integer(), Current(), kMachine},
    {"PTT_CONTROL", "AlertBellLineNr", &MConfig.AlertBellLineNr, Integer(), Current(), kMachine},
    {"PTT_CONTROL", "PTTPilotFreq", &MConfig.PTTPilotFreq, Integer(), Current(), kMachine},
}};
SECTION_HARNESS_TABLE(PttControl, kPttControl);

// The line parameters that the transceiver port and both client ports share.
void AddSerialLineRows(SectionTable* t, const char* section, T_SerialPortConfig* port)
{
    // Rows keep the section pointer and the address of the port's fields, so both must outlive the
    // table. The callers pass string literals and elements of MConfig.SerialPorts.
    t->rows.push_back(
        {section, "FullPortName", Text(port->FullPortName), String(39), Constant(""), kMachine});
    t->rows.push_back(
        {section, "PortNumber", &port->PortNumber, Integer(), Constant(0.0), kMachine});
    t->rows.push_back({section, "Baudrate", &port->Baudrate, Integer(), Constant(9600), kMachine});
    t->rows.push_back(
        {section, "SerialDataBits", &port->SerialDataBits, Integer(), Constant(8), kMachine});
    t->rows.push_back(
        {section, "SerialParity", &port->SerialParity, Integer(), Constant(0.0), kMachine});
    t->rows.push_back(
        {section, "SerialStopbits", &port->SerialStopbits, Integer(), Constant(1), kMachine});
    t->rows.push_back(
        {section, "FlowControl", &port->FlowControl, Integer(), Constant(0.0), kMachine});
}

SectionTable RadioControlTable()
{
    // The section is spread over two places: the line parameters go to SerialPorts[0], the
    // protocol, the addresses and the login straight to MConfig. The address defaults are decimal
    // here, 72 being 0x48 and 224 being 0xE0.
    SectionTable t;
    AddSerialLineRows(&t, "RADIO_CONTROL", &MConfig.SerialPorts[0]);
    const char* s = "RADIO_CONTROL";
    t.rows.push_back(
        {s, "CtrlProtocol", &MConfig.CtrlProtocol, Integer(), Constant(0.0), kMachine});
    t.rows.push_back({s, "RadioAddress", &MConfig.RadioAddress, Integer(), Constant(72), kMachine});
    t.rows.push_back(
        {s, "MasterAddress", &MConfig.MasterAddress, Integer(), Constant(224), kMachine});
    // The limit of 19 counts bytes, not characters, which matters for UTF-8 text;
    // TransceiverLoginKeepsEveryCharacter shows where a longer text is cut.
    t.rows.push_back(
        {s, "RadioUserID", Text(MConfig.RadioUserID), String(19), Constant(""), kMachine});
    t.rows.push_back(
        {s, "RadioPasswd", Text(MConfig.RadioPasswd), String(19), Constant(""), kMachine});
    return t;
}
const SectionTable kRadioControl = RadioControlTable();
SECTION_HARNESS_TABLE(RadioControl, kRadioControl);

SectionTable ClientPortsTable()
{
    SectionTable t;
    static const char* const sections[] = {"COM_PORT_DUPLICATOR1", "COM_PORT_DUPLICATOR2"};
    for (int i = 0; i < 2; ++i) {
        // Element 0 belongs to RADIO_CONTROL, so the two duplicator sections use elements 1 and 2.
        T_SerialPortConfig* port = &MConfig.SerialPorts[i + 1];
        AddSerialLineRows(&t, sections[i], port);
        // ClientOptions is added here and not in AddSerialLineRows because RADIO_CONTROL has no
        // row for it.
        t.rows.push_back({sections[i], "ClientOptions", &port->ClientOptions, Integer(),
                          Constant(0.0), kMachine});
    }
    return t;
}
const SectionTable kClientPorts = ClientPortsTable();
SECTION_HARNESS_TABLE(ClientPorts, kClientPorts);

// This port keeps its name, number and baud rate in separate MConfig fields, not in a
// T_SerialPortConfig, so AddSerialLineRows can't be used. Each row has a constant fallback:
// without the section the whole receiver setup is reset.
const SectionTable kGpsReceiver{{
    {"GPS_RECEIVER", "FullPortName", Text(MConfig.GpsFullPortName), String(39), Constant(""),
     kMachine},
    {"GPS_RECEIVER", "PortNumber", &MConfig.GpsPortNumber, Integer(), Constant(0.0), kMachine},
    {"GPS_RECEIVER", "Baudrate", &MConfig.GpsBaudrate, Integer(), Constant(9600), kMachine},
    {"GPS_RECEIVER", "InitialLat_asec", &MConfig.InitialLat_asec, Integer(), Constant(0.0),
     kMachine},
    {"GPS_RECEIVER", "InitialLon_asec", &MConfig.InitialLon_asec, Integer(), Constant(0.0),
     kMachine},
    {"GPS_RECEIVER", "GpsDateRolloverCorrectionInDays", &MConfig.GpsDateRolloverCorrectionInDays,
     Integer(), Constant(0.0), kMachine},
}};
SECTION_HARNESS_TABLE(GpsReceiver, kGpsReceiver);

// No key here has a fixed fallback, the file name included. An empty file therefore leaves the
// buffer settings as they were, for example 512 MB of RAM set before the load.
const SectionTable kMemory{{
    {"MEMORY", "MaxSpectrumBufferSize_RAM_MB", &MConfig.MaxSpectrumBufferSize_RAM_MB, Integer(),
     Current(), kMachine},
    {"MEMORY", "UseFileAsSpectrumBuffer", &MConfig.UseFileAsSpectrumBuffer, Integer(), Current(),
     kMachine},
    {"MEMORY", "PeriodicallySave", &MConfig.PeriodicallySave, Integer(), Current(), kMachine},
    {"MEMORY", "MaxSpectrumBufferFileSizeMB", &MConfig.MaxSpectrumBufferFileSizeMB, Integer(),
     Current(), kMachine},
    {"MEMORY", "SpectrumBufferFileName", Text(MConfig.SpectrumBufferFileName), String(255),
     Current(), kMachine},
}};
SECTION_HARNESS_TABLE(MachineMemory, kMemory);

// The counter frequency is stored in MHz and only taken when it is near the system's.
constexpr double kPlausibleCounterHz = 1.05 * CFG_OS_COUNTER_FREQUENCY_HZ;
// The harness row needs two values that both pass the plausibility rule. Factors 1.05 and 0.98 lie
// inside 0.9 to 1.1, and neither gives the system's own frequency, so a value that was read can be
// told from the fallback.
constexpr double kOtherPlausibleCounterHz = 0.98 * CFG_OS_COUNTER_FREQUENCY_HZ;

// Scaled(1e-6) makes the file hold the field times 1e-6, so 999999876.5 Hz is stored as
// 999.9998765. That row also names its own test values with Use(), since an arbitrary number would
// be rejected on loading. HtmlBrowser is bound to HELP_BrowserCommand, a buffer outside MConfig.
const SectionTable kSystem{{
    {"SYSTEM", "StopBuggingMe", &MConfig.StopBuggingMe, Integer(), Constant(0.0), kMachine},
    {"SYSTEM", "AutoOpenErrorWindow", &MConfig.AutoOpenErrorWindow, Integer(), Constant(1),
     kMachine},
    {"SYSTEM", "SecondsAddedToUTC_for_Display", &MConfig.SecondsAddedToUTC_for_Display, Double12(),
     Constant(0.0), kMachine},
    {"SYSTEM", "GetTimeZoneFromOS", &MConfig.GetTimeZoneFromOS, Integer(), Constant(1), kMachine},
    {"SYSTEM", "DailyRtcError", &MConfig.DailyRtcError, Double12(), Current(), kMachine},
    {"SYSTEM", "DailyRtcReference", &MConfig.DailyRtcReference, Double12(), Current(), kMachine},
    {"SYSTEM", "PerformanceTimerFrequency", &MConfig.PerformanceTimerFrequency, Scaled(1e-6),
     Current(), kMachine, Use(kPlausibleCounterHz), Use(kOtherPlausibleCounterHz)},
    {"SYSTEM", "AudioThreadPriority", &MConfig.AudioThreadPriority, Integer(), Constant(0.0),
     kMachine},
    {"SYSTEM", "DisableOverloadDetection", &MConfig.DisableOverloadDetection, Integer(),
     Constant(0.0), kMachine},
    {"SYSTEM", "ConfirmExit", &MConfig.ConfirmExit, Integer(), Constant(0.0), kMachine},
    {"SYSTEM", "HtmlBrowser", Text(HELP_BrowserCommand), String(511), Constant(""), kMachine},
}};
SECTION_HARNESS_TABLE(MachineSystem, kSystem);

// A missing key and the built-in default are not the same thing: MaxFileAge_ms starts at 1000 but
// becomes 500 when a file without the key is loaded. The table also covers two sections, and both
// have a PortNr key that goes to a different field.
const SectionTable kServers{{
    {"HTTP_SERVER", "Options", &MConfig.HttpOptions, Integer(), Current(), kMachine},
    {"HTTP_SERVER", "BandwidthLimit", &MConfig.BandwidthLimit, Integer(), Constant(0.0), kMachine},
    {"HTTP_SERVER", "MaxFileAge_ms", &MConfig.MaxFileAge_ms, Integer(), Constant(500), kMachine},
    {"HTTP_SERVER", "PortNr", &MConfig.HttpPortNr, Integer(), Current(), kMachine},
    {"HTTP_SERVER", "WebPageDir", Text(MConfig.WebPageDir), String(255), Current(), kMachine},
    {"HTTP_SERVER", "ServerHostnameOrPublicIP", Text(MConfig.ServerHostnameOrPublicIP), String(255),
     Current(), kMachine},
    {"AUDIO_SERVER", "PortNr", &MConfig.AudioServerPortNr, Integer(), Current(), kMachine},
}};
SECTION_HARNESS_TABLE(Servers, kServers);

// Entries 1..14 are written only when their device is named, so every device is named first.
void NameAllExtraDevices()
{
    // Entry 0 is written even without a name, so naming it too changes nothing about which keys
    // appear. Only the names are set here; the parameters stay as they are.
    for (int i = 0; i < CFG_NUM_EXTRA_DEVICES; ++i) {
        std::strcpy(MConfig.ExtraInputDev[i], "hw:1");
        std::strcpy(MConfig.ExtraOutputDev[i], "A: jack");
    }
}

std::vector<std::string>& KeyNames()
{
    // The list is filled completely on the first call and never grows afterwards. A later
    // push_back could move the strings and leave the c_str() pointers in the rows dangling. For
    // entry i the device key is at 2 * i and the parameter key at 2 * i + 1, which
    // ExtraDevicesTable relies on.
    static std::vector<std::string> names;  // kept alive for the rows' key pointers
    if (names.empty()) {
        for (int i = 0; i < CFG_NUM_EXTRA_DEVICES; ++i) {
            names.push_back("Dev" + std::to_string(i));
            names.push_back("Par" + std::to_string(i));
        }
    }
    return names;
}

SectionTable ExtraDevicesTable()
{
    SectionTable t;
    // Without this reset the entries above 0 would have no name and their Par keys would not be
    // written, so those rows would find nothing in a saved file.
    t.reset = NameAllExtraDevices;
    const std::vector<std::string>& names = KeyNames();
    for (int i = 0; i < CFG_NUM_EXTRA_DEVICES; ++i) {
        // Input and output sections use the same key names, so one pair of pointers serves four
        // rows; only the section and the field differ.
        const char* dev = names[2 * i].c_str();
        const char* par = names[2 * i + 1].c_str();
        t.rows.push_back({"EXTRA_INPUT_DEVICES", dev, Text(MConfig.ExtraInputDev[i]), String(255),
                          Constant(""), kMachine});
        t.rows.push_back({"EXTRA_INPUT_DEVICES", par, Text(MConfig.ExtraInputPar[i]), String(255),
                          Constant(""), kMachine});
        t.rows.push_back({"EXTRA_OUTPUT_DEVICES", dev, Text(MConfig.ExtraOutputDev[i]), String(255),
                          Constant(""), kMachine});
        t.rows.push_back({"EXTRA_OUTPUT_DEVICES", par, Text(MConfig.ExtraOutputPar[i]), String(255),
                          Constant(""), kMachine});
    }
    return t;
}
const SectionTable kExtraDevices = ExtraDevicesTable();
SECTION_HARNESS_TABLE(ExtraDevices, kExtraDevices);

// The user rates of slots 12..14 that the calibration rows of those slots use.
constexpr int32_t kUserRates[3] = {50000, 64000, 250000};

void SetUserRates()
{
    // An empty user slot has a calibration of 0 and writes no calibration key. The rows for slots
    // 12 to 14 therefore work only while these rates are set, and the rates must be the ones
    // CalibKeyNames used to build the key names.
    for (int i = 0; i < 3; ++i)
        MConfig.SampleRateSlots[CFG_FIRST_USER_RATE_SLOT + i] = kUserRates[i];
}

std::vector<std::string>& CalibKeyNames()
{
    static std::vector<std::string> names;
    // Filled once, for the same reason as KeyNames: the rows keep pointers into these strings.
    // Each slot adds its input key and then its output key, at 2 * slot and 2 * slot + 1.
    if (names.empty()) {
        char key[40];
        for (int slot = 0; slot < CFG_NUM_SAMPLE_RATE_SLOTS; ++slot) {
            // Standard slots take their rate from the fixed list, the rest from kUserRates: slot
            // 12 gives kUserRates[0], hence Calib50000.
            const int32_t rate = slot < CFG_FIRST_USER_RATE_SLOT
                                     ? CFG_STANDARD_SAMPLE_RATES[slot]
                                     : kUserRates[slot - CFG_FIRST_USER_RATE_SLOT];
            // The rate is padded to at least five digits, so 5512 gives Calib05512 while 192000
            // gives Calib192000. The longest name, CalibOutput192000, has 17 characters and fits
            // the buffer easily.
            std::snprintf(key, sizeof key, "Calib%05d", rate);
            names.push_back(key);
            std::snprintf(key, sizeof key, "CalibOutput%05d", rate);
            names.push_back(key);
        }
    }
    return names;
}

SectionTable SoundcardTable()
{
    SectionTable t;
    t.reset = SetUserRates;
    const char* s = "SOUNDCARD";
    // This assignment replaces the whole row list, so it must come before the loops that append to
    // it.
    t.rows = {
        {s, "AudioChunkSize_ms", &MConfig.AudioChunkSize_ms, Integer(), Constant(200), kMachine},
        {s, "InputTimeout_ms", &MConfig.InputTimeout_ms, Integer(), Constant(500), kMachine},
        // Without the older AudioInputDevID the read default is "-1", the default device.
        {s, "AudioInputDeviceOrDriver", Text(MConfig.AudioInputDeviceOrDriver), String(255),
         Constant("-1"), kMachine},
        {s, "AudioInputDriverParamStr", Text(MConfig.AudioInputDriverParamStr), String(255),
         Constant(""), kMachine},
        {s, "AudioOutputDeviceOrDriver", Text(MConfig.AudioOutputDeviceOrDriver), String(255),
         Constant("-1"), kMachine},
        {s, "AudioOutputDriverParamStr", Text(MConfig.AudioOutputDriverParamStr), String(255),
         Constant(""), kMachine},
        {s, "ASIOInputSelector", &MConfig.ASIOInputSelector, Integer(), Constant(3), kMachine},
        {s, "ASIOOutputSelector", &MConfig.ASIOOutputSelector, Integer(), Constant(3), kMachine},
    };
    static const char* const userKeys[] = {"NonStandardSampleRate0", "NonStandardSampleRate1",
                                           "NonStandardSampleRate2"};
    for (int i = 0; i < 3; ++i) {
        // A missing key empties the slot. The test value can't be arbitrary: a standard rate would
        // be dropped on loading, and the calibration rows expect exactly these rates in the slots.
        t.rows.push_back({s, userKeys[i], &MConfig.SampleRateSlots[CFG_FIRST_USER_RATE_SLOT + i],
                          Integer(), Constant(0.0), kMachine, Use(kUserRates[i])});
    }
    // Each calibrated rate reads back its nominal rate when missing or no number; the test
    // value lies within the plausible 10 % around it.
    const std::vector<std::string>& names = CalibKeyNames();
    for (int slot = 0; slot < CFG_NUM_SAMPLE_RATE_SLOTS; ++slot) {
        const double rate = slot < CFG_FIRST_USER_RATE_SLOT
                                ? CFG_STANDARD_SAMPLE_RATES[slot]
                                : kUserRates[slot - CFG_FIRST_USER_RATE_SLOT];
        // The factors have many digits so that lost precision shows up, and they differ between
        // input and output so that swapped fields show up too. For 48000 the test values are about
        // 48592.59 and 47407.41, both well inside the 10 % limit.
        t.rows.push_back({s, names[2 * slot].c_str(), &MConfig.CalibInputRate[slot], Double16(),
                          Constant(rate), kMachine, Use(rate * 1.0123456789012345)});
        t.rows.push_back({s, names[2 * slot + 1].c_str(), &MConfig.CalibOutputRate[slot],
                          Double16(), Constant(rate), kMachine, Use(rate * 0.9876543210987654)});
    }
    return t;
}
const SectionTable kSoundcard = SoundcardTable();
SECTION_HARNESS_TABLE(Soundcard, kSoundcard);

// AdcClockFrequency and RemoteIPAddr occur in both sections but belong to separate fields. The two
// clock frequencies keep their current value without a key, while the addresses and the path are
// cleared.
const SectionTable kReceivers{{
    {"SDR_IQ", "AdcClockFrequency", &MConfig.SdrIqAdcClockFrequency, Double16(), Current(),
     kMachine},
    {"SDR_IQ", "RemoteIPAddr", Text(MConfig.SdrIqRemoteIPAddr), String(80), Constant(""), kMachine},
    {"PERSEUS", "PathToFPGAAndDriver", Text(MConfig.PathToFPGAAndDriver), String(511), Constant(""),
     kMachine},
    {"PERSEUS", "AdcClockFrequency", &MConfig.PerseusAdcClockFrequency, Double16(), Current(),
     kMachine},
    {"PERSEUS", "RemoteIPAddr", Text(MConfig.PerseusRemoteIPAddr), String(80), Constant(""),
     kMachine},
}};
SECTION_HARNESS_TABLE(Receivers, kReceivers);

// ---- the rules beyond one key per field ----

class MachineFile : public testing::Test {
  protected:
    // MConfig is global, so changes made by an earlier test would still be there. Rows with
    // Current() depend on the present value, which is why the defaults are loaded again after the
    // test as well.
    void SetUp() override { CFG_LoadMachineDefaults(); }
    void TearDown() override { CFG_LoadMachineDefaults(); }

    // Loads the machine sections from INI text.
    void Load(const std::string& text)
    {
        // The file is replaced completely, but MConfig is not reset first. In a test with several
        // loads, fields without a fixed fallback keep what an earlier load or assignment gave
        // them.
        test_support::WriteFile(path_, text);
        CFG_LoadConfig(path_.c_str(), kMachine);
    }
    // Saves the machine sections and returns the file as an INI image.
    void Save(CIniFile* ini)
    {
        // A failed ASSERT leaves only this helper, not the calling test, and it needs a void
        // function; the image is therefore returned through the pointer. The file is read back
        // from disk, so the tests see what was really written.
        ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), kMachine));
        ASSERT_TRUE(ini->LoadFromFile(path_));
    }

    TempDir dir_;
    // Initialized from dir_, so it has to stay declared after it.
    std::string path_ = dir_.file("MCONFIG.INI");
};

TEST_F(MachineFile, DefaultsAreTheBuiltInValues)
{
    EXPECT_EQ(MConfig.AutoOpenErrorWindow, 1);
    EXPECT_EQ(MConfig.GpsBaudrate, 9600);
    EXPECT_EQ(MConfig.PttLineNr, 2);
    EXPECT_EQ(MConfig.KeyerLineNr, 3);
    EXPECT_EQ(MConfig.AlertBellLineNr, 1);
    // This is the built-in value. Loading a file without the key gives 500 instead, as the row in
    // kServers expects.
    EXPECT_EQ(MConfig.MaxFileAge_ms, 1000);
    EXPECT_EQ(MConfig.HttpPortNr, 80);
    EXPECT_STREQ(MConfig.ServerHostnameOrPublicIP, "127.0.0.1");
    EXPECT_EQ(MConfig.AudioServerPortNr, 1024);
    EXPECT_EQ(MConfig.InputTimeout_ms, 500);
    EXPECT_EQ(MConfig.ASIOInputSelector, 3);
    EXPECT_EQ(MConfig.ASIOOutputSelector, 3);
    EXPECT_DOUBLE_EQ(MConfig.SdrIqAdcClockFrequency, 66666666.667);
    EXPECT_EQ(MConfig.MaxSpectrumBufferSize_RAM_MB, 64);
    EXPECT_EQ(MConfig.MaxSpectrumBufferFileSizeMB, 128);
    EXPECT_STREQ(MConfig.SpectrumBufferFileName, "SpectrumBuffer.bin");
    EXPECT_EQ(MConfig.GetTimeZoneFromOS, 1);
    EXPECT_EQ(MConfig.PerformanceTimerFrequency, CFG_OS_COUNTER_FREQUENCY_HZ);
    const std::string pages = MConfig.WebPageDir;
    // Only the end of the path is fixed. The number 13 is the length of "/server_pages" and must
    // change with that text; a path shorter than this would make substr throw.
    EXPECT_EQ(pages.substr(pages.size() - 13), "/server_pages");
    // The user slots start empty, so their calibration is 0, while each standard slot starts at
    // its nominal rate.
    for (int slot = 0; slot < CFG_NUM_SAMPLE_RATE_SLOTS; ++slot) {
        const double rate = slot < CFG_FIRST_USER_RATE_SLOT ? CFG_STANDARD_SAMPLE_RATES[slot] : 0.0;
        EXPECT_EQ(MConfig.CalibInputRate[slot], rate) << slot;
        EXPECT_EQ(MConfig.CalibOutputRate[slot], rate) << slot;
    }
}

TEST_F(MachineFile, AnEmptyFileResetsTheConstantKeysAndKeepsTheOthers)
{
    // Each value differs from the built-in one, so a reset can be told from a kept value.
    // PttLineNr, for example, has the default 2: finding 3 after the load proves it was left alone
    // and not set to the default again.
    MConfig.SerialPorts[0].Baudrate = 115200;
    MConfig.SerialPorts[0].SerialDataBits = 7;
    MConfig.RadioAddress = 0x94;
    MConfig.MasterAddress = 0xE1;
    MConfig.PttLineNr = 3;
    MConfig.MaxSpectrumBufferSize_RAM_MB = 512;
    Load("");
    // [RADIO_CONTROL] without keys gives the usual CI-V link.
    EXPECT_EQ(MConfig.SerialPorts[0].Baudrate, 9600);
    EXPECT_EQ(MConfig.SerialPorts[0].SerialDataBits, 8);
    EXPECT_EQ(MConfig.RadioAddress, 72);
    EXPECT_EQ(MConfig.MasterAddress, 224);
    EXPECT_EQ(MConfig.PttLineNr, 3);
    EXPECT_EQ(MConfig.MaxSpectrumBufferSize_RAM_MB, 512);
}

TEST_F(MachineFile, CounterFrequencyIsStoredInMHzAndMustBeNearTheSystems)
{
    // The rule on its own: within 0.9 .. 1.1 of the system's frequency.
    EXPECT_EQ(CFG_PlausibleCounterFrequency(3579545.0, 3579545.0), 3579545.0);
    // A plausible value comes back unchanged, not pulled towards the system's. With 3579545 the
    // upper limit is 3937499.5: the factor 1.09 gives about 3901704 and passes, 1.11 gives about
    // 3973295 and is replaced by the system's frequency.
    EXPECT_EQ(CFG_PlausibleCounterFrequency(3579545.0 * 1.09, 3579545.0), 3579545.0 * 1.09);
    EXPECT_EQ(CFG_PlausibleCounterFrequency(3579545.0 * 1.11, 3579545.0), 3579545.0);
    EXPECT_EQ(CFG_PlausibleCounterFrequency(3579545.0, CFG_OS_COUNTER_FREQUENCY_HZ),
              CFG_OS_COUNTER_FREQUENCY_HZ);

    // 1000.0005 MHz times 1e6 is 1000000500 Hz, near enough to this system's counter to be taken.
    Load("[SYSTEM]\nPerformanceTimerFrequency=1000.0005\n");
    EXPECT_DOUBLE_EQ(MConfig.PerformanceTimerFrequency, 1000000500.0);
    // A counter of another machine (an old 3.58 MHz counter) is far from this one's.
    Load("[SYSTEM]\nPerformanceTimerFrequency=3.579545\n");
    EXPECT_EQ(MConfig.PerformanceTimerFrequency, CFG_OS_COUNTER_FREQUENCY_HZ);

    MConfig.PerformanceTimerFrequency = 999999876.5;
    CIniFile ini;
    Save(&ini);
    EXPECT_EQ(ini.ReadString("SYSTEM", "PerformanceTimerFrequency", ""), "999.9998765");
}

TEST_F(MachineFile, OlderLocalMinusUtcSuppliesTheDisplayOffset)
{
    // The older key counts hours and has the opposite sign: 2 becomes -(2 * 3600) = -7200 seconds.
    // It is only a fallback, so in the next load the newer key wins although both are present.
    Load("[SYSTEM]\nLocalMinusUTC=2\n");
    EXPECT_EQ(MConfig.SecondsAddedToUTC_for_Display, -7200.0);
    Load("[SYSTEM]\nLocalMinusUTC=2\nSecondsAddedToUTC_for_Display=3600\n");
    EXPECT_EQ(MConfig.SecondsAddedToUTC_for_Display, 3600.0);
    // Only read: a new file does not get it.
    std::remove(path_.c_str());
    // The file was removed because it still held the LocalMinusUTC line of the last load. In a
    // fresh file, only keys that the save itself writes can appear. The offset of 3600 is still in
    // memory and is written under the new key.
    CIniFile ini;
    Save(&ini);
    EXPECT_FALSE(ini.ValueExists("SYSTEM", "LocalMinusUTC"));
    EXPECT_EQ(ini.ReadString("SYSTEM", "SecondsAddedToUTC_for_Display", ""), "3600");
}

TEST_F(MachineFile, OlderDeviceNumbersSupplyTheDeviceNames)
{
    struct Case {
        const char* ids;
        const char* input;
        const char* output;
    };
    // The number -2 becomes a device name for both directions, -3 only for the input; other
    // numbers are taken over as text, and -1 stands in when nothing is given. The last case has
    // both input keys and shows that the newer one wins over the number.
    const Case cases[] = {
        {"AudioInputDevID=-3\nAudioOutputDevID=-3\n", "Perseus", "-3"},  // Perseus has no output
        {"AudioInputDevID=-2\nAudioOutputDevID=-2\n", "SDR-IQ / SDR-14", "SDR-IQ / SDR-14"},
        {"AudioInputDevID=2\nAudioOutputDevID=0\n", "2", "0"},
        {"", "-1", "-1"},
        {"AudioInputDevID=-3\nAudioInputDeviceOrDriver=hw:CARD=USB\n", "hw:CARD=USB", "-1"},
    };
    for (const Case& c : cases) {
        Load(std::string("[SOUNDCARD]\n") + c.ids);
        EXPECT_STREQ(MConfig.AudioInputDeviceOrDriver, c.input) << c.ids;
        EXPECT_STREQ(MConfig.AudioOutputDeviceOrDriver, c.output) << c.ids;
    }
}

TEST_F(MachineFile, UserRateSlotsHoldOnlyNonStandardRates)
{
    // 48000 is a standard rate, so slot 12 is left empty. The slots are not closed up: 50000 stays
    // in slot 13, the one its key number 1 belongs to.
    Load(
        "[SOUNDCARD]\nNonStandardSampleRate0=48000\nNonStandardSampleRate1=50000\n"
        "Calib48000=48010\nCalib50000=50020.25\n");
    EXPECT_EQ(MConfig.SampleRateSlots[12], 0);
    EXPECT_EQ(MConfig.SampleRateSlots[13], 50000);
    EXPECT_EQ(MConfig.CalibInputRate[13], 50020.25);
    // The standard slot of 48000 takes that calibration instead.
    EXPECT_EQ(MConfig.CalibInputRate[9], 48010.0);
    // An empty slot's calibration is 0 whatever the file says.
    EXPECT_EQ(MConfig.CalibInputRate[12], 0.0);

    // The emptied slot writes no key, and slot 13 keeps its number 1 in the file. Its calibration
    // key is named after the rate, not after the slot.
    CIniFile ini;
    Save(&ini);
    EXPECT_FALSE(ini.ValueExists("SOUNDCARD", "NonStandardSampleRate0"));
    EXPECT_EQ(ini.ReadString("SOUNDCARD", "NonStandardSampleRate1", ""), "50000");
    EXPECT_EQ(ini.ReadString("SOUNDCARD", "Calib50000", ""), "50020.25");
}

TEST_F(MachineFile, CalibratedRatesFarFromTheirNominalRateAreReset)
{
    // The limits are 10 % around the nominal rate, and input and output are judged separately.
    // 50000 is above 48510 for 44100, and 4900 is below 4960.8 for 5512, so both are reset. 8799.9
    // is just under the 8800 allowed for 8000 and stays.
    Load(
        "[SOUNDCARD]\nCalib44100=50000\nCalibOutput44100=44101.5\nCalib05512=4900\n"
        "Calib08000=8799.9\n");
    EXPECT_EQ(MConfig.CalibInputRate[8], 44100.0);
    EXPECT_EQ(MConfig.CalibOutputRate[8], 44101.5);
    EXPECT_EQ(MConfig.CalibInputRate[0], 5512.0);
    EXPECT_EQ(MConfig.CalibInputRate[1], 8799.9);
    CIniFile ini;
    Save(&ini);
    EXPECT_EQ(ini.ReadString("SOUNDCARD", "CalibOutput44100", ""), "44101.5");
}

TEST_F(MachineFile, StandardSlotsAloneWriteTwentyFourCalibrationKeysInSlotOrder)
{
    CIniFile ini;
    // With the defaults the three user slots are empty and add no keys, which leaves 12 standard
    // slots with an input and an output key each.
    Save(&ini);
    std::vector<std::string> calibKeys;
    for (const std::string& key : ini.ReadSectionKeys("SOUNDCARD")) {
        // rfind with position 0 tests for a prefix, so the CalibOutput keys are collected too.
        if (key.rfind("Calib", 0) == 0) calibKeys.push_back(key);
    }
    ASSERT_EQ(calibKeys.size(), 24u);
    EXPECT_EQ(calibKeys.front(), "Calib05512");
    EXPECT_EQ(calibKeys[1], "CalibOutput05512");
    EXPECT_EQ(calibKeys.back(), "CalibOutput192000");
}

TEST_F(MachineFile, AnEmptiedUserRateSlotLeavesTheFile)
{
    MConfig.SampleRateSlots[14] = 62500;
    CIniFile ini;
    Save(&ini);
    EXPECT_TRUE(ini.ValueExists("SOUNDCARD", "NonStandardSampleRate2"));
    MConfig.SampleRateSlots[14] = 0;
    // Saving goes over the existing file, so leaving the key out is not enough: the old one has to
    // be deleted.
    Save(&ini);
    EXPECT_FALSE(ini.ValueExists("SOUNDCARD", "NonStandardSampleRate2"));
    // A value planted in memory shows that loading without the key sets the slot to 0 and doesn't
    // just leave it as it was.
    MConfig.SampleRateSlots[14] = 4242;
    CFG_LoadConfig(path_.c_str(), kMachine);
    EXPECT_EQ(MConfig.SampleRateSlots[14], 0);
}

TEST_F(MachineFile, ExtraDeviceEntriesAreWrittenOnlyWhenNamed)
{
    // Entry 3 has a name and parameters, entry 4 only parameters. Without a name the parameters
    // are not saved, so entry 4 is missing from the expected keys, whereas the unnamed entry 0 is
    // always there.
    std::strcpy(MConfig.ExtraInputDev[3], "hw:3");
    std::strcpy(MConfig.ExtraInputPar[3], "rate=96000");
    std::strcpy(MConfig.ExtraInputPar[4], "orphan parameters");
    CIniFile ini;
    Save(&ini);
    const std::vector<std::string> expected = {"Dev0", "Par0", "Dev3", "Par3"};
    EXPECT_EQ(ini.ReadSectionKeys("EXTRA_INPUT_DEVICES"), expected);
    EXPECT_EQ(ini.ReadSectionKeys("EXTRA_OUTPUT_DEVICES"),
              (std::vector<std::string>{"Dev0", "Par0"}));

    // Removing the entry removes its keys, so that it does not come back on the next load.
    MConfig.ExtraInputDev[3][0] = '\0';
    Save(&ini);
    EXPECT_EQ(ini.ReadSectionKeys("EXTRA_INPUT_DEVICES"),
              (std::vector<std::string>{"Dev0", "Par0"}));
    // The file no longer has this entry, so the load must clear parameters that are still in
    // memory, not only the name.
    std::strcpy(MConfig.ExtraInputPar[3], "stale");
    CFG_LoadConfig(path_.c_str(), kMachine);
    EXPECT_STREQ(MConfig.ExtraInputDev[3], "");
    EXPECT_STREQ(MConfig.ExtraInputPar[3], "");
}

TEST_F(MachineFile, SettingsOfOtherModulesTravelWithTheMachineFile)
{
    // These two settings are kept outside MConfig, the plugin list behind its own functions and
    // the browser in a global buffer, but they are saved and loaded along with the machine
    // sections.
    WPH_SetEnabledPlugins("in_mp3.so,in_vorbis.so");
    std::strcpy(HELP_BrowserCommand, "firefox");
    CIniFile ini;
    Save(&ini);
    EXPECT_EQ(ini.ReadString("SYSTEM", "AllowedWinampPlugins", ""), "in_mp3.so,in_vorbis.so");
    EXPECT_EQ(ini.ReadString("SYSTEM", "HtmlBrowser", ""), "firefox");
    // Both are emptied first, so the values checked after the load can only have come from the
    // file.
    WPH_SetEnabledPlugins("");
    HELP_BrowserCommand[0] = '\0';
    CFG_LoadConfig(path_.c_str(), kMachine);
    EXPECT_STREQ(WPH_GetEnabledPlugins(), "in_mp3.so,in_vorbis.so");
    EXPECT_STREQ(HELP_BrowserCommand, "firefox");
    // Missing keys clear both.
    Load("");
    EXPECT_STREQ(WPH_GetEnabledPlugins(), "");
    EXPECT_STREQ(HELP_BrowserCommand, "");
}

// Every text the login fields of the dialog accept (16 characters) comes back unchanged,
// also with blanks or quotes at either end.
TEST_F(MachineFile, TransceiverLoginKeepsEveryCharacter)
{
    // The list has the longest text the dialog accepts, blanks and quotes that trimming or
    // unquoting would eat, and characters such as = ; and # that have a meaning in INI files. The
    // UTF-8 text has 5 characters but 10 bytes.
    const char* const passwords[] = {
        "16charsPassword!", " lead blank", "trail blank ", "\"quoted\"",
        "\"half",           "x=y;#z$%",    "\"\"",         "\xC3\xA4\xC3\xB6\xC3\xBC-\xE2\x82\xAC",
        "$dollar",          "   ",
    };
    for (const char* password : passwords) {
        std::strcpy(MConfig.RadioPasswd, password);
        std::strcpy(MConfig.RadioUserID, password);
        CIniFile ini;
        Save(&ini);
        // Overwriting the fields makes sure the comparison doesn't just see the text that was
        // copied in above. The last byte is left out so that it can still end the string.
        std::memset(MConfig.RadioPasswd, 'x', sizeof MConfig.RadioPasswd - 1);
        std::memset(MConfig.RadioUserID, 'x', sizeof MConfig.RadioUserID - 1);
        CFG_LoadConfig(path_.c_str(), kMachine);
        EXPECT_STREQ(MConfig.RadioPasswd, password);
        EXPECT_STREQ(MConfig.RadioUserID, password);
    }
    // A text longer than the field is cut before a whole character, never inside one.
    Load("[RADIO_CONTROL]\nRadioPasswd=abcdefghijklmnopqr\xC3\xA4z\n");
    // The 18 letters are followed by a character of two bytes, which would end at byte 20. Only 19
    // fit, and cutting there would leave half of it, so the text ends after the letters.
    EXPECT_STREQ(MConfig.RadioPasswd, "abcdefghijklmnopqr");
}

TEST_F(MachineFile, TransceiverPasswordNeverReachesTheLogs)
{
    TempDir logDir;
    const std::string log = logDir.file("log.txt");
    const std::string path = path_;
    // The log and the error history are set up in a child process, so this state stays out of the
    // other tests. The result tells the cases apart: 1 for a failed save, 2 for a password found
    // in the history, 0 for success.
    ASSERT_EQ(test_support::RunInChild([&] {
                  UTL_Init();
                  // The log is started before the password is set, so that it covers the save and
                  // the load that handle it.
                  UTL_StartLogFile(log.c_str());
                  std::strcpy(MConfig.RadioPasswd, "S3cr3t-Pw");
                  if (CFG_SaveConfig(path.c_str(), kMachine) != 1) return 1;
                  CFG_LoadConfig(path.c_str(), kMachine);
                  // A failing save logs the file name: still no password.
                  CFG_SaveConfig((logDir.path() + "/missing/MCONFIG.INI").c_str(), kMachine);
                  T_ErrorHistoryEntry e;
                  // Each call takes the next entry, and the loop runs until none is left, so the
                  // whole history is searched.
                  while (DEBUG_ReadErrorHistory(&e)) {
                      if (std::strstr(e.sz511Text, "S3cr3t") != nullptr) return 2;
                  }
                  return 0;
              }),
              0);
    // The history was searched inside the child; the log file is checked here, after the child has
    // ended.
    EXPECT_EQ(test_support::ReadFile(log).find("S3cr3t"), std::string::npos);
}

}  // namespace

}  // namespace machine_sections_test
