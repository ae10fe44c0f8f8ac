// Small helpers shared by the unit tests: a temporary folder that cleans up after itself,
// whole-file reading, and running a piece of a test in a child process (for process-wide
// state such as the debug log and the exit handler).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

// __DATE__ as the program was compiled ("Dec 16 2026", "Jan  5 2027"): a test compares its form,
// as a build that runs past midnight compiles the program and the test on different days.
constexpr char kCompileDatePattern[] = "[A-Z][a-z][a-z] [ 1-3][0-9] [0-9]{4}";

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "telvoro-test-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

enum class ChildExit { Immediate, RunExitHandlers };

// Set in the child of RunInChild: its leak check is off (see child_process_helpers.cpp).
extern bool InForkedChild;

// Runs body in a forked child and returns its exit status (or -1 when it did not exit).
// Immediate ends the child with _exit (no exit handlers, no leak check); RunExitHandlers ends
// it with exit, as a normal program end does, but without LeakSanitizer's check: the child
// has only the forking thread, so what the test program's other threads (Qt's, the sound
// thread of an earlier test) still point to would show as the child's leaks, and whether there
// is any depends on which tests ran before.
//
// A child forked from a threaded process can hang for ever in its first allocation, when
// another thread held the sanitizer allocator's lock at the moment of the fork (seen once in
// a full run). A child that has not ended after two minutes is therefore killed and the body
// run once more in a fresh child.
inline int RunInChild(const std::function<int()>& body, ChildExit how = ChildExit::Immediate)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const pid_t pid = fork();
        if (pid == 0) {
            InForkedChild = true;
            const int rc = body();
            if (how == ChildExit::RunExitHandlers) std::exit(rc);
            _exit(rc);
        }
        if (pid < 0) return -1;
        int status = 0;
        for (int waited_ms = 0; waited_ms < 120000; waited_ms += 10) {
            const pid_t ended = waitpid(pid, &status, WNOHANG);
            if (ended == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (ended < 0) return -1;
            usleep(10000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return -1;
}

}  // namespace test_support
