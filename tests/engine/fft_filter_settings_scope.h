// Fresh FFT filter settings for a test: the user record cleared and given the filters'
// defaults, without response files or plug-ins and with separate settings per filter, and a
// nominal input rate the test sets (the filters' input takes it unchanged). At the end the
// filters are closed and the record cleared again. The filters' input rate also follows the input
// device and a file analysis, which earlier tests may have left behind: the scope takes a plain
// sound card and no file analysis, and puts both back at the end.
#pragma once

#include <cstdio>
#include <cstring>

#include "config/fft_filter_settings.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "engine/fft_filter_hooks.h"
#include "engine/fft_filter_setup.h"
#include "media/analysis_input_record.h"

namespace fftf_test {

// The nominal input rate, which reaches the filters' input undivided.
inline void SetInputRate(double rate)
{
    UConfig.SampleRate = static_cast<int32_t>(rate);
    UConfig.SampleRateDivisor = 1;
}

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
        SetInputRate(8000.0);
        std::memcpy(savedDevice_, MConfig.AudioInputDeviceOrDriver, sizeof savedDevice_);
        std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "%s", "hw:0");
        AudioFileParams.Mode = ANALYSIS_MODE_NONE;
        FFTFILT_Hooks.RedrawFrequencyScale = nullptr;
    }
    ~SettingsScope()
    {
        FFTFILT_CloseAll();
        FFTFILT_Hooks = saved_;
        CFG_ClearUserConfig();
        std::memcpy(MConfig.AudioInputDeviceOrDriver, savedDevice_, sizeof savedDevice_);
        AudioFileParams.Mode = savedMode_;
    }
    SettingsScope(const SettingsScope&) = delete;
    SettingsScope& operator=(const SettingsScope&) = delete;

    T_FftFilterConfig& operator[](int k) { return UConfig.FftFilters.Filter[k]; }

private:
    T_FftFilterHooks saved_ = FFTFILT_Hooks;
    char savedDevice_[sizeof MConfig.AudioInputDeviceOrDriver] = {};
    int32_t savedMode_ = AudioFileParams.Mode;
};

}  // namespace fftf_test
