// Paths of the data folders, for any length of the data-files directory, and file names made
// relative to it.
#include "config/data_folders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/instance_info.h"

namespace data_folders_test {

namespace {

class DataFolders : public testing::Test {
  protected:
    void SetUp() override { saved_ = APP_DataFilesDirectory(); }
    void TearDown() override { APP_SetDataFilesDirectory(saved_); }
    std::string saved_;
};

TEST_F(DataFolders, SubfolderPaths)
{
    const struct {
        const char* directory;
        const char* subfolder;
        const char* path;
    } cases[] = {
        {"/home/op/telvoro", "", "/home/op/telvoro/"},
        {"/home/op/telvoro/", "", "/home/op/telvoro/"},
        {"/home/op/telvoro", "palettes", "/home/op/telvoro/palettes/"},
        {"/home/op/telvoro/", "palettes/", "/home/op/telvoro/palettes/"},
        {"/home/op/telvoro", "logfiles\\", "/home/op/telvoro/logfiles\\"},
        {"/home/op/telvoro", "conditional_actions", "/home/op/telvoro/conditional_actions/"},
        {"/", "waveforms", "/waveforms/"},
    };
    for (const auto& c : cases) {
        APP_SetDataFilesDirectory(c.directory);
        EXPECT_EQ(CFG_GetDataSubfolder(c.subfolder), c.path) << c.directory << " + " << c.subfolder;
    }
}

// A directory of any length gives the whole path: nothing is cut and nothing overflows.
TEST_F(DataFolders, LongDirectoriesAreKeptWhole)
{
    for (size_t length : {200u, 244u, 245u, 246u, 255u, 256u, 1000u, 5000u}) {
        std::string directory = "/";
        while (directory.size() < length) directory += "d/";
        directory.resize(length);
        if (directory.back() == '/') directory.back() = 'x';
        APP_SetDataFilesDirectory(directory);
        EXPECT_EQ(CFG_GetDataSubfolder("configurations"), directory + "/configurations/");
        EXPECT_EQ(CFG_GetPaletteFilePath("sunrise"), directory + "/palettes/sunrise.pal");
    }
}

// Results are values, not rotating buffers: five at once stay distinct, and other threads may
// ask at the same time.
TEST_F(DataFolders, ResultsStayValidAndThreadsMayAsk)
{
    APP_SetDataFilesDirectory("/data");
    const std::string a = CFG_GetDataSubfolder("a");
    const std::string b = CFG_GetDataSubfolder("b");
    const std::string c = CFG_GetDataSubfolder("c");
    const std::string d = CFG_GetDataSubfolder("d");
    const std::string e = CFG_GetDataSubfolder("e");
    EXPECT_EQ(a, "/data/a/");
    EXPECT_EQ(e, "/data/e/");

    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            const std::string name = "sub" + std::to_string(t);
            for (int i = 0; i < 2000; ++i) {
                if (CFG_GetDataSubfolder(name) != "/data/" + name + "/") ++wrong[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

// The directory may be set while other threads ask for folders (start-up names it while the
// first workers already run): every answer is a whole folder of the old or the new directory.
TEST_F(DataFolders, DirectoryMayChangeWhileThreadsAsk)
{
    const std::string shortDir = "/d";
    const std::string longDir = "/" + std::string(300, 'x');
    APP_SetDataFilesDirectory(shortDir);
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    std::vector<int> wrong(3, 0);
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([t, &wrong, &done, &shortDir, &longDir] {
            while (!done.load()) {
                const std::string path = CFG_GetDataSubfolder("logfiles");
                if (path != shortDir + "/logfiles/" && path != longDir + "/logfiles/") ++wrong[t];
            }
        });
    }
    for (int i = 0; i < 20000; ++i) {
        // A fresh string each time, so that the stored text moves in memory.
        APP_SetDataFilesDirectory(i % 2 == 0 ? std::string(longDir) : std::string(shortDir));
    }
    done = true;
    for (std::thread& reader : readers) reader.join();
    for (int t = 0; t < 3; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

TEST_F(DataFolders, PaletteFilePath)
{
    APP_SetDataFilesDirectory("/opt/telvoro");
    EXPECT_EQ(CFG_GetPaletteFilePath("stereo3d_cyan_red"),
              "/opt/telvoro/palettes/stereo3d_cyan_red.pal");
}

TEST_F(DataFolders, FilePathRelativeToTheDataFolder)
{
    APP_SetDataFilesDirectory("/home/op/telvoro");
    const struct {
        const char* path;
        const char* stored;
    } cases[] = {
        {"/home/op/telvoro/palettes/sunrise.pal", "palettes/sunrise.pal"},
        {"/home/op/telvoro/spectrum.ref", "spectrum.ref"},
        {"/home/op/audio/rec.wav", "../audio/rec.wav"},
        {"/tmp/x.txt", "../../../tmp/x.txt"},
        {"/home/op/telvoro2/a.txt", "../telvoro2/a.txt"},
        {"palettes/already_relative.pal", "palettes/already_relative.pal"},
        {"C:\\Telvoro\\palettes\\x.pal", "C:\\Telvoro\\palettes\\x.pal"},  // another drive
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CFG_GetDataFilePath(c.path), c.stored) << c.path;
}

}  // namespace

}  // namespace data_folders_test
