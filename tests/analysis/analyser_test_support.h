// Settings shared by the tests that run an analyser over a ring: one real channel of the FFT
// size with a Hann window and no averaging, connected to node 1 and running free, and a display
// that makes one plain line per line interval.
#pragma once

#include "config/analyser_settings.h"
#include "config/display_settings.h"

namespace analyser_test {

inline void SetOneRealChannel(T_AnalyserConfig& a, int fftSize)
{
    for (T_AnalyserChannelConfig& c : a.Channel) {
        c.NrOfSamples = fftSize;
        c.RateDivisor = 1;
        c.ComplexFFT = CFG_FFT_REAL;
        c.WindowFunc = CFG_WINDOW_HANN;
        c.Average = 1;
        c.NeedPhaseInfo = CFG_OUTPUT_AMPLITUDE;
    }
    a.ConnectSpectrumTo = 1;
    a.ConnectSpectrumCh2To = 0;
    a.ConnectSpectrumCh3To = 0;
    a.ConnectSpectrumCh4To = 0;
    a.TrigOptions = 0;
}

inline void SetPlainLines(T_DisplayConfig& d, double lineInterval)
{
    d.WaterScrollInterval = lineInterval;
    d.AutoScrollSpeed = 0;
    d.SmoothScroll = 0;
    d.WaterfallAveraging = 0;
    d.SpectrumActive = 1;
    d.CorrelogramVisible = 0;
    d.SpectrumMathOptions = 0;
    d.ReassignmentFlags = 0;
}

}  // namespace analyser_test
