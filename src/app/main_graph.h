// The main window's graph and waterfall as a reader of the main analyser (analysis/): the
// scheduler that runs the analyser once per main-loop cycle with the window's clock and budget,
// and after the run the graph and the new waterfall lines, drawn from the lines the analyser
// published to the spectrum feed (the spectrum history takes them there itself). Main thread
// only.
#pragma once

#include <cstdint>

#include "analysis/analysis_driver.h"
#include "analysis/channel_spectrum.h"
#include "dsp/spectrum_feed.h"
#include "dsp/spectrum_record.h"

constexpr int APP_SPECTRUM_SLOTS = SPECFEED_SLOTS;  // analyser 0 channels 0..3, then analyser 1

struct T_MainWindow;

// The references to what the graph shows for channel sections 0..3, and the spectra of the
// waterfall line being read back from the spectrum history.
extern T_SPECTRUM** GraphSpectra[4];
extern T_SPECTRUM* WaterfallReadSpectra[4];

// Fill state of the main ring until it first holds one FFT's worth: 0..99, then -1 (the main
// analyser's).
extern int32_t& AcquisitionPercent;
// Drawing time per spectrum for the debug window, microseconds.
extern uint64_t DrawTimePerSpectrum_us;

// The main analyser's time cursor: UTC Unix seconds of the first sample of the next FFT block.
void SetAnalysisTime(long double unixTime);
long double GetAnalysisTime();

// Once per main-loop cycle: the budget of spectra, then RunSpectrumAnalysis in mode
// ANALYSIS_MODE_NONE.
void ScheduleSpectrumAnalysis(T_MainWindow& form);

// The main analyser run for the window: mode ANALYSIS_MODE_NONE reads by time from rings that
// the sound thread fills; ANALYSIS_MODE_DIRECT (file analysis without the sound thread) reads by
// sample index, the rings filled from the analysed file. True when the last pass produced a
// spectrum.
bool RunSpectrumAnalysis(T_MainWindow& form, int maxSpectra, int mode);
// The same for the main window of this instance; nothing (0) while it is not created yet or
// already closed.
int RunSpectrumAnalysis(int mode, int maxSpectra);

// Draws the graph now when it shows an older spectrum than the newest (it is drawn at most every
// 50 ms, the waterfall with every line): a capture then never shows a graph older than the
// waterfall's newest line.
void APP_CatchUpGraph(T_MainWindow& form);

// A spectrum that no analyser line brings (the transceiver's scope, one put in by hand) into the
// spectrum history (SPECHIST_StoreSpectrum), with the user dB offset of now; a new channel-0
// spectrum asks for the history's preview.
void StoreNewSpectrum(T_MainWindow& form, T_SPECTRUM* spectrum);
