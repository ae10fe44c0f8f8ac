// Stand-ins for the time, frequency and position references that are not built yet: the two
// frequency calibrators, the GPS fix, the time-signal decoder and the GPS receiver's display
// options and position formatting. Without them no chunk gets a measured rate or a position,
// and the decoders take no part.
#pragma once

#include <cstdint>
#include <cstdio>

#include "dsp/chunk_info.h"

// A frequency calibrator (sample-rate or frequency-offset). The engine raises and clears the
// re-initialisation request and reads the measured offset and the state.
struct T_FREQ_CALIBRATOR {
    int32_t ReinitRequest;
    double MeasuredFrequencyOffset;  // Hz
    int32_t State;                   // a component state; 0 passive
    int32_t NmeaLate;
    int32_t AlternativeAlgorithm;
    double NominalRate;
};

inline void FREQCAL_Init(T_FREQ_CALIBRATOR* calibrator, int /*mode*/, int /*algorithm*/,
                         double nominalRate, double /*refFrequency*/, double /*refPeriodicity*/,
                         double /*refPulseWidth*/, double /*bandwidth*/, double /*updateCycle*/,
                         double /*maxOffsetPpm*/, double /*minRefAmpl*/, int /*averages*/,
                         int /*fullReset*/)
{
    calibrator->NominalRate = nominalRate;
}
inline void FREQCAL_SetScopeOptions(T_FREQ_CALIBRATOR* /*calibrator*/, int /*options*/) {}
inline void FREQCAL_ProcessSamples(T_FREQ_CALIBRATOR* /*calibrator*/, const float* /*samples*/,
                                   const float* /*second*/, const T_ChunkInfo* /*chunkInfo*/)
{
}
// The calibrated rate at a sample: nothing is measured, so the nominal rate.
inline double FREQCAL_GetSampleRateAt(const T_FREQ_CALIBRATOR* calibrator, int64_t /*index*/)
{
    return calibrator->NominalRate;
}
inline void FREQCAL_Free(T_FREQ_CALIBRATOR* /*calibrator*/) {}

// The GPS fix: without a receiver there is none (result 0, outputs unchanged).
inline int GPS_GetFix(void* /*state*/, double* /*latitude*/, double* /*longitude*/,
                      double* /*altitude*/, double* /*speed*/, int32_t* /*updateCounter*/,
                      double* /*fixTime*/, void* /*timestamp*/)
{
    return 0;
}

// The DCF77/HBG/MSF decoder's block input: no decoder yet.
inline void DCF77_ProcessSamples(const float* /*samples*/, const T_ChunkInfo* /*chunkInfo*/) {}

// The GPS display options: bit 4 shows the position on the waterfall's time labels, the low
// four bits choose the position format.
inline int32_t GpsDisplayOptions = 0;

// A position given in 1/100 arc-seconds as text. Until the decoder exists: decimal degrees.
inline void GPS_FormatPosition(char* output, int size, int /*format*/, int32_t latitude,
                               int32_t longitude)
{
    std::snprintf(output, static_cast<size_t>(size), "%.5f %.5f", latitude / 360000.0,
                  longitude / 360000.0);
}
