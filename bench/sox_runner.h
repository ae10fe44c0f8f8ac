// Times sox on the same data as one of our benchmarks, in the same run: every iteration of
// the benchmark state runs sox once (found on PATH, never through a shell) and waits for it.
#pragma once

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace bench {

// False (and the benchmark skipped with the reason) when sox is missing or fails.
inline bool TimeSox(benchmark::State& state, std::vector<std::string> args)
{
    args.insert(args.begin(), "sox");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = -1;
        if (posix_spawnp(&pid, "sox", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("sox is not installed");
            return false;
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("sox failed");
            return false;
        }
    }
    return true;
}

}  // namespace bench
