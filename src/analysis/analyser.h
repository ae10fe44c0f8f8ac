// An analyser as an object of its own: analyser 0 feeds the main window, analyser 1 the second
// spectrogram. Each reads its sample rings and its settings (UConfig.Analyser[index]) and owns
// what turns samples into lines: the channel FFTs, the input blocks, the FFT outputs, the line
// averages, the triggered average, the correlogram, the analysis time cursor, the read index of
// a direct analysis, the sweep of a triggered waterfall and the pause. Its finished lines go to
// the spectrum feed (dsp/spectrum_feed.h); whoever shows or uses them pulls them from there.
// Main thread only.
#pragma once

#include <cstdint>

#include "analysis/checked_float_array.h"
#include "analysis/triggered_average.h"
#include "dsp/analyser_fft.h"
#include "dsp/chunk_info.h"
#include "dsp/sample_ring.h"
#include "dsp/spectrum_record.h"

inline constexpr int ANALYSER_COUNT = 2;
inline constexpr int ANALYSER_CHANNELS = 4;

// One line-average buffer per analyser channel: the sum of squared values of the FFTs that
// make one waterfall line.
struct T_LINE_AVERAGE {
    float* Values;      // tracked block "AvrgBuf"
    uint32_t Capacity;  // floats
    int32_t Count;      // FFTs added since the last output
};

// The sweep states of a triggered waterfall: free-running, waiting for the trigger, sweeping
// (the waterfall scrolls), and waiting for the data of a trigger found.
inline constexpr int32_t ANALYSER_SWEEP_FREE = 0;
inline constexpr int32_t ANALYSER_SWEEP_TRIGGER_AWAITED = 1;
inline constexpr int32_t ANALYSER_SWEEP_SCROLLING = 2;
inline constexpr int32_t ANALYSER_SWEEP_DATA_AWAITED = 3;

// The sweep the trigger drives. The analyser starts a sweep; the waterfall of its display draws
// it and ends it (LinesLeft down to 0, State back to waiting for the trigger).
struct T_AnalyserSweep {
    int32_t State = ANALYSER_SWEEP_FREE;
    int32_t LinesLeft = 0;  // lines the sweep still draws
    // Sweeps started so far: a waterfall that sees it move on begins the sweep at its last row.
    uint32_t Starts = 0;
};

// What the display tells its analyser of its waterfall, as plain values it writes whenever they
// change: the lines that fit, the row of the next line, and the line positions the triggered
// average keeps a mean for. Zero without a display.
struct T_AnalyserWaterfallLines {
    int32_t Lines = 0;
    int32_t CurrentLine = 0;
    int32_t Capacity = 0;
};

struct T_Analyser {
    explicit T_Analyser(int index);
    ~T_Analyser();
    T_Analyser(const T_Analyser&) = delete;
    T_Analyser& operator=(const T_Analyser&) = delete;

    // The sample ring of an input channel: channel n of analyser 0 reads ring n, analyser 1
    // reads ring 4. Null outside, or while the ring does not exist.
    T_BigBuf* Ring(int channel) const;

    // The analysis time cursor: UTC Unix seconds of the first sample of the next FFT block.
    // SetAnalysisTime stores a negative time as 0.
    void SetAnalysisTime(long double unixTime);

    bool IsPaused() const { return Paused != 0; }
    // Pauses or resumes, and switches the spectrum of its display off or on. Resuming goes on
    // from the newest samples: what came in during the pause is skipped.
    void SetPaused(bool paused);

    // A sweep starts, unless one is running: the waterfall is to draw a whole sweep from its last
    // row on, and the triggered lines are counted from there.
    void StartSweep();

    // FFT results averaged so far into the pending line of channel 0.
    int AveragedFfts() const { return LineAverages[0].Count; }
    // The line averages and the direction-finding accumulation restart (a channel's FFT was
    // made anew).
    void ClearLineAverageCounts();

    // Frees the FFTs, blocks and averages (the window's shut-down).
    void FreeBuffers();
    // Back to the state of a new analyser: buffers freed, cursor 0, not paused, acquiring.
    void Reset();

    const int Index;
    Cfft* ChannelFft[ANALYSER_CHANNELS] = {};
    int32_t RestartAveraging = 0;  // the next FFT starts the FFT averaging anew
    TFloatAr InputBlocks[ANALYSER_CHANNELS] = {};
    TFloatAr FftOutputs[ANALYSER_CHANNELS] = {};
    T_LINE_AVERAGE LineAverages[ANALYSER_CHANNELS] = {};
    // The spectrum each channel is building from its current FFT; the window makes the main
    // analyser's records when it is created, an analyser without a window makes its own.
    T_SPECTRUM* NewestSpectra[ANALYSER_CHANNELS] = {};
    // Direction finding with several FFTs per line: the FFTs of both channels accumulated so
    // far (a triples record whose iAvrgCount counts them), or null.
    T_SPECTRUM* DirectionTriples = nullptr;
    // Phase modes that neither average nor find directions emit every n-th FFT: the FFTs of
    // each channel since its last line. Kept across driver calls, which often bring one FFT.
    int32_t FftsSinceLine[ANALYSER_CHANNELS] = {};
    int32_t Paused = 0;
    // Fill state of the first ring until it first holds one FFT's worth: 0..99, then -1.
    int32_t AcquisitionPercent = 0;
    // The next sample index a direct analysis (of a file, by sample index) reads.
    uint64_t ReadIndex = 0;
    uint64_t PublishedReadIndex = 0;  // ReadIndex when the interpreter's debug values were set
    long double AnalysisTime = 0.0L;  // the time cursor
    T_ChunkInfo NewestChunkInfo{};    // of the newest block read for channel 0
    // The mean of each waterfall line position in single-sweep mode, and the triggered lines
    // averaged since it was last scaled down.
    T_TriggeredAverage TriggeredAverage{};
    int32_t TriggeredAverageCount = 0;
    // Smoothed times for the debug window, microseconds: analysis per FFT, and one channel's FFT.
    uint64_t AnalysisTimePerFft_us = 0;
    uint64_t FftTime_us = 0;
    // The user dB offset, written into new spectra as their scale offset (the main window
    // evaluates it and hands it to both analysers).
    double UserDbOffset = 0.0;
    // The correlogram of the first two channels, while the display shows it; the display that
    // shows it makes and frees the record.
    T_SPECTRUM* Correlogram = nullptr;
    T_AnalyserSweep Sweep;
    T_AnalyserWaterfallLines Waterfall;  // written by the display
    // The performance-counter stamps of the scheduler's last runs of an analyser it paces itself
    // (one without a window) that made a line and that made none.
    int64_t LastProductiveRun = 0;
    int64_t LastIdleRun = 0;
};

// What the analysers ask of the sound engine. The defaults call the engine; the program
// connects its own engine link at start.
struct T_AnalyserEngine {
    // Rebuilds the sample rings of the mask (SOUND_RINGS_...) when a channel's FFT is made anew.
    void (*RebuildRings)(int mask);
    int (*GetComponentState)(int component);
    void (*SetComponentState)(int component, int state);
    // The first trigger after the time, Unix seconds; negative when there is none.
    double (*NextTriggerTime)(double afterTime);
};
extern T_AnalyserEngine ANALYSER_Engine;

// The two analysers of the program.
T_Analyser& ANALYSER_Get(int index);
