// The spectrum analysis of the main analyser: the scheduler that decides once per main-loop
// cycle how many spectra may be made, and the driver that reads blocks from the analysers'
// sample rings at the analysis time cursor, has each channel transformed, averages FFTs into
// waterfall lines, stores the spectra and draws the graph and the new waterfall lines.
// Main thread only; the rings are read without a lock while the sound thread writes them.
#pragma once

#include <cstdint>

#include "dsp/chunk_info.h"
#include "dsp/spectrum_record.h"

constexpr int APP_SPECTRUM_SLOTS = 8;  // analyser 0 channels 0..3, then analyser 1

struct T_MainWindow;

// One line-average buffer per analyser channel: the sum of squared values of the FFTs that
// make one waterfall line.
struct T_LINE_AVERAGE {
    float* Values;      // tracked block "AvrgBuf"
    uint32_t Capacity;  // floats
    int32_t Count;      // FFTs added since the last output
};

// The spectra just built from the current FFTs, the copies that displays, export and the
// interpreter read, and the references to what the graph shows for channel sections 0..3.
// (The correlogram's spectrum and the reference spectrum that spectra may be corrected by are
// the display's, display/display_averaging.h and display/reference_spectrum.h.)
extern T_SPECTRUM* NewestSpectra[APP_SPECTRUM_SLOTS];
extern T_SPECTRUM* CurrentSpectra[APP_SPECTRUM_SLOTS];
extern T_SPECTRUM** GraphSpectra[4];
extern T_SPECTRUM* WaterfallReadSpectra[4];
extern T_LINE_AVERAGE LineAverages[4];

// Fill state of the main ring until it first holds one FFT's worth: 0..99, then -1.
extern int32_t AcquisitionPercent;
extern double UserDbOffsetValue;
extern int32_t NewSpectrumFlags;     // 0xFFFF after each new spectrum; the plotter takes bits
extern T_ChunkInfo NewestChunkInfo;  // of the newest block read for channel 0
extern int32_t TriggeredAverageCount;
// Timing statistics for the debug window, microseconds.
extern uint64_t FftTime_us;
extern uint64_t AnalysisTimePerFft_us;
extern uint64_t DrawTimePerSpectrum_us;

// The analysis time cursor: UTC Unix seconds of the first sample of the next FFT block.
void SetAnalysisTime(long double unixTime);
long double GetAnalysisTime();

// Once per main-loop cycle: the budget of spectra, then RunSpectrumAnalysis in mode
// ANALYSIS_MODE_NONE.
void ScheduleSpectrumAnalysis(T_MainWindow& form);

// Mode ANALYSIS_MODE_NONE reads by time from rings that the sound thread fills;
// ANALYSIS_MODE_DIRECT (file analysis without the sound thread) reads by sample index. True
// when the last pass produced a spectrum.
bool RunSpectrumAnalysis(T_MainWindow& form, int maxSpectra, int mode);
// The same for the main window of this instance; nothing (0) while it is not created yet or
// already closed.
int RunSpectrumAnalysis(int mode, int maxSpectra);
