// The files the program rewrites, as the main window looks after them: temporary files that a
// killed process left behind are removed at start-up, a failed save is shown in the status
// line, and at exit the failures the user has not seen yet are shown (a message box, or the
// standard error when the command line's quit ends the program) and the program ends with a
// non-zero exit status. Steps of the component table (app/components.cpp).
#pragma once

#include "app/components.h"

// Start-up, after the configuration is loaded: removes the stale temporary files of every file
// this run may save (the configuration files, the side files, the event log, the play list).
void RemoveStaleTemporaryFiles(T_MainWindow& form);

// Main loop: a new failed save goes to the status line.
void ShowSaveFailures(T_MainWindow& form);

// Shut-down, last: the failures not shown yet, and the exit status.
void ReportSaveFailuresOnExit(T_MainWindow& form);

// 1 when a save failed while the main window ran (set by its shut-down), else 0.
int APP_ExitStatus();
