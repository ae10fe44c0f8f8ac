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
