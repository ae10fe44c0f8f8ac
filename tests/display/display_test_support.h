// A plain display set-up for the painter tests: display 0 with one channel section across the
// whole image (0..1000 Hz, -100..0 dB), analyser 0 at 8 kHz with a real FFT in dBfs, default
// palettes with their effective palettes built, and synthetic spectra with known peaks.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "analysis/input/analysis_input.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/palettes.h"
#include "display/waterfall_state.h"
#include "dsp/spectrum_record.h"
#include "engine/sound_thread.h"
#include "util/units.h"

namespace display_test {

inline void SetPlainDisplay()
{
    CFG_ClearUserConfig();
    UConfig.SampleRate = 8000;
    UConfig.SampleRateDivisor = 1;
    AnalysisInputFile.CloseFile();
    AudioFileParams = T_AudioFileParams{};
    SOUND_InputKind.store(SOUND_IO_OFF);
    for (int a = 0; a < CFG_NUM_ANALYSERS; ++a) {
        T_AnalyserConfig& an = UConfig.Analyser[a];
        an.ConnectSpectrumTo = 1;
        for (T_AnalyserChannelConfig& c : an.Channel) {
            c.NrOfSamples = 8192;
            c.RateDivisor = 1;
            c.PhysicalUnit = UNIT_DBFS;
        }
    }
    for (int d = 0; d < CFG_NUM_DISPLAYS; ++d) {
        T_DisplayConfig& dc = UConfig.Display[d];
        dc.WaterLineWidth = 1;
        dc.WaterScrollInterval = 0.1;
        dc.PeakInterval = 1.0;
        dc.AmplitudeBarSize = 32;
        dc.AmplitudeBarRange = 100.0;
        dc.CorrelogramWidthPercent = 20;
        dc.WaterStripPixels = 200;
        dc.SpectrumBgColor = 0xFFFFFF;
        dc.SpectrumGridColor = 0x808080;
        dc.SpectrumPenColor[0] = 0x000000;
        dc.SpectrumPenColor[1] = 0x00A000;
        dc.SpectrumPenColor[2] = 0x0000FF;
        dc.SpectrumPenColor[4] = 0xFF0000;
        dc.PenWidth = 1;
        dc.FreqscaleBgColor = 0xFFFFFF;
        dc.FreqscaleFgColor = 0x000000;
        dc.WaterBadColor = 0x404040;
        dc.WaterGridColor = 0xFFFFFF;
        dc.WaterLabelTextColor = 0xFFFFFF;
        dc.WaterLabelBkgndColor = 0x000000;
        dc.WaterLabelFontSize = 8;
        dc.ScaleFontSize = 8;
        dc.SpectrumGridFontSize = 8;
        std::strcpy(dc.ScaleFontName, "DejaVu Sans");
        std::strcpy(dc.WaterLabelFontName, "DejaVu Sans");
        std::strcpy(dc.SpectrumGridFontName, "DejaVu Sans");
        for (int s = 0; s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
            T_DisplayChannelConfig& sc = dc.Section[s];
            sc.FreqMin = 0.0;
            sc.FreqMax = 1000.0;
            sc.AmplMin = -100.0;
            sc.AmplMax = 0.0;
            sc.ColorPalContrast = 82;
            sc.ColorPalBrightness = 128;
            sc.ColorPalSaturation = 128;
        }
        for (int s = 0; s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
            SPECDISP_InitPalette(d * CFG_NUM_DISPLAY_SECTIONS + s);
            SPECDISP_ApplyContrastBrightness(d, s);
        }
    }
    std::memset(DisplayUpdateRequests, 0, sizeof DisplayUpdateRequests);
    SPECDISP_InitWaterfallUnit();
    // A repaint without the automatic range forgets the levels that earlier tests plotted.
    SPECDISP_BeginAutoRange(&UConfig.Display[0]);
}

// A real spectrum in dBfs: every bin at `floor`, the peaks at their levels.
struct Peak {
    int32_t bin;
    float level;
};
inline T_SPECTRUM* MakeSpectrum(int32_t bins, double binWidth, float floor,
                                std::initializer_list<Peak> peaks, double time = 1.7e9)
{
    T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 1, bins);
    s->dblBinWidth_Hz = binWidth;
    s->dblFreqOffset_Hz = 0.0;
    s->iScaleUnit = UNIT_DBFS;
    s->dblScaleFactor = 1.0;
    s->dblUnixTime = time;
    float* v = SpectrumFloats(s);
    for (int32_t i = 0; i < bins; ++i) v[i] = floor;
    for (const Peak& p : peaks) v[p.bin] = p.level;
    return s;
}

}  // namespace display_test
