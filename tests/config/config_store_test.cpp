// The configuration store: which sections a load or save touches, the [ABOUT] headers and
// format versions, files made on Windows and by the oldest format, what a rewrite keeps, the
// bookkeeping of saved machine settings, failures, file modes, and the file as another INI
// reader sees it.
#include "config/config_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "config/machine_config.h"
#include "config/user_config.h"
#include "platform/ini_file.h"
#include "platform/instance_info.h"
#include "support/german_locale.h"
#include "support/test_support.h"
#include "util/crc16.h"
#include "util/error_history.h"

namespace config_store_test {

namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;
using testing::ElementsAre;
using testing::HasSubstr;

// Short names for the section flags. They are bits, so a test ORs several together to load or save
// more than one group of sections in one call.
constexpr uint8_t kMachine = CFG_MACHINE_SECTIONS;
constexpr uint8_t kUser = CFG_USER_SECTIONS;
constexpr uint8_t kLayout = CFG_WINDOW_LAYOUT;

// Returns the fixture's bytes unchanged. Tests write them into their own folder first, so a save
// under test never rewrites the source fixture.
std::string Fixture(const char* name)
{
    return ReadFile(std::string(TELVORO_FIXTURES_DIR) + "/config/" + name);
}

// Takes the CRC over the raw bytes of the whole structure, as the store's own bookkeeping must for
// the comparisons with MConfigSavedCrc to hold. A changed byte in any field, padding included,
// counts as a difference.
uint32_t MachineCrc()
{
    return static_cast<uint32_t>(UTL_CRC16(&MConfig, sizeof MConfig));
}

// Reads until the history has no further entry and returns the texts in reading order. SetUp calls
// it for the emptying alone, so a later call in a test sees just what that test caused.
std::vector<std::string> DrainErrorHistory()
{
    std::vector<std::string> texts;
    T_ErrorHistoryEntry entry{};
    while (DEBUG_ReadErrorHistory(&entry)) texts.push_back(entry.sz511Text);
    return texts;
}

// Every section and key of a file with its value.
using IniContents = std::map<std::string, std::map<std::string, std::string>>;

// Flattens a file into nested maps, so two files compare equal whatever the order of their
// sections and keys. A section without keys leaves no entry here; SectionExists is the test for
// one of those.
IniContents ContentsOf(const CIniFile& ini)
{
    IniContents contents;
    for (const std::string& section : ini.ReadSections()) {
        for (const std::string& key : ini.ReadSectionKeys(section)) {
            contents[section][key] = ini.ReadString(section, key, "");
        }
    }
    return contents;
}

// A failed load is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value. The caller then goes on with whatever the reader holds.
IniContents ContentsOfFile(const std::string& path)
{
    CIniFile ini;
    EXPECT_TRUE(ini.LoadFromFile(path));
    return ContentsOf(ini);
}

// Masks off the file type and keeps the permission bits with setuid, setgid and sticky. If stat
// fails, the zeroed structure gives mode 0, which matches none of the modes the tests expect.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// The configuration lives in global variables shared by all tests of the process, so each test
// starts from defaults set here and works in a temporary folder of its own.
class ConfigStore : public testing::Test {
protected:
    void SetUp() override
    {
        // Both structures are reset, not just the one a test loads, because a key missing from a
        // file may leave the current value standing. The history is drained last, so messages from
        // the resets are dropped as well.
        CFG_LoadMachineDefaults();
        CFG_ClearUserConfig();
        CfgFormatVersion = 2;
        MConfigModified = 0;
        DrainErrorHistory();
    }

    // Copies a fixture into the test's folder under the name the test wants and returns the full
    // path, which can then be loaded and overwritten freely.
    std::string WriteFixture(const char* fixture, const char* name)
    {
        const std::string path = dir_.file(name);
        WriteFile(path, Fixture(fixture));
        return path;
    }

    TempDir dir_;
};

// --- Golden files ---

TEST_F(ConfigStore, LoadsAMachineFileWithCrLf)
{
    // The string comparisons also prove that the carriage return is dropped: a value read with its
    // line end would be "/dev/ttyUSB0\r" and differ.
    const std::string path = WriteFixture("mconfig_crlf.ini", "MCONFIG.INI");
    CFG_LoadConfig(path.c_str(), kMachine);
    EXPECT_STREQ("/home/op/telvoro/wspr.usr", MConfig.RecentFiles[1]);
    EXPECT_STREQ("/dev/ttyUSB0", MConfig.SerialPorts[0].FullPortName);
    EXPECT_EQ(19200, MConfig.SerialPorts[0].Baudrate);
    EXPECT_EQ(148, MConfig.RadioAddress);
    // The password holds '=', ';' and '#'. Only the first '=' of the line separates key and value,
    // and neither ';' nor '#' starts a comment inside a value.
    EXPECT_STREQ("s3cr=t;#x", MConfig.RadioPasswd);
    EXPECT_EQ(1, MConfig.StopBuggingMe);
    EXPECT_EQ(3600.0, MConfig.SecondsAddedToUTC_for_Display);
    EXPECT_EQ(0.125, MConfig.DailyRtcError);
    EXPECT_EQ(256, MConfig.MaxSpectrumBufferSize_RAM_MB);
    EXPECT_STREQ("/var/tmp/spectrum.bin", MConfig.SpectrumBufferFileName);
    EXPECT_EQ(2, CfgFormatVersion);
    // Loading the machine sections also renews the saved CRC, so settings fresh from the file do
    // not count as changed.
    EXPECT_EQ(MachineCrc(), MConfigSavedCrc);
}

TEST_F(ConfigStore, LoadsAUserFileWithLf)
{
    const std::string path = WriteFixture("settings_lf.ini", "SETTINGS.INI");
    // Main window and configuration window positions are both checked below, so the load has to
    // reach the layout sections as well as the user ones.
    CFG_LoadConfig(path.c_str(), kUser | kLayout | 4);
    EXPECT_EQ(10, UConfig.MainWindow.Left);
    EXPECT_EQ(20, UConfig.MainWindow.Top);
    EXPECT_EQ(800, UConfig.MainWindow.Width);
    EXPECT_EQ(600, UConfig.MainWindow.Height);
    EXPECT_EQ(1, UConfig.ShowWindowsInTaskBar);
    EXPECT_EQ(300, UConfig.ConfigWindow.Left);
    EXPECT_EQ(480, UConfig.ConfigWindow.Height);
}

TEST_F(ConfigStore, WindowsMadeFileReadsAsUtf8AndKeepsItsPaths)
{
    const std::string path = WriteFixture("mconfig_windows.ini", "MCONFIG.INI");
    CFG_LoadConfig(path.c_str(), kMachine);
    // Windows-1252 letters arrive as UTF-8; backslash paths are left to the code that opens them.
    EXPECT_STREQ("C:\\Programme\\Telvoro\\Gr\xC3\xBC\xC3\x9F" "e.usr", MConfig.RecentFiles[0]);
    // The relative path keeps its ".." and its backslashes: loading neither resolves nor converts
    // it.
    EXPECT_STREQ("..\\settings\\cw.usr", MConfig.RecentFiles[1]);
    EXPECT_STREQ("J\xC3\xB6rg", MConfig.RadioUserID);
    // The three bytes E2 80 93 are an en dash. Windows-1252 has it at 0x96, where Latin-1 has a
    // control character, so this value tells the two code pages apart.
    EXPECT_STREQ("D:\\Daten\\Spektrum \xE2\x80\x93 Puffer.bin", MConfig.SpectrumBufferFileName);

    // Written back, the whole file is UTF-8 with LF line ends.
    ASSERT_EQ(1, CFG_SaveConfig(path.c_str(), kMachine));
    const std::string text = ReadFile(path);
    // The literal is split after \x9F because a hex escape takes all hex digits that follow, and
    // the 'e' of "e.usr" would become part of it.
    EXPECT_THAT(text, HasSubstr("File0=C:\\Programme\\Telvoro\\Gr\xC3\xBC\xC3\x9F" "e.usr\n"));
    EXPECT_EQ(std::string::npos, text.find('\r'));
    // 0xFC is the u umlaut in Windows-1252 and never occurs in valid UTF-8, so finding it would
    // mean a letter was written back unconverted.
    EXPECT_EQ(std::string::npos, text.find('\xFC'));
}

TEST_F(ConfigStore, OldestFormatLosesDollarsAndQuotes)
{
    const std::string text = Fixture("mconfig_oldest.ini");
    const std::string path = dir_.file("old.ini");
    WriteFile(path, text);
    CFG_LoadConfig(path.c_str(), kMachine);
    // Version 0 is what a file without a format version gets, and it switches on the stripping
    // checked below.
    EXPECT_EQ(0, CfgFormatVersion);
    EXPECT_STREQ("/dev/ttyS0", MConfig.SerialPorts[0].FullPortName);
    EXPECT_STREQ("op", MConfig.RadioUserID);
    EXPECT_STREQ("\"", MConfig.RadioPasswd);  // one quote alone is kept
    // One layer is removed, not all: the file has the text in quotes with a dollar inside them,
    // and after the quotes are gone the dollar stays. The second half of the test shows the stored
    // form.
    EXPECT_STREQ("$quoted and dollar", MConfig.SpectrumBufferFileName);
    EXPECT_STREQ("\"192.168.1.20\"", MConfig.PerseusRemoteIPAddr);
    EXPECT_EQ(4800, MConfig.SerialPorts[0].Baudrate);

    // The same values in a file of the current format are taken as they are.
    WriteFile(path, "[ABOUT]\nFormatVersion=2\n" + text);
    // Nothing is reset between the two loads. The quotes and dollars expected now were absent from
    // memory after the first load, so they must come from this one.
    CFG_LoadConfig(path.c_str(), kMachine);
    EXPECT_EQ(2, CfgFormatVersion);
    EXPECT_STREQ("\"/dev/ttyS0\"", MConfig.SerialPorts[0].FullPortName);
    EXPECT_STREQ("$op", MConfig.RadioUserID);
    EXPECT_STREQ("\"$quoted and dollar\"", MConfig.SpectrumBufferFileName);
}

// The version describes the file last read. An empty file counts as the current format, 2, while
// an [ABOUT] section without a FormatVersion key means the oldest, 0.
TEST_F(ConfigStore, FormatVersionOfTheFileRead)
{
    struct Case {
        const char* about;
        uint8_t flags;
        int32_t expected;
    };
    const Case cases[] = {
        {"", kMachine, 2},
        {"[ABOUT]\nInfo1=x\n", kMachine, 0},
        {"[ABOUT]\nInfo1=x\n", kUser, 0},
        {"[ABOUT]\nInfo1=x\nFormatVersion=1\n", kUser, 1},
        {"[ABOUT]\nFormatVersion=2\n", kMachine, 2},
        {"[ABOUT]\nInfo1=x\n", kLayout, 7},  // the window layout alone reads no header
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        const std::string path = dir_.file("v.ini");
        WriteFile(path, c.about);
        // 7 is a marker no file in the table contains. Where it is still there after the load, the
        // version was not touched, as the layout case expects.
        CfgFormatVersion = 7;
        CFG_LoadConfig(path.c_str(), c.flags);
        EXPECT_EQ(c.expected, CfgFormatVersion);
    }
}

// --- Saving ---

TEST_F(ConfigStore, RewriteKeepsUnknownKeysSectionsAndComments)
{
    const std::string path = WriteFixture("mconfig_crlf.ini", "MCONFIG.INI");
    CFG_LoadConfig(path.c_str(), kMachine);
    // One known key is changed, so the test sees a real rewrite next to the unknown entries that
    // have to survive it.
    MConfig.ConfirmExit = 0;
    ASSERT_EQ(1, CFG_SaveConfig(path.c_str(), kMachine));

    const std::string text = ReadFile(path);
    // The comment must stay directly above its section header, not merely somewhere in the file.
    // The match also needs LF line ends, although the fixture came with CR LF.
    EXPECT_THAT(text, HasSubstr("; The transceiver: an IC-7300 on its USB port.\n[RADIO_CONTROL]\n"));
    CIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path));
    EXPECT_EQ("kept as it is", ini.ReadString("SYSTEM", "NoSuchKeyInThisProgram", ""));
    EXPECT_EQ("1", ini.ReadString("SECTION_OF_A_LATER_VERSION", "Something", ""));
    EXPECT_EQ("0", ini.ReadString("SYSTEM", "ConfirmExit", ""));
    EXPECT_EQ("s3cr=t;#x", ini.ReadString("RADIO_CONTROL", "RadioPasswd", ""));
}

TEST_F(ConfigStore, ProfileSaveLeavesMachineSectionsUntouched)
{
    const std::string path = WriteFixture("mconfig_crlf.ini", "combined.usr");
    // The contents are taken before the save because the same file is overwritten in place.
    const IniContents before = ContentsOfFile(path);
    // MConfig holds the defaults, which differ from every machine value of the file.
    ASSERT_EQ(1, CFG_SaveConfig(path.c_str(), kUser | kLayout));
    const IniContents after = ContentsOfFile(path);

    // Whole sections are compared, so an added, lost or changed key would show. at() throws for a
    // missing section, which keeps two absent sections from passing as equal.
    for (const char* section : {"RECENT_FILES", "RADIO_CONTROL", "SYSTEM", "MEMORY"}) {
        EXPECT_EQ(before.at(section), after.at(section)) << section;
    }
    // The header belongs to the last save: a user save puts its own Info1 text into [ABOUT] even
    // in a file that also carries machine sections.
    EXPECT_EQ("Configuration file for Telvoro", after.at("ABOUT").at("Info1"));
    EXPECT_TRUE(after.count("MAIN_WINDOW"));
    EXPECT_TRUE(after.count("FFT_INPUT"));
}

TEST_F(ConfigStore, CombinedSaveWritesOnlyTheMachineHeader)
{
    const std::string path = dir_.file("both.ini");
    ASSERT_EQ(1, CFG_SaveConfig(path.c_str(), kMachine | kUser));
    CIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path));
    // ElementsAre checks the order too, so FormatVersion has to come first and no further key may
    // follow Info2.
    EXPECT_THAT(ini.ReadSectionKeys("ABOUT"), ElementsAre("FormatVersion", "Info1", "Info2"));
    EXPECT_EQ("2", ini.ReadString("ABOUT", "FormatVersion", ""));
    EXPECT_EQ("MACHINE-DEPENDENT configuration file for Telvoro", ini.ReadString("ABOUT", "Info1", ""));
    EXPECT_THAT(ini.ReadString("ABOUT", "Info2", ""),
                testing::MatchesRegex(std::string("Compilation date ") + test_support::kCompileDatePattern));
    // The search is case-sensitive. The machine header has "configuration" with a small c, so it
    // does not match, and a hit could only be the user header.
    EXPECT_EQ(std::string::npos, ReadFile(path).find("Configuration file for Telvoro"));
    EXPECT_TRUE(ini.SectionExists("SYSTEM"));
    EXPECT_TRUE(ini.SectionExists("FFT_INPUT"));
    EXPECT_FALSE(ini.SectionExists("MAIN_WINDOW"));  // no window-layout flag
}

// One typical section stands for each group: RADIO_CONTROL for machine, MAIN_WINDOW for layout,
// FFT_INPUT for user.
TEST_F(ConfigStore, SectionGroupsFollowTheFlags)
{
    struct Case {
        uint8_t flags;
        bool machine, layout, user;
    };
    const Case cases[] = {
        {kMachine, true, false, false},
        {kUser, false, false, true},
        {kLayout, false, true, false},
        {kUser | kLayout | 4, false, true, true},
        {kMachine | kUser | kLayout, true, true, true},
    };
    for (const Case& c : cases) {
        // The cast makes the trace print a number; a uint8_t would be printed as a character.
        SCOPED_TRACE(static_cast<int>(c.flags));
        const std::string path = dir_.file("flags.ini");
        // The file of the previous case has to go, because a save keeps sections it does not write
        // itself. With it in place, RADIO_CONTROL from the first case would still be found in the
        // second.
        std::remove(path.c_str());
        ASSERT_EQ(1, CFG_SaveConfig(path.c_str(), c.flags));
        CIniFile ini;
        ASSERT_TRUE(ini.LoadFromFile(path));
        EXPECT_EQ(c.machine, ini.SectionExists("RADIO_CONTROL"));
        EXPECT_EQ(c.layout, ini.SectionExists("MAIN_WINDOW"));
        EXPECT_EQ(c.user, ini.SectionExists("FFT_INPUT"));
        // The header goes with the machine or the user sections. A save of the window layout alone
        // writes none.
        EXPECT_EQ(c.machine || c.user, ini.SectionExists("ABOUT"));
    }
}

TEST_F(ConfigStore, SavingWhatWasLoadedReproducesTheFile)
{
    const std::string first = dir_.file("first.ini");
    const std::string second = dir_.file("second.ini");
    const std::string third = dir_.file("third.ini");
    const uint8_t all = kMachine | kUser | kLayout;
    // The values are chosen to be awkward: a negative fraction that binary represents exactly, and
    // a password with '=', ';', '#' and a quote.
    MConfig.DailyRtcError = -0.0625;
    std::snprintf(MConfig.RadioPasswd, sizeof MConfig.RadioPasswd, "p=w;#\"x");
    UConfig.MainWindow.Width = 1234;
    // The first load settles values the loaders correct; from then on the file is a fixed point.
    ASSERT_EQ(1, CFG_SaveConfig(first.c_str(), all));
    CFG_LoadConfig(first.c_str(), all);
    ASSERT_EQ(1, CFG_SaveConfig(second.c_str(), all));
    // Memory is put back to defaults, so the third file can agree with the second only through
    // what the second file holds. The load is also split into two calls, which must add up to the
    // same result as one call with all flags.
    CFG_LoadMachineDefaults();
    CFG_ClearUserConfig();
    CFG_LoadConfig(second.c_str(), kMachine);
    CFG_LoadConfig(second.c_str(), kUser | kLayout | 4);
    ASSERT_EQ(1, CFG_SaveConfig(third.c_str(), all));
    // Compares the bytes, so order, spacing and number formatting have to be stable as well as the
    // values.
    EXPECT_EQ(ReadFile(second), ReadFile(third));
    EXPECT_STREQ("p=w;#\"x", MConfig.RadioPasswd);
    EXPECT_EQ(1234, UConfig.MainWindow.Width);
}

// --- Bookkeeping of the machine settings ---

TEST_F(ConfigStore, SavedCrcFollowsLoadsAndSavesOfTheMachineSections)
{
    const std::string path = WriteFixture("mconfig_crlf.ini", "MCONFIG.INI");
    CFG_LoadConfig(path.c_str(), kMachine);
    EXPECT_EQ(MachineCrc(), MConfigSavedCrc);

    // A change shows as a differing CRC until the machine file is saved.
    MConfig.ConfirmExit ^= 1;
    EXPECT_NE(MachineCrc(), MConfigSavedCrc);
    const uint32_t beforeUserSave = MConfigSavedCrc;
    MConfigModified = 1;
    // A user save must not mark machine settings as saved. The CRC and the modified flag both
    // stay, or the pending change to ConfirmExit would be forgotten.
    ASSERT_EQ(1, CFG_SaveConfig(dir_.file("SETTINGS.INI").c_str(), kUser | kLayout | 4));
    EXPECT_EQ(beforeUserSave, MConfigSavedCrc);
    EXPECT_EQ(1, MConfigModified);
    CFG_LoadConfig(dir_.file("SETTINGS.INI").c_str(), kUser | kLayout);
    EXPECT_EQ(beforeUserSave, MConfigSavedCrc);

    // Saving the machine sections is what settles the change: the CRC is taken anew and the
    // modified flag returns to 0.
    ASSERT_EQ(1, CFG_SaveConfig(path.c_str(), kMachine));
    EXPECT_EQ(MachineCrc(), MConfigSavedCrc);
    EXPECT_EQ(0, MConfigModified);
}

TEST_F(ConfigStore, SaveClearsOnlyItsChangeRequestBit)
{
    // All 16 bits are set beforehand, so a wrongly cleared one would show. 0xFFFF without the bit
    // of value 4 is 0xFFFB.
    ConfigChangeFlags = 0xFFFF;
    ASSERT_EQ(1, CFG_SaveConfig(dir_.file("s.ini").c_str(), kUser));
    EXPECT_EQ(0xFFFBu, ConfigChangeFlags);
}

// --- Failures ---

TEST_F(ConfigStore, FailedSaveIsReportedAndChangesNothing)
{
    // The parent folder does not exist and the save does not create it, so writing fails.
    const std::string path = dir_.file("no such folder/MCONFIG.INI");
    CFG_LoadConfig(WriteFixture("mconfig_crlf.ini", "MCONFIG.INI").c_str(), kMachine);
    MConfig.ConfirmExit ^= 1;
    MConfigModified = 1;
    const uint32_t savedCrc = MConfigSavedCrc;

    EXPECT_EQ(0, CFG_SaveConfig(path.c_str(), kMachine));
    EXPECT_EQ(savedCrc, MConfigSavedCrc);  // still counts as unsaved, so exit tries again
    EXPECT_EQ(1, MConfigModified);
    // The message has to name the file and give the system's reason, and both must be in the same
    // entry.
    EXPECT_THAT(DrainErrorHistory(),
                testing::Contains(testing::AllOf(HasSubstr(path), HasSubstr("No such file or directory"))));
}

TEST_F(ConfigStore, FileThatCannotBeReadIsNotOverwritten)
{
    // A folder in place of the file: it exists, but reading it fails.
    const std::string path = dir_.file("folder.ini");
    ASSERT_EQ(0, mkdir(path.c_str(), 0755));
    // A save first reads the existing file to keep its unknown entries. When that fails it has to
    // give up, since writing on would replace contents it never saw.
    EXPECT_EQ(0, CFG_SaveConfig(path.c_str(), kUser));
    EXPECT_THAT(DrainErrorHistory(), testing::Contains(HasSubstr(path)));
    struct stat st {};
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(ConfigStore, MissingFileLoadsAsEmpty)
{
    // Neither value is a default, so the two fallbacks can be told apart: 1200 gives way to the
    // constant 9600, while 0.5 is kept because the current value serves as the default.
    MConfig.SerialPorts[0].Baudrate = 1200;
    MConfig.DailyRtcError = 0.5;
    CFG_LoadConfig(dir_.file("absent.ini").c_str(), kMachine);
    EXPECT_EQ(9600, MConfig.SerialPorts[0].Baudrate);  // constant read default
    EXPECT_EQ(0.5, MConfig.DailyRtcError);             // current-value read default
    // A file that does not exist is a normal first start, not an error, so nothing may be
    // reported.
    EXPECT_TRUE(DrainErrorHistory().empty());
}

// --- Files and folders ---

TEST_F(ConfigStore, MachineFileIsPrivate)
{
    // With this mask a file created in the usual way gets 0644, whatever the mask of the shell
    // that started the test. It applies to the whole process, so the old one is put back.
    const mode_t oldMask = umask(022);
    const std::string machine = dir_.file("MCONFIG.INI");
    const std::string user = dir_.file("SETTINGS.INI");
    const std::string existing = dir_.file("existing.ini");
    WriteFile(existing, "[SYSTEM]\nConfirmExit=1\n");
    // Sets the mode outright, so the file is readable by others before the save, which has to
    // tighten it to 0600.
    chmod(existing.c_str(), 0644);

    ASSERT_EQ(1, CFG_SaveConfig(machine.c_str(), kMachine));
    ASSERT_EQ(1, CFG_SaveConfig(user.c_str(), kUser | kLayout | 4));
    // The machine flag decides the mode even when user sections go into the same file.
    ASSERT_EQ(1, CFG_SaveConfig(existing.c_str(), kMachine | kUser));
    umask(oldMask);
    EXPECT_EQ(0600u, ModeOf(machine));
    EXPECT_EQ(0644u, ModeOf(user));
    EXPECT_EQ(0600u, ModeOf(existing));
}

TEST_F(ConfigStore, RelativeNamesUseTheDataFolderAndNeverTheCurrentOne)
{
    const std::string previous = APP_DataFilesDirectory();
    char cwdBefore[4096];
    ASSERT_NE(nullptr, getcwd(cwdBefore, sizeof cwdBefore));

    APP_SetDataFilesDirectory(dir_.path());
    // The value is saved as 1 and set to 0 before the load, so finding 1 afterwards proves that
    // both calls used the same file.
    MConfig.ConfirmExit = 1;
    const int saved = CFG_SaveConfig("relative.ini", kMachine);
    MConfig.ConfirmExit = 0;
    CFG_LoadConfig("relative.ini", kMachine);
    // The data folder is global, so it is restored before the checks that could end the test
    // early.
    APP_SetDataFilesDirectory(previous);

    char cwdAfter[4096];
    ASSERT_NE(nullptr, getcwd(cwdAfter, sizeof cwdAfter));
    EXPECT_EQ(1, saved);
    EXPECT_EQ(1, MConfig.ConfirmExit);
    EXPECT_STREQ(cwdBefore, cwdAfter);
    // Finds the file at its full path in the data folder, which rules out that both calls agreed
    // on some other place.
    EXPECT_EQ(0, access(dir_.file("relative.ini").c_str(), F_OK));
}

// --- Numbers whatever the locale ---

TEST_F(ConfigStore, GermanLocaleKeepsTheDecimalPoint)
{
    TELVORO_USE_GERMAN_NUMERIC_LOCALE();
    const std::string path = dir_.file("de.ini");
    MConfig.DailyRtcError = 1.25;
    MConfig.SdrIqAdcClockFrequency = 66666666.667;
    const int saved = CFG_SaveConfig(path.c_str(), kMachine);
    // Zeroed so that the values checked later can only come from the file.
    MConfig.DailyRtcError = 0;
    MConfig.SdrIqAdcClockFrequency = 0;
    CFG_LoadConfig(path.c_str(), kMachine);
    const double parsed = CFG_StrToFloatDef("2.5", -1);
    // A comma is not accepted as decimal separator even while the locale uses it, so the text is
    // no number and the default -1 comes back.
    const double comma = CFG_StrToFloatDef("2,5", -1);
    // The results are held in variables and checked after the locale is restored, so a failing
    // check cannot leave it set for later tests.
    test_support::RestoreNumericLocale();

    EXPECT_EQ(1, saved);
    CIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path));
    EXPECT_EQ("1.25", ini.ReadString("SYSTEM", "DailyRtcError", ""));
    // All eleven digits must be written. Six significant digits, the usual default, would give
    // 6.66667e+07 and lose the fraction.
    EXPECT_EQ("66666666.667", ini.ReadString("SDR_IQ", "AdcClockFrequency", ""));
    EXPECT_EQ(1.25, MConfig.DailyRtcError);
    EXPECT_EQ(66666666.667, MConfig.SdrIqAdcClockFrequency);
    EXPECT_EQ(2.5, parsed);
    EXPECT_EQ(-1, comma);
}

// --- Another reader of the same file ---

TEST_F(ConfigStore, PythonConfigParserReadsTheSameValues)
{
    // The command also fails where python3 is not installed, and the test is then skipped rather
    // than failed.
    if (system("python3 -c 'import configparser' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const std::string path = WriteFixture("mconfig_crlf.ini", "all.ini");
    CFG_LoadConfig(path.c_str(), kMachine);
    // "%%" is snprintf's escape for one percent sign. A percent sign and spaces around '=' are
    // things another INI reader could easily take differently.
    std::snprintf(MConfig.RecentFiles[2], sizeof MConfig.RecentFiles[2], "/home/op/Gr\xC3\xBC\xC3\x9F" "e = 100%%.usr");
    ASSERT_EQ(1, CFG_SaveConfig(path.c_str(), kMachine | kUser | kLayout));

    const std::string dump = dir_.file("dump.txt");
    // The parser's conveniences are turned off: interpolation would act on '%', and the default
    // optionxform would turn key names into lower case. strict=False lets it accept repeated
    // entries. The dump has one line per key with tabs between section, key and value.
    const std::string script =
        "import configparser, sys\n"
        "p = configparser.RawConfigParser(strict=False, interpolation=None)\n"
        "p.optionxform = str\n"
        "p.read(sys.argv[1], encoding='utf-8')\n"
        "with open(sys.argv[2], 'w', encoding='utf-8', newline='\\n') as out:\n"
        "    for s in p.sections():\n"
        "        for k, v in p.items(s):\n"
        "            out.write(s + '\\t' + k + '\\t' + v + '\\n')\n";
    WriteFile(dir_.file("dump.py"), script);
    // The quotes keep a path with blanks together as one argument in the shell.
    const std::string command = "python3 '" + dir_.file("dump.py") + "' '" + path + "' '" + dump + "'";
    ASSERT_EQ(0, system(command.c_str()));

    IniContents python;
    for (const std::string& line : test_support::SplitLines(ReadFile(dump))) {
        // The line is cut at the first two tabs, so a tab inside the value stays part of it. For
        // "SYSTEM\tConfirmExit\t0", a is 6 and b is 18, and the key is the 11 characters from
        // position 7.
        const size_t a = line.find('\t');
        const size_t b = line.find('\t', a + 1);
        python[line.substr(0, a)][line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
    }
    const IniContents ours = ContentsOfFile(path);
    // Compares both ways: a key that one reader sees and the other does not fails the test, just
    // as a differing value does.
    EXPECT_EQ(ours, python);
    EXPECT_EQ("/home/op/Gr\xC3\xBC\xC3\x9F" "e = 100%.usr", python["RECENT_FILES"]["File2"]);
}

}  // namespace

}  // namespace config_store_test
