// The spectrum analysis of the main analyser: the scheduler that decides once per main-loop
// cycle how many spectra may be made, and the driver that reads blocks from the analysers'
// sample rings at the analysis time cursor, has each channel transformed, averages FFTs into
// waterfall lines, stores the spectra and draws the graph and the new waterfall lines.
// Main thread only; the rings are read without a lock while the sound thread writes them.
#pragma once

#include <cstdint>

#include "analysis/analyser.h"
#include "analysis/channel_spectrum.h"
#include "dsp/chunk_info.h"
#include "dsp/spectrum_feed.h"
#include "dsp/spectrum_record.h"

constexpr int APP_SPECTRUM_SLOTS = SPECFEED_SLOTS;  // analyser 0 channels 0..3, then analyser 1

struct T_MainWindow;

// The references to what the graph shows for channel sections 0..3. (The spectra just built,
// NewestSpectra, are the analyser's, analysis/channel_spectrum.h.)
// (The correlogram's spectrum and the reference spectrum that spectra may be corrected by are
// analysis/spectrum_processing.h's and display/reference_spectrum.h's.)
extern T_SPECTRUM** GraphSpectra[4];
extern T_SPECTRUM* WaterfallReadSpectra[4];

// Fill state of the main ring until it first holds one FFT's worth: 0..99, then -1 (the main
// analyser's).
extern int32_t& AcquisitionPercent;
extern double UserDbOffsetValue;
extern T_ChunkInfo NewestChunkInfo;  // of the newest block read for channel 0
extern int32_t TriggeredAverageCount;
// Timing statistics for the debug window, microseconds (FftTime_us: analysis/channel_spectrum.h).
extern uint64_t AnalysisTimePerFft_us;
extern uint64_t DrawTimePerSpectrum_us;

// The main analyser's time cursor: UTC Unix seconds of the first sample of the next FFT block.
void SetAnalysisTime(long double unixTime);
long double GetAnalysisTime();

// Once per main-loop cycle: the budget of spectra, then RunSpectrumAnalysis in mode
// ANALYSIS_MODE_NONE.
void ScheduleSpectrumAnalysis(T_MainWindow& form);

// Mode ANALYSIS_MODE_NONE reads by time from rings that the sound thread fills;
// ANALYSIS_MODE_DIRECT (file analysis without the sound thread) reads by sample index. True
// when the last pass produced a spectrum.
bool RunSpectrumAnalysis(T_MainWindow& form, int maxSpectra, int mode);
// An analyser without a window (mode ANALYSIS_MODE_NONE): its lines become CurrentSpectra and
// go to the feed; nothing is drawn or kept in a history. nowUtc: the time of this call.
bool RunAnalyserWithoutWindow(T_Analyser& analyser, double nowUtc, int maxSpectra);
// The same for the main window of this instance; nothing (0) while it is not created yet or
// already closed.
int RunSpectrumAnalysis(int mode, int maxSpectra);
