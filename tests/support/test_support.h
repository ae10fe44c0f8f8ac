// Small helpers shared by the unit tests: a temporary folder that cleans up after itself,
// whole-file reading, and running a piece of a test in a child process (for process-wide
// state such as the debug log and the exit handler).
#pragma once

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
inline int RunInChild(const std::function<int()>& body, ChildExit how = ChildExit::Immediate)
{
    const pid_t pid = fork();
    if (pid == 0) {
        InForkedChild = true;
        const int rc = body();
        if (how == ChildExit::RunExitHandlers) std::exit(rc);
        _exit(rc);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace test_support
