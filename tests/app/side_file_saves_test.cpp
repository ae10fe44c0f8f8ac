// The files the program rewrites (the event log, the stream-information cache, the play list,
// the settings file): a process killed at any moment of a save leaves the old file or the new
// one, never an empty or cut one; a full data folder keeps the old files and reports the
// failure; a read-only folder with a writable file still gets the file saved; temporary files
// of a dead process go at the next start.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/main_window.h"
#include "app/saved_files.h"
#include "app/shutdown.h"
#include "config/config_store.h"
#include "config/defaults.h"
#include "config/machine_config.h"
#include "config/side_files.h"
#include "config/user_config.h"
#include "main_loop_harness.h"
#include "media/play_list.h"
#include "platform/instance_info.h"
#include "support/process_ids.h"
#include "support/small_tmpfs.h"
#include "support/test_support.h"
#include "util/error_history.h"
#include "util/save_failures.h"
#include "util/spectrum_event_log.h"

namespace side_file_saves_test {

namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// --- The files, each with two generations of contents and its own saver ---

CSpecEventLog& TestEventLog()
{
    static CSpecEventLog log;
    return log;
}

T_PLAYLIST& TestPlayList()
{
    static const std::unique_ptr<T_PLAYLIST> list = std::make_unique<T_PLAYLIST>();
    return *list;
}

// Generation 1 is larger than generation 0, so that a file cut short of the new contents is
// also longer than the old one, and the two can never be mistaken for each other.
void FillEventLog(int generation)
{
    CSpecEventLog& log = TestEventLog();
    log.Clear();
    const int count = generation == 0 ? 300 : 3000;
    for (int i = 0; i < count; ++i) {
        const std::string text = "generation " + std::to_string(generation) + ", note " + std::to_string(i) +
                                 "\r\nsecond line " + std::string(40, static_cast<char>('a' + i % 26));
        log.AddEvent(1.7e9 + i * 1.5, 7.0e6 + i, generation, text.c_str());
    }
}

bool SaveEventLog(const std::string& folder)
{
    return TestEventLog().SaveToFile((folder + "/SpecEventLog.txt").c_str()) == 1;
}

void FillStreamInfoCache(int generation)
{
    CFG_LoadStreamInfoCache();  // the test folder holds no cache file: empty
    const int count = generation == 0 ? 20 : CFG_STREAM_INFO_CACHE_SIZE;
    for (int i = 0; i < count; ++i) {
        T_StreamInfo entry{};
        const std::string name = "http://example.org:8073/stream" + std::to_string(generation) + "/" +
                                 std::to_string(i) + "/" + std::string(180, 'q');
        std::snprintf(entry.Name, sizeof entry.Name, "%s", name.c_str());
        entry.SampleRate = 8000.0 + i;
        entry.Channels = 2;
        entry.DeviceType = -5;
        entry.IQInfo = generation * 2;
        CFG_UpdateStreamInfo(entry);
    }
}

bool SaveStreamInfoCache(const std::string& folder)
{
    APP_SetDataFilesDirectory(folder);
    return CFG_SaveStreamInfoCache() == 1;
}

void FillPlayList(int generation)
{
    T_PLAYLIST& list = TestPlayList();
    PLAYLIST_Clear(&list);
    const int count = generation == 0 ? 50 : PLAYLIST_MAX_ENTRIES;
    for (int i = 0; i < count; ++i) {
        const std::string name = "/home/user/recordings/generation" + std::to_string(generation) + "/" +
                                 std::string(150, 'r') + std::to_string(i) + ".wav";
        PLAYLIST_Add(&list, name.c_str(), 0, PLAYLIST_ADD_APPEND);
    }
}

bool SavePlayList(const std::string& folder)
{
    return PLAYLIST_SaveToFile(&TestPlayList(), (folder + "/list.m3u").c_str());
}

void FillSettings(int generation)
{
    CFG_LoadDefaults();
    UConfig.NcoFreqHz = generation == 0 ? 1000.0 : 7074000.0;
    std::snprintf(UConfig.MenuText, sizeof UConfig.MenuText, "generation %d", generation);
}

bool SaveSettings(const std::string& folder)
{
    return CFG_SaveConfig((folder + "/SETTINGS.INI").c_str(), CFG_USER_SECTIONS) == 1;
}

struct T_SavedFile {
    const char* Label;
    const char* RelativePath;  // from the folder the saver writes to
    void (*Fill)(int generation);
    bool (*Save)(const std::string& folder);
};

const T_SavedFile kSavedFiles[] = {
    {"event log", "SpecEventLog.txt", FillEventLog, SaveEventLog},
    {"stream-information cache", "configurations/audio_stream_info_cache.txt", FillStreamInfoCache,
     SaveStreamInfoCache},
    {"play list", "list.m3u", FillPlayList, SavePlayList},
    {"settings", "SETTINGS.INI", FillSettings, SaveSettings},
};

void PrintTo(const T_SavedFile& file, std::ostream* out)
{
    *out << file.Label;
}

std::string RowName(const testing::TestParamInfo<T_SavedFile>& info)
{
    std::string name;
    for (const char* c = info.param.Label; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    }
    return name;
}

// Names in the folder (not descending) other than `keep`.
std::vector<std::string> OtherNames(const std::string& folder, const std::vector<std::string>& keep)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(keep.begin(), keep.end(), name) == keep.end()) names.push_back(name);
    }
    return names;
}

void DrainErrorHistory()
{
    T_ErrorHistoryEntry entry{};
    while (DEBUG_ReadErrorHistory(&entry) != 0) {
    }
}

// The error-history entries entered since the last drain.
std::vector<std::string> ErrorHistory()
{
    std::vector<std::string> texts;
    T_ErrorHistoryEntry entry{};
    while (DEBUG_ReadErrorHistory(&entry) != 0) texts.emplace_back(entry.sz511Text);
    return texts;
}

bool AnyMentions(const std::vector<std::string>& texts, const std::string& word)
{
    for (const std::string& text : texts) {
        if (text.find(word) != std::string::npos) return true;
    }
    return false;
}

// Every test works in folders of its own; the data-files directory and the records it changes
// are put back afterwards.
class SavedFileTest : public testing::TestWithParam<T_SavedFile> {
protected:
    void SetUp() override
    {
        savedDataDir_ = APP_DataFilesDirectory();
        savedUser_ = std::make_unique<T_UConfig>(UConfig);
        savedMachine_ = std::make_unique<T_MConfig>(MConfig);
        DrainErrorHistory();
    }
    void TearDown() override
    {
        UConfig = *savedUser_;
        MConfig = *savedMachine_;
        APP_SetDataFilesDirectory(savedDataDir_);
        CFG_LoadStreamInfoCache();
        StreamInfoChanged = 0;
        TestEventLog().Clear();
        PLAYLIST_Clear(&TestPlayList());
        DrainErrorHistory();
    }

    // Saves generation 0 and then generation 1 into the test's folder, then puts the old file
    // back: the file's bytes of both generations, its path, folder and name.
    void SaveBothGenerations()
    {
        const T_SavedFile& file = GetParam();
        path_ = dir_.file(file.RelativePath);
        folder_ = std::filesystem::path(path_).parent_path().string();
        name_ = std::filesystem::path(path_).filename().string();
        std::filesystem::create_directories(folder_);
        APP_SetDataFilesDirectory(dir_.path());
        file.Fill(0);
        ASSERT_TRUE(file.Save(dir_.path()));
        oldBytes_ = ReadFile(path_);
        file.Fill(1);
        ASSERT_TRUE(file.Save(dir_.path()));
        newBytes_ = ReadFile(path_);
        ASSERT_FALSE(oldBytes_.empty());
        ASSERT_GT(newBytes_.size(), oldBytes_.size());
        WriteFile(path_, oldBytes_);
    }
    // The folder only root may write, the file as given.
    void MakeTheFolderReadOnly(mode_t fileMode)
    {
        ASSERT_EQ(0, chmod(dir_.path().c_str(), 0755));
        ASSERT_EQ(0, chmod(folder_.c_str(), 0755));
        ASSERT_EQ(0, chmod(path_.c_str(), fileMode));
    }

    TempDir dir_;
    std::string oldBytes_;
    std::string newBytes_;
    std::string path_;
    std::string folder_;
    std::string name_;
    std::string savedDataDir_;
    std::unique_ptr<T_UConfig> savedUser_;
    std::unique_ptr<T_MConfig> savedMachine_;
};

// --- A process killed during the save ---

constexpr int kKillRounds = 200;

class KilledSave : public SavedFileTest {
protected:
    // Starts a child that saves into the folder; returns when the save begins. With `timed`,
    // the child sends the length of its save in microseconds when it is done.
    static pid_t StartSavingChild(const T_SavedFile& file, const std::string& folder, bool timed, int* channel)
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return -1;
        const pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            const char go = 'g';
            if (write(pipeEnds[1], &go, 1) != 1) _exit(2);
            const auto start = std::chrono::steady_clock::now();
            const bool saved = file.Save(folder);
            const int64_t micros =
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
            if (timed && write(pipeEnds[1], &micros, sizeof micros) != sizeof micros) _exit(2);
            _exit(saved ? 0 : 1);
        }
        close(pipeEnds[1]);
        char go = 0;
        if (child < 0 || read(pipeEnds[0], &go, 1) != 1) {
            close(pipeEnds[0]);
            return -1;
        }
        *channel = pipeEnds[0];
        return child;
    }

    // The longest of a few saves in a child, as the rounds will see them (a child's first save
    // pays for the pages it copies from the parent).
    static int64_t LongestSaveMicros(const T_SavedFile& file, const std::string& folder)
    {
        int64_t longest = 1;
        for (int i = 0; i < 3; ++i) {
            int channel = -1;
            const pid_t child = StartSavingChild(file, folder, true, &channel);
            if (child < 0) return longest;
            int64_t micros = 0;
            // A child that never reports (a lock another thread of this process held at the fork
            // stays held in the child for ever) is ended rather than waited for.
            pollfd report{channel, POLLIN, 0};
            if (poll(&report, 1, 20000) == 1 && read(channel, &micros, sizeof micros) == sizeof micros &&
                micros > longest) {
                longest = micros;
            }
            close(channel);
            kill(child, SIGKILL);  // nothing when it has ended; it is reaped just below
            waitpid(child, nullptr, 0);
        }
        return longest;
    }
};

// A child saves the new generation over the old one and is killed after a random time within
// the length of a save; the file is then the old one or the new one, whole.
TEST_P(KilledSave, LeavesTheOldOrTheNewFile)
{
    const T_SavedFile& file = GetParam();
    SaveBothGenerations();
    const int64_t longest = LongestSaveMicros(file, dir_.path()) * 5 / 4;

    std::mt19937 random(21);
    std::uniform_int_distribution<int64_t> delay(0, longest);
    int oldSeen = 0;
    int newSeen = 0;
    for (int round = 0; round < kKillRounds; ++round) {
        WriteFile(path_, oldBytes_);
        int channel = -1;
        const pid_t child = StartSavingChild(file, dir_.path(), false, &channel);
        ASSERT_GT(child, 0);
        // Asleep rather than spinning: the child has a core to itself, and the wait costs no CPU
        // (a timer's slack of some 50 us is small beside a save).
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(child, SIGKILL);
        close(channel);
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));

        const std::string bytes = ReadFile(path_);
        ASSERT_TRUE(bytes == oldBytes_ || bytes == newBytes_)
            << file.Label << ", round " << round << ": " << bytes.size() << " bytes, the old file had "
            << oldBytes_.size() << " and the new one " << newBytes_.size();
        if (bytes == oldBytes_) ++oldSeen;
        if (bytes == newBytes_) ++newSeen;
        // What the killed child left behind (its temporary file) goes before the next round.
        for (const std::string& other : OtherNames(folder_, {name_})) std::filesystem::remove_all(folder_ + "/" + other);
    }
    // How the kills fell: both outcomes should be common, or the rounds missed the save.
    RecordProperty("old", oldSeen);
    RecordProperty("new", newSeen);
}

INSTANTIATE_TEST_SUITE_P(SideFiles, KilledSave, testing::ValuesIn(kSavedFiles), RowName);

// --- A full data folder ---

// A tmpfs of 64 KiB as the data folder, filled up after the old files were written.
class FullFolder : public SavedFileTest {
protected:
    void SetUp() override
    {
        SavedFileTest::SetUp();
        if (!disk_.mounted()) GTEST_SKIP() << disk_.why() << ": the full data folder is not tested here";
    }

    test_support::SmallTmpfs disk_;
};

TEST_P(FullFolder, KeepsTheOldFileAndReportsTheFailure)
{
    const T_SavedFile& file = GetParam();
    const std::string path = disk_.file(file.RelativePath);
    const std::string parent = std::filesystem::path(path).parent_path().string();
    const std::string name = std::filesystem::path(path).filename().string();
    std::filesystem::create_directories(parent);
    APP_SetDataFilesDirectory(disk_.path());
    file.Fill(0);
    ASSERT_TRUE(file.Save(disk_.path()));
    const std::string oldBytes = ReadFile(path);
    ASSERT_TRUE(disk_.FillUp());

    file.Fill(1);
    DrainErrorHistory();
    EXPECT_FALSE(file.Save(disk_.path()));
    const std::string bytes = ReadFile(path);
    EXPECT_TRUE(bytes == oldBytes) << "the old " << file.Label << " was changed: " << bytes.size() << " bytes, it had "
                                   << oldBytes.size();
    EXPECT_TRUE(OtherNames(parent, {name, "filler", "configurations"}).empty()) << "a temporary file was left";
    EXPECT_TRUE(AnyMentions(ErrorHistory(), name)) << "the failed save of the " << file.Label << " was not reported";
}

INSTANTIATE_TEST_SUITE_P(SideFiles, FullFolder, testing::ValuesIn(kSavedFiles), RowName);

// --- A read-only folder ---

class ReadOnlyFolder : public SavedFileTest {};

// Runs body in a child as the unprivileged user "nobody" (root passes every permission check).
// Returns the child's exit status; 77 when the switch was not possible.
int RunAsNobody(const std::function<int()>& body)
{
    return test_support::RunInChild([&] {
        if (setgid(65534) != 0 || setuid(65534) != 0) return 77;
        return body();
    });
}

// The folder refuses new files, but the file itself may be written: it is saved all the same.
TEST_P(ReadOnlyFolder, AWritableFileIsStillSaved)
{
    const T_SavedFile& file = GetParam();
    SaveBothGenerations();
    MakeTheFolderReadOnly(0644);
    ASSERT_EQ(0, chown(path_.c_str(), 65534, 65534));

    const int status = RunAsNobody([&] {
        if (access(folder_.c_str(), W_OK) == 0) return 3;  // the folder must refuse new files
        return file.Save(dir_.path()) ? 0 : 1;
    });
    if (status == 77) GTEST_SKIP() << "cannot switch to an unprivileged user";
    EXPECT_EQ(0, status) << "the " << file.Label << " was not saved";
    EXPECT_TRUE(ReadFile(path_) == newBytes_);
    EXPECT_TRUE(OtherNames(folder_, {name_, "configurations"}).empty());
}

// Neither folder nor file may be written: the old file stays and the failure is reported.
TEST_P(ReadOnlyFolder, AReadOnlyFileIsKeptAndTheFailureReported)
{
    const T_SavedFile& file = GetParam();
    SaveBothGenerations();
    MakeTheFolderReadOnly(0444);

    const int status = RunAsNobody([&] {
        DrainErrorHistory();
        if (file.Save(dir_.path())) return 1;
        return AnyMentions(ErrorHistory(), name_) ? 0 : 2;
    });
    if (status == 77) GTEST_SKIP() << "cannot switch to an unprivileged user";
    EXPECT_NE(1, status) << "the save of the " << file.Label << " claimed success";
    EXPECT_NE(2, status) << "the failed save of the " << file.Label << " was not reported";
    EXPECT_EQ(0, status);
    EXPECT_TRUE(ReadFile(path_) == oldBytes_);
}

INSTANTIATE_TEST_SUITE_P(SideFiles, ReadOnlyFolder, testing::ValuesIn(kSavedFiles), RowName);

// --- Temporary files left by a killed process ---

class StaleTemporaryFiles : public app_test::MainWindowHarness {
protected:
    void TearDown() override
    {
        PLAYLIST_Clear(&AudioPlayList);
        AudioPlayList.PlaylistName[0] = '\0';
        MainWindowHarness::TearDown();
    }
};

TEST_F(StaleTemporaryFiles, ThoseOfADeadProcessGoAtTheNextStart)
{
    const test_support::WaitingProcess saving;
    const std::string dead = std::to_string(test_support::EndedProcessId());
    const std::string running = std::to_string(saving.pid());
    std::filesystem::create_directories(data_.file("configurations"));
    std::filesystem::create_directories(data_.file("lists"));
    const std::string playList = data_.file("lists/evening.m3u");
    WriteFile(playList, "# Audio playlist, one file or URL per line\r\na.wav\r\nb.wav\r\n");
    WriteFile(data_.file("SETTINGS.INI"), "[Playlist]\nPlaylistName=" + playList + "\n");

    const std::vector<std::string> stale = {
        "SETTINGS.INI.tmp" + dead + "_0",
        "MCONFIG.INI.tmp" + dead + "_3",
        "Telvoro_UserDefinedMenus.ini.tmp" + dead + "_1",
        "SpecEventLog.txt.tmp" + dead + "_2",
        "configurations/audio_stream_info_cache.txt.tmp" + dead + "_4",
        "lists/evening.m3u.tmp" + dead + "_12",
    };
    const std::vector<std::string> kept = {
        "SETTINGS.INI.tmp" + running + "_0",  // a save of a process that still runs
        "notes.txt.tmp" + dead + "_1",        // not a file this program rewrites
        "SETTINGS.INI.tmp" + dead,            // not a name the saver gives
        "SETTINGS.INI.tmpx_1",
        "SETTINGS.INI.tmp" + dead + "_1b",
    };
    for (const std::string& name : stale) WriteFile(data_.file(name), "[half");
    for (const std::string& name : kept) WriteFile(data_.file(name), "[half");

    StartAndRunUp();
    for (const std::string& name : stale) EXPECT_FALSE(std::filesystem::exists(data_.file(name))) << name;
    for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(data_.file(name))) << name;
    EXPECT_EQ(AudioPlayList.Count, 2);
}

// --- Failed saves shown to the user ---

class SaveFailureReports : public app_test::MainWindowHarness {
protected:
    void SetUp() override
    {
        MainWindowHarness::SetUp();
        form_.Hooks.MessageBox = [this](const char*, const char* text) { messageBoxes_.emplace_back(text); };
    }
    void TearDown() override
    {
        CommandLineRequests.QuitRequest = 0;
        MainWindowHarness::TearDown();
    }
    // The event log cannot be saved at exit: a folder stands where its file would go.
    void BlockTheEventLog()
    {
        SpecEventLog.AddEvent(1.7e9, 7.0e6, 0, "a note");
        std::filesystem::create_directory(data_.file(APP_EVENT_LOG_FILE));
    }

    std::vector<std::string> messageBoxes_;
};

// The user closed the window: the failure is in the error history, the status line and a
// message box, and the exit status says so.
TEST_F(SaveFailureReports, AFailedSaveAtExitIsShownToTheUser)
{
    StartAndRunUp();
    BlockTheEventLog();
    DrainErrorHistory();
    FormClose(form_);
    EXPECT_TRUE(AnyMentions(ErrorHistory(), APP_EVENT_LOG_FILE));
    EXPECT_NE(form_.StatusLine.find(APP_EVENT_LOG_FILE), std::string::npos) << form_.StatusLine;
    ASSERT_EQ(messageBoxes_.size(), 1u);
    EXPECT_NE(messageBoxes_[0].find(data_.file(APP_EVENT_LOG_FILE)), std::string::npos) << messageBoxes_[0];
    EXPECT_EQ(APP_ExitStatus(), 1);
}

// The command line's quit ended the program: nobody may be there to close a message box, so the
// failure goes to the standard error besides the status line, and the exit status says so.
TEST_F(SaveFailureReports, AQuitFromTheCommandLineReportsOnStandardError)
{
    StartAndRunUp();
    BlockTheEventLog();
    CommandLineRequests.QuitRequest = 1;
    testing::internal::CaptureStderr();
    FormClose(form_);
    const std::string standardError = testing::internal::GetCapturedStderr();
    EXPECT_NE(standardError.find(data_.file(APP_EVENT_LOG_FILE)), std::string::npos) << standardError;
    EXPECT_NE(form_.StatusLine.find(APP_EVENT_LOG_FILE), std::string::npos) << form_.StatusLine;
    EXPECT_TRUE(messageBoxes_.empty());
    EXPECT_EQ(APP_ExitStatus(), 1);
}

// A termination signal (a logout, a service stop) closed the program: nobody may be at the
// window, so a message box would hold the close for ever. The failure goes to the standard error
// as for the command line's quit, and the exit status says so.
TEST_F(SaveFailureReports, ACloseAskedByASignalReportsOnStandardErrorWithoutAMessageBox)
{
    StartAndRunUp();
    BlockTheEventLog();
    APP_CloseWhenPossible("signal Terminated");
    EXPECT_EQ(form_.ExitWithoutAsking, 1);
    testing::internal::CaptureStderr();
    FormClose(form_);
    const std::string standardError = testing::internal::GetCapturedStderr();
    EXPECT_NE(standardError.find(data_.file(APP_EVENT_LOG_FILE)), std::string::npos) << standardError;
    EXPECT_TRUE(messageBoxes_.empty());
    EXPECT_EQ(APP_ExitStatus(), 1);
}

// A failure while the program runs (the play-list window's save) shows in the status line at
// once; at exit it is not shown again, but the exit status still tells of it. A run without
// failures (the next test's window) ends with status 0.
TEST_F(SaveFailureReports, AFailedSaveWhileRunningGoesToTheStatusLine)
{
    StartAndRunUp();
    auto list = std::make_unique<T_PLAYLIST>();
    *list = T_PLAYLIST{};
    PLAYLIST_Add(list.get(), "a.wav", 0, PLAYLIST_ADD_APPEND);
    EXPECT_FALSE(PLAYLIST_SaveToFile(list.get(), data_.file("no/such/folder/evening.m3u").c_str()));
    Ticks(40);
    EXPECT_EQ(form_.StatusLine, "Cannot save evening.m3u: No such file or directory");
    FormClose(form_);
    EXPECT_TRUE(messageBoxes_.empty());
    EXPECT_EQ(APP_ExitStatus(), 1);
}

TEST_F(SaveFailureReports, ARunWithoutFailuresEndsWithStatusZero)
{
    // A failure of an earlier window in this process does not count for this one.
    UTL_ReportSaveFailure("/x/earlier.txt", ENOSPC, "Cannot save %s", "/x/earlier.txt");
    StartAndRunUp();
    SpecEventLog.AddEvent(1.7e9, 7.0e6, 0, "a note");
    FormClose(form_);
    EXPECT_TRUE(std::filesystem::is_regular_file(data_.file(APP_EVENT_LOG_FILE)));
    EXPECT_TRUE(messageBoxes_.empty());
    EXPECT_EQ(APP_ExitStatus(), 0);
}

}  // namespace

}  // namespace side_file_saves_test
