// The direction finder's analysis: the complex FFT bins of two antenna channels (two crossed
// loops, or loops combined with an E-field antenna) become a direction-finding spectrum whose
// bins carry a level, an azimuth and an elevation-like value, directly or accumulated over
// several FFTs. Holds the antenna's calibration table and the nulling pattern. The colours
// that show the bins are the display's (display/color_direction_finder.h). Main thread only.
#pragma once

#include <cstdint>

#include "config/analyser_settings.h"
#include "dsp/chunk_info.h"
#include "dsp/spectrum_record.h"

inline constexpr int CDF_PATTERN_SIZE = 3600;  // one gain per 0.1 degree of azimuth

// Gains of the nulling pattern, north = index 0, clockwise; the largest is 1.
extern float ColorDFPattern[CDF_PATTERN_SIZE];

// Correction factors per FFT bin: re1, im1 (channel A), re2, im2 (channel B).
struct T_ColorDFCalibration {
    float* Table;        // tracked block "ColorDFC", 4 floats per bin, or null
    int32_t Bins;        // entries of Table
    float BinWidth;      // the bin grid the table was built for
    float Bin0Frequency;
};
extern T_ColorDFCalibration ColorDFCalibration;

// Request flags: the settings page changed the nulls (the next FFT rebuilds the pattern), a
// calibration file was chosen (the next FFT reloads the table).
extern int32_t CDF_NullingChanged;
extern int32_t CDF_RebuildCalibration;

// processing flags
inline constexpr int CDF_ACCUMULATE_TRIPLES = 0x1;

// Defaults of the settings, pattern all 1, calibration bookkeeping cleared.
void CDF_InitSettings();
// Frees the calibration table.
void CDF_Exit();

// Builds the calibration table for n bins of the given width from bin0Frequency; false for a
// bad grid or a file that cannot be opened (the table is then neutral).
bool CDF_LoadCalibrationFile(const char* fileName, int32_t bins, double binWidth, double bin0Frequency);

// Called after the nulling pattern was rebuilt: the display installs it to have the compass,
// which draws the pattern, redrawn. Null: nothing is told.
extern void (*CDF_PatternRebuilt)();

// Recomputes ColorDFPattern from the null directions and tells CDF_PatternRebuilt.
void CDF_BuildNullingPattern();

// A power in the unit (decibel units, square-root amplitudes, volts, watts or the power).
double CDF_ConvertPowerToUnit(double power, int32_t unit);

// Turns the complex bins of channels A and B into a direction-finding record (type 4) or, with
// CDF_ACCUMULATE_TRIPLES, adds them to an accumulating record (type 3). The record is replaced
// when it has another type or too little room. False for missing data or when the channel does
// not find directions.
bool CDF_ProcessFftOutput(T_SPECTRUM** spectrum, int flags, int32_t bins, const float* channelA,
                          const float* channelB, double sampleRate, const T_ChunkInfo* chunkInfo,
                          double scaleOffset, double bin0Frequency,
                          const T_AnalyserChannelConfig* parameterSet);

// Turns an accumulated (type 3) record into a direction-finding record and restarts the
// accumulation.
bool CDF_MakeRdfSpectrum(T_SPECTRUM* triples, T_SPECTRUM** rdf);

// Prepares the main analyser for direction finding with two input channels.
void CDF_ApplyAnalyserPreset();
