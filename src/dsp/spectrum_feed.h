// The spectrum feed: each analyser publishes its finished waterfall lines here, and whoever uses
// them (the display, the interpreter's events, the watch list, export, web pages) pulls them by
// sequence number instead of being called by the analyser.
//
// Two views of the same lines:
// - CurrentSpectra: the newest spectrum of every analyser channel, kept by the analysis on the
//   main thread; main-thread readers hold references (T_SPECTRUM**) to these slots.
// - Snapshots: each publication also becomes an immutable line that any thread can take. A
//   reader that falls behind gets the newest line and the number of lines it missed, never a
//   line that is being rewritten.
//
// Consumers that must see every line (per-spectrum conditional actions, a plotter that scrolls
// with the spectra) register a pull step, which the feed runs after each publication on the
// publishing (main) thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "dsp/spectrum_record.h"

inline constexpr int SPECFEED_ANALYSERS = 2;
inline constexpr int SPECFEED_CHANNELS = 4;
inline constexpr int SPECFEED_SLOTS = SPECFEED_ANALYSERS * SPECFEED_CHANNELS;

// The newest spectrum per analyser channel: analyser 0 channels 0..3, then analyser 1. Written
// by the analysis on the main thread.
extern T_SPECTRUM* CurrentSpectra[SPECFEED_SLOTS];

// The CurrentSpectra slot of an analyser channel: channel + 4 x analyser, -1 outside.
int SPECFEED_Slot(int analyser, int channel);

// One published line: copies of the line's spectra, freed with the last holder.
struct T_SpectrumLine {
    uint64_t Sequence = 0;  // 1 for the first line an analyser published
    double UnixTime = 0.0;  // time of the line's first spectrum
    int32_t Count = 0;      // spectra in the line
    T_SPECTRUM* Spectra[SPECFEED_CHANNELS] = {};

    T_SpectrumLine() = default;
    T_SpectrumLine(const T_SpectrumLine&) = delete;
    T_SpectrumLine& operator=(const T_SpectrumLine&) = delete;
    ~T_SpectrumLine();
};

// A consumer's place in the feed of one analyser.
struct T_SpectrumFeedReader {
    int Analyser = 0;
    uint64_t LastSequence = 0;  // the newest line this reader has taken
    uint64_t Gaps = 0;          // lines it missed in total because it fell behind
};

// Publishes the line of the analyser: the valid ones of `count` spectra are copied into a new
// snapshot, the sequence number advances and the registered pull steps run. Main thread.
// Returns the line's sequence number (0 for an analyser outside 0..1).
uint64_t SPECFEED_Publish(int analyser, T_SPECTRUM* const* spectra, int count);

// The sequence number of the analyser's newest line (0: none yet). Any thread.
uint64_t SPECFEED_Sequence(int analyser);

// Time of the analyser's newest line; 0 when there is none.
double SPECFEED_NewestTime(int analyser);

// True when the analyser published a line after the reader's last one: *line is then the
// newest line, the reader advances to it and adds the lines it skipped to Gaps. Any thread.
bool SPECFEED_Pull(T_SpectrumFeedReader* reader, std::shared_ptr<const T_SpectrumLine>* line);

// True when there is a line newer than the reader's; the reader advances without taking it.
bool SPECFEED_Take(T_SpectrumFeedReader* reader);

// A pull step that runs after every publication of an analyser. Steps run in ascending order;
// registering the same step twice keeps one. Main thread.
using SPECFEED_ConsumerStep = void (*)(int analyser);
void SPECFEED_AddConsumer(SPECFEED_ConsumerStep step, int order);
void SPECFEED_RemoveConsumer(SPECFEED_ConsumerStep step);

// Forgets every line (the sequence numbers continue) and frees CurrentSpectra.
void SPECFEED_Clear();
