// Starting other programs from a command line in the settings or a script (the external
// sample-file servers' start and stop commands, the script's "exec", the desktop's handler of
// URLs and files): the line is split into an argument vector by our own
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

// Starts a program from an argument vector (no splitting), as PLAT_StartProgram does.
int PLAT_StartProgramArgs(const std::vector<std::string>& args, pid_t* pid);

// Starts a program that nobody waits for: a reaper thread collects it when it ends, so that no
// zombie stays behind. Returns 0 (and the child's id in *pid, which may be null) or the
// system's error number.
int PLAT_StartDetachedProgram(const std::string& commandLine, pid_t* pid);
int PLAT_StartDetachedArgs(const std::vector<std::string>& args, pid_t* pid);

// Blocks until the detached program has ended and has been collected.
void PLAT_WaitForDetachedProgram(pid_t pid);

// Blocks until every detached program has ended and has been collected.
void PLAT_WaitForAllDetachedPrograms();

// Hands a URL or a file to the desktop's handler ("xdg-open", the target as its one
// argument), detached. Returns 0 or the system's error number.
int PLAT_OpenWithDesktop(const std::string& target);
