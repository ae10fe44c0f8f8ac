// The budget of an analyser's lines per main-loop cycle and the corrections of its time cursor,
// the cycle of an analyser without a window, and the ticks of a directly analysed file.
#include "analysis/analysis_scheduler.h"

#include "analysis/analyser_queries.h"
#include "analysis/analysis_driver.h"
#include "analysis/input/analysis_input.h"
#include "analysis/input/stream_open.h"
#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "config/recorder_settings.h"
#include "config/user_config.h"
#include "dsp/sample_ring.h"
#include "engine/engine_hooks.h"
#include "engine/sound_module.h"
#include "media/analysis_input_record.h"
#include "platform/instance_info.h"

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

// How long one main-timer tick may analyse a file directly before the event loop gets its turn
// (input, repaints, the rest of the main loop): the passes run back to back until then.
constexpr double kDirectAnalysisSliceSeconds = 0.025;
constexpr int kFastTimerIntervalMs = 20;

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

bool ANALYSIS_ServeAnalyser(T_Analyser& an, int64_t now, int64_t counterFrequency, double nowUtc)
{
    const T_AnalysisPaceStamps stamps{an.LastProductiveRun, an.LastIdleRun};
    const int budget = ANALYSIS_ScheduleBudget(an, stamps, now, counterFrequency);
    if (budget <= 0) return false;
    const bool produced = RunAnalyserWithoutWindow(an, nowUtc, budget);
    ANALYSIS_NoteScheduledRun(stamps, now, produced);
    return produced;
}

T_DirectAnalysisPace ANALYSIS_DirectAnalysisPace(int timerIntervalMs)
{
    T_DirectAnalysisPace pace;
    pace.TimerIntervalMs = timerIntervalMs;
    switch (UConfig.WaveAnalysisSp) {
        case CFG_FILE_ANALYSIS_SPEED_SLOW: pace.SpectraPerPass = 1; break;
        case CFG_FILE_ANALYSIS_SPEED_MEDIUM: pace.SpectraPerPass = 10; break;
        case CFG_FILE_ANALYSIS_SPEED_FAST:
            pace.SpectraPerPass = 50;
            pace.PassesUntilSliceUsed = true;
            if (pace.TimerIntervalMs > kFastTimerIntervalMs) pace.TimerIntervalMs = kFastTimerIntervalMs;
            break;
        default: break;
    }
    return pace;
}

int64_t ANALYSIS_DirectSliceEnd(int64_t now, int64_t counterFrequency)
{
    const int64_t frequency = counterFrequency > 0 ? counterFrequency : 1;
    return now + static_cast<int64_t>(static_cast<double>(frequency) * kDirectAnalysisSliceSeconds);
}

bool ANALYSIS_DirectAnalysisGoesOn(const T_Analyser& an, long double analysisTimeBefore)
{
    return AudioFileParams.Mode == ANALYSIS_MODE_DIRECT && AudioFileParams.Paused == 0 &&
           AnalysisInputFile.IsInputOpen() != 0 && InstanceInfo.Closing == 0 && an.AnalysisTime > analysisTimeBefore;
}

void ANALYSIS_EndDirectTick()
{
    if (!StreamOpenRunning() && AnalysisInputFile.IsInputOpen() == 0) {
        if (AudioFileParams.SpeedIndex >= 2) SOUND_RequestWaterfallRestart();
        if (MoreFileData == 0 && AudioFileParams.EndlessLoop == 0) CloseAnalysisInput();
    }
}
