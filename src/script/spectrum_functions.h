// Measurements of spectra for the interpreter's spectrum functions and the waterfall's
// automatic level control.
#pragma once

#include <cstdint>

#include "dsp/spectrum_record.h"

// The noise floor of the bins first..last (ordered and limited to the spectrum) in dB: the
// lower quartile of the bins' magnitudes, times the spectrum's scale factor, in decibels, plus
// 3 dB. With perHz, 10 log10 of the bin width is subtracted. 1e300 for an invalid spectrum.
double CLI_GetNoiseLevel(int perHz, const T_SPECTRUM* spectrum, int32_t firstBin, int32_t lastBin);

// The highest bin a range may name.
constexpr int32_t CLI_MAX_RANGE_BIN = 0x3FFFFF;

// Weighting tables of "sinad": pairs of (frequency in Hz, weight in dB), ended by a pair with
// a negative frequency.
extern const float CLI_SinadWeighting1[];
extern const float CLI_SinadWeighting2[];

// The mean level of the bins: for a decibel unit 10 log10 of the mean power (perHz: per Hz);
// otherwise the mean power (perHz: divided by the bin width) in the analyser's unit. 1e300 for
// an invalid spectrum.
double CLI_GetAverageLevel(int perHz, const T_SPECTRUM* spectrum, int32_t firstBin, int32_t lastBin);

// The effective value (root of the summed power) of the bins, corrected for the window. 1e300
// for bins outside 0..CLI_MAX_RANGE_BIN or out of order, or a unit it has no rule for.
double CLI_GetEffectiveValue(const T_SPECTRUM* spectrum, int32_t firstBin, int32_t lastBin);

// The population standard deviation of the bins' values (or magnitudes). 1e300 for bad bins.
double CLI_GetStdDeviation(const T_SPECTRUM* spectrum, int32_t firstBin, int32_t lastBin);

// The strongest bin of the range with the peak's amplitude (in the analyser's unit) and
// frequency interpolated from its stronger neighbour.
int32_t CLI_FindSpectrumPeak(const T_SPECTRUM* spectrum, int32_t firstBin, int32_t lastBin,
                             double* amplitude, double* frequency);

// The strongest bin of a direction-finding spectrum with its azimuth and elevation in
// degrees; -1 (outputs 0) for any other spectrum.
int32_t CLI_FindRdfPeak(const T_SPECTRUM* spectrum, int32_t firstBin, int32_t lastBin,
                        double* azimuth, double* elevation);

// The SINAD in dB of a test tone at testFrequency (bandwidth in Hz around it counts as the
// tone) over 50 Hz .. 5 kHz with weighting 1 or 2, else up to the last bin. -200 without noise
// power, 0 without any power, 1e300 for a bad range or unit.
double CLI_GetSinad(const T_SPECTRUM* spectrum, double testFrequency, double bandwidth, int weighting);

// Linear interpolation in a weighting table (extrapolated beyond its ends).
double CLI_InterpolateTable(const float* table, double x);
