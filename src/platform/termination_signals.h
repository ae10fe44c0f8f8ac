// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a service stop) close the program the normal
// way, saving what a normal close saves: the handler only marks the request and wakes the event
// loop through a pipe, which then starts the close. A second such signal within five seconds
// of the first ends the process at once, for a close that hangs.
#pragma once

// Installs the handlers and the pipe; true when they are in place (again: true, no change).
bool PLAT_InstallTerminationSignals();

// The read end of the pipe: readable after a signal came. -1 before the installation.
int PLAT_TerminationSignalFd();

// The signal that asked for the close (SIGTERM, SIGINT or SIGHUP), or 0 when none came since
// the last call; empties the pipe.
int PLAT_TakeTerminationSignal();

// Seconds within which a second signal ends the process at once.
constexpr double PLAT_TERMINATION_REPEAT_SECONDS = 5.0;
