// Stand-ins for the parts of the spectrum display that are not built yet: the waterfall line
// interval, the spectrum type of an analyser output mode, the colour direction finder, and the
// geometry of a display image as far as the configuration's presets use it, the status line's
// message slots and the waterfall's text records.
#pragma once

#include <cstdint>
#include <string>

#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "dsp/chunk_info.h"
#include "display/spectrum_record.h"

// Seconds per waterfall line of a display (0 main, 1 second spectrogram). Without the
// waterfall painter and the file analysis, the configured scroll interval.
inline double SPECDISP_GetLineInterval(int display)
{
    if (display < 0 || display >= CFG_NUM_DISPLAYS) display = 0;
    return UConfig.Display[display].WaterScrollInterval;
}

// Spectrum data type for an analyser output mode (NeedPhaseInfo): direction finding gives
// direction-finding spectra, complex output complex spectra, anything else real spectra.
inline int32_t SPECDISP_SpectrumTypeOfPhaseMode(int32_t mode)
{
    if (mode == CFG_OUTPUT_DIRECTION_FINDER) return SPECTRUM_TYPE_RDF;
    if (mode == CFG_OUTPUT_COMPLEX) return SPECTRUM_TYPE_COMPLEX;
    return SPECTRUM_TYPE_REAL;
}

// The colour direction finder's processing of two antenna channels' complex bins into a
// direction-finding spectrum. Not built yet: it makes nothing.
inline bool CDF_ProcessFftOutput(T_SPECTRUM** /*spectrum*/, int /*flags*/, int32_t /*bins*/,
                                 const float* /*channelA*/, const float* /*channelB*/,
                                 double /*sampleRate*/, const T_ChunkInfo* /*chunkInfo*/,
                                 double /*scaleOffset*/, double /*bin0Frequency*/,
                                 const T_AnalyserChannelConfig* /*parameterSet*/)
{
    return false;
}

// The size in pixels of each display's waterfall image (display 0 the main window's, 1 the
// second spectrogram's), as the windows would lay them out.
inline int32_t DisplayImageWidth[CFG_NUM_DISPLAYS] = {1024, 800};
inline int32_t DisplayImageHeight[CFG_NUM_DISPLAYS] = {600, 400};

// The division of one display image across its frequency axis: start and size in pixels of
// each section (0..3 the analyser channels, 4 the correlogram, 5 the amplitude bar; size 0 for
// an absent section).
struct T_SPECDISP_LAYOUT {
    int32_t SectionStart[CFG_NUM_DISPLAY_SECTIONS];
    int32_t SectionSize[CFG_NUM_DISPLAY_SECTIONS];
};

// The FFT parameter set (analyser channel record) that an analyser channel uses: the second
// channel may have its own, every other one uses the first's.
inline int SPECDISP_GetFftParamSetOfChannel(int channel)
{
    return channel == 1 ? 1 : 0;
}

inline bool SPECDISP_IsSectionVisible(int display, int section)
{
    if (display < 0 || display >= CFG_NUM_DISPLAYS) return false;
    const T_AnalyserConfig& a = UConfig.Analyser[display];
    const T_DisplayConfig& d = UConfig.Display[display];
    switch (section) {
        case 0: return true;
        case 1: return a.ConnectSpectrumCh2To > 0;
        case 2: return a.ConnectSpectrumCh3To > 0;
        case 3: return a.ConnectSpectrumCh4To > 0;
        case 4: return d.CorrelogramVisible != 0;
        case 5: return d.AmplitudeBar != 0;
        default: return false;
    }
}

// Divides an image of width x height pixels of the display into its sections along the
// frequency axis (the width for a horizontal axis, the height for a vertical one): 4 pixels
// between sections, the amplitude bar its fixed size, the others by their width percentages.
// Waterfall strips are not divided here.
inline void SPECDISP_CalcLayout(int display, int32_t width, int32_t height, int32_t /*strip*/,
                                T_SPECDISP_LAYOUT* layout)
{
    T_SPECDISP_LAYOUT result{};
    if (display >= 0 && display < CFG_NUM_DISPLAYS) {
        const T_DisplayConfig& d = UConfig.Display[display];
        bool present[CFG_NUM_DISPLAY_SECTIONS];
        int32_t count = 0;
        for (int s = 0; s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
            present[s] = SPECDISP_IsSectionVisible(display, s);
            count += present[s] ? 1 : 0;
        }
        int32_t available = (d.SpectrumOrient == 0 ? width : height) - 4 * (count - 1);
        if (present[CFG_DISPLAY_SECTION_AMPLITUDE_BAR]) {
            result.SectionSize[CFG_DISPLAY_SECTION_AMPLITUDE_BAR] = d.AmplitudeBarSize;
            available -= d.AmplitudeBarSize;
        }
        int32_t weights[CFG_DISPLAY_SECTION_AMPLITUDE_BAR] = {};
        int32_t total = 0;
        for (int s = 0; s < CFG_DISPLAY_SECTION_AMPLITUDE_BAR; ++s) {
            if (!present[s]) continue;
            weights[s] = s < 4 ? d.SplitFreqPercent[s] : d.CorrelogramWidthPercent;
            if (weights[s] < 1) weights[s] = 10;
            total += weights[s];
        }
        const int32_t unit = total > 0 ? (total / 2 + available) / total : 0;
        for (int s = 0; s < CFG_DISPLAY_SECTION_AMPLITUDE_BAR; ++s) {
            result.SectionSize[s] = weights[s] * unit;
        }
        int32_t position = 0;
        for (int s = 0; s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
            if (result.SectionSize[s] <= 0) continue;
            result.SectionStart[s] = position;
            position += result.SectionSize[s] + 4;
        }
    }
    if (layout != nullptr) *layout = result;
}

// The colour direction finder's initialisation of its settings, run once before the
// configuration is loaded. Not built yet: the settings keep what the configuration gives them.
inline void CDF_InitSettings() {}

// The status line's message slots (16; a text of at most 80 characters and a lifetime in ms).
struct T_StatusSlot {
    std::string Text;
    int32_t LifetimeMs;
};
inline T_StatusSlot StatusSlots[16];
inline void SPECDISP_SetStatusMessage(int slot, const char* text, int lifetimeMs = 0)
{
    if (slot < 0 || slot >= 16) return;
    StatusSlots[slot].Text = text != nullptr ? std::string(text).substr(0, 80) : std::string();
    StatusSlots[slot].LifetimeMs = lifetimeMs;
}

// Inserts a text record into the waterfall at the current time; no waterfall exists yet.
inline void SPECDISP_InsertWaterfallText(const char* /*text*/) {}
