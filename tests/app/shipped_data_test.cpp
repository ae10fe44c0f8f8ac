// The data that come with the program (colour palettes, station lists, help pages), where a
// build puts them: beside the program, whose folder is its data-files directory when it runs
// from the build folder. Each is read through the program's own readers; and a program started
// on a fresh data folder holding them reports no missing palette or list.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/program_processes.h"
#include "config/data_folders.h"
#include "config/defaults.h"
#include "config/user_config.h"
#include "display/frequency_list.h"
#include "platform/instance_info.h"
#include "support/test_support.h"
#include "util/help_launcher.h"
#include "util/palette_files.h"

namespace shipped_data_test {

namespace {

namespace fs = std::filesystem;

const std::string kBuild = TELVORO_BINARY_DIR;
const std::string kSource = std::string(TELVORO_SOURCE_DIR) + "/data";

// The names of the regular files of a folder, without their folder.
std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        if (e.is_regular_file()) names.insert(e.path().filename().string());
    }
    return names;
}

// Sets the data-files directory for one test and puts the old one back.
class DataFilesDirectory {
public:
    explicit DataFilesDirectory(const std::string& directory) : saved_(APP_DataFilesDirectory())
    {
        APP_SetDataFilesDirectory(directory);
    }
    ~DataFilesDirectory() { APP_SetDataFilesDirectory(saved_); }
    DataFilesDirectory(const DataFilesDirectory&) = delete;
    DataFilesDirectory& operator=(const DataFilesDirectory&) = delete;

private:
    std::string saved_;
};

}  // namespace

// Every shipped file is in the build folder with the content of its source.
TEST(ShippedData, TheBuildPutsEachDataFolderBesideTheProgram)
{
    for (const char* folder : {"palettes", "frequencies", "html"}) {
        const std::set<std::string> shipped = FilesIn(kSource + "/" + folder);
        ASSERT_FALSE(shipped.empty()) << folder;
        for (const std::string& name : shipped) {
            const std::string built = kBuild + "/" + folder + "/" + name;
            ASSERT_TRUE(fs::is_regular_file(built)) << built;
            if (std::string(folder) != "palettes") {  // a palette may be saved by a run of the program
                EXPECT_EQ(test_support::ReadFile(built), test_support::ReadFile(kSource + "/" + folder + "/" + name))
                    << built;
            }
        }
    }
}

// Each context of the help table finds its page in the installed help folder, and the anchor
// it names is a target in that page.
TEST(ShippedData, EveryHelpContextHasItsPageAndAnchor)
{
    int rows = 0;
    for (const T_HelpContext* row = HELP_ContextTable; row->Number > 0; ++row, ++rows) {
        const std::string page = kBuild + "/html/" + row->Page;
        const std::string text = test_support::ReadFile(page);
        ASSERT_FALSE(text.empty()) << row->Number << " " << page;
        EXPECT_NE(text.find("<title>"), std::string::npos) << page;
        if (row->Anchor[0] != '\0') {
            EXPECT_NE(text.find("id=\"" + std::string(row->Anchor) + "\""), std::string::npos)
                << row->Number << " " << row->Page << "#" << row->Anchor;
        }
    }
    EXPECT_GT(rows, 100);
}

// Each palette loads through the palette reader and sets all 256 entries; the palettes that the
// defaults and the presets name are among them.
TEST(ShippedData, EachPaletteLoadsWithAllItsEntries)
{
    DataFilesDirectory directory(kSource);
    const std::set<std::string> files = FilesIn(kSource + "/palettes");
    for (const char* named : {"sunrise", "stereo3d_cyan_red", "Blue2Red2Yellow"}) {
        EXPECT_EQ(files.count(std::string(named) + ".pal"), 1u) << named;
    }
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fs::path(name).extension(), ".pal");
        T_LogPalette palette{};
        for (T_PaletteEntry& e : palette.palPalEntry) e = T_PaletteEntry{1, 2, 3, 0xAA};
        ASSERT_EQ(GRAF_LoadPaletteFile((kSource + "/palettes/" + name).c_str(), &palette), 1);
        EXPECT_EQ(palette.palVersion, 768);
        EXPECT_EQ(palette.palNumEntries, 256);
        for (const T_PaletteEntry& e : palette.palPalEntry) ASSERT_EQ(e.peFlags, 0);  // every entry was read
        const T_PaletteEntry& low = palette.palPalEntry[0];
        const T_PaletteEntry& high = palette.palPalEntry[255];
        EXPECT_TRUE(low.peRed != high.peRed || low.peGreen != high.peGreen || low.peBlue != high.peBlue);
    }
    // The waterfall's default palette: dark for weak signals, bright for strong ones.
    T_LogPalette sunrise{};
    ASSERT_EQ(GRAF_LoadPaletteFile(CFG_GetPaletteFilePath("sunrise").c_str(), &sunrise), 1);
    const auto sum = [](const T_PaletteEntry& e) { return e.peRed + e.peGreen + e.peBlue; };
    EXPECT_LT(sum(sunrise.palPalEntry[0]), 30);
    EXPECT_GT(sum(sunrise.palPalEntry[255]), 700);
}

// The palette that the factory settings name is the shipped file itself, not a path built twice.
TEST(ShippedData, TheDefaultPaletteSettingNamesTheShippedFile)
{
    DataFilesDirectory directory(kBuild);
    const T_UConfig saved = UConfig;
    CFG_SetUserDefaults();
    const std::string setting = UConfig.Display[0].Section[0].WaterColorPalette;
    UConfig = saved;
    EXPECT_EQ(CFG_ResolvePaletteFile(setting), kBuild + "/palettes/sunrise.pal");
    EXPECT_TRUE(fs::is_regular_file(CFG_ResolvePaletteFile(setting))) << setting;
}

// A palette setting in each form the program writes names one file.
TEST(ShippedData, PaletteSettingsResolveToOneFile)
{
    DataFilesDirectory directory("/data/dir");
    const struct {
        const char* setting;
        const char* file;
    } cases[] = {
        {"sunrise", "/data/dir/palettes/sunrise.pal"},
        {"sunrise.pal", "/data/dir/palettes/sunrise.pal"},
        {"SUNRISE.PAL", "/data/dir/palettes/SUNRISE.pal"},
        {"/data/dir/palettes/sunrise.pal", "/data/dir/palettes/sunrise.pal"},
        {"/elsewhere/mine.pal", "/elsewhere/mine.pal"},
        {"palettes/RDFHueValues.pal", "/data/dir/palettes/RDFHueValues.pal"},
        {"palettes\\RDFHueValues.pal", "/data/dir/palettes/RDFHueValues.pal"},
        {"../shared/x.pal", "/data/dir/../shared/x.pal"},
    };
    for (const auto& c : cases) EXPECT_EQ(CFG_ResolvePaletteFile(c.setting), c.file) << c.setting;
}

// The station lists load through the list reader with their stations; the beacon list is an
// empty template with a headline, so it adds nothing and reports nothing.
TEST(ShippedData, EachStationListLoads)
{
    DataFilesDirectory directory(kBuild);
    const struct {
        const char* list;
        int entries;
        double frequency;  // Hz of one entry that must be there
        const char* call;
    } cases[] = {
        {"frequencies/default.txt", 27, 77500.0, "DCF77"},
        {"frequencies\\default.txt", 27, 16400.0, "JXN"},
        {"frequencies/piano_key_notes.txt", 88, 440.0, "A4"},
        {"frequencies/Eu_NDB_list.txt", 0, 0.0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(FREQLIST_LoadFiles(c.list), c.entries);
        if (c.call == nullptr) continue;
        const T_FREQ_LIST_ENTRY* e = FREQLIST_FindFrequency(c.frequency - 0.001);
        ASSERT_NE(e, nullptr);
        EXPECT_NEAR(e->frequency, c.frequency, 0.001);
        EXPECT_STREQ(e->callSign, c.call);
    }
    const T_UConfig saved = UConfig;
    CFG_SetUserDefaults();
    const std::string defaults = UConfig.FrequencyListFile;
    UConfig = saved;
    EXPECT_EQ(FREQLIST_LoadFiles(defaults.c_str()), 27) << defaults;
    const T_FREQ_LIST_ENTRY* rbu = FREQLIST_FindFrequency(66000.0);
    ASSERT_NE(rbu, nullptr);
    EXPECT_STREQ(rbu->callSign, "RBU");
    EXPECT_NEAR(rbu->frequency, 66666.0, 0.001);
    EXPECT_STREQ(rbu->stationName, "Taldom");
    EXPECT_STREQ(rbu->country, "RUS");
    FREQLIST_Free();
}

// The program started on a fresh data folder that holds what the build installed loads its
// default palette and station lists without an error.
class FreshStart : public program_processes::ProgramProcesses {};

TEST_F(FreshStart, FindsItsPalettesAndListsInTheDataFolder)
{
    for (const char* folder : {"palettes", "frequencies", "html"}) {
        fs::copy(kBuild + "/" + folder, data_.file(folder), fs::copy_options::recursive);
    }
    const pid_t pid = Launch({"/debugging"});
    ASSERT_GT(pid, 0);
    const std::string logFile = data_.file("debug_run_log.txt");
    std::string log;
    // Long enough for a sanitized program on a loaded machine to reach the end of its start.
    for (int i = 0; i < 2400; ++i) {
        log = test_support::ReadFile(logFile);
        if (log.find("Winamp input plugin(s)") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Kill(pid);
    log = test_support::ReadFile(logFile);
    ASSERT_NE(log.find("Winamp input plugin(s)"), std::string::npos) << log;
    EXPECT_NE(log.find("Loaded 27 entries from"), std::string::npos) << log;
    EXPECT_EQ(log.find("Color palette"), std::string::npos) << log;
    EXPECT_EQ(log.find("No headline found"), std::string::npos) << log;
    EXPECT_EQ(log.find(".pal.pal"), std::string::npos) << log;
}

}  // namespace shipped_data_test
