// The budget of an analyser's lines per main-loop cycle and the corrections of its time cursor.
#include "analysis/analysis_scheduler.h"

#include "analysis/analyser_queries.h"
#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "dsp/sample_ring.h"

namespace {

constexpr int kUnlimited = 9999;
constexpr int kAfterPause = 250;      // a smooth-scrolling analyser's first call after a pause
constexpr int kCatchUp = 999;         // the cursor was put onto the oldest data
constexpr int kWaitingOrReset = 50;   // a trigger awaited, or the cursor put back onto the newest data
constexpr int32_t kTriggerAwaited = 1;
constexpr int32_t kTriggerDataAwaited = 3;

// The smooth-scroll budget from the time since the last productive and the last idle call.
int SmoothScrollBudget(int display, double interval, T_AnalysisPaceStamps stamps, int64_t now,
                       int64_t counterFrequency)
{
    double since = 999.0;
    double idle = 999.0;
    if (counterFrequency > 1) {
        since = static_cast<double>(now - stamps.LastProductiveCall) / static_cast<double>(counterFrequency);
        idle = static_cast<double>(now - stamps.LastIdleCall) / static_cast<double>(counterFrequency);
    }
    if (UConfig.Display[display].SmoothScroll == 0 || !(interval <= 0.5)) return kUnlimited;
    if (since >= 0.0 && since <= 2.0 * interval + 0.05) return static_cast<int>(since / interval + 0.1 * idle + 0.01);
    stamps.LastProductiveCall = stamps.LastIdleCall = now;
    return kAfterPause;
}

}  // namespace

int ANALYSIS_ScheduleBudget(T_Analyser& an, T_AnalysisPaceStamps stamps, int64_t now, int64_t counterFrequency)
{
    const double interval = SPECDISP_GetLineInterval(an.Index);
    int budget = SmoothScrollBudget(an.Index, interval, stamps, now, counterFrequency);
    T_BigBuf* ring = an.Ring(0);
    T_BigBufStatus status{};
    if (ring == nullptr || BIGBUF_GetStatus(ring, &status) == 0 || status.CapacityPoints == 0 ||
        status.FilledPoints <= 0) {
        return budget;
    }
    const int32_t sweep = an.Sweep.State;
    if (an.AnalysisTime < status.OldestUnixTime) {
        an.AnalysisTime = status.OldestUnixTime;  // the analysis fell behind by more than the ring holds
        budget = kCatchUp;
    } else if ((UConfig.Analyser[an.Index].TrigOptions & CFG_TRIG_SPECTRUM) != 0 &&
               (sweep == kTriggerAwaited || sweep == kTriggerDataAwaited)) {
        budget = kWaitingOrReset;
    } else if (status.NewestUnixTime < an.AnalysisTime - 2.0L * interval) {
        an.AnalysisTime = status.NewestUnixTime;  // the clock went back
        budget = kWaitingOrReset;
    }
    return budget;
}

void ANALYSIS_NoteScheduledRun(T_AnalysisPaceStamps stamps, int64_t now, bool produced)
{
    if (produced) {
        stamps.LastProductiveCall = now;
    } else {
        stamps.LastIdleCall = now;
    }
}
