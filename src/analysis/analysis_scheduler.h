// The pacing of an analyser: how many lines one main-loop cycle lets it make, and the
// corrections of its time cursor against its first ring before it runs. Smooth scrolling
// spreads a backlog over the cycles (a line per line interval since the last productive call);
// a cursor that fell behind what the ring holds, or ahead of the data after the clock went
// back, is put back onto the data. The main loop's analysis row serves both analysers with it
// (the second one, which has no window of its own, on pace stamps it keeps itself), and a file
// analysed directly is paced here by its speed setting. Main thread only.
#pragma once

#include <cstdint>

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
// thread) is paced by the file-analysis speed setting: slow makes one line a tick, a waterfall
// that scrolls smoothly enough to watch; medium ten and any other setting five; fast makes passes
// of fifty back to back until the tick's time slice is used (a file becomes a picture as fast as
// the machine can), with the main timer at 20 ms at most. The owner of the analyser runs the
// passes (it draws their lines) and asks between them whether another may follow.
struct T_DirectAnalysisPace {
    int SpectraPerPass = 5;
    bool PassesUntilSliceUsed = false;
    int TimerIntervalMs = 0;  // the main timer's interval the speed asks for
};
T_DirectAnalysisPace ANALYSIS_DirectAnalysisPace(int timerIntervalMs);

// The counter value at which a tick that starts now has used its time slice.
int64_t ANALYSIS_DirectSliceEnd(int64_t now, int64_t counterFrequency);

// Another pass may follow at once: the file is still analysed directly and the last pass moved
// the analysis on (a paused analyser, a trigger that waits, or the file's end make none).
bool ANALYSIS_DirectAnalysisGoesOn(const T_Analyser& an, long double analysisTimeBefore);

// After the tick's passes: a file that has ended restarts the waterfall (fast speeds) and closes
// the input unless more data are coming or it plays in a loop.
void ANALYSIS_EndDirectTick();
