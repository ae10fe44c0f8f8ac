// The splash module's start-up duties: instance numbers, the early switches, the data-files
// directory and the "si" forwarding, against real lock files and sockets in a private runtime
// folder. Other processes are stood in for by locks this test takes itself.
#include "app/splash_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "platform/instance_info.h"
#include "platform/instance_lock.h"
#include "platform/local_messages.h"
#include "platform/runtime_folder.h"
#include "support/scoped_environment.h"
#include "support/test_support.h"
#include "util/debug_log.h"

namespace splash_screen_test {

namespace {

using test_support::ScopedEnvironment;

// Each test plays one or more program starts inside the test process: Start sets the argument list
// and opens the splash module, then the test reads InstanceInfo and asks
// CheckInstanceAndForwardCommands whether the process may go on. Locks taken with HoldInstance
// must exist before Start, because they decide which instance number is left. The module's state
// is global, so it is reset around each test and again before a second Start within one test. The
// runtime and configuration folders are temporary directories reached through environment
// variables.
class Splash : public testing::Test {
protected:
    void SetUp() override
    {
        SplashScreen_ResetForTest();
        std::filesystem::create_directories(config_.path() + "/telvoro");
        // An empty paths file names no directory, so the fallback applies unless a test overwrites
        // this file before its Start.
        test_support::WriteFile(config_.path() + "/telvoro/data_file_paths.txt", "");
    }
    void TearDown() override
    {
        for (int lock : locks_) PLAT_UnlockInstance(lock);
        SplashScreen_ResetForTest();
        // The hooks capture locals of the test body by reference, and those are gone by now, so
        // they must not stay installed.
        SplashScreen_SetWindowHooks({});
        APP_SetProcessArguments({});
    }

    // Starts the splash module as a process with these arguments would.
    void Start(const std::vector<std::string>& arguments)
    {
        // The program name takes element 0, as in argv, so the switches begin at element 1.
        std::vector<std::string> all{"telvoro"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        APP_SetProcessArguments(all);
        SplashScreen_Open();
    }
    // Takes the zero-based lock n and keeps it until TearDown. A failed assertion leaves only this
    // helper; the calling test carries on.
    void HoldInstance(int n)
    {
        const int lock = PLAT_TryLockInstance(n);
        ASSERT_GE(lock, 0) << n;
        locks_.push_back(lock);
    }

    test_support::TempDir runtime_;
    test_support::TempDir config_;
    test_support::TempDir data_;
    // Declared after the directories because it needs their paths. Members are destroyed in
    // reverse order, so the variables go before the directories they point to.
    ScopedEnvironment runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.path()};
    ScopedEnvironment configVariable_{"XDG_CONFIG_HOME", config_.path()};
    std::vector<int> locks_;
};

TEST_F(Splash, InstancesTakeTheFirstFreeNumber)
{
    Start({});
    EXPECT_EQ(InstanceInfo.InstanceNr, 0);
    EXPECT_GE(InstanceInfo.InstanceMutex, 0);
    EXPECT_TRUE(CheckInstanceAndForwardCommands());
    // Gives number 0 back; while the module still held it, HoldInstance(0) below would fail.
    SplashScreen_ResetForTest();

    HoldInstance(0);
    HoldInstance(1);
    Start({});
    EXPECT_EQ(InstanceInfo.InstanceNr, 2);
    SplashScreen_ReleaseInstanceMutex();
    EXPECT_EQ(InstanceInfo.InstanceMutex, -1);
}

TEST_F(Splash, AFortyFirstInstanceDoesNotRun)
{
    // Occupies locks 0 to 39. The start then ends with InstanceNr 40, one past the last valid
    // number, and with -1 in place of a lock.
    for (int n = 0; n < APP_MAX_INSTANCES; ++n) HoldInstance(n);
    std::string shown;
    T_SplashWindowHooks hooks;
    hooks.MessageBox = [&](const char* caption, const char* text) { shown = std::string(caption) + ": " + text; };
    SplashScreen_SetWindowHooks(hooks);
    Start({});
    EXPECT_EQ(InstanceInfo.InstanceNr, 40);
    EXPECT_EQ(InstanceInfo.InstanceMutex, -1);
    EXPECT_FALSE(CheckInstanceAndForwardCommands());
    EXPECT_EQ(shown, "Telvoro: Too many instances already running");
}

// "inst=" claims exactly the number it names; it never shares a number with another process.
TEST_F(Splash, InstSwitchClaimsTheNumberItNames)
{
    HoldInstance(0);
    // The switch counts from 1 and InstanceNr from 0, so 5 becomes 4. Number 1 is free as well,
    // but the search for the first free number is not used here.
    Start({"/inst=5"});
    EXPECT_EQ(InstanceInfo.InstanceNr, 4);
    EXPECT_EQ(PLAT_TryLockInstance(4), -1);  // held by the "process" under test
    EXPECT_TRUE(CheckInstanceAndForwardCommands());
}

TEST_F(Splash, InstSwitchIsRefusedWhenItsNumberIsTaken)
{
    HoldInstance(2);
    std::string shown;
    T_SplashWindowHooks hooks;
    hooks.MessageBox = [&](const char*, const char* text) { shown = text; };
    SplashScreen_SetWindowHooks(hooks);
    Start({"\\inst=3"});
    // InstanceNr still carries the refused number, so it alone does not show that the claim
    // succeeded; the lock value -1 and the false result below do.
    EXPECT_EQ(InstanceInfo.InstanceNr, 2);
    EXPECT_EQ(InstanceInfo.InstanceMutex, -1);
    EXPECT_FALSE(CheckInstanceAndForwardCommands());
    EXPECT_EQ(shown, "Instance 3 is already running");
}

TEST_F(Splash, InstSwitchOutsideItsRangeIsIgnored)
{
    const struct {
        const char* word;
        bool told;  // a number outside the range is named in the error history
    } cases[] = {{"/inst=41", true}, {"/inst=0", true}, {"/inst=", false}, {"/inst=x3", false}};
    for (const auto& c : cases) {
        SplashScreen_ResetForTest();
        // Empties the history first, so that a message left by an earlier case cannot count for
        // this one.
        app_test::DrainErrorHistory();
        Start({c.word});
        EXPECT_EQ(InstanceInfo.InstanceNr, 0) << c.word;
        // -1 stands for no requested instance, and the start then takes the first free number,
        // which is 0.
        EXPECT_EQ(SplashScreen_RequestedInstance(), -1) << c.word;
        EXPECT_TRUE(CheckInstanceAndForwardCommands()) << c.word;
        EXPECT_EQ(app_test::HistoryHas(app_test::DrainErrorHistory(), "Instance number must be 1..40"), c.told)
            << c.word;
    }
}

TEST_F(Splash, NoasioIsFoundAtEveryWordStart)
{
    const struct {
        std::vector<std::string> arguments;
        int asioAllowed;
    } cases[] = {
        {{}, 1},
        {{"/noasio"}, 0},
        {{"\\noasio"}, 0},
        {{"", "/noasio"}, 0},  // two blanks in a row
        {{"/noasioXYZ"}, 0},   // a word that begins with the switch counts
        {{"x/noasio"}, 1},     // not at a word start
    };
    for (const auto& c : cases) {
        // The last case expects 1 after several that leave 0, so no case may inherit the value of
        // the one before.
        SplashScreen_ResetForTest();
        Start(c.arguments);
        EXPECT_EQ(InstanceInfo.AsioAllowed, c.asioAllowed) << APP_RawCommandLine();
    }
}

TEST_F(Splash, DebugSwitchStartsTheLogInTheDataFolder)
{
    test_support::WriteFile(config_.path() + "/telvoro/data_file_paths.txt",
                            "data_files=" + data_.path() + "\n");
    // The log is opened in a child process and so stays out of this one. The lambda's result comes
    // back as rc, 0 only if both texts were found.
    const int rc = test_support::RunInChild([&] {
        Start({"/debugging"});
        SplashScreen_SetText(nullptr, "a line for the log");
        // Closed before reading, so that lines still buffered are in the file.
        UTL_CloseLogFile();
        const std::string log = test_support::ReadFile(data_.file("debug_run_log.txt"));
        return log.find("Logfile created on") != std::string::npos &&
                       log.find("a line for the log") != std::string::npos
                   ? 0
                   : 1;
    });
    EXPECT_EQ(rc, 0);
}

// "si" in a later instance sends everything after the switch and its one blank to the first
// instance as "cmd0" and ends this process.
TEST_F(Splash, SiForwardsTheRestOfTheLineToTheFirstInstance)
{
    HoldInstance(0);
    // Plays the first instance's receiver. Its name ends in 1 although that instance has lock
    // number 0.
    CLocalMessageEndpoint first;
    ASSERT_TRUE(first.Open(PLAT_GetRuntimeFolder(), "Telvoro1"));
    Start({"/si", "cfg.x=1", "file.wav"});
    EXPECT_EQ(InstanceInfo.InstanceNr, 1);
    EXPECT_FALSE(CheckInstanceAndForwardCommands());
    T_LocalMessage message {};
    ASSERT_EQ(first.Receive(&message), 1);
    EXPECT_EQ(std::string(message.Code, 4), "cmd0");
    // The arguments after the switch arrive joined by single blanks. Length bounds the text, so no
    // terminator is relied on.
    EXPECT_EQ(std::string(message.Data, static_cast<size_t>(message.Length)), "cfg.x=1 file.wav");
    EXPECT_STREQ(InstanceInfo.SplashText, "passing cmds to 1st instance");
}

TEST_F(Splash, SiInTheFirstInstanceForwardsNothing)
{
    CLocalMessageEndpoint listener;
    ASSERT_TRUE(listener.Open(PLAT_GetRuntimeFolder(), "Telvoro1"));
    // No lock is held here, so this start becomes instance 0 itself; the listener is open only to
    // catch a message sent by mistake.
    Start({"/si", "cfg.x=1"});
    EXPECT_EQ(InstanceInfo.InstanceNr, 0);
    EXPECT_TRUE(CheckInstanceAndForwardCommands());
    T_LocalMessage message {};
    EXPECT_EQ(listener.Receive(&message), 0);
}

TEST_F(Splash, SiEndsTheProcessEvenWithoutAFirstInstanceToReceive)
{
    // The lock is taken but no endpoint is opened, so the command has no receiver.
    HoldInstance(0);
    Start({"/si", "x"});
    EXPECT_FALSE(CheckInstanceAndForwardCommands());
}

TEST_F(Splash, DataFilePathsFile)
{
    const struct {
        const char* text;
        bool found;
        const char* directory;
    } cases[] = {
        {"data_files = D:\\data\r\nfile_info=x\r\n", true, "D:/data"},
        {"data_files\n", false, ""},
        {"\xEF\xBB\xBF" "data_files=/srv/one\ndata_files=/srv/two\n", true, "/srv/two"},
        {"# data_files=/nowhere\n  data_files  =  /srv/x  \n", true, "/srv/x"},
        {"file_info=/srv/y\n", false, ""},
    };
    // The cases cover backslashes turned into slashes, a key without an equals sign, a skipped
    // byte order mark, the last of two entries winning, a skipped comment line and trimmed blanks.
    for (const auto& c : cases) {
        const std::string name = data_.file("data_file_paths.txt");
        test_support::WriteFile(name, c.text);
        std::string directory;
        EXPECT_EQ(SplashScreen_ReadDataFilePathsFile(name.c_str(), &directory), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(directory, c.directory) << c.text;
        }
    }
    std::string directory;
    EXPECT_FALSE(SplashScreen_ReadDataFilePathsFile(data_.file("missing.txt").c_str(), &directory));
    // A relative entry is resolved against the folder of the paths file itself.
    test_support::WriteFile(data_.file("data_file_paths.txt"), "data_files=rel/dir\n");
    ASSERT_TRUE(SplashScreen_ReadDataFilePathsFile(data_.file("data_file_paths.txt").c_str(), &directory));
    EXPECT_EQ(directory, data_.path() + "/rel/dir");
}

// The user's configuration folder may name the data-files directory; without that the
// program's own folder serves when the program may write there (a build tree).
TEST_F(Splash, DataFilesDirectoryFromTheUsersConfiguration)
{
    test_support::WriteFile(config_.path() + "/telvoro/data_file_paths.txt",
                            "data_files=" + data_.path() + "\n");
    Start({});
    EXPECT_EQ(APP_DataFilesDirectory(), data_.path());
    SplashScreen_ResetForTest();
    test_support::WriteFile(config_.path() + "/telvoro/data_file_paths.txt", "");
    Start({});
    EXPECT_EQ(APP_DataFilesDirectory(), std::string(TELVORO_BINARY_DIR) + "/tests");
}

TEST_F(Splash, TextsAreCutAtEightyCharacters)
{
    int repaints = 0;
    T_SplashWindowHooks hooks;
    // There is no real window; a non-null address is enough for the splash to count as visible.
    hooks.Create = [] { return static_cast<void*>(&InstanceInfo); };
    hooks.Repaint = [&] { ++repaints; };
    SplashScreen_SetWindowHooks(hooks);
    Start({});
    EXPECT_EQ(InstanceInfo.SplashVisible, 1);
    const std::string longText(100, 'a');
    SplashScreen_SetText(longText.c_str(), nullptr);
    EXPECT_EQ(std::string(InstanceInfo.SplashHeadline), std::string(80, 'a'));
    // The null second argument left this text as the start-up had set it.
    EXPECT_STREQ(InstanceInfo.SplashText, "creating instance-mutex");
    // A multi-byte character is never cut in half.
    const std::string umlauts = std::string(79, 'b') + "\xC3\xBC";
    // 79 letters and a two-byte character make 81 bytes. A cut at 80 would split the character, so
    // it is dropped whole and 79 remain.
    SplashScreen_SetText(nullptr, umlauts.c_str());
    EXPECT_EQ(std::string(InstanceInfo.SplashText), std::string(79, 'b'));
    EXPECT_GT(repaints, 0);
    SplashScreen_Hide();
    const int before = repaints;
    SplashScreen_SetText("x", "y");  // hidden: nothing to repaint
    EXPECT_EQ(repaints, before);
}

}  // namespace

}  // namespace splash_screen_test
