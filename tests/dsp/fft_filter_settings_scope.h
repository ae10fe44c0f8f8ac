// Fresh FFT filter settings for a test: the user record cleared and given the filters'
// defaults, without response files or plug-ins and with separate settings per filter; the
// filters' hooks point at that record and at an input rate the test sets. At the end the
// filters are closed and the hooks and the record restored.
#pragma once

#include "config/fft_filter_settings.h"
#include "config/user_config.h"
#include "dsp/fft_filter_hooks.h"
#include "dsp/fft_filter_setup.h"

namespace fftf_test {

inline double g_inputRate = 8000.0;

class SettingsScope {
public:
    SettingsScope()
    {
        CFG_ClearUserConfig();
        CFG_SetFftFilterDefaults();
        for (T_FftFilterConfig& f : UConfig.FftFilters.Filter) {
            f.FftFilterResponse[0] = '\0';
            f.FftFilterPlugin[0] = '\0';
            f.FftSame4All = 0;
        }
        g_inputRate = 8000.0;
        FFTFILT_Hooks.Settings = [] { return &UConfig.FftFilters; };
        FFTFILT_Hooks.FilterInputRate = [] { return g_inputRate; };
        FFTFILT_Hooks.RunningFilterMask = [] { return &UConfig.StartDigitalFilter; };
        FFTFILT_Hooks.RedrawFrequencyScale = nullptr;
        FFTFILT_Hooks.ScaleShowsRadioFrequency = nullptr;
        FFTFILT_Hooks.FoldFrequency = nullptr;
        FFTFILT_Hooks.GraphWindowSettings = [] {
            return T_FftGraphWindowSettings{&UConfig.FftGraphFmin, &UConfig.FftGraphFmax, &UConfig.FftLogScale,
                                            &UConfig.FftEditSel};
        };
    }
    ~SettingsScope()
    {
        FFTFILT_CloseAll();
        FFTFILT_Hooks = saved_;
        CFG_ClearUserConfig();
    }
    SettingsScope(const SettingsScope&) = delete;
    SettingsScope& operator=(const SettingsScope&) = delete;

    T_FftFilterConfig& operator[](int k) { return UConfig.FftFilters.Filter[k]; }

private:
    T_FftFilterHooks saved_ = FFTFILT_Hooks;
};

}  // namespace fftf_test
