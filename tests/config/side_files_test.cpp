// The user-menu file and the stream-information cache, on real files in a temporary data
// folder.
#include "config/side_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "config/section_io.h"
#include "config/user_config.h"
#include "platform/ini_file.h"
#include "platform/instance_info.h"
#include "support/test_support.h"

namespace side_files_test {

namespace {

using test_support::ReadFile;
using test_support::WriteFile;

class SideFiles : public testing::Test {
  protected:
    void SetUp() override
    {
        savedDir_ = APP_DataFilesDirectory();
        APP_SetDataFilesDirectory(dir_.path());
        std::filesystem::create_directory(dir_.file("configurations"));
        std::memset(UserMenuTable, 0, sizeof UserMenuTable);
        CFG_LoadStreamInfoCache();  // no file yet: empty
    }
    void TearDown() override
    {
        std::memset(UserMenuTable, 0, sizeof UserMenuTable);
        std::filesystem::remove(CachePath());
        CFG_LoadStreamInfoCache();
        StreamInfoChanged = 0;
        APP_SetDataFilesDirectory(savedDir_);
    }

    std::string CachePath() const
    {
        return dir_.file("configurations/audio_stream_info_cache.txt");
    }
    std::string MenuPath() const { return dir_.file("Telvoro_UserDefinedMenus.ini"); }

    static T_StreamInfo Entry(const std::string& name, double rate, int32_t channels = 2,
                              int32_t type = -5, int32_t iq = 0)
    {
        T_StreamInfo e{};
        cfg_io::CopyText(e.Name, sizeof e.Name, name);
        e.SampleRate = rate;
        e.Channels = channels;
        e.DeviceType = type;
        e.IQInfo = iq;
        return e;
    }
    static void SetMenu(int i, const char* menuText, const char* infoText, const char* fileName)
    {
        T_UserMenuEntry& e = UserMenuTable[i];
        cfg_io::CopyText(e.MenuText, sizeof e.MenuText, menuText);
        cfg_io::CopyText(e.InfoText, sizeof e.InfoText, infoText);
        cfg_io::CopyText(e.Filename, sizeof e.Filename, fileName);
    }

    test_support::TempDir dir_;
    std::string savedDir_;
};

constexpr const char* kHeader =
    "// Audio Stream- and Device- Info saved by Telvoro.\r\n"
    "// Format: Stream URL or device name, sampling rate, channels, device type, I/Q info.\r\n"
    "// One line per device.  No need for bloated XML.  This file can safely be deleted.\r\n";

// ---- stream-information cache ----

TEST_F(SideFiles, CacheLineFormsLoadAndSaveBack)
{
    WriteFile(CachePath(),
              std::string(kHeader) +
                  "\"http://stream.example.org:8000/vlf6\",44100,2,-5,0\r\n"
                  "/ a comment of another kind\n"
                  "\"name only\"\n"
                  "no quoted name,48000,1,-1,0\n"
                  "\"/dev/ttyUSB0\" , 2000.5 ,  1 , -6 ,2\n"
                  "\"rate and channels\",96000,2\n"
                  "\"big\",1e+12,99999999,123456789,0\n"
                  "\"hex\",8000,0x1F111111,2\n");
    ASSERT_EQ(CFG_LoadStreamInfoCache(), 1);
    EXPECT_EQ(StreamInfoChanged, 0);

    struct Expected {
        const char* name;
        double rate;
        int32_t channels, type, iq;
    };
    const Expected expected[] = {
        {"http://stream.example.org:8000/vlf6", 44100.0, 2, -5, 0},
        {"name only", 0.0, 0, 0, 0},
        {"/dev/ttyUSB0", 2000.5, 1, -6, 2},
        {"rate and channels", 96000.0, 2, 0, 0},
        {"big", 1e12, 99999999, 12345678, 0},  // at most 8 digits
        {"hex", 8000.0, 0, 0, 0},              // decimal only: the "0x" ends the line's fields
    };
    for (const Expected& e : expected) {
        T_StreamInfo found{};
        ASSERT_EQ(CFG_FindStreamInfo(e.name, &found), 1) << e.name;
        EXPECT_EQ(found.SampleRate, e.rate) << e.name;
        EXPECT_EQ(found.Channels, e.channels) << e.name;
        EXPECT_EQ(found.DeviceType, e.type) << e.name;
        EXPECT_EQ(found.IQInfo, e.iq) << e.name;
    }
    EXPECT_EQ(CFG_FindStreamInfo("no quoted name", nullptr), 0);
    EXPECT_EQ(CFG_FindStreamInfo("HTTP://STREAM.EXAMPLE.ORG:8000/VLF6", nullptr), 0);

    ASSERT_EQ(CFG_SaveStreamInfoCache(), 1);
    EXPECT_EQ(ReadFile(CachePath()), std::string(kHeader) +
                                         "\"http://stream.example.org:8000/vlf6\",44100,2,-5,0\r\n"
                                         "\"name only\",0,0,0,0\r\n"
                                         "\"/dev/ttyUSB0\",2000.5,1,-6,2\r\n"
                                         "\"rate and channels\",96000,2,0,0\r\n"
                                         // as "%.12lg" writes it
                                         "\"big\",1e+12,99999999,12345678,0\r\n"
                                         "\"hex\",8000,0,0,0\r\n");
}

// A name longer than the field is cut between characters, so the saved file is UTF-8 and
// reads back the same.
TEST_F(SideFiles, LongNamesAreCutBetweenCharacters)
{
    std::string name;
    for (int i = 0; i < 200; ++i) name += "\xC3\xA4";  // 400 bytes
    WriteFile(CachePath(), "\"" + name + "\",8000,1,-5,0\r\n");
    ASSERT_EQ(CFG_LoadStreamInfoCache(), 1);
    const std::string kept = name.substr(0, 254);  // 255 would end inside a character
    T_StreamInfo found{};
    ASSERT_EQ(CFG_FindStreamInfo(kept.c_str(), &found), 1);
    EXPECT_EQ(found.SampleRate, 8000.0);
    ASSERT_EQ(CFG_SaveStreamInfoCache(), 1);
    const std::string first = ReadFile(CachePath());
    ASSERT_EQ(CFG_LoadStreamInfoCache(), 1);
    ASSERT_EQ(CFG_SaveStreamInfoCache(), 1);
    EXPECT_EQ(ReadFile(CachePath()), first);
    EXPECT_EQ(CFG_FindStreamInfo(kept.c_str(), nullptr), 1);

    // The same through an update.
    T_StreamInfo update = Entry("", 1.0);
    std::memcpy(update.Name, name.data(), sizeof update.Name);  // no terminator at all
    CFG_UpdateStreamInfo(update);
    ASSERT_EQ(CFG_FindStreamInfo(kept.c_str(), &found), 1);
    EXPECT_EQ(found.SampleRate, 1.0);
}

TEST_F(SideFiles, CacheRoundTripKeepsEveryEntry)
{
    const std::vector<T_StreamInfo> entries = {
        Entry("http://a.example.org/s1", 48000.0),
        Entry("rawtcp://10.0.0.2:4000", 2048000.0, 2, -5, 2),
        Entry("/dev/ttyACM0", 1234.56789012, 1, -6, 0),
        Entry("COM7", 9600.0, 1, -6, 0),
        Entry("tcp://[::1]:5000", 0.125, 4, -7, 0),
    };
    for (const T_StreamInfo& e : entries) CFG_UpdateStreamInfo(e);
    EXPECT_EQ(StreamInfoChanged, 1);
    ASSERT_EQ(CFG_SaveStreamInfoCache(), 1);
    const std::string first = ReadFile(CachePath());

    ASSERT_EQ(CFG_LoadStreamInfoCache(), 1);
    EXPECT_EQ(StreamInfoChanged, 0);
    for (const T_StreamInfo& e : entries) {
        T_StreamInfo found{};
        ASSERT_EQ(CFG_FindStreamInfo(e.Name, &found), 1) << e.Name;
        EXPECT_EQ(found.SampleRate, e.SampleRate) << e.Name;
        EXPECT_EQ(found.Channels, e.Channels) << e.Name;
        EXPECT_EQ(found.DeviceType, e.DeviceType) << e.Name;
        EXPECT_EQ(found.IQInfo, e.IQInfo) << e.Name;
    }
    ASSERT_EQ(CFG_SaveStreamInfoCache(), 1);
    EXPECT_EQ(ReadFile(CachePath()), first);
}

TEST_F(SideFiles, TheHundredAndFirstEntryDropsTheOldest)
{
    for (int i = 0; i < CFG_STREAM_INFO_CACHE_SIZE; ++i) {
        CFG_UpdateStreamInfo(Entry("http://s.example.org/" + std::to_string(i), 1000.0 + i));
    }
    ASSERT_EQ(CFG_FindStreamInfo("http://s.example.org/0", nullptr), 1);
    CFG_UpdateStreamInfo(Entry("http://s.example.org/new", 5.0));
    EXPECT_EQ(CFG_FindStreamInfo("http://s.example.org/0", nullptr), 0);
    EXPECT_EQ(CFG_FindStreamInfo("http://s.example.org/1", nullptr), 1);
    EXPECT_EQ(CFG_FindStreamInfo("http://s.example.org/new", nullptr), 1);

    // The file keeps the order: the oldest left first, the new one last.
    ASSERT_EQ(CFG_SaveStreamInfoCache(), 1);
    const std::vector<std::string> lines = test_support::SplitLines(ReadFile(CachePath()));
    ASSERT_EQ(lines.size(), 3u + CFG_STREAM_INFO_CACHE_SIZE);
    EXPECT_EQ(lines[3], "\"http://s.example.org/1\",1001,2,-5,0\r");
    EXPECT_EQ(lines.back(), "\"http://s.example.org/new\",5,2,-5,0\r");

    // Loading reads at most 100 entries.
    WriteFile(CachePath(), ReadFile(CachePath()) + "\"one too many\",1,1,1,1\r\n");
    ASSERT_EQ(CFG_LoadStreamInfoCache(), 1);
    EXPECT_EQ(CFG_FindStreamInfo("one too many", nullptr), 0);
    EXPECT_EQ(CFG_FindStreamInfo("http://s.example.org/new", nullptr), 1);
}

TEST_F(SideFiles, UpdatesMarkTheCacheChangedOnlyWhenSomethingChanged)
{
    CFG_UpdateStreamInfo(Entry("http://a", 48000.0));
    ASSERT_EQ(CFG_SaveStreamInfoCache(), 1);
    ASSERT_EQ(CFG_LoadStreamInfoCache(), 1);
    ASSERT_EQ(StreamInfoChanged, 0);

    CFG_UpdateStreamInfo(Entry("http://a", 48000.0));  // the same again
    EXPECT_EQ(StreamInfoChanged, 0);
    const struct {
        T_StreamInfo update;
    } changes[] = {
        {Entry("http://a", 44100.0)},
        {Entry("http://a", 44100.0, 1)},
        {Entry("http://a", 44100.0, 1, -6)},
        {Entry("http://a", 44100.0, 1, -6, 2)},
    };
    for (const auto& c : changes) {
        StreamInfoChanged = 0;
        CFG_UpdateStreamInfo(c.update);
        EXPECT_EQ(StreamInfoChanged, 1);
        T_StreamInfo found{};
        ASSERT_EQ(CFG_FindStreamInfo("http://a", &found), 1);
        EXPECT_EQ(found.SampleRate, c.update.SampleRate);
        EXPECT_EQ(found.IQInfo, c.update.IQInfo);
    }
    StreamInfoChanged = 0;
    CFG_UpdateStreamInfo(Entry("http://b", 1.0));  // a new one
    EXPECT_EQ(StreamInfoChanged, 1);
    StreamInfoChanged = 0;
    CFG_UpdateStreamInfo(Entry("", 1.0));  // nameless: nothing to keep
    EXPECT_EQ(StreamInfoChanged, 0);
}

TEST_F(SideFiles, MissingCacheFileLoadsEmpty)
{
    CFG_UpdateStreamInfo(Entry("http://a", 48000.0));
    StreamInfoChanged = 1;
    EXPECT_EQ(CFG_LoadStreamInfoCache(), 0);
    EXPECT_EQ(CFG_FindStreamInfo("http://a", nullptr), 0);
    EXPECT_EQ(StreamInfoChanged, 0);
    // Only comments: loads, but reports that nothing was read.
    WriteFile(CachePath(), kHeader);
    EXPECT_EQ(CFG_LoadStreamInfoCache(), 0);
}

TEST_F(SideFiles, CacheSaveFailsWithoutItsFolder)
{
    std::filesystem::remove_all(dir_.file("configurations"));
    CFG_UpdateStreamInfo(Entry("http://a", 48000.0));
    EXPECT_EQ(CFG_SaveStreamInfoCache(), 0);
}

// The sound thread asks for a stream's rate while the main thread updates the cache: every
// entry it finds is whole, never half moved.
TEST_F(SideFiles, CacheMayBeReadByOtherThreads)
{
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            for (int i = 0; i < 200; i += 7) {
                const std::string name = "http://other/" + std::to_string(i);
                T_StreamInfo found{};
                if (CFG_FindStreamInfo(name.c_str(), &found) == 1 &&
                    (found.SampleRate != 1000.0 + i || found.Channels != 2 ||
                     name != found.Name)) {
                    ++torn;
                }
            }
        }
    });
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 200; ++i) {
            CFG_UpdateStreamInfo(Entry("http://other/" + std::to_string(i), 1000.0 + i));
        }
    }
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

// ---- user menus ----

TEST_F(SideFiles, UserMenusRoundTrip)
{
    SetMenu(0, "Slow CW 10 s", "QRSS on 137 kHz", "/home/op/settings/qrss10.usr");
    SetMenu(3, "\xC3\x9C" "bung", "UTF-8 first letter", "configurations/ubung.usr");
    SetMenu(9, "Last", "", "last.usr");
    ASSERT_EQ(CFG_SaveUserMenus(), 1);

    CIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(MenuPath()));
    EXPECT_EQ(ini.ReadString("ABOUT", "Info1", ""),
              "User-defined content of Telvoro's \"Quick Settings\" menu");
    EXPECT_EQ(ini.ReadString("ABOUT", "Info2", "").rfind("Compilation date ", 0), 0u);
    EXPECT_TRUE(ini.SectionExists("USER_MENU0"));
    EXPECT_FALSE(ini.SectionExists("USER_MENU1"));
    EXPECT_TRUE(ini.SectionExists("USER_MENU3"));
    EXPECT_TRUE(ini.SectionExists("USER_MENU9"));

    std::memset(UserMenuTable, 0, sizeof UserMenuTable);
    CFG_LoadUserMenus();
    EXPECT_STREQ(UserMenuTable[0].MenuText, "Slow CW 10 s");
    EXPECT_STREQ(UserMenuTable[0].InfoText, "QRSS on 137 kHz");
    EXPECT_STREQ(UserMenuTable[0].Filename, "/home/op/settings/qrss10.usr");
    EXPECT_STREQ(UserMenuTable[3].MenuText, "\xC3\x9C" "bung");
    EXPECT_STREQ(UserMenuTable[9].Filename, "last.usr");
    EXPECT_STREQ(UserMenuTable[1].MenuText, "");
}

TEST_F(SideFiles, EntriesThatBeginInvisiblyAreNotWritten)
{
    const struct {
        const char* menuText;
        const char* fileName;
        bool written;
    } cases[] = {
        {"Menu", "a.usr", true},      {" Menu", "a.usr", false}, {"Menu", " a.usr", false},
        {"", "a.usr", false},         {"Menu", "", false},       {"\tMenu", "a.usr", false},
        {"\x7F" "x", "a.usr", true},  {"\xC3\xA9t\xC3\xA9", "a.usr", true},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(MenuPath());
        std::memset(UserMenuTable, 0, sizeof UserMenuTable);
        SetMenu(2, c.menuText, "info", c.fileName);
        ASSERT_EQ(CFG_SaveUserMenus(), 1);
        CIniFile ini;
        ASSERT_TRUE(ini.LoadFromFile(MenuPath()));
        EXPECT_EQ(ini.SectionExists("USER_MENU2"), c.written)
            << '"' << c.menuText << "\" \"" << c.fileName << '"';
    }
}

TEST_F(SideFiles, SectionsOfEmptiedEntriesStayInTheFile)
{
    SetMenu(1, "Kept", "info", "kept.usr");
    ASSERT_EQ(CFG_SaveUserMenus(), 1);
    std::memset(UserMenuTable, 0, sizeof UserMenuTable);
    ASSERT_EQ(CFG_SaveUserMenus(), 1);
    CFG_LoadUserMenus();
    EXPECT_STREQ(UserMenuTable[1].MenuText, "Kept");
}

TEST_F(SideFiles, LoadingUserMenus)
{
    WriteFile(MenuPath(),
              "[USER_MENU4]\r\n"
              "MenuText=" + std::string(80, 'M') + "\r\n"
              "InfoText=info\r\n"
              "Filename=configurations\\old_windows.usr\r\n");
    SetMenu(4, "before", "old info", "before.usr");
    SetMenu(5, "untouched", "info of 5", "five.usr");
    CFG_LoadUserMenus();
    EXPECT_EQ(std::string(UserMenuTable[4].MenuText), std::string(64, 'M'));  // 64 characters
    EXPECT_STREQ(UserMenuTable[4].InfoText, "info");
    EXPECT_STREQ(UserMenuTable[4].Filename, "configurations/old_windows.usr");
    // Keys missing: caption and file stay, the description is cleared.
    EXPECT_STREQ(UserMenuTable[5].MenuText, "untouched");
    EXPECT_STREQ(UserMenuTable[5].InfoText, "");
    EXPECT_STREQ(UserMenuTable[5].Filename, "five.usr");

    std::filesystem::remove(MenuPath());
    CFG_LoadUserMenus();
    EXPECT_EQ(std::string(UserMenuTable[4].MenuText), std::string(64, 'M'));
    EXPECT_STREQ(UserMenuTable[4].InfoText, "");
}

}  // namespace

}  // namespace side_files_test
