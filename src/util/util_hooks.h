// What the foundation asks of the layers above it, through hooks that the program installs at
// start (app/layer_hooks.cpp): the progress texts of start-up and shut-down, which the splash
// window and the main window show, and a message for the user to acknowledge; the program's
// clock and the machine setting that lets errors open the debug window, for the error history;
// and the interpreter and command line that execute inter-program commands. Until a hook is installed its call does nothing; the
// clock is then the system clock, and errors open no window.
#pragma once

#include <cstdint>

#include "platform/clock.h"

struct T_UtilHooks {
    // A step of the start-up, shown as the splash window's second text.
    void (*ShowStartupProgress)(const char* text);
    // A step of the shut-down, shown on the main window and the splash window while closing.
    void (*ShowCloseProgress)(const char* step);
    // The splash window goes once what it announced is done (an input opened at start).
    void (*HideStartupProgress)();
    // A message the user must acknowledge (OK), over the main window.
    void (*ShowMessage)(const char* text, const char* caption);

    // The program's clock (UTC, Unix seconds), which stamps the error history's entries.
    double (*CurrentUnixTime)();
    // Whether an error opens the debug window on its "Error History" page.
    bool (*AutoOpenErrorWindow)();

    // Inter-program commands: a "CLEC" line for the interpreter, one argument of a forwarded
    // command line for the command-line handler, and a traffic line for the interpreter's
    // message display (shown when its settings ask for inter-program traffic).
    void (*ExecuteInterpreterLine)(const char* text);
    void (*HandleForwardedArgument)(const char* argument);
    void (*PrintTrafficLine)(const char* line);

    // The window procedure of the inter-program end point: every arrived message passes
    // through it. Returns the answer for the sender; sets *posted for a message whose sender
    // waits for no answer. Unset: the inter-program queue takes the message.
    uint32_t (*CopyDataWindowProc)(const char* senderWindow, const char code[4], int32_t length,
                                   const char* data, bool* posted);
    // A "CLCF" request: the expression evaluated by the interpreter into text (size bytes).
    void (*EvaluateToText)(const char* expression, char* text, int size);
};

extern T_UtilHooks UTL_Hooks;

inline void UTL_ShowStartupProgress(const char* text)
{
    if (UTL_Hooks.ShowStartupProgress != nullptr) UTL_Hooks.ShowStartupProgress(text);
}

inline void UTL_ShowCloseProgress(const char* step)
{
    if (UTL_Hooks.ShowCloseProgress != nullptr) UTL_Hooks.ShowCloseProgress(step);
}

inline void UTL_HideStartupProgress()
{
    if (UTL_Hooks.HideStartupProgress != nullptr) UTL_Hooks.HideStartupProgress();
}

inline void UTL_ShowMessage(const char* text, const char* caption)
{
    if (UTL_Hooks.ShowMessage != nullptr) UTL_Hooks.ShowMessage(text, caption);
}

inline double UTL_GetProgramTime()
{
    return UTL_Hooks.CurrentUnixTime != nullptr ? UTL_Hooks.CurrentUnixTime()
                                                : PLAT_GetRealtimeSeconds();
}

inline bool UTL_AutoOpenErrorWindow()
{
    return UTL_Hooks.AutoOpenErrorWindow != nullptr && UTL_Hooks.AutoOpenErrorWindow();
}
