// Helpers of the reference tests: NMEA sentences with their checksum, another program's
// output (run without a shell), and a pseudo-terminal whose master side plays the GPS receiver.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace references_test {

// "$body*HH" with the XOR checksum of body.
inline std::string Sentence(const std::string& body)
{
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum & 0xFF);
    return "$" + body + tail;
}

// Runs a program with its arguments and returns what it wrote to standard output; *status
// gets its exit status (-1 when it could not be started).
// Standard input is the file stdinPath (/dev/null when empty).
inline std::string RunProgram(const std::vector<std::string>& args, int* status, const std::string& stdinPath = "")
{
    *status = -1;
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 0, stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buf[4096];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
        int ws = 0;
        waitpid(pid, &ws, 0);
        *status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    }
    close(fds[0]);
    return out;
}

// A pseudo-terminal pair; the slave's path is what a serial port opens.
struct PseudoTerminal {
    int master = -1;
    int slave = -1;
    std::string slavePath;

    PseudoTerminal()
    {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) slavePath = name;
        if (master >= 0) {
            termios t{};
            tcgetattr(master, &t);
            cfmakeraw(&t);
            tcsetattr(master, TCSANOW, &t);
        }
    }
    ~PseudoTerminal()
    {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Write(const std::string& bytes) const
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
};

}  // namespace references_test
