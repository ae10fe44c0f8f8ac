// The pacing of an analyser: how many lines one main-loop cycle lets it make, and the
// corrections of its time cursor against its first ring before it runs. Smooth scrolling
// spreads a backlog over the cycles (a line per line interval since the last productive call);
// a cursor that fell behind what the ring holds, or ahead of the data after the clock went
// back, is put back onto the data. The main loop's analysis row serves both analysers with it
// (the second one, which has no window of its own, on pace stamps it keeps itself), and a file
// analysed directly is paced here by its speed setting. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "analysis/analyser.h"

// The performance-counter stamps of the analyser's last calls that made a line and that made
// none.
struct T_AnalysisPaceStamps {
    int64_t& LastProductiveCall;
    int64_t& LastIdleCall;
};

// The lines the analyser may make in this cycle (0 or less: it does not run now), with its time
// cursor corrected. now: the performance counter, counterFrequency its counts per second.
int ANALYSIS_ScheduleBudget(T_Analyser& an, T_AnalysisPaceStamps stamps, int64_t now, int64_t counterFrequency);

// After the run the budget allowed: produced, whether it made a line.
void ANALYSIS_NoteScheduledRun(T_AnalysisPaceStamps stamps, int64_t now, bool produced);

// One main-loop cycle of an analyser without a window (the second spectrogram's): the budget by
// its line interval from its own pace stamps, its run over the rings that the sound thread fills,
// and its stamps. nowUtc: the time of the run. True when it made a line.
bool ANALYSIS_ServeAnalyser(T_Analyser& an, int64_t now, int64_t counterFrequency, double nowUtc);

// One main-timer tick of a file analysed directly (read by sample index, without the sound
// thread). The file-analysis speed setting paces it: slow makes one line a tick, a waterfall that
// scrolls smoothly enough to watch; medium ten and any other setting five; fast makes passes of
// fifty back to back until the tick's time slice is used (a file becomes a picture as fast as the
// machine can), with the main timer at 20 ms at most. At the end of the file the input closes.
struct T_DirectAnalysisTick {
    // The performance counter (which tests drive) and its counts per second; null: the time
    // slice is over after the first pass.
    std::function<int64_t()> Counter;
    int64_t CounterFrequency = 0;
    // One pass of the analyser over at most maxSpectra lines, by its owner (who draws them).
    std::function<void(int maxSpectra)> RunPass;
};

// Runs the tick's passes for the analyser; returns the main timer's interval the speed asks for
// (timerIntervalMs, or 20 ms at most for the fast speed).
int ANALYSIS_RunDirectTick(T_Analyser& an, const T_DirectAnalysisTick& tick, int timerIntervalMs);
