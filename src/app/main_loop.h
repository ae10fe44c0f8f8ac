// The main timer and the main loop: every 10 ms the form calls Timer1Timer, which runs one
// start-up phase per call for the first twenty calls and afterwards one cycle of the main
// loop: the sound engine's service, time keeping, inter-program commands, scheduled and
// conditional actions, the spectrum analysis, changed settings, display requests and the
// status line, in a fixed order and at fixed cadences.
#pragma once

#include "app/main_window.h"

// The timer's handler.
void Timer1Timer(T_MainWindow& form);

// One cycle of the main loop (Timer1Timer runs it when nothing forbids it).
void RunMainLoopCycle(T_MainWindow& form);

// The action of one start-up phase (7..0); phases above 7 do nothing.
void RunStartupPhase(T_MainWindow& form, int phase);

// The optional work of a cycle (step 47); runs when the cycle is within its deadline.
void RunOptionalWork(T_MainWindow& form);

// Ages the status-message slots by one timer interval and shows the current one.
void AgeStatusMessages();
void UpdateStatusLine(T_MainWindow& form);

// The recorder's icon and hint on the menu bar for a recorder state.
struct T_RecorderIcon {
    int Image;  // -1 = unchanged
    const char* Hint;
};
T_RecorderIcon APP_RecorderIconForState(int state, char* hintBuffer, int size);
