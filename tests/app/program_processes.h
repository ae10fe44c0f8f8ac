// A fixture that starts the real program as child processes on a private run-time folder, data
// folder and configuration folder, and waits for them: tests of several programs at once.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

// Starts the real program as child processes and watches them from outside, through the kernel's
// lock table and their exit status. SetUp prepares the folders, Launch builds the environment and
// arguments and spawns, and the waiting methods poll every 50 ms for up to a minute. children_
// ties them together: it holds the processes started but not yet reaped, and TearDown kills what
// is left in it before the temporary folders are destroyed.
extern char** environ;

namespace program_processes {

// The process holding the record lock of the file, or 0.
inline pid_t LockHolder(const std::string& file)
{
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) return 0;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, device;
        pid_t pid = 0;
        // For "1: POSIX ADVISORY WRITE 4711 08:02:131090 0 EOF" this gives kind POSIX, pid 4711
        // and device 08:02:131090, whose last part is the inode. A waiting process has "->" in the
        // place of the kind and is skipped below.
        fields >> number >> kind >> mode >> access >> pid >> device;
        if (kind != "POSIX") continue;
        const size_t colon = device.rfind(':');
        if (colon == std::string::npos) continue;
        if (std::stoull(device.substr(colon + 1)) == static_cast<unsigned long long>(st.st_ino)) return pid;
    }
    return 0;
}

class ProgramProcesses : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(config_.path() + "/telvoro");
        test_support::WriteFile(config_.path() + "/telvoro/data_file_paths.txt", "data_files=" + data_.path() + "\n");
        // The XDG base directory standard asks for a run-time folder that its owner alone can
        // access.
        chmod(runtime_.path().c_str(), 0700);
    }
    void TearDown() override
    {
        for (pid_t pid : children_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // Starts the program with the arguments; its standard error goes to errorFile.
    pid_t Launch(const std::vector<std::string>& arguments = {}, const std::string& errorFile = "/dev/null")
    {
        const std::string program = std::string(TELVORO_BINARY_DIR) + "/telvoro";
        // The environment is built anew instead of inherited; just the search path and the
        // sanitizer options are copied from the caller.
        std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime_.path(),
                                                "XDG_CONFIG_HOME=" + config_.path(), "HOME=" + data_.path()};
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("PATH=", 0) == 0 || entry.rfind("ASAN_OPTIONS=", 0) == 0 ||
                entry.rfind("UBSAN_OPTIONS=", 0) == 0 || entry.rfind("LSAN_OPTIONS=", 0) == 0 ||
                entry.rfind("TSAN_OPTIONS=", 0) == 0) {
                environment.push_back(entry);
            }
        }
        std::vector<char*> envp;
        // The pointers lead into the strings of the vector, so it must not change between here and
        // the spawn. The same holds for args and argv.
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = {program};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns the error number. A failed start is not stored in children_, because
        // kill() with pid 0 would signal the test's own process group.
        if (rc != 0) return 0;
        children_.push_back(pid);
        return pid;
    }
    // Waits until the process holds the lock of instance n (generous: a loaded machine runs
    // sanitized programs slowly).
    bool WaitUntilHolds(pid_t pid, int n)
    {
        const std::string file = runtime_.file("Telvoro" + std::to_string(n) + ".lock");
        for (int i = 0; i < 1200; ++i) {
            // Another instance holding the same lock does not count; the holder must be this very
            // process.
            if (LockHolder(file) == pid) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The exit status of the process, or -1 when it did not end by itself within a minute.
    int WaitForExit(pid_t pid)
    {
        for (int i = 0; i < 1200; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                // waitpid has reaped the process, so its number may be given to another one; it is
                // taken out before TearDown could signal it.
                children_.erase(std::remove(children_.begin(), children_.end(), pid), children_.end());
                // An end by a signal gives -1, the same as the timeout. After a timeout the
                // process stays in children_ for TearDown.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    void Kill(pid_t pid)
    {
        kill(pid, SIGKILL);
        // Blocks until the process is gone, so its record locks are released when Kill returns.
        waitpid(pid, nullptr, 0);
        children_.erase(std::remove(children_.begin(), children_.end(), pid), children_.end());
    }

    test_support::TempDir data_;
    test_support::TempDir runtime_;
    test_support::TempDir config_;
    std::vector<pid_t> children_;
};

}  // namespace program_processes
