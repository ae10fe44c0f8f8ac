// The settings files, byte for byte, against files kept under tests/fixtures/config/golden/:
// the machine file, the user file, the user-menu file and the stream-information cache, once
// with the built-in defaults and once with a configuration in which almost every key holds a
// value of its own. Each is also loaded and saved again, which must give the same bytes.
//
// The rich configuration is made from a copy of the defaults fixture kept as its base
// (rich_base_*): every value is changed by a fixed rule (numbers moved, texts extended), a few
// keys that only appear under conditions are added, and the result is loaded and saved. Texts that depend on the machine, the build date
// and the data-files directory, are kept in the fixtures as "<date>" and "<data>".
//
// The fixtures were written once by this test with TELVORO_WRITE_GOLDEN=1 in the environment;
// that is only for a deliberate change of the file format, never to make a failure pass.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/command_line.h"
#include "platform/instance_info.h"
#include "config/color_df_settings.h"
#include "config/config_store.h"
#include "config/defaults.h"
#include "config/digimode_settings.h"
#include "config/fft_filter_settings.h"
#include "config/freq_marker_settings.h"
#include "config/macro_settings.h"
#include "config/side_files.h"
#include "config/user_config.h"
#include "config/winamp_plugins.h"
#include "digimodes/digimode_channels.h"
#include "media/play_list.h"
#include "platform/ini_file.h"
#include "startup_defaults.h"
#include "support/test_support.h"
#include "util/help_launcher.h"

namespace settings_golden_test {

namespace {

constexpr uint8_t kMachineFileFlags = CFG_MACHINE_SECTIONS;
constexpr uint8_t kUserFileFlags = 22;  // user sections and window layout, as at exit

constexpr const char* kDataMark = "<data>";
constexpr const char* kDateMark = "Compilation date <date>";

std::string GoldenPath(const std::string& name)
{
    return std::string(TELVORO_FIXTURES_DIR) + "/config/golden/" + name;
}

bool Writing()
{
    const char* value = std::getenv("TELVORO_WRITE_GOLDEN");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    if (from.empty()) return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The build date of "Compilation date <date>" as a mark; the rest of the line stays.
std::string MarkDate(std::string text)
{
    const std::string prefix = "Compilation date ";
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        const size_t end = text.find('\n', at);
        text.replace(at, (end == std::string::npos ? text.size() : end) - at, kDateMark);
    }
    return text;
}

// The colour direction finder's record as the program starts with it.
const T_ColorDFConfig kInitialColorDF = ColorDFConfig;

// The state of a program that has just started (other tests of this program change it), then
// what the main window does before it loads the files (as the identity test of the defaults).
void StartUpDefaults()
{
    CFG_ClearUserConfig();
    std::memset(DigiModeSettings, 0, sizeof DigiModeSettings);
    std::memset(FreqMarkerState, 0, sizeof FreqMarkerState);
    ColorDFConfig = kInitialColorDF;
    HELP_BrowserCommand[0] = '\0';
    WPH_SetEnabledPlugins("");
    config_test::StartUpDefaults();
    std::memset(UserMenuTable, 0, sizeof UserMenuTable);
    PLAYLIST_Clear(&AudioPlayList);
    AudioPlayList.PlaylistName[0] = '\0';
    CFG_LoadStreamInfoCache();  // no file yet: an empty cache
}

// ---- the rich configuration ----

bool IsInteger(const std::string& text, long long* value)
{
    const auto r = std::from_chars(text.data(), text.data() + text.size(), *value);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size() &&
           *value > -1000000000LL && *value < 1000000000LL;
}

bool IsNumber(const std::string& text, double* value)
{
    const auto r = std::from_chars(text.data(), text.data() + text.size(), *value);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

std::string Shortest(double value)
{
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

// Value n of the file, changed: integers move by 1..5, other numbers by a third or more (so
// that the precision they are written with shows), texts get a suffix, empty texts a name.
// Every fourth integer gets a fraction too: a key of a double keeps it, a key of an integer
// cannot read it and takes its read default.
std::string Changed(const std::string& value, int n)
{
    long long integer = 0;
    double number = 0.0;
    if (IsInteger(value, &integer)) {
        if (n % 4 == 0) return Shortest(static_cast<double>(integer) + 0.1 + 1.0 / 3.0);
        return std::to_string(integer + 1 + n % 5);
    }
    if (IsNumber(value, &number)) return Shortest(number + (1 + n % 7) / 3.0);
    if (value.empty()) return "t" + std::to_string(n);
    return value + "_" + std::to_string(n);
}

std::string ChangedFile(const std::string& text)
{
    CIniFile ini;
    ini.LoadFromText(text);
    int n = 0;
    for (const std::string& section : ini.ReadSections()) {
        for (const std::string& key : ini.ReadSectionKeys(section)) {
            ++n;
            if (section == "ABOUT" && (key == "FormatVersion" || key == "Info1" || key == "Info2")) {
                continue;
            }
            ini.WriteString(section, key, Changed(ini.ReadString(section, key, ""), n));
        }
    }
    return ini.ToText();
}

// Keys that the defaults do not write (their sections write them only under conditions).
void AddConditionalMachineKeys(CIniFile* ini)
{
    ini->WriteString("SOUNDCARD", "NonStandardSampleRate0", "12000");
    ini->WriteString("SOUNDCARD", "Calib12000", "12001.123456789012");
    ini->WriteString("SOUNDCARD", "CalibOutput12000", "11999.25");
    ini->WriteString("EXTRA_INPUT_DEVICES", "Dev3", "hw:3");
    ini->WriteString("EXTRA_INPUT_DEVICES", "Par3", "p3");
    ini->WriteString("EXTRA_OUTPUT_DEVICES", "Dev1", "hw:out1");
    ini->WriteString("SYSTEM", "HtmlBrowser", "firefox --new-tab");
    ini->WriteString("SYSTEM", "AllowedWinampPlugins", "dsp_a.dll,dsp_b.dll");
    ini->WriteString("RADIO_CONTROL", "RadioPasswd", "\" secret \"");
    ini->WriteString("SDR_IQ", "AdcClockFrequency", "66666666.66666667");
}

void AddConditionalUserKeys(CIniFile* ini)
{
    for (const char* s : {"FFT_INPUT", "FFT_INPUT2"}) {
        ini->WriteString(s, "Same4AllChnls", "0");
        ini->WriteString(s, "NrOfSamples2", "4096");
        ini->WriteString(s, "RateDivisor2", "3");
        ini->WriteString(s, "WindowFunc2", "2");
        ini->WriteString(s, "CenterFrequency2", "1234.5678901234");
        ini->WriteString(s, "ComplexFFT2", "1");
    }
    ini->WriteString("FFT_OUTPUT", "PhysicalUnit2", "V");
    ini->WriteString("FFT_OUTPUT", "NeedPhaseInfo2", "1");
    ini->WriteString("FILTER0", "FFPluginParam2", "1.25");
    ini->WriteString("FILTER1", "FftFilterType", std::to_string(CFG_FFTF_TYPE_CUSTOM));
    ini->WriteString("FILTER1", "FftFilterOptions", std::to_string(CFG_FFTF_LIMITER));
    ini->WriteString("FILTER1", "ResponseRe", "e-6,1500000*3,-250000,7");
    ini->WriteString("FILTER1", "ResponseIm", "e-3,5,6,7");
    ini->WriteString("FILTER1", "LimiterThrsh", "e0,1,2,3,4");
    ini->WriteString("FREQ_MARKERS", "CurrValue5", "1234.5");
    ini->WriteString("WatchHistoryPlotter", "PenWidth3", "3");
    ini->WriteString("SDR_IQ", "FftCompensationFile", "comp\\sdr_iq.txt");
    ini->WriteString("DISPLAY", "WaterColorPalette2", "C:\\palettes\\old.pal");
    ini->WriteString("SR_CALIBRATOR", "RefFrequency", "11904.761904761905");
    ini->WriteString("SR_CALIBRATOR", "RefPeriodicity", "0.016666666666666666");
    ini->WriteString("SDR", "NcoFreqHz", "7050123.456789012");
}

// User menus and stream-information entries of the rich configuration.
void SetRichSideFiles()
{
    for (int i = 0; i < CFG_NUM_USER_MENU_ENTRIES; i += 3) {
        T_UserMenuEntry& entry = UserMenuTable[i];
        std::snprintf(entry.MenuText, sizeof entry.MenuText, "Menu %d", i);
        std::snprintf(entry.InfoText, sizeof entry.InfoText, "Info text %d", i);
        std::snprintf(entry.Filename, sizeof entry.Filename, "settings\\menu%d.usr", i);
    }
    std::strcpy(UserMenuTable[1].MenuText, " hidden");  // not written: no visible first character
    std::strcpy(UserMenuTable[1].Filename, "hidden.usr");
    for (int i = 0; i < 4; ++i) {
        T_StreamInfo entry{};
        std::snprintf(entry.Name, sizeof entry.Name, "http://stream.example.org:8000/s%d", i);
        entry.SampleRate = 8000.0 * (i + 1) + 1.0 / 3.0;
        entry.Channels = 1 + i % 2;
        entry.DeviceType = -5;
        entry.IQInfo = i % 2 == 0 ? 2 : 0;
        CFG_UpdateStreamInfo(entry);
    }
}

class SettingsGoldenFiles : public testing::Test {
  protected:
    void SetUp() override
    {
        savedDir_ = APP_DataFilesDirectory();
        savedFileCount_ = CmdLineAudioFileCount;
        CmdLineAudioFileCount = 0;
        APP_SetDataFilesDirectory(dir_.path());
        std::filesystem::create_directories(dir_.path() + "/configurations");
        StartUpDefaults();
    }
    void TearDown() override
    {
        CFG_LoadDefaults();
        PLAYLIST_Clear(&AudioPlayList);
        std::memset(UserMenuTable, 0, sizeof UserMenuTable);
        CmdLineAudioFileCount = savedFileCount_;
        APP_SetDataFilesDirectory(savedDir_);
        CFG_LoadStreamInfoCache();
    }

    // The fixture's text with the marks replaced by this machine's texts.
    std::string Unmarked(const std::string& text) const
    {
        return ReplaceAll(text, kDataMark, dir_.path());
    }
    std::string Marked(const std::string& text) const
    {
        return MarkDate(ReplaceAll(text, dir_.path(), kDataMark));
    }

    std::string Path(const std::string& name) const { return dir_.file(name); }
    std::string UserMenuPath() const { return dir_.file(CFG_USER_MENU_FILE); }
    std::string CachePath() const
    {
        return dir_.file(std::string("configurations/") + CFG_STREAM_INFO_CACHE_FILE);
    }

    // Saves the four files and returns them marked, in the order machine, user, menus, cache.
    struct Files {
        std::string machine, user, menus, cache;
    };
    Files SaveAll(const std::string& prefix)
    {
        Files f;
        const std::string machine = Path(prefix + "MCONFIG.INI");
        const std::string user = Path(prefix + "SETTINGS.INI");
        std::filesystem::remove(machine);
        std::filesystem::remove(user);
        std::filesystem::remove(UserMenuPath());
        EXPECT_EQ(1, CFG_SaveConfig(machine.c_str(), kMachineFileFlags));
        EXPECT_EQ(1, CFG_SaveConfig(user.c_str(), kUserFileFlags));
        EXPECT_EQ(1, CFG_SaveUserMenus());
        EXPECT_EQ(1, CFG_SaveStreamInfoCache());
        f.machine = Marked(test_support::ReadFile(machine));
        f.user = Marked(test_support::ReadFile(user));
        f.menus = Marked(test_support::ReadFile(UserMenuPath()));
        f.cache = Marked(test_support::ReadFile(CachePath()));
        return f;
    }

    // Loads the four files as the program does at start-up, the machine file first.
    void LoadAll(const Files& f, const std::string& prefix)
    {
        const std::string machine = Path(prefix + "MCONFIG.INI");
        const std::string user = Path(prefix + "SETTINGS.INI");
        test_support::WriteFile(machine, Unmarked(f.machine));
        test_support::WriteFile(user, Unmarked(f.user));
        test_support::WriteFile(UserMenuPath(), Unmarked(f.menus));
        test_support::WriteFile(CachePath(), Unmarked(f.cache));
        CFG_LoadConfig(machine.c_str(), kMachineFileFlags);
        CFG_LoadConfig(user.c_str(), kUserFileFlags);
        CFG_LoadUserMenus();
        CFG_LoadStreamInfoCache();
    }

    static Files ReadGolden(const std::string& kind)
    {
        Files f;
        f.machine = test_support::ReadFile(GoldenPath(kind + "_MCONFIG.INI"));
        f.user = test_support::ReadFile(GoldenPath(kind + "_SETTINGS.INI"));
        f.menus = test_support::ReadFile(GoldenPath(kind + "_UserDefinedMenus.ini"));
        f.cache = test_support::ReadFile(GoldenPath(kind + "_stream_info_cache.txt"));
        return f;
    }

    static void WriteGolden(const std::string& kind, const Files& f)
    {
        std::filesystem::create_directories(GoldenPath(""));
        test_support::WriteFile(GoldenPath(kind + "_MCONFIG.INI"), f.machine);
        test_support::WriteFile(GoldenPath(kind + "_SETTINGS.INI"), f.user);
        test_support::WriteFile(GoldenPath(kind + "_UserDefinedMenus.ini"), f.menus);
        test_support::WriteFile(GoldenPath(kind + "_stream_info_cache.txt"), f.cache);
    }

    // Compares file by file and names the first line that differs.
    static void ExpectSame(const Files& expected, const Files& actual)
    {
        ExpectSameText("machine file", expected.machine, actual.machine);
        ExpectSameText("user file", expected.user, actual.user);
        ExpectSameText("user-menu file", expected.menus, actual.menus);
        ExpectSameText("stream-information cache", expected.cache, actual.cache);
    }

    static void ExpectSameText(const char* what, const std::string& a, const std::string& b)
    {
        ASSERT_FALSE(a.empty()) << what << ": no fixture";
        if (a == b) return;
        const auto linesA = test_support::SplitLines(a);
        const auto linesB = test_support::SplitLines(b);
        size_t i = 0;
        while (i < linesA.size() && i < linesB.size() && linesA[i] == linesB[i]) ++i;
        ADD_FAILURE() << what << " differs from line " << i + 1 << ": \""
                      << (i < linesA.size() ? linesA[i] : "<end>") << "\" became \""
                      << (i < linesB.size() ? linesB[i] : "<end>") << "\"";
    }

    // Builds the rich configuration from its base fixture (the defaults as they were when the
    // rich configuration was made: a changed default must not move every value derived from
    // it) and returns its saved files.
    Files SaveRichConfiguration()
    {
        const Files defaults = ReadGolden("rich_base");
        CIniFile machine;
        machine.LoadFromText(ChangedFile(defaults.machine));
        AddConditionalMachineKeys(&machine);
        CIniFile user;
        user.LoadFromText(ChangedFile(defaults.user));
        AddConditionalUserKeys(&user);
        Files changed;
        changed.machine = machine.ToText();
        changed.user = user.ToText();
        changed.menus = defaults.menus;
        changed.cache = defaults.cache;
        LoadAll(changed, "changed_");
        SetRichSideFiles();
        return SaveAll("rich_");
    }

    test_support::TempDir dir_;
    std::string savedDir_;
    int32_t savedFileCount_ = 0;
};

TEST_F(SettingsGoldenFiles, DefaultsAreWrittenAsKept)
{
    const Files saved = SaveAll("");
    if (Writing()) WriteGolden("defaults", saved);
    ExpectSame(ReadGolden("defaults"), saved);
}

TEST_F(SettingsGoldenFiles, RichConfigurationIsWrittenAsKept)
{
    const Files saved = SaveRichConfiguration();
    if (Writing()) WriteGolden("rich", saved);
    ExpectSame(ReadGolden("rich"), saved);
}

TEST_F(SettingsGoldenFiles, DefaultsLoadedAndSavedAreTheSameBytes)
{
    const Files golden = ReadGolden("defaults");
    LoadAll(golden, "");
    ExpectSame(golden, SaveAll("again_"));
}

TEST_F(SettingsGoldenFiles, RichConfigurationLoadedAndSavedIsTheSameBytes)
{
    const Files golden = ReadGolden("rich");
    LoadAll(golden, "");
    ExpectSame(golden, SaveAll("again_"));
}

}  // namespace

}  // namespace settings_golden_test
