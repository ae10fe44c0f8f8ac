// What the FFT filters ask of the layers above them, through hooks that the program installs at
// start (app/layer_hooks.cpp): the filters' settings in the user record and the chain's mask of
// running filters, the nominal rate at the filters' input, the frequency scale's redraw, the
// radio frequency and the folding of frequencies for the graph and the script, the direction
// finder's antenna setup for the export line, and whether the filter window exists. Until a hook
// is installed the filters work on a record of their own and the rest reads as absent.
#pragma once

#include <cstdint>

#include "dsp/fft_filter_config.h"

// The filter window's own settings that the response graph reads.
struct T_FftGraphWindowSettings {
    double* Fmin;      // FftGraphFmin: the visible frequency range, Hz
    double* Fmax;      // FftGraphFmax
    int32_t* LogScale; // FftLogScale: levels in dB
    int32_t* EditSel;  // FftEditSel: 1 = the limiter threshold is being edited
};

struct T_FftFilterHooks {
    T_FftFiltersConfig* (*Settings)();   // the filter group of the user settings
    int32_t* (*RunningFilterMask)();     // StartDigitalFilter
    double (*FilterInputRate)();         // the nominal sample rate at the filters' input (L3)
    void (*RedrawFrequencyScale)();      // the passband moved
    double (*RadioFrequency)();          // Hz at 0 Hz of the samples
    bool (*ScaleShowsRadioFrequency)();  // the SDR options label scales with the radio frequency
    void (*FoldFrequency)(double* hz);   // folds a frequency into the displayed band
    bool (*SingleAntennaDirectionFinder)();
    bool (*ControlWindowExists)();
    uint64_t (*ApplicationWindowId)();   // the opaque window id handed to plug-ins
    T_FftGraphWindowSettings (*GraphWindowSettings)();
};

extern T_FftFilterHooks FFTFILT_Hooks;

// The settings the filters work on: the hook's record, else a record of the filters' own.
T_FftFiltersConfig& FFTFILT_Settings();
// The filter window's graph settings: the hook's, else values of the graph's own.
T_FftGraphWindowSettings FFTFILT_GraphWindowSettings();
