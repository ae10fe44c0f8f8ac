// Real program processes take instance numbers one after another: 0, 1, 2, and a number that is
// freed by its holder's end is taken again; a number asked for that is taken is refused. The locks are read from /proc/locks, so the test
// never holds one itself.
#include <signal.h>
#include <string.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_processes.h"
#include "support/scoped_environment.h"
#include "support/test_support.h"
#include "util/inter_program_messages.h"

namespace instance_processes_test {

namespace {

using program_processes::LockHolder;
using InstanceProcesses = program_processes::ProgramProcesses;

TEST_F(InstanceProcesses, ThreeProcessesGetNumbersZeroOneTwo)
{
    const pid_t first = Launch();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitUntilHolds(first, 0));
    const pid_t second = Launch();
    ASSERT_TRUE(WaitUntilHolds(second, 1));
    const pid_t third = Launch();
    ASSERT_TRUE(WaitUntilHolds(third, 2));
    EXPECT_EQ(LockHolder(runtime_.file("Telvoro0.lock")), first);

    // When the second ends, the next one started gets its number.
    Kill(second);
    const pid_t fourth = Launch();
    ASSERT_TRUE(WaitUntilHolds(fourth, 1));
    EXPECT_EQ(LockHolder(runtime_.file("Telvoro2.lock")), third);
}

// "inst=" asking for a number that another process holds: the process says so and ends with a
// status that tells whoever started it that it did not run.
TEST_F(InstanceProcesses, RefusedInstanceSaysSoAndExitsNonZero)
{
    const pid_t first = Launch();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitUntilHolds(first, 0));
    const std::string errors = data_.file("refused.err");
    const pid_t second = Launch({"/inst=1", "/quit"}, errors);
    ASSERT_GT(second, 0);
    const int status = WaitForExit(second);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1);  // it ended by itself, not by a signal or the time-out
    EXPECT_NE(test_support::ReadFile(errors).find("Instance 1 is already running"), std::string::npos)
        << test_support::ReadFile(errors);
    EXPECT_EQ(LockHolder(runtime_.file("Telvoro0.lock")), first);  // the first runs on

    // A free number asked for runs, and "quit" ends it normally.
    const pid_t third = Launch({"/inst=3", "/quit"});
    EXPECT_EQ(WaitForExit(third), 0);
}

// The "[SECTION]" lines of an INI text, in their order.
std::vector<std::string> SectionsOf(const std::string& text)
{
    std::vector<std::string> sections;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[') sections.push_back(line);
    }
    return sections;
}

// A termination signal (a logout's SIGHUP, a service stop's SIGTERM, Ctrl+C) closes the program
// the normal way: it ends by itself with status 0 and saves the settings as "quit" does.
TEST_F(InstanceProcesses, ATerminationSignalSavesTheSettingsAsQuitDoes)
{
    const std::string settings = data_.file("SETTINGS.INI");
    const pid_t quitting = Launch({"/quit"});
    ASSERT_GT(quitting, 0);
    ASSERT_EQ(WaitForExit(quitting), 0);
    const std::string byQuit = test_support::ReadFile(settings);
    ASSERT_FALSE(byQuit.empty());

    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        // The same start as the run that quit: no settings files yet.
        for (const auto& entry : std::filesystem::directory_iterator(data_.path())) {
            if (entry.path().extension() == ".INI") std::filesystem::remove(entry.path());
        }
        const pid_t running = Launch();
        ASSERT_GT(running, 0);
        ASSERT_TRUE(WaitUntilHolds(running, 0));
        // Its window is up once the first configuration save of the start-up is not needed: wait
        // for the main loop by the settings it has not written yet, then a moment more.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        ASSERT_EQ(kill(running, signalNumber), 0);
        EXPECT_EQ(WaitForExit(running), 0);
        // The same file (values that the running program adapted, such as the waterfall's
        // scroll interval, may differ from those of a program that quit at once).
        EXPECT_EQ(SectionsOf(test_support::ReadFile(settings)), SectionsOf(byQuit));
    }
}

// A signal's close whose save fails (here a folder stands where the settings file goes, which
// stops root too) still ends the program by itself: no message box waits for a click. It says
// what was not saved on its standard error and ends with a status that tells of the failure.
TEST_F(InstanceProcesses, ASignalEndsTheProgramEvenWhenTheSaveFails)
{
    std::filesystem::create_directory(data_.file("SETTINGS.INI"));
    const std::string errors = data_.file("close.err");
    const pid_t running = Launch({}, errors);
    ASSERT_GT(running, 0);
    ASSERT_TRUE(WaitUntilHolds(running, 0));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_EQ(kill(running, SIGTERM), 0);
    const int status = WaitForExit(running);
    EXPECT_NE(status, -1) << "it did not end by itself";
    EXPECT_NE(status, 0);
    EXPECT_NE(test_support::ReadFile(errors).find("SETTINGS.INI"), std::string::npos) << test_support::ReadFile(errors);
}

// What this process hears back for a "CLCF" request to the class: the receiver's text, or
// "(none)" when it did not answer within ten seconds. The receiver's main loop may be too busy
// to confirm the request within the sender's bound and still answer later, so the text is
// awaited either way, and a text left over from an earlier request is dropped first.
std::string EvaluateRemotely(const char* targetClass, const char* expression)
{
    IPC_PumpMessages();
    while (IPC_FetchMessage('C', 'L', true) != nullptr) {
    }
    if (IPC_SendCommand(targetClass, -1, "CLCF", expression) == IPC_ERR_NO_TARGET) return "(no target)";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        IPC_PumpMessages();
        if (T_IPC_Message* m = IPC_FetchMessage('C', 'L', true)) return std::string(m->Data);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return "(none)";
}

// Two real program instances and this test as a third: the second instance's command line has
// its script send an assignment to the first ("Telvoro1"), and the first, asked by this process
// to evaluate expressions, answers with their values. A class nobody listens under gives -25.
TEST_F(InstanceProcesses, OneInstanceCommandsAnotherAndEachAnswersWithItsText)
{
    const pid_t first = Launch();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitUntilHolds(first, 0));

    const test_support::ScopedEnvironment runtime("XDG_RUNTIME_DIR", runtime_.path());
    IPC_Init();
    ASSERT_EQ(IPC_CreateCommWindow("Telvoro9"), 1);
    bool listening = false;
    for (int i = 0; i < 1200 && !listening; ++i) {
        listening = !IPC_FindTargetWindow("Telvoro1").empty();
        if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(listening);

    // The first instance's interpreter answers whoever asks (its main loop may still be
    // starting: ask until it answers).
    std::string sum = "(none)";
    for (int i = 0; i < 6 && sum == "(none)"; ++i) sum = EvaluateRemotely("Telvoro1", "1+2");
    EXPECT_EQ(sum, "3");
    EXPECT_EQ(IPC_SendCommand("Telvoro7", -1, "CLCF", "1+2"), IPC_ERR_NO_TARGET);

    const pid_t second = Launch({"/send(\"Telvoro1\",\"sentBySecond=42\")"});
    ASSERT_GT(second, 0);
    ASSERT_TRUE(WaitUntilHolds(second, 1));
    std::string value;
    for (int i = 0; i < 300 && value != "42"; ++i) {
        value = EvaluateRemotely("Telvoro1", "sentBySecond");
        if (value != "42") std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(value, "42");
    EXPECT_EQ(EvaluateRemotely("Telvoro1", "sentBySecond*2"), "84");

    IPC_DestroyCommWindow();
    IPC_Init();
}

}  // namespace

}  // namespace instance_processes_test
