// Starting other programs from a command line in the settings (the external sample-file
// servers' start and stop commands): the line is split into an argument vector by our own
// rules and the program is started with posix_spawn, never through a shell, so that nothing
// in a setting is interpreted as shell syntax.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Splits a command line into arguments: blanks and tabs separate them; a double-quoted part
// keeps its blanks (the quotes themselves are dropped; "" inside quotes is one quote);
// backslashes are ordinary characters, so Windows-style paths stay as they are.
std::vector<std::string> PLAT_SplitCommandLine(const std::string& commandLine);

// Starts the command line's program (searched in PATH when the first argument holds no '/')
// with its arguments and this process's environment. Returns 0 and the child's id in *pid, or
// the system's error number (ENOENT for an empty line).
int PLAT_StartProgram(const std::string& commandLine, pid_t* pid);

// Collects a started program that has ended, without waiting: true when it has ended (or is
// not a child of ours any more).
bool PLAT_ReapProgram(pid_t pid);
