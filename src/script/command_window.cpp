// The command window's run logic.
#include "script/command_window.h"

#include "config/user_config.h"
#include "script/interpreter_context.h"
#include "script/statements.h"

// Runs the editor's script one line at a time. The timer tick, Run, Continue and single step all
// go through this function, which executes the line at NextLine and moves the position on; a false
// result makes them end the run. The last context stays in the state so that CMDWIN_Waiting can
// tell whether its dialog is open, which holds back further ticks. Ready must be nonzero before
// anything executes.
bool CMDWIN_ExecuteNextLine(T_CommandRunState& state, const std::vector<std::string>& lines)
{
    if (state.Ready == 0 || state.NextLine < 0 || state.NextLine >= static_cast<int32_t>(lines.size())) return false;
    // A local copy, because the context points into this text while the line runs.
    const std::string line = lines[static_cast<size_t>(state.NextLine)].substr(0, CMDWIN_MAX_LINE);
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, line.c_str());
    if (context == nullptr) return false;
    state.Context = context;
    context->iCmdWindowLine = state.NextLine;
    // Preset to the following line, so a statement that does not jump simply leads on to it.
    context->iNextLine = state.NextLine + 1;
    state.CurrentLine = state.NextLine;
    // Advanced before execution: a dialog opened by line index 3 is reported with NextLine 4.
    ++state.NextLine;
    const int result = CLI_ExecuteLine(context);
    // The context points into `line`: nothing reads its cursor after the line has run.
    context->pszCursor = "";
    CLI_ReleaseContext(context);
    // A failed line's jump is not taken over; NextLine stays on the line after it, where Continue
    // would go on.
    if (result < 0) return false;
    state.NextLine = context->iNextLine;  // a statement may have moved it
    return true;
}

// The state is set before the line executes, so a tick that arrives inside its dialog already sees
// the waiting context.
int32_t CMDWIN_Waiting(const T_CommandRunState& state)
{
    return state.Context != nullptr && state.Context->iWaitingInDialog != 0 ? 1 : 0;
}

std::string CMDWIN_StatusText(int32_t running, int32_t waiting, int32_t nextLine, int32_t currentLine)
{
    // While waiting, the next line is already the 1-based number of the waiting line.
    if (waiting != 0) return "Commands : WAITING in line " + std::to_string(nextLine);
    if (running != 0) return "Commands : RUNNING in line " + std::to_string(nextLine + 1);
    if (currentLine < 0) return "Commands";
    return "Commands : STOPPED in line " + std::to_string(currentLine + 1);
}

T_CommandTick CMDWIN_TimerTick(T_CommandRunState& state, const std::vector<std::string>& lines)
{
    T_CommandTick tick;
    const int32_t waiting = CMDWIN_Waiting(state);
    if (state.Ready != 0 && state.Running != 0 && waiting == 0) {
        // Running past the last line also gives false, so the normal end of a script and an error
        // stop the run the same way.
        if (!CMDWIN_ExecuteNextLine(state, lines)) {
            state.Running = 0;
            tick.StoppedNow = true;
        }
    }
    // Asked again because the line just executed may have changed the waiting state.
    const int32_t nowWaiting = CMDWIN_Waiting(state);
    if (state.Running != state.ShownRunning || nowWaiting != state.ShownWaiting || state.NextLine != state.ShownNext ||
        state.CurrentLine != state.ShownCurrent) {
        state.ShownRunning = state.Running;
        state.ShownWaiting = nowWaiting;
        state.ShownNext = state.NextLine;
        state.ShownCurrent = state.CurrentLine;
        tick.LabelChanged = true;
        tick.Label = CMDWIN_StatusText(state.Running, nowWaiting, state.NextLine, state.CurrentLine);
    }
    return tick;
}

// If no line could start, as with an empty editor, CurrentLine stays -1; if the first line itself
// fails, it is 0.
bool CMDWIN_Run(T_CommandRunState& state, const std::vector<std::string>& lines)
{
    state.Running = 1;
    state.NextLine = 0;
    state.CurrentLine = -1;
    if (CMDWIN_ExecuteNextLine(state, lines)) return true;
    state.Running = 0;
    return false;
}

// NextLine and CurrentLine are kept, so CMDWIN_Continue can pick up at the returned line.
int32_t CMDWIN_Stop(T_CommandRunState& state)
{
    state.Running = 0;
    return state.NextLine;
}

bool CMDWIN_Continue(T_CommandRunState& state, const std::vector<std::string>& lines)
{
    state.Running = 1;
    if (CMDWIN_ExecuteNextLine(state, lines)) return true;
    state.Running = 0;
    return false;
}

// Ends a run in progress first. With the caret on index 3, success normally leaves NextLine at 4
// and CurrentLine at -1, while failure leaves CurrentLine at 3.
bool CMDWIN_SingleStep(T_CommandRunState& state, const std::vector<std::string>& lines, int32_t caretLine)
{
    state.Running = 0;
    state.NextLine = caretLine;
    if (CMDWIN_ExecuteNextLine(state, lines)) {
        state.CurrentLine = -1;
        return true;
    }
    state.CurrentLine = caretLine;
    return false;
}

const T_MessageDisplayItem kMessageDisplayItems[6] = {
    {"Menu_MsgFileActions", "..file actions", CFG_MSG_FILE_ACTIONS},
    {"Menu_MsgSchedActions", "..scheduled actions", CFG_MSG_SCHEDULED_ACTIONS},
    {"Menu_MsgErrors", "..all errors", CFG_MSG_ERRORS},
    {"Menu_MsgWarnings", "..all warnings", CFG_MSG_WARNINGS},
    {"Menu_MsgHints", "..debugging hints", CFG_MSG_DEBUG_HINTS},
    {"MI_MsgShowInterApplComms", ".. inter-application comms", CFG_MSG_INTER_APPLICATION},
};

void CMDWIN_ToggleMessageDisplay(int32_t bit)
{
    // XOR leaves the other bits alone, and a second call with the same bit restores the first
    // state.
    UConfig.Interpreter.MsgDisplay ^= bit;
}
