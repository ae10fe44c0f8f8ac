// What the spectrum display asks of the main window above it, through hooks that the program
// installs at start (app/layer_hooks.cpp): refreshing the window's frequency edit fields after
// a range changed, showing the marker frame over a marked range, placing the display images,
// the one-pixel-per-bin range end, and what the interpreter's objects ask of the window and the
// export. Until a hook is installed its call does nothing.
#pragma once

#include <cstdint>

struct T_MainFormDisplay;
struct T_SPECTRUM;
struct T_MARKER_RANGE;

struct T_DisplayHooks {
    void (*UpdateFreqScaleControls)();
    // The marker-frame shape over graph, scale or waterfall.
    void (*ShowMarkerFrame)(T_MainFormDisplay* mainForm, T_MARKER_RANGE* range, int mode);
    // The window places its graph, scale and waterfall images by MainFormDisplay.Arrangement.
    void (*PlaceDisplayImages)();
    // The end frequency at which a section from `start` shows one pixel per FFT bin.
    double (*OnePixelPerBinEndFreq)(int section, double start);
    // True while the main window exists.
    bool (*MainWindowExists)();
    // Composes the display and writes it into the image file (the main window's routine).
    void (*CaptureScreenToFile)(const char* fileName, int jpegQuality);
    // The window's range fields follow the section whose range was set last.
    void (*SelectSection)(int section);
    // The export of spectra: closing its file, appending one or two spectra.
    void (*CloseFftExport)();
    bool (*WriteFftExport)(const T_SPECTRUM* first, const T_SPECTRUM* second);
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

// Without a main window the range keeps its start: the end is the start.
inline double SPECDISP_OnePixelPerBinEndFreq(int section, double start)
{
    return SPECDISP_Hooks.OnePixelPerBinEndFreq != nullptr ? SPECDISP_Hooks.OnePixelPerBinEndFreq(section, start)
                                                           : start;
}

inline bool SPECDISP_MainWindowExists()
{
    return SPECDISP_Hooks.MainWindowExists != nullptr && SPECDISP_Hooks.MainWindowExists();
}

inline void SPECDISP_CaptureScreenToFile(const char* fileName, int jpegQuality)
{
    if (SPECDISP_Hooks.CaptureScreenToFile != nullptr) SPECDISP_Hooks.CaptureScreenToFile(fileName, jpegQuality);
}
