// Process ids for tests of what belongs to a process that runs or no longer runs: one that was
// in use a moment ago and is free now, and a child that waits until its owner goes away.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

// The id of a child that has ended and been reaped.
inline pid_t EndedProcessId()
{
    const pid_t child = fork();
    if (child == 0) _exit(0);
    if (child > 0) waitpid(child, nullptr, 0);
    return child;
}

// A child that does nothing until it is destroyed.
class WaitingProcess {
public:
    WaitingProcess() : pid_(fork())
    {
        if (pid_ == 0) {
            for (;;) pause();
        }
    }
    ~WaitingProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    WaitingProcess(const WaitingProcess&) = delete;
    WaitingProcess& operator=(const WaitingProcess&) = delete;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

}  // namespace test_support
