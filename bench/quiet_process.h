// Runs a program found on PATH and waits for it, its standard output and error discarded:
// the benchmarks' helper programs (sox, arecord) and the program itself.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace bench {

// True when the program exited with 0. envp: the environment (the caller's when null); usage:
// where the processor time of the program and what it waited for goes, when not null.
inline bool RunQuietly(std::vector<std::string> args, char* const* envp = nullptr, struct rusage* usage = nullptr)
{
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp != nullptr ? envp : environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    struct rusage ignored {};
    if (wait4(pid, &status, 0, usage != nullptr ? usage : &ignored) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace bench
