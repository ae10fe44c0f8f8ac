// The command window's run logic without the window: the run state of the editor's script
// (running, next and current line, the context of the last line), one line executed per timer
// tick, Run/Stop/Continue/Step, the status label's text and the toggles of the message display
// options. The window (script/ui/command_form) owns one T_CommandRunState and hands the
// editor's lines in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/interpreter_types.h"

// Longest editor line that is executed; the rest of a longer line is cut off.
constexpr int CMDWIN_MAX_LINE = 1023;

struct T_CommandRunState {
    int32_t Running = 0;
    int32_t NextLine = 0;       // 0-based index of the next editor line to execute
    int32_t CurrentLine = -1;   // the line executed last or stopped at, -1 none
    T_CLI_Context* Context = nullptr;  // of the last executed line (caller kind 3)
    int32_t Ready = 0;          // set while the window is shown
    int32_t LoadOnShow = 1;
    int32_t Edited = 0;         // the editor text changed after the window's creation
    // What the status label showed last; it is rewritten only when one of these changes.
    int32_t ShownRunning = -1;
    int32_t ShownWaiting = -1;
    int32_t ShownNext = -2;
    int32_t ShownCurrent = -2;
};

// Executes the next line: false when not ready, the next line lies outside the editor, no
// context is available, or the line's result is negative.
bool CMDWIN_ExecuteNextLine(T_CommandRunState& state, const std::vector<std::string>& lines);

// 1 while the context of the last line waits in a modal dialog.
int32_t CMDWIN_Waiting(const T_CommandRunState& state);

// The label above the editor for that state: "Commands", "Commands : RUNNING in line n", ...
std::string CMDWIN_StatusText(int32_t running, int32_t waiting, int32_t nextLine, int32_t currentLine);

// What one timer tick asks of the window.
struct T_CommandTick {
    bool StoppedNow = false;     // a run ended: the caret goes to CurrentLine when it is >= 0
    bool LabelChanged = false;   // Label is to be shown
    std::string Label;
};
T_CommandTick CMDWIN_TimerTick(T_CommandRunState& state, const std::vector<std::string>& lines);

// Run: from the first line, which executes at once; false when it stopped the run.
bool CMDWIN_Run(T_CommandRunState& state, const std::vector<std::string>& lines);
// Stop: the caret is to go to the returned line (the next line).
int32_t CMDWIN_Stop(T_CommandRunState& state);
// Continue: running again from the next line, which executes at once.
bool CMDWIN_Continue(T_CommandRunState& state, const std::vector<std::string>& lines);
// Single step of the caret's line; true when it executed (the caret then goes to the following
// line and there is no current line), false when it failed (it becomes the current line).
bool CMDWIN_SingleStep(T_CommandRunState& state, const std::vector<std::string>& lines, int32_t caretLine);

// The message display bits in the order of the Options menu's items, with their captions.
struct T_MessageDisplayItem {
    const char* Name;     // the item's object name
    const char* Caption;
    int32_t Bit;
};
extern const T_MessageDisplayItem kMessageDisplayItems[6];
// Flips a bit of UConfig's message display.
void CMDWIN_ToggleMessageDisplay(int32_t bit);
