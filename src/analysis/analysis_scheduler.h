// The pacing of an analyser: how many lines one main-loop cycle lets it make, and the
// corrections of its time cursor against its first ring before it runs. Smooth scrolling
// spreads a backlog over the cycles (a line per line interval since the last productive call);
// a cursor that fell behind what the ring holds, or ahead of the data after the clock went
// back, is put back onto the data. Main thread only.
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
