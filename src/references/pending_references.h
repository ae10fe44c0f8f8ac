// Stand-ins for the time, frequency and position references that are not built yet: the two
// frequency calibrators, the time-signal decoder and the time-signal window. Without them no
// chunk gets a measured rate, and the decoders take no part.
#pragma once

#include <cstdint>

#include "dsp/chunk_info.h"
#include "references/gps_fix.h"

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

// The DCF77/HBG/MSF decoder's block input: no decoder yet.
inline void DCF77_ProcessSamples(const float* /*samples*/, const T_ChunkInfo* /*chunkInfo*/) {}

// The sample-rate calibrator's system-minus-reference time difference (seconds) and the age of
// its reference (seconds). No calibrator yet: no difference, a reference of unknown age.
inline double SRCAL_GetSystemMinusReferenceTime()
{
    return 0.0;
}
inline double SRCAL_GetReferenceAge()
{
    return 1e9;
}

// Whether the time-signal decoder window exists and is visible. No window yet.
inline bool IsTimeSignalDecoderVisible()
{
    return false;
}
