// The spectrum analysis of an analyser: the driver reads blocks from the analyser's sample rings
// at its time cursor, has each channel transformed, averages FFTs into waterfall lines and
// publishes each finished line to the spectrum feed (dsp/spectrum_feed.h), where the displays,
// the history and the other consumers take it. The owner hands each run plain values (the time,
// the budget, the file that feeds a direct analysis) and gets what the run did back; what the
// analyser needs of the waterfall of its display, the display writes into it
// (T_Analyser::Waterfall).
// Main thread only; the rings are read without a lock while the sound thread writes them.
#pragma once

#include <cstdint>

#include "analysis/analyser.h"
#include "analysis/spectrum_processing.h"
#include "dsp/chunk_info.h"
#include "dsp/sample_ring.h"
#include "dsp/spectrum_record.h"

// The main analyser's user dB offset (T_Analyser::UserDbOffset).
extern double& UserDbOffsetValue;

// What the owner of an analyser hands to one run.
struct T_AnalysisRun {
    double NowUtc = 0.0;
    int MaxSpectra = 0;
    int Mode = 0;  // ANALYSIS_MODE_...
    // The direct analysis's input: fills the rings from the analysed file from the sample index
    // on; 0 when the file has nothing more. Null: no direct input.
    int (*FillFromFile)(uint64_t startIndex, int needed, int blocks) = nullptr;
    // After each read of blocks, an analysed input that has ended moves on through the play list
    // (the main analyser's input: the step registered with ANALYSIS_SetInputEndStep).
    bool FollowInputEnd = false;
};

// What one run did, for the owner's drawing after it: the FFTs and lines it made and the state of
// its last pass, from which the interim spectra of a graph are made.
struct T_AnalysisResult {
    bool Produced = false;  // the last pass made a line
    int Ffts = 0;           // FFTs of all passes
    int Channels = 1;
    bool LineAveragerAdvanced = false;  // FFTs went into the pending line average
    T_SPECDISP_FFT_TIMING Timing{};
    T_ChunkInfo Chunk{};
    bool DirectionLineMade = false;
};

// One run of the driver for the analyser (mode ANALYSIS_MODE_NONE reads by time from rings that
// the sound thread fills; ANALYSIS_MODE_DIRECT reads by sample index). True when the last pass
// produced a spectrum. result (may be null) receives what the run did.
bool ANALYSIS_Run(T_Analyser& analyser, const T_AnalysisRun& run, T_AnalysisResult* result = nullptr);

// The analysis input (analysis/input/) registers here at start what a run that follows the input
// does after each read: an input that has reported its end moves on through the play list.
// Returns the step registered before.
using ANALYSIS_InputEndStep = void (*)();
ANALYSIS_InputEndStep ANALYSIS_SetInputEndStep(ANALYSIS_InputEndStep step);

// An analyser without a window (mode ANALYSIS_MODE_NONE): its lines become CurrentSpectra and
// go to the feed; nothing is drawn. nowUtc: the time of this call.
bool RunAnalyserWithoutWindow(T_Analyser& analyser, double nowUtc, int maxSpectra);

// The spectra of the run's channels as the analyser's NewestSpectra entries from its current FFT
// outputs: the latest unaveraged FFT of each channel, which a graph shows while FFTs are still
// being averaged into a line.
void ANALYSIS_BuildInterimSpectra(T_Analyser& analyser, const T_AnalysisResult& run);

// The frequency offset of channel c's spectra: the display section's offset (its own for the
// second channel when that is connected).
double ANALYSIS_ChannelFrequencyOffset(const T_Analyser& analyser, int c);
