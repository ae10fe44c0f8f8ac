// The main timer and the main loop: every 10 ms the form calls Timer1Timer, which runs one
// start-up phase per call for the first twenty calls and afterwards one cycle of the main
// loop: the service steps of the component table (app/components.h) in their fixed order and
// at their cadences. The main loop's own service steps are declared here for that table.
#pragma once

#include "app/components.h"
#include "app/main_window.h"

// The timer's handler.
void Timer1Timer(T_MainWindow& form);

// One cycle of the main loop (Timer1Timer runs it when nothing forbids it).
void RunMainLoopCycle(T_MainWindow& form);

// The action of one start-up phase (7..0): the init steps of the table's rows of that phase;
// phases above 7 do nothing.
void RunStartupPhase(T_MainWindow& form, int phase);

// Ages the status-message slots by one timer interval and shows the current one.
void AgeStatusMessages();
void UpdateStatusLine(T_MainWindow& form);
// The slot the status line shows: the one forced into view, else the rotating one.
int APP_StatusLineSlot(const T_MainWindow& form);

// The service steps of the main window's own components, in the order of the cycle.
void ServeSoundEngine();
void SendPositionToBearvane(T_MainWindow& form);
T_TickResult ServeInterProgramMessages();
void ServeResizeRequest(T_MainWindow& form);
T_TickResult ServeCommandLine();
T_TickResult ServeScriptRequests(T_MainWindow& form);
void HandleAnalysisInputEnd(T_MainWindow& form);
// One tick of a file analysed without the sound thread: its passes of the main analyser.
void AnalyseWithoutSoundThread();
void PollHotKeys(T_MainWindow& form);
void CountDownAlertBell();
void ResumeSuspendedSoundThread();
void KeepTime(T_MainWindow& form);
void RunConditionalActionsWhenDue(T_MainWindow& form);
void ShowNextEvent(T_MainWindow& form);
void AskAboutOverload(T_MainWindow& form);
void AskAboutExternalRate(T_MainWindow& form);
void ShowRecorderState(T_MainWindow& form);
void ServeCaption(T_MainWindow& form);
void ServeAnalysis(T_MainWindow& form);
void AdaptToChangedInputRate(T_MainWindow& form);
void CheckSettingsChecksums(T_MainWindow& form);
void WatchDigimodeFrequencies(T_MainWindow& form);
void ReadBufferCapacity(T_CycleState& cycle);
void ServeRearrangement();
void ServeFrequencyRequests(T_MainWindow& form);
void ShowSelectedSection(T_MainWindow& form);
void ServeViewRequests(T_MainWindow& form);
void ServeGraphAndPreview(T_MainWindow& form, T_CycleState& cycle);
void PostStatusTexts(T_MainWindow& form);
// Optional work.
void CheckDecimalSeparator(T_MainWindow& form);
void FlushBufferFilePeriodically(T_MainWindow& form);
void ReportStoppedSoundThread();
void ShowAcquisitionState(T_MainWindow& form);
void ServeConfigDialogRequests();
void StepPlotter(T_MainWindow& form);
void HideMovingCursorText(T_MainWindow& form);
// Every 32nd cycle.
void MeasureCpuLoad(T_MainWindow& form);

// The recorder's icon and hint on the menu bar for a recorder state.
struct T_RecorderIcon {
    int Image;  // -1 = unchanged
    const char* Hint;
};
T_RecorderIcon APP_RecorderIconForState(int state, char* hintBuffer, int size);
