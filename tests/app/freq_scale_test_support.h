// The settings the frequency-scale tests start from: defaults, a 48 kHz input and one plain
// section 0 .. 4000 Hz (linear, not mirrored, no offset, no amplitude bar or correlogram).
#pragma once

#include "config/defaults.h"
#include "config/user_config.h"
#include "engine/node_rates.h"

namespace app_test {

inline void SetUpOneSectionScale()
{
    CFG_LoadDefaults();
    UConfig.SampleRate = 48000;
    UConfig.SampleRateDivisor = 1;
    SOUND_UpdateSampleRates(NODE_L1);
    T_DisplayConfig& d = UConfig.Display[0];
    d.SpectrumOrient = 0;
    d.SpectrumMirror = 0;
    d.LogFreqScale = 0;
    d.FreqOffset = 0.0;
    d.AmplitudeBar = 0;
    d.CorrelogramVisible = 0;
    d.SplitFreqScale = 0;
    d.Section[0].OnePixelPerBin = 0;
    d.Section[0].FreqMin = 0.0;
    d.Section[0].FreqMax = 4000.0;
    UConfig.Analyser[0].ConnectSpectrumCh2To = -1;
    UConfig.Analyser[0].ConnectSpectrumCh3To = -1;
    UConfig.Analyser[0].ConnectSpectrumCh4To = -1;
    UConfig.SdrOptions = 0;
    UConfig.PlainFreqInputFields = 0;
    UConfig.UseMousewheelToZoomOrScroll = 1;
    UConfig.FreqInputFieldsNumDecimalPlaces = 0;
}

}  // namespace app_test
