// Opening the configuration dialog and pressing Apply at once leaves every setting as it was
// loaded: a control that Apply stores but the dialog never fills would otherwise overwrite its
// setting with whatever the control happened to hold. Both settings files are saved before the
// dialog opens and after its Apply and compared key by key, for the built-in defaults and for a
// configuration in which almost every key holds a value of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "config/config_store.h"
#include "config/side_files.h"
#include "platform/ini_file.h"
#include "platform/instance_info.h"
#include "util/help_launcher.h"
#include "util/units.h"

#include "config_dialog_fixture.h"

namespace config_dialog_apply_test {

namespace {

using namespace config_dialog_test;

constexpr uint8_t kUserFileFlags = CFG_USER_SECTIONS | CFG_WINDOW_LAYOUT;

std::string GoldenPath(const std::string& name)
{
    return std::string(TELVORO_FIXTURES_DIR) + "/config/golden/" + name;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// "SECTION/Key" -> value of every key of an INI file.
std::map<std::string, std::string> Keys(const std::string& path)
{
    CIniFile ini;
    ini.LoadFromText(test_support::ReadFile(path));
    std::map<std::string, std::string> keys;
    for (const std::string& section : ini.ReadSections()) {
        for (const std::string& key : ini.ReadSectionKeys(section)) keys[section + "/" + key] = ini.ReadString(section, key, "");
    }
    return keys;
}

class ConfigDialogApply : public ConfigDialog {
protected:
    void SetUp() override
    {
        ConfigDialog::SetUp();
        dialog_.reset();
        savedDataDir_ = APP_DataFilesDirectory();
        APP_SetDataFilesDirectory(data_.path());
        std::filesystem::create_directories(data_.path() + "/configurations");
        savedVoltage_ = AdcFullScaleInputVoltage;
        savedImpedance_ = AdcInputImpedance;
    }
    void TearDown() override
    {
        dialog_.reset();
        config_test::StartUpDefaults();
        HELP_BrowserCommand[0] = '\0';
        AdcFullScaleInputVoltage = savedVoltage_;
        AdcInputImpedance = savedImpedance_;
        APP_SetDataFilesDirectory(savedDataDir_);
        ConfigDialog::TearDown();
    }

    // Loads a pair of kept settings files as the program does at start-up.
    void LoadGolden(const std::string& kind)
    {
        for (const auto& [name, flags] : {std::pair<std::string, uint8_t>{"MCONFIG.INI", CFG_MACHINE_SECTIONS},
                                          std::pair<std::string, uint8_t>{"SETTINGS.INI", kUserFileFlags}}) {
            const std::string path = data_.file("loaded_" + name);
            test_support::WriteFile(path, ReplaceAll(test_support::ReadFile(GoldenPath(kind + "_" + name)), "<data>", data_.path()));
            CFG_LoadConfig(path.c_str(), flags);
        }
    }

    // Both files as they are saved now.
    std::map<std::string, std::string> SaveBoth(const std::string& prefix)
    {
        const std::string machine = data_.file(prefix + "MCONFIG.INI");
        const std::string user = data_.file(prefix + "SETTINGS.INI");
        EXPECT_EQ(CFG_SaveConfig(machine.c_str(), CFG_MACHINE_SECTIONS), 1);
        EXPECT_EQ(CFG_SaveConfig(user.c_str(), kUserFileFlags), 1);
        std::map<std::string, std::string> keys;
        for (const auto& [key, value] : Keys(machine)) keys["machine " + key] = value;
        for (const auto& [key, value] : Keys(user)) keys["user " + key] = value;
        return keys;
    }

    // Opens the dialog, presses Apply and returns every key whose value Apply changed:
    // "file SECTION/Key" -> {before, after} ("<missing>" for a key one of the two lacks).
    std::map<std::string, std::pair<std::string, std::string>> ChangedByApply()
    {
        const auto before = SaveBoth("before_");
        Open();
        Apply();
        dialog_.reset();
        const auto after = SaveBoth("after_");
        std::map<std::string, std::pair<std::string, std::string>> changed;
        for (const auto& [key, value] : before) {
            const auto found = after.find(key);
            const std::string now = found != after.end() ? found->second : "<missing>";
            if (now != value) changed[key] = {value, now};
        }
        for (const auto& [key, value] : after) {
            if (before.count(key) == 0) changed[key] = {"<missing>", value};
        }
        return changed;
    }

    // Compares what Apply changed with the changes expected, and names every other one.
    static void ExpectChanges(const std::map<std::string, std::pair<std::string, std::string>>& changed,
                              const std::map<std::string, std::pair<std::string, std::string>>& expected)
    {
        for (const auto& [key, values] : changed) {
            const auto found = expected.find(key);
            if (found == expected.end()) {
                ADD_FAILURE() << key << ": \"" << values.first << "\" became \"" << values.second
                              << "\" (a control that Apply stores but the dialog does not fill?)";
            } else {
                EXPECT_EQ(values, found->second) << key;
            }
        }
        for (const auto& [key, values] : expected) {
            if (changed.count(key) == 0) ADD_FAILURE() << key << ": kept \"" << values.first << "\", expected \"" << values.second << "\"";
        }
    }

    TempDir data_;
    std::string savedDataDir_;
    double savedVoltage_ = 1.0;
    double savedImpedance_ = 50.0;
};

}  // namespace

// The defaults: a port name of none is shown and stored as "NONE", the radio's data bits of 0
// (no item of the list) as the list's default 8, and with the automatic scroll speed on the
// interval shown, and stored, is the one that speed works out.
TEST_F(ConfigDialogApply, ApplyAtOnceKeepsTheDefaults)
{
    LoadGolden("defaults");
    ExpectChanges(ChangedByApply(), {
        {"machine PTT_CONTROL/FullPortName", {"", "NONE"}},
        {"machine RADIO_CONTROL/FullPortName", {"", "NONE"}},
        {"machine RADIO_CONTROL/SerialDataBits", {"0", "8"}},
        {"user DISPLAY/WaterScrollInterval", {"0.3", "0.371"}},
    });
}

// A configuration in which almost every key holds a value of its own (numbers moved, texts
// extended), most of which no control shows as they stand. What Apply may change, it changes
// by the rules of its control: flags and booleans become 0 or 1; list indexes outside a list
// become what the list stores for no item, or the index modulo the item count; numbers keep
// the digits their edit shows; colours lose the bits above 24; port names that are neither
// "NONE" nor a COM port are network addresses with port number 0; the amplitude range goes to
// both channel sections; the automatic scroll speed sets the interval; the input rate that
// no slot holds takes a user slot. Any other change is a control that Apply stores without
// the dialog having shown the setting.
TEST_F(ConfigDialogApply, ApplyAtOnceKeepsAConfigurationOfItsOwn)
{
    LoadGolden("rich");
    ExpectChanges(ChangedByApply(), {
        {"machine COM_PORT_DUPLICATOR1/PortNumber", {"3", "0"}},
        {"machine COM_PORT_DUPLICATOR2/PortNumber", {"1", "0"}},
        {"machine COM_PORT_DUPLICATOR2/SerialStopbits", {"5", "2"}},
        {"machine GPS_RECEIVER/InitialLat_asec", {"1", "0"}},
        {"machine GPS_RECEIVER/InitialLon_asec", {"2", "0"}},
        {"machine MEMORY/UseFileAsSpectrumBuffer", {"5", "1"}},
        {"machine PTT_CONTROL/KeyerLineNr", {"5", "0"}},
        {"machine PTT_CONTROL/PttPortNumber", {"5", "0"}},
        {"machine RADIO_CONTROL/PortNumber", {"1", "0"}},
        {"machine RADIO_CONTROL/SerialDataBits", {"3", "8"}},
        {"machine RADIO_CONTROL/SerialStopbits", {"5", "2"}},
        {"machine SOUNDCARD/Calib11029", {"<missing>", "11029"}},
        {"machine SOUNDCARD/Calib12000", {"12001.12345678901", "12001.1234568"}},
        {"machine SOUNDCARD/CalibOutput08000", {"8000.433333333333", "8000.4333333"}},
        {"machine SOUNDCARD/CalibOutput11029", {"<missing>", "11029"}},
        {"machine SOUNDCARD/CalibOutput192000", {"192000.4333333333", "192000.4333333"}},
        {"machine SOUNDCARD/CalibOutput22050", {"22050.43333333333", "22050.4333333"}},
        {"machine SOUNDCARD/CalibOutput32000", {"32000.43333333333", "32000.4333333"}},
        {"machine SOUNDCARD/CalibOutput48000", {"48000.43333333333", "48000.4333333"}},
        {"machine SOUNDCARD/NonStandardSampleRate0", {"<missing>", "11029"}},
        {"machine SYSTEM/ConfirmExit", {"4", "1"}},
        {"machine SYSTEM/DisableOverloadDetection", {"3", "1"}},
        {"machine SYSTEM/GetTimeZoneFromOS", {"4", "1"}},
        {"machine SYSTEM/SecondsAddedToUTC_for_Display", {"0.433333333333", "0"}},
        {"user AUDIO_FILE_IO/AdcFullScaleInputVoltage", {"1.43333333333", "1.43333"}},
        {"user AUDIO_FILE_IO/SendAudioViaCopydata", {"2", "1"}},
        {"user ColorDF/AntennaSetup", {"5", "1"}},
        {"user ColorDF/ColourSchemeNr", {"3", "1"}},
        {"user ColorDF/ExtraColourSat", {"0.433333337307", "0.430000007153"}},
        {"user ColorDF/NullDirection", {"0.433333337307", "0.40000000596"}},
        {"user ColorDF/NullPowerCorr", {"1.83333337307", "1.83299994469"}},
        {"user ColorDF/NullingCardioid", {"4", "0"}},
        {"user ColorDF/RotationalDir", {"4", "0"}},
        {"user ColorDF/UseCalib", {"3", "1"}},
        {"user DISPLAY/AmplMax2", {"3", "1"}},
        {"user DISPLAY/AmplMin", {"-119.566666667", "-119.567"}},
        {"user DISPLAY/AmplMin2", {"-118", "-119.567"}},
        {"user DISPLAY/AmplitudeBar", {"4", "1"}},
        {"user DISPLAY/AmplitudeBarRange", {"100.433333333", "100.433"}},
        {"user DISPLAY/AmplitudeGrid", {"4", "1"}},
        {"user DISPLAY/AutoScrollSpeed", {"6", "1"}},
        {"user DISPLAY/FreqGridStyle", {"6", "0"}},
        {"user DISPLAY/FreqscaleBgColor", {"16777219", "3"}},
        {"user DISPLAY/FrequencyGrid", {"5", "1"}},
        {"user DISPLAY/LTAvrgHalfLife", {"0.433333333333", "0.4"}},
        {"user DISPLAY/LogFreqScale", {"3", "1"}},
        {"user DISPLAY/PeakDetCursor", {"6", "1"}},
        {"user DISPLAY/SpectrumMathOptions", {"5", "2"}},
        {"user DISPLAY/SpectrumMirror", {"4", "1"}},
        {"user DISPLAY/SpectrumOrient", {"2", "1"}},
        {"user DISPLAY/SplitFreqScale", {"5", "1"}},
        {"user DISPLAY/TDTimeLabel", {"4", "0"}},
        {"user DISPLAY/TimeGridStyle", {"3", "0"}},
        {"user DISPLAY/VisualAGCMode", {"5", "1"}},
        {"user DISPLAY/WaterGridColor", {"16777219", "3"}},
        {"user DISPLAY/WaterLabelTransparent", {"3", "1"}},
        {"user DISPLAY/WaterScrollEnabled", {"5", "1"}},
        {"user DISPLAY/WaterScrollInterval", {"2.3", "0.557"}},
        {"user DISPLAY/WaterTimeLabel", {"5", "0"}},
        {"user DISPLAY/WaterfallAveraging", {"2", "1"}},
        {"user DISPLAY2/PeakDetCursor", {"6", "1"}},
        {"user FFT_INPUT/ApplyFOCalib", {"4", "1"}},
        {"user FREQ_MARKERS/Hidden", {"2", "1"}},
        {"user FREQ_MARKERS/ShowInScreenshot", {"2", "1"}},
        {"user GENERAL/EnableDDE", {"5", "1"}},
        {"user GENERAL/LockWindows", {"3", "1"}},
        {"user GENERAL/UseRelativePaths", {"3", "1"}},
        {"user MAIN_WINDOW/MinimizeToSystemTray", {"3", "1"}},
        {"user MAIN_WINDOW/ShowWindowsInTaskBar", {"2", "1"}},
        {"user SOUNDCARD/BitsPerSample", {"20", "16"}},
        {"user SOUNDCARD/UseDifferentOutputSR", {"5", "1"}},
        {"user SOUND_THREAD/PrimaryTimeSource", {"2", "0"}},
        {"user SPECTRUM_BUFFER/PeriodicUpdateOvw", {"2", "1"}},
        {"user SPECTRUM_REF/Visible", {"5", "1"}},
        {"user WAVE_ANALYSIS/PlayInLoops", {"5", "1"}},
        {"user WAVE_ANALYSIS/PlayUpsampled", {"3", "1"}},
        {"user WAVE_ANALYSIS/WaveAnalysisSp", {"4", "2"}},
        {"user WAVE_SAVE/AsComplexPairs", {"5", "1"}},
        {"user WAVE_SAVE/CenterFrequency", {"0.433333333333", "0.4333333"}},
        {"user WAVE_SAVE/Downsampled", {"2", "1"}},
        {"user WAVE_SAVE/InfoInHeader", {"6", "1"}},
        {"user WAVE_SAVE/PreTrigSeconds", {"5.43333333333", "5.43"}},
        {"user WAVE_SAVE/SampleRate", {"4000.43333333", "4000.43"}},
        {"user WAVE_SAVE/TimestampsMandatory", {"2", "1"}},
        {"user WAVE_SAVE/WaveFileFormat", {"5", "2"}},
        {"user WAVE_SAVE/WaveSaveFileMode", {"6", "1"}},
    });
}

}  // namespace config_dialog_apply_test
