// The periodic action window's logic without the window: its working copy of the automation
// settings, the controls' contents as the window shows them and as Apply reads them back,
// the test buttons, and the view through which the schedule, "periodic" and the main timer
// reach the window while it is visible. The window is script/ui/periodic_action_form.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/action_settings.h"

// The window's working copy: the parts of the user settings that its controls edit.
struct T_PeriodicFormConfig {
    T_PeriodicActionConfig Periodic;
    T_ConditionalActionConfig Conditions;
    T_ScreenCaptureConfig Capture;
};
// Refreshes the copy from the live settings.
void PERIFORM_RefreshCopy(T_PeriodicFormConfig* copy);
// Apply: the copy into the live settings, the user settings marked changed, the periodic due
// time realigned.
void PERIFORM_ApplyCopy(const T_PeriodicFormConfig& copy);

// What the controls hold. Memos and cells as text, combo boxes as indexes.
struct T_PeriodicFormControls {
    // "Periodic Actions"
    bool TimerActive = false;
    std::string From, To, Interval;        // "hh:mm:ss"
    std::vector<std::string> PerActions;  // the memo's lines
    // "Scheduled Actions"
    bool ScheduleActive = false;
    std::string CountSkeds;
    std::vector<std::string> ScheduleTime, ScheduleAction;  // grid rows 1.., CFG_NUM_SCHEDULE_ENTRIES
    int ScheduleRows = 0;                                    // rows shown
    // "Conditional Actions"
    bool CaPeriodic = false, CaOnFft = false;
    std::string CaEvalIntv;
    std::vector<std::string> CaIf, CaThen;  // CFG_NUM_CONDITIONAL_ACTIONS each
    std::string WatchExpression;
    // "Screen Capture"
    std::string SequenceIndex, SequenceName;
    int InfoOvl = 0, InfoPos = 0, InfoStk = 0, FileType = 0;
    std::vector<std::string> InfoDefs;
    bool InfoDefsEnabled = false;
    bool ColorLegend = false, Compass = false;
    std::string JpegQuality;
    // "Capture Macros"
    std::vector<std::string> CaptureMacros;
};

// The copy into the controls (the conditional-action rows too).
void PERIFORM_UpdateControls(const T_PeriodicFormConfig& copy, T_PeriodicFormControls* controls);
// The controls into the copy. The line flags of the conditional actions are cleared.
void PERIFORM_ReadControls(const T_PeriodicFormControls& controls, T_PeriodicFormConfig* copy);
// The schedule's row count from its field: 50 when not a number, at most 50.
int32_t PERIFORM_RowCount(const std::string& text);

// The text shown for a macro's result: "CLI successful" or the error's text.
std::string PERIFORM_RunMacro(const char* macro);
// "Test ->" of the periodic lines (memo lines 1..20, kind 3): the last failing line's error
// text with "(" + its error report + ")", or "ok".
std::string PERIFORM_TestPeriodicLines(const std::vector<std::string>& lines);
// "Test line X ->" of a conditional-action line (0..199) of the copy: the condition is
// evaluated, the reaction runs whatever it gave. *failed tells whether the condition failed.
std::string PERIFORM_TestConditionLine(const T_PeriodicFormConfig& copy, int line, bool* failed);

// What the automation shows in the window while it is visible. Empty hooks: not visible.
struct T_PeriodicFormView {
    std::function<void(const char* text)> ShowCurrentTime;
    std::function<void()> RefreshStatus;
    std::function<void(const char* text)> ShowScheduleResult;
    std::function<void(int active, double intervalSeconds)> ShowPeriodicState;
};
void PERISCED_SetFormView(T_PeriodicFormView view);
void PERISCED_ShowCurrentTime(const char* text);
void PERISCED_RefreshStatusWhenVisible();
void PERISCED_ShowScheduleResult(const char* text);
void PERISCED_ShowPeriodicState(int active, double intervalSeconds);
