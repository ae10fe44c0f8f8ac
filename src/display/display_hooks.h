// What the spectrum display asks of the main window above it, through hooks that the program
// installs at start (app/layer_hooks.cpp): refreshing the window's frequency edit fields after
// a range changed, showing the marker frame over a marked range, placing the display images and
// following the section whose range was set last. Until a hook is installed its call does
// nothing.
#pragma once

#include <cstdint>

struct T_MainFormDisplay;
struct T_MARKER_RANGE;

struct T_DisplayHooks {
    void (*UpdateFreqScaleControls)();
    // The marker-frame shape over graph, scale or waterfall.
    void (*ShowMarkerFrame)(T_MainFormDisplay* mainForm, T_MARKER_RANGE* range, int mode);
    // The window places its graph, scale and waterfall images by MainFormDisplay.Arrangement.
    void (*PlaceDisplayImages)();
    // The window's range fields follow the section whose range was set last.
    void (*SelectSection)(int section);
};

extern T_DisplayHooks SPECDISP_Hooks;

inline void SPECDISP_UpdateFreqScaleControls()
{
    if (SPECDISP_Hooks.UpdateFreqScaleControls != nullptr) {
        SPECDISP_Hooks.UpdateFreqScaleControls();
    }
}

inline void SPECDISP_ShowMarkerFrame(T_MainFormDisplay* mainForm, T_MARKER_RANGE* range, int mode)
{
    if (SPECDISP_Hooks.ShowMarkerFrame != nullptr) {
        SPECDISP_Hooks.ShowMarkerFrame(mainForm, range, mode);
    }
}

inline void SPECDISP_PlaceDisplayImages()
{
    if (SPECDISP_Hooks.PlaceDisplayImages != nullptr) SPECDISP_Hooks.PlaceDisplayImages();
}

