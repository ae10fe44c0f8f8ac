// The built-in defaults: CFG_LoadDefaults fills both records, and preset 0 gives the user
// record (and its side records) every section's defaults.
#include "config/defaults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "config/config_store.h"
#include "config/data_folders.h"
#include "config/digimode_settings.h"
#include "config/machine_config.h"
#include "config/macro_settings.h"
#include "config/quick_settings.h"
#include "config/section_io.h"
#include "config/user_config.h"
#include "platform/instance_info.h"
#include "support/test_support.h"

namespace defaults_test {

namespace {

// A byte-exact copy of a record (padding included), kept on the heap: the user record is large.
template <typename T>
std::unique_ptr<T> Snapshot(const T& record)
{
    auto copy = std::make_unique<T>();
    // Copies the raw bytes because an assignment need not copy padding, and the tests compare
    // whole records with memcmp. T must therefore be trivially copyable.
    std::memcpy(static_cast<void*>(copy.get()), &record, sizeof record);
    return copy;
}

// Points the data-files directory at a temporary folder for each test, so that the default paths
// can be predicted, and puts the shared global records back afterwards.
class Defaults : public testing::Test {
  protected:
    void SetUp() override
    {
        // The old directory must be read before the next line replaces it, or TearDown could not
        // restore it.
        savedDir_ = APP_DataFilesDirectory();
        APP_SetDataFilesDirectory(dir_.path());
    }
    void TearDown() override
    {
        CFG_LoadDefaults();
        // Preset 0 leaves the macro buttons as they are, so a test that changes them needs this
        // separate reset.
        InitDefaultMacroButtons();
        APP_SetDataFilesDirectory(savedDir_);
    }
    test_support::TempDir dir_;
    std::string savedDir_;
};

// Expects the state of a window that has no stored position: -1 in five fields, but 0 in Visible.
// The window's name is added to each failure message.
void ExpectNoPosition(const T_WindowPosition& p, const char* window)
{
    EXPECT_EQ(p.Left, -1) << window;
    EXPECT_EQ(p.Top, -1) << window;
    EXPECT_EQ(p.Width, -1) << window;
    EXPECT_EQ(p.Height, -1) << window;
    EXPECT_EQ(p.FormStyle, -1) << window;
    EXPECT_EQ(p.Visible, 0) << window;
}

TEST_F(Defaults, LoadDefaultsFillsBothRecords)
{
    ConfigChangeFlags = 0xFFFF;
    // Both records are filled with 0x5A so that no expected zero or empty text can be left over
    // from zeroed globals; each has to be written by CFG_LoadDefaults.
    std::memset(&UConfig, 0x5A, sizeof UConfig);
    std::memset(&MConfig, 0x5A, sizeof MConfig);
    CFG_LoadDefaults();

    EXPECT_EQ(ConfigChangeFlags, 0u);
    // The guard words and the name of the settings.
    int32_t first = 0;
    // The guard words are read by their place in the record: the first four bytes, and the word
    // that starts eight bytes before the end. Moving a field in front of the first one or behind
    // the last ones breaks these checks.
    std::memcpy(&first, &UConfig, sizeof first);
    EXPECT_EQ(first, 1234);
    int32_t lastButOne = 0;
    std::memcpy(&lastButOne, reinterpret_cast<const char*>(&UConfig) + sizeof UConfig - 8,
                sizeof lastButOne);
    EXPECT_EQ(lastButOne, 4321);
    EXPECT_EQ(CheckIntegrity('t', __LINE__), 1);
    EXPECT_STREQ(UConfig.MenuText, "Default settings");

    // The machine record.
    EXPECT_EQ(MConfig.StopBuggingMe, 0);
    EXPECT_EQ(MConfig.AutoOpenErrorWindow, 1);
    EXPECT_EQ(MConfig.GpsBaudrate, 9600);
    EXPECT_EQ(MConfig.PttLineNr, 2);
    EXPECT_EQ(MConfig.KeyerLineNr, 3);
    EXPECT_EQ(MConfig.AlertBellLineNr, 1);
    EXPECT_EQ(MConfig.MaxFileAge_ms, 1000);
    EXPECT_EQ(MConfig.HttpPortNr, 80);
    // The path starts with the temporary folder, which shows that the defaults take the directory
    // set at the time of the call.
    EXPECT_EQ(std::string(MConfig.WebPageDir), dir_.path() + "/server_pages");
    EXPECT_STREQ(MConfig.ServerHostnameOrPublicIP, "127.0.0.1");
    EXPECT_EQ(MConfig.AudioServerPortNr, 1024);
    EXPECT_EQ(MConfig.InputTimeout_ms, 500);
    EXPECT_STREQ(MConfig.AudioInputDeviceOrDriver, "");
    EXPECT_EQ(MConfig.ASIOInputSelector, 3);
    EXPECT_EQ(MConfig.CalibInputRate[9], 48000.0);
    EXPECT_EQ(MConfig.CalibOutputRate[11], 192000.0);
    // Entry 12 has no default rate and must be 0, not the filler.
    EXPECT_EQ(MConfig.CalibInputRate[12], 0.0);
    EXPECT_EQ(MConfig.SdrIqAdcClockFrequency, 66666666.667);
    EXPECT_EQ(MConfig.MaxSpectrumBufferSize_RAM_MB, 64);
    EXPECT_EQ(MConfig.MaxSpectrumBufferFileSizeMB, 128);
    EXPECT_STREQ(MConfig.SpectrumBufferFileName, "SpectrumBuffer.bin");
    EXPECT_EQ(MConfig.GetTimeZoneFromOS, 1);
    EXPECT_EQ(MConfig.PerformanceTimerFrequency, CFG_OS_COUNTER_FREQUENCY_HZ);
    EXPECT_EQ(MConfig.RecentFiles[3][0], '\0');  // zeroed first
}

TEST_F(Defaults, PresetZeroGivesTheUserRecordItsDefaults)
{
    CFG_LoadDefaults();
    const T_UConfig& u = UConfig;
    // The analysers: the main window's as every preset leaves it, the second spectrogram's
    // smaller.
    for (int ch = 0; ch < 4; ++ch) {
        // Both analysers are checked on each of their four channels, so a default that reaches
        // channel 0 alone fails here.
        EXPECT_EQ(u.Analyser[0].Channel[ch].NrOfSamples, 16384) << ch;
        EXPECT_EQ(u.Analyser[0].Channel[ch].Average, 1) << ch;
        EXPECT_EQ(u.Analyser[1].Channel[ch].NrOfSamples, 8192) << ch;
        EXPECT_EQ(u.Analyser[1].Channel[ch].Average, 0) << ch;
    }
    // Every waterfall section uses the palette "sunrise" of the data folder.
    const std::string sunrise = dir_.path() + "/palettes/sunrise.pal";
    for (int d = 0; d < 2; ++d) {
        for (const T_DisplayChannelConfig& section : u.Display[d].Section) {
            EXPECT_EQ(std::string(section.WaterColorPalette), sunrise);
        }
    }
    EXPECT_EQ(u.Display[0].SpectrumActive, 1);
    EXPECT_EQ(u.Display[1].SpectrumActive, 0);
    EXPECT_EQ(u.Display[0].WaterScrollInterval, 0.3);
    EXPECT_STREQ(u.UserCursorExpr1, "str(\"hh:mm:ss.s\",cursor.spectrum.time.local)");
    // 11025 / 2 is 5512.5, and the fraction is dropped.
    EXPECT_EQ(u.FSliderMax, 5512);  // half the default rate of 11025
    // Windows without a position yet, and the others at 0.
    ExpectNoPosition(u.GeneratorForm, "generator");
    ExpectNoPosition(u.FilterControlForm, "filter");
    ExpectNoPosition(u.ConfigWindow, "configuration");
    ExpectNoPosition(u.ReceiverPanelPosition, "receiver panel");
    EXPECT_EQ(u.MainWindow.Left, 0);
    EXPECT_EQ(u.CircuitForm.Width, 0);
    for (int m = 0; m < 2; ++m) {
        EXPECT_EQ(u.MonitorScopes.BackgndColor[m], 0);
        EXPECT_EQ(u.MonitorScopes.GridColor[m], 8421504);
        EXPECT_EQ(u.MonitorScopes.CurveColor[m], 65280);
        EXPECT_EQ(u.MonitorScopes.ClippedCurveColor[m], 255);
    }
    // Files in the data folders.
    EXPECT_EQ(std::string(u.Interpreter.CommandFileName),
              dir_.path() + "/command_files/testcmd.txt");
    EXPECT_EQ(std::string(u.ScreenCapture.SequenceName), dir_.path() + "/screenshots/capt");
    EXPECT_EQ(std::string(u.SpectrumRef.FileName), dir_.path() + "/spectrum.ref");
    // Side records: the digimode channels and the user menu items.
    for (const t_DigM_Settings& d : DigiModeSettings) {
        EXPECT_EQ(d.Active, 0);
        EXPECT_EQ(d.DemodSource1, 1);
        EXPECT_EQ(d.ModulatorDest1, 3);
        EXPECT_EQ(d.ScopeHorzOpt, 4);
    }
    for (const T_MacroDef& item : UserMenuItemTable) EXPECT_STREQ(item.Caption, "");
}

TEST_F(Defaults, PresetZeroClearsWhatHasNoDefaultAndLeavesMachineAndButtons)
{
    CFG_LoadDefaults();
    // The next lines change fields that have no default of their own (a window position, a search
    // text, a sweep rate) beside ones that have, and the preset must clear the first kind as well.
    UConfig.Playlist.Left = 55;
    cfg_io::CopyText(UConfig.EditorFindText, sizeof UConfig.EditorFindText, "find me");
    UConfig.Analyser[1].LoSweepRate = 3.0;
    cfg_io::CopyText(UConfig.MenuText, sizeof UConfig.MenuText, "QRSS");
    cfg_io::CopyText(UserMenuItemTable[2].Caption, sizeof UserMenuItemTable[2].Caption, "\"item\"");
    // The menu items and the buttons get the same kind of change but end differently: the preset
    // empties the item and leaves the button.
    cfg_io::CopyText(MacroButtonTable[5].Caption, sizeof MacroButtonTable[5].Caption, "\"kept\"");
    MConfig.HttpPortNr = 8080;
    // Taken after the port was changed to 8080, so the comparison below fails if the preset puts
    // the machine record back to its defaults.
    const auto machine = Snapshot(MConfig);

    CFG_ApplyQuickSettings(CFG_QS_DEFAULTS, 0, 0);
    EXPECT_EQ(UConfig.Playlist.Left, 0);
    EXPECT_STREQ(UConfig.EditorFindText, "");
    EXPECT_EQ(UConfig.Analyser[1].LoSweepRate, 0.0);
    EXPECT_STREQ(UConfig.MenuText, "Default settings");
    EXPECT_STREQ(UserMenuItemTable[2].Caption, "");
    EXPECT_STREQ(MacroButtonTable[5].Caption, "\"kept\"");  // the main window resets them
    EXPECT_EQ(std::memcmp(machine.get(), &MConfig, sizeof MConfig), 0);
    EXPECT_EQ(CheckIntegrity('t', __LINE__), 1);
}

TEST_F(Defaults, SetUserDefaultsDependsOnNothingBeforeIt)
{
    // The same defaults from a cleared record and from a record that presets have changed.
    CFG_LoadDefaults();
    // The reference state, taken before any other preset has run.
    const auto fresh = Snapshot(UConfig);
    // These two presets leave their own values in the record, the second with two parameters, so
    // that preset 0 has something to remove.
    CFG_ApplyQuickSettings(CFG_QS_BAT_CONVERTER, 0, 0);
    CFG_ApplyQuickSettings(CFG_QS_QRSS_WITH_SR_CAL, 60, 0.004);
    CFG_ApplyQuickSettings(CFG_QS_DEFAULTS, 0, 0);
    // Compares every byte, including padding and what follows the terminator in a text field.
    // Setting the fields one by one would not be enough: the rest of a longer earlier text would
    // still differ.
    EXPECT_EQ(std::memcmp(fresh.get(), &UConfig, sizeof UConfig), 0);
}

}  // namespace

}  // namespace defaults_test
