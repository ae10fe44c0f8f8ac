// A second process hands its command line to the first over the local message socket; the
// first takes it from its queue on the next main-timer step and handles it argument by
// argument as a forwarded line.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "platform/instance_lock.h"
#include "support/test_support.h"
#include "util/inter_program_messages.h"

extern char** environ;

namespace forwarding_test {

namespace {

using app_test::AppTest;
using app_test::g_probeCalls;

constexpr const char* kChildVariable = "TELVORO_FORWARDING_CHILD";

// Run only inside the child process that the test below starts.
TEST(ForwardingChild, SendsItsCommandLine)
{
    if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "only in the second process";
    const std::vector<std::string> argv = {"telvoro", "/si", "/spectrum.pause=1", "my file.wav",
                                           "m=elsewhere.ini", "/quit"};
    EXPECT_EQ(CMDLINE_ForwardToFirstInstance(CMDLINE_JoinArgsForForwarding(argv, 2)), 1U);
}

class Forwarding : public AppTest {
  protected:
    void SetUp() override
    {
        AppTest::SetUp();
        const char* saved = std::getenv("XDG_RUNTIME_DIR");
        saved_ = saved != nullptr ? saved : "";
        chmod(dir_.path().c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
        IPC_Init();
    }
    void TearDown() override
    {
        IPC_DestroyCommWindow();
        if (saved_.empty()) {
            unsetenv("XDG_RUNTIME_DIR");
        } else {
            setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        }
        AppTest::TearDown();
    }

    // Starts this test program again as the second instance; returns its exit status.
    int RunSecondProcess()
    {
        return Spawn("/proc/self/exe", {"--gtest_filter=ForwardingChild.SendsItsCommandLine"}, "",
                     {std::string(kChildVariable) + "=1"});
    }

    // Starts the program (arguments after its name) in the folder given (empty: this one), with
    // this test's runtime folder and the extra environment entries; returns its exit status.
    int Spawn(const std::string& program, const std::vector<std::string>& arguments,
              const std::string& folder, const std::vector<std::string>& extra)
    {
        std::vector<std::string> args = {program};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = extra;
        env.push_back("XDG_RUNTIME_DIR=" + dir_.path());
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 && entry.rfind("GTEST_", 0) != 0) {
                env.push_back(entry);
            }
        }
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&quiet, folder.c_str());
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&quiet);
        if (rc != 0) return -1;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    test_support::TempDir dir_;
    std::string saved_;
};

TEST_F(Forwarding, CommandLineOfASecondProcessReachesTheFirst)
{
    ASSERT_EQ(IPC_CreateCommWindow(IPC_CommWindowClassName(0).c_str()), 1);
    ASSERT_EQ(RunSecondProcess(), 0);
    EXPECT_TRUE(g_probeCalls.empty());  // nothing before the main timer's step
    IPC_ProcessReceivedCommands();
    ASSERT_EQ(g_probeCalls.size(), 1U);
    EXPECT_EQ(g_probeCalls[0].callerKind, CLI_KIND_INTER_PROGRAM);
    EXPECT_EQ(g_probeCalls[0].text, ".pause=1");
    ASSERT_EQ(AudioPlayList.Count, 1);
    EXPECT_STREQ(AudioPlayList.Entries[0].Name, "my file.wav");
    EXPECT_STREQ(CommandLineRequests.MachineConfigFile, "MCONFIG.INI");  // refused
    EXPECT_EQ(CommandLineRequests.QuitRequest, 1);
    EXPECT_EQ(IPC_GetReceivedCount(), 1);
}

// The program started with "si" from another folder, while this test is the first instance:
// relative file names arrive as the absolute names they meant in that folder.
TEST_F(Forwarding, RelativeFileNamesArriveAbsoluteFromTheProgramInAnotherFolder)
{
    const int lock = PLAT_TryLockInstance(0);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(IPC_CreateCommWindow(IPC_CommWindowClassName(0).c_str()), 1);
    test_support::TempDir caller;  // where the user typed the command
    test_support::TempDir config;
    test_support::TempDir data;
    std::filesystem::create_directories(config.path() + "/telvoro");
    test_support::WriteFile(config.path() + "/telvoro/data_file_paths.txt", "data_files=" + data.path() + "\n");
    const int status = Spawn(std::string(TELVORO_BINARY_DIR) + "/telvoro",
                             {"/si", "./tone.wav", "sub/../my tone.wav", "http://host/live.ogg"}, caller.path(),
                             {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + config.path(), "HOME=" + data.path()});
    PLAT_UnlockInstance(lock);
    ASSERT_EQ(status, 0);
    IPC_ProcessReceivedCommands();
    const std::string folder = std::filesystem::canonical(caller.path()).string();
    ASSERT_EQ(AudioPlayList.Count, 3);
    EXPECT_EQ(std::string(AudioPlayList.Entries[0].Name), folder + "/tone.wav");
    EXPECT_EQ(std::string(AudioPlayList.Entries[1].Name), folder + "/my tone.wav");
    EXPECT_STREQ(AudioPlayList.Entries[2].Name, "http://host/live.ogg");
}

TEST_F(Forwarding, WithoutAFirstInstanceNothingIsDelivered)
{
    EXPECT_EQ(CMDLINE_ForwardToFirstInstance("a.wav"), 0U);
}

}  // namespace

}  // namespace forwarding_test
