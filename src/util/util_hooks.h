// What the foundation asks of the layers above it, through hooks that the program installs at
// start (app/layer_hooks.cpp): the progress texts of start-up and shut-down, which the splash
// window and the main window show. Until a hook is installed its call does nothing.
#pragma once

struct T_UtilHooks {
    // A step of the start-up, shown as the splash window's second text.
    void (*ShowStartupProgress)(const char* text);
    // A step of the shut-down, shown on the main window and the splash window while closing.
    void (*ShowCloseProgress)(const char* step);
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
