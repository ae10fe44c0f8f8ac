// The FFT filters' hooks to the layers above, and the settings record they use until the
// program installs its own.
#include "dsp/fft_filter_hooks.h"

T_FftFilterHooks FFTFILT_Hooks = {};

T_FftFiltersConfig& FFTFILT_Settings()
{
    static T_FftFiltersConfig own{};
    T_FftFiltersConfig* settings = FFTFILT_Hooks.Settings != nullptr ? FFTFILT_Hooks.Settings() : nullptr;
    return settings != nullptr ? *settings : own;
}

T_FftGraphWindowSettings FFTFILT_GraphWindowSettings()
{
    static double fmin = 0.0, fmax = 0.0;
    static int32_t logScale = 1, editSel = 0;
    if (FFTFILT_Hooks.GraphWindowSettings != nullptr) {
        const T_FftGraphWindowSettings s = FFTFILT_Hooks.GraphWindowSettings();
        if (s.Fmin != nullptr && s.Fmax != nullptr && s.LogScale != nullptr && s.EditSel != nullptr) return s;
    }
    return {&fmin, &fmax, &logScale, &editSel};
}
