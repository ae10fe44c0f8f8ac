// The spectrum analysis of an analyser: the driver reads blocks from the analyser's sample rings
// at its time cursor, has each channel transformed, averages FFTs into waterfall lines and
// publishes each finished line to the spectrum feed (dsp/spectrum_feed.h). What the analyser's
// owner adds (its clock, where it keeps new spectra, the file that feeds a direct analysis, what
// it draws after a pass) is handed in with each run; what it needs of the waterfall of its
// display, the display writes into it (T_Analyser::Waterfall).
// Main thread only; the rings are read without a lock while the sound thread writes them.
#pragma once

#include <cstdint>
#include <functional>

#include "analysis/analyser.h"
#include "analysis/spectrum_processing.h"
#include "dsp/chunk_info.h"
#include "dsp/sample_ring.h"
#include "dsp/spectrum_record.h"

// The main analyser's user dB offset (T_Analyser::UserDbOffset).
extern double& UserDbOffsetValue;

struct T_AnalysisRun;

// One pass of the driver: the FFTs of as many hops as the budget allows.
struct T_AnalysisPass {
    T_Analyser& an;
    const T_AnalysisRun* run;
    double nowUtc;
    int mode;
    int maxSpectra;
    T_SPECDISP_FFT_TIMING timing{};
    int channels = 1;
    int guard = 500;
    bool ok = true;
    int resultState = 0;
    T_ChunkInfo chunk{};
    T_BigBuf* rings[4] = {};
    T_BigBufStatus status[4] = {};
    long double oldest = 0.0L;  // the smallest oldest time over the channels
    long double newest = 0.0L;  // the smallest newest time
    int fftCount = 0;
    int spectraCount = 0;
    bool mathReduced = false;  // spectrum maths: one spectrum per hop
    double levels[4][2] = {};
    bool directionLineMade = false;  // the direction finder made slot 0 of this line itself
};

// What the owner of an analyser hands to one run.
struct T_AnalysisRun {
    double NowUtc = 0.0;
    int MaxSpectra = 0;
    int Mode = 0;  // ANALYSIS_MODE_...
    // The performance counter and its frequency; null: the system's nanosecond counter.
    std::function<int64_t()> Counter;
    int64_t CounterFrequency = 0;
    // Keeps a spectrum of a finished line as its channel's current spectrum; null: a plain copy
    // into CurrentSpectra.
    std::function<void(T_SPECTRUM*)> KeepSpectrum;
    // The direct analysis's input: fills the rings from the analysed file from the sample index
    // on; 0 when the file has nothing more. Null: no direct input.
    int (*FillFromFile)(uint64_t startIndex, int needed, int blocks) = nullptr;
    // After each read of blocks: the owner deals with an analysed input that has ended.
    std::function<void()> AfterRead;
    // After each pass (lineAveragerAdvanced: FFTs went into the pending line average).
    std::function<void(T_AnalysisPass& pass, bool lineAveragerAdvanced)> AfterPass;
};

// One run of the driver for the analyser (mode ANALYSIS_MODE_NONE reads by time from rings that
// the sound thread fills; ANALYSIS_MODE_DIRECT reads by sample index). True when the last pass
// produced a spectrum.
bool ANALYSIS_Run(T_Analyser& analyser, const T_AnalysisRun& run);

// An analyser without a window (mode ANALYSIS_MODE_NONE): its lines become CurrentSpectra and
// go to the feed; nothing is drawn or kept in a history. nowUtc: the time of this call.
bool RunAnalyserWithoutWindow(T_Analyser& analyser, double nowUtc, int maxSpectra);

// The spectrum of channel c as the analyser's NewestSpectra entry from its current FFT output
// (the interim spectra a graph shows while FFTs are still being averaged).
void ANALYSIS_BuildChannelSpectrum(T_AnalysisPass& p, int c, int outputValues, double frequencyOffset);

// The frequency offset of channel c's spectra: the display section's offset (its own for the
// second channel when that is connected).
double ANALYSIS_ChannelFrequencyOffset(const T_Analyser& analyser, int c);
