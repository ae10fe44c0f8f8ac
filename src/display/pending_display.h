// Stand-ins for the parts of the spectrum display that are not built yet and that the
// spectra from the analysers already use: the waterfall line interval, the spectrum type of
// an analyser output mode, and the colour direction finder.
#pragma once

#include <cstdint>

#include "config/analyser_settings.h"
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
