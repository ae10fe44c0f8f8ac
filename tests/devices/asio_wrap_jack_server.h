// A JACK server of the test's own: `jackd --no-realtime -d dummy` under a name no other test
// process uses, waited for with a bound, and ended and reaped when the test ends.
//
// JACK keeps a registry of at most 8 servers per machine in /dev/shm, and a server that is
// killed keeps its entry until a server of the same name starts again; so after Kill() the
// name is started once more and ended properly. The server gets SIGTERM when the test program
// dies, so that it never outlives it.
//
// All servers and clients of a user share JACK's property database in /dev/shm/jack_db-<uid>,
// which a server removes when it ends: a client of one test program opening it while another
// program's server ends can crash in the library. So the test servers of all test programs
// take turns: each holds an exclusive lock on a common file from its start until it is gone
// (JackTestTurn; a test that opens JACK clients without a server of its own takes one too).
#pragma once

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace test_support {

// One turn at JACK for this test program: waits (at most 3 minutes, then goes ahead) until no
// other test program has one. A turn taken while the program already holds one (a test that
// takes a turn and then starts a server, which takes its own) shares the held lock: a second
// lock on the same file from the same program would wait for the first, that is for itself.
class JackTestTurn {
public:
    JackTestTurn()
    {
        if (depth_++ > 0) return;
        const std::string path = (std::filesystem::temp_directory_path() / "telvoro-jack-tests.lock").string();
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (flock(fd_, LOCK_EX | LOCK_NB) != 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~JackTestTurn()
    {
        if (--depth_ > 0 || fd_ < 0) return;
        close(fd_);  // gives the turn back
        fd_ = -1;
    }
    JackTestTurn(const JackTestTurn&) = delete;
    JackTestTurn& operator=(const JackTestTurn&) = delete;

private:
    // The tests of one program run one after another, so plain counters do.
    static inline int depth_ = 0;
    static inline int fd_ = -1;
};

class JackTestServer {
public:
    // Starts the server at `rate` S/s with periods of 1,024 frames. Failed() then tells
    // whether it came up; Why() says why not.
    explicit JackTestServer(int rate = 48000)
    {
        static std::atomic<int> counter{0};
        name_ = "telvoro-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        log_ = logDir_.file("jackd.log");
        rate_ = rate;
        // A full registry: other servers run for a moment, or test programs that crashed left
        // their servers' entries behind; those are freed, then the start is tried again.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!Start() && why_.find("Too many servers") != std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            FreeEntriesOfEndedTestPrograms();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    ~JackTestServer()
    {
        Stop(SIGTERM);
        if (killed_) {
            // Frees the registry entry the killed server kept.
            if (Start()) Stop(SIGTERM);
        }
        RemoveLeftovers();
    }
    JackTestServer(const JackTestServer&) = delete;
    JackTestServer& operator=(const JackTestServer&) = delete;

    bool Failed() const { return !up_; }
    const std::string& Why() const { return why_; }
    const std::string& Name() const { return name_; }

    // Ends the server with the signal (SIGKILL: the hard way, as a crash would) and reaps it.
    void Kill(int signal = SIGKILL)
    {
        Stop(signal);
        killed_ = killed_ || signal == SIGKILL;
    }

private:
    // Starts jackd and waits until it takes clients; false with the reason in why_.
    bool Start()
    {
        up_ = false;
        why_.clear();
        const std::string rateText = std::to_string(rate_);
        std::vector<std::string> args = {"jackd", "--no-realtime", "-n", name_, "-d", "dummy",
                                         "-r", rateText, "-p", "1024"};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int logFd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls until exec.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(127);
            dup2(nullFd, STDIN_FILENO);
            dup2(logFd, STDOUT_FILENO);
            dup2(logFd, STDERR_FILENO);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        if (logFd >= 0) close(logFd);
        if (nullFd >= 0) close(nullFd);
        if (pid_ < 0) {
            why_ = "cannot fork for jackd";
            return false;
        }
        WaitUntilReachable();
        return up_;
    }

    void WaitUntilReachable()
    {
        // The probes below fail until the server is up; JACK would print each failure.
        jack_set_error_function([](const char*) {});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                why_ = WIFEXITED(status) && WEXITSTATUS(status) == 127
                           ? "jackd is not installed"
                           : "jackd ended at start: " + ReadFile(log_);
                return;
            }
            jack_status_t jackStatus{};
            jack_client_t* probe =
                jack_client_open(("probe-" + std::to_string(getpid())).c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                 &jackStatus, name_.c_str());
            if (probe != nullptr) {
                jack_client_close(probe);
                up_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        why_ = "jackd did not accept clients within 20 s: " + ReadFile(log_);
    }

    // Ends the server with the signal; a server that does not go within 10 s is killed.
    void Stop(int signal)
    {
        if (pid_ <= 0) return;
        kill(pid_, signal);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
    }

    // Registry entries "jack-<uid>:telvoro-test-<pid>-<n>:" of test programs that no longer
    // run: a server of the same name takes the entry over and gives it up when it ends.
    void FreeEntriesOfEndedTestPrograms()
    {
        const std::string registry = ReadFile("/dev/shm/jack-shm-registry");
        const std::string prefix = "jack-" + std::to_string(getuid()) + ":telvoro-test-";
        const std::string own = name_;
        for (size_t at = registry.find(prefix); at != std::string::npos; at = registry.find(prefix, at + 1)) {
            const size_t begin = at + prefix.size() - std::string("telvoro-test-").size();
            const size_t end = registry.find(':', begin);
            if (end == std::string::npos) break;
            const std::string name = registry.substr(begin, end - begin);
            const pid_t owner = static_cast<pid_t>(std::atol(name.c_str() + std::string("telvoro-test-").size()));
            if (owner <= 0 || kill(owner, 0) == 0 || errno != ESRCH) continue;
            name_ = name;
            if (Start()) Stop(SIGTERM);
            RemoveLeftovers();
        }
        name_ = own;
    }

    // A killed server leaves its socket and semaphores behind.
    void RemoveLeftovers()
    {
        std::error_code error;
        std::filesystem::directory_iterator it("/dev/shm", error);
        for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            const std::string file = it->path().filename().string();
            if (file.find("_" + name_ + "_") != std::string::npos) {
                std::error_code ignored;
                std::filesystem::remove(it->path(), ignored);
            }
        }
    }

    JackTestTurn turn_;  // first: taken before the server starts, given back after it is gone
    TempDir logDir_;
    std::string name_;
    std::string log_;
    std::string why_;
    int rate_ = 48000;
    pid_t pid_ = -1;
    bool up_ = false;
    bool killed_ = false;
};

}  // namespace test_support
