// Shut-down: closing the main window ends the program. FormCloseQuery may refuse after asking;
// FormClose takes everything down in a fixed order, saves the configuration and the other
// persistent state unless the user chose to exit without saving, and releases the instance
// number. The exit steps that the component table (app/components.h) runs are declared here
// too.
#pragma once

#include "app/components.h"

struct T_MainWindow;

// False when the user did not confirm the exit (only asked when ConfirmExit is set, and not
// for an exit that the command line or a signal asked for).
bool FormCloseQuery(T_MainWindow& form);

// Closes the main window the normal way without asking (the command line's "quit", a
// termination signal); reason goes to the log. Nothing happens without a main window.
void APP_CloseWithoutAsking(const char* reason);
// The same for a termination signal, which may come before the main window exists: the close
// then waits for it, and the main loop's first tick serves it (APP_ServePendingClose, true when
// it did).
void APP_CloseWhenPossible(const char* reason);
bool APP_ServePendingClose();

void FormClose(T_MainWindow& form);

// Shows a shut-down step on the main window (as the caption of the first macro button) and
// on the splash window, while the program is closing.
void ShowCloseProgress(const char* step);

// --- Exit steps of the component table, in the order of the shut-down ---
void StopHttpServer();
void RaiseTerminatingEvent();
void RunFinalConditionalActions(T_MainWindow& form);
void PrepareCloseProgress(T_MainWindow& form);
void RememberSoundThread();
void SaveFilterPluginParams(T_ShutdownState& state);
void CloseAnalysisInputForExit();
void CloseChildWindows(T_MainWindow& form, T_ShutdownState& state);
void CloseReceivers(T_ShutdownState& state);
void CloseWatchWindows();
void SwitchPttOff();
void SaveConfigurationOnExit(T_MainWindow& form, T_ShutdownState& state);
void TerminateAudio(T_MainWindow& form, T_ShutdownState& state);  // sets AudioStopped
void TerminateInterpreter();
void CloseSpectrumBuffer(T_MainWindow& form, T_ShutdownState& state);
void CloseSerialPorts(T_MainWindow& form);
void DestroyCommWindow();
void DeleteWorkingSpectra();
void FreeInputBuffers(T_MainWindow& form);
void ClearEventLog();
