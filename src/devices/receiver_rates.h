// The output sample rates of the SDR-IQ / SDR-14 and Perseus receivers, from their fixed rate
// tables. The settings pages list them, the engine works node rates out from them.
#pragma once

#include <cstdint>

// SDR-IQ / SDR-14: the A/D clock of 66,666,667 Hz divided by the total decimation of a
// bandwidth index (0..11; 12 is the network receiver's extra index). Outside: index 0.
inline constexpr int SDRIQ_RATE_INDICES = 13;
int32_t SDRIQ_DecimationForRateIndex(int32_t rateIndex);
double SDRIQ_SampleRateForRateIndex(int32_t rateIndex);

// Perseus: the A/D clock (0 or below: the nominal 80 MHz) divided by the divider of a rate
// index (0..7). Outside: divider 0 and rate 0, an index no bitstream exists for.
inline constexpr int PERSEUS_RATE_INDICES = 8;
int32_t PERSEUS_DividerForRateIndex(int32_t rateIndex);
double PERSEUS_SampleRateForRateIndex(double adcClockHz, int32_t rateIndex);
