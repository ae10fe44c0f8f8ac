// The main window's graph and waterfall as a reader of the main analyser: its run once per
// main-loop cycle on the budget the analysis scheduler gives it, and the drawing after the run
// from the lines the analyser published to the feed.
#include "app/main_graph.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "analysis/analyser_queries.h"
#include "analysis/analysis_scheduler.h"
#include "analysis/spectra_from_analyser.h"
#include "analysis/input/analysis_input.h"
#include "app/main_window.h"
#include "app/main_window_services.h"
#include "app/readout_cursors.h"
#include "app/waterfall_update.h"
#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "display/reference_spectrum.h"
#include "display/spectrum_history_feed.h"
#include "display/waterfall_state.h"
#include "dsp/spectrum_feed.h"
#include "dsp/time_base.h"
#include "media/analysis_input_record.h"
#include "platform/instance_info.h"
#include "util/date_time.h"

T_SPECTRUM** GraphSpectra[4] = {};
T_SPECTRUM* WaterfallReadSpectra[4] = {};
int32_t& AcquisitionPercent = ANALYSER_Get(0).AcquisitionPercent;
uint64_t DrawTimePerSpectrum_us = 0;

namespace {

// The lines the analyser published since the graph last looked: the newest is what the graph
// shows; a reader that fell behind counts the lines it skipped in its gaps.
int TakeNewLines(T_MainWindow& form)
{
    std::shared_ptr<const T_SpectrumLine> line;
    const uint64_t gaps = form.GraphFeed.Gaps;
    if (!SPECFEED_Pull(&form.GraphFeed, &line)) return 0;
    return static_cast<int>(1 + (form.GraphFeed.Gaps - gaps));
}

// The graph of the current spectra: channel 0's, with channel 1's beside it.
void DrawGraphOfCurrentSpectra(T_MainWindow& form, int analyser, int channels)
{
    const T_DisplayConfig& display = UConfig.Display[analyser];
    T_SPECTRUM* a = CurrentSpectra[0];
    const int math = display.SpectrumMathOptions;
    T_SPECTRUM* b = channels >= 2 && math != 1 && math != 2 ? CurrentSpectra[1] : nullptr;
    if (form.GraphHoldTimeMs <= 0 || display.SpectrumStyleNPos == CFG_STYLE_GRAPH_ONLY) {
        GraphSpectra[0] = &CurrentSpectra[0];
        const bool second = UConfig.Analyser[analyser].ConnectSpectrumCh2To > 0 && IsValidSpectrum(a) &&
                            a->iDataType != SPECTRUM_TYPE_RDF;
        GraphSpectra[1] = second ? &CurrentSpectra[1] : &CurrentSpectra[0];
    }
    T_SPECTRUM* work = nullptr;
    if (UConfig.SpectrumRef.Subtract != 0 && IsValidSpectrum(a)) {
        work = NewSpectrum(a->iDataType, a->iCompsPerBin, a->iNrOfBins);
        if (work != nullptr) {
            CorrectSpectrumByReference(a, ReferenceSpectrum, work);
            a = work;
        }
    }
    if ((UConfig.ReadCursorOpts & CFG_CURSOR_FOLLOWS_MOUSE) != 0 || UConfig.ReadCursorMode == CFG_CURSOR_DELTA) {
        UpdateReadoutCursor(form, (UConfig.ReadCursorOpts & CFG_CURSOR_FOLLOWS_MOUSE) != 0 ? 1 : 0);
    }
    if (IsValidSpectrum(a)) {
        if (IsValidSpectrum(b) && a->iDataType != SPECTRUM_TYPE_RDF) {
            APP_DrawSpectrumGraph(form, a, b);
        } else {
            APP_DrawSpectrumGraph(form, a, nullptr);
        }
    }
    DeleteSpectrum(&work);
}

// After a run of the main analyser that made FFTs: the graph, then the new waterfall lines. The
// lines are taken from the feed only then, so none is lost to a run that drew nothing.
void DrawAfterRun(T_MainWindow& form, const T_AnalysisResult& run)
{
    T_Analyser& analyser = ANALYSER_Get(0);
    const T_DisplayConfig& display = UConfig.Display[0];
    if (analyser.IsPaused() || display.SpectrumActive == 0 || run.Ffts == 0) return;
    const int newLines = TakeNewLines(form);
    if (newLines > 0 && form.PreviewRequestTime < 0.0) form.PreviewRequestTime = form.TimeNowUtc;
    const int64_t drawStart = APP_Counter(form);
    const double sinceGraph = form.TimeNowUtc - form.LastGraphTime;
    const bool delayOver = std::fabs(sinceGraph) > 0.05 && !(newLines == 0 && !run.LineAveragerAdvanced && sinceGraph < 1.0);
    form.GraphChannels = run.Channels;
    if (TimeScrollOffset == 0 && display.SpectrumStyleNPos != CFG_STYLE_WATERFALL_ONLY && delayOver) {
        form.LastGraphTime = form.TimeNowUtc;
        if (newLines == 0) ANALYSIS_BuildInterimSpectra(analyser, run);
        DrawGraphOfCurrentSpectra(form, 0, run.Channels);
    }
    if (TimeScrollOffset == 0 && newLines > 0 && display.SpectrumStyleNPos != CFG_STYLE_GRAPH_ONLY) {
        UpdateWaterfallFromBuffer(form, newLines);
        if (IsValidSpectrum(NewestSpectra[0]) && form.Hooks.SetTimeViewLabel) {
            form.Hooks.SetTimeViewLabel(UTL_TimeOfDayText(NewestSpectra[0]->dblUnixTime + TIM_LocalTimeOffset.load()));
        }
    }
    const int64_t frequency = form.Clock.CounterFrequency > 0 ? form.Clock.CounterFrequency : 1;
    const int64_t elapsed = APP_Counter(form) - drawStart;
    if (elapsed > 0 && newLines > 0) {
        const uint64_t perSpectrum = static_cast<uint64_t>(elapsed * 1000000 / frequency) / static_cast<uint64_t>(newLines);
        DrawTimePerSpectrum_us = (15 * DrawTimePerSpectrum_us + perSpectrum) / 16;
    }
}

}  // namespace

void APP_CatchUpGraph(T_MainWindow& form)
{
    const T_SPECTRUM* newest = CurrentSpectra[0];
    if (TimeScrollOffset != 0 || UConfig.Display[0].SpectrumStyleNPos == CFG_STYLE_WATERFALL_ONLY ||
        !IsValidSpectrum(newest) || !(form.GraphSpectrumTime < newest->dblUnixTime)) {
        return;
    }
    DrawGraphOfCurrentSpectra(form, 0, form.GraphChannels);
}

void StoreNewSpectrum(T_MainWindow& form, T_SPECTRUM* spectrum)
{
    if (IsValidSpectrum(spectrum) && spectrum->iChannel == 0) RefreshUserDbOffset(form, false);
    if (SPECHIST_StoreSpectrum(spectrum) && form.PreviewRequestTime < 0.0) form.PreviewRequestTime = form.TimeNowUtc;
}

void SetAnalysisTime(long double unixTime)
{
    ANALYSER_Get(0).SetAnalysisTime(unixTime);
}

long double GetAnalysisTime()
{
    return ANALYSER_Get(0).AnalysisTime;
}

void ScheduleSpectrumAnalysis(T_MainWindow& form)
{
    if (InstanceInfo.Closing != 0) return;
    T_WATERFALL_STATE& w = WaterfallStates[0];
    const T_AnalysisPaceStamps stamps{w.LastProductiveCall, w.LastIdleCall};
    const int64_t now = APP_Counter(form);
    const int budget = ANALYSIS_ScheduleBudget(ANALYSER_Get(0), stamps, now, form.Clock.CounterFrequency);
    if (budget <= 0) return;
    ANALYSIS_NoteScheduledRun(stamps, now, RunSpectrumAnalysis(form, budget, ANALYSIS_MODE_NONE));
}

bool RunSpectrumAnalysis(T_MainWindow& form, int maxSpectra, int mode)
{
    // The lines of this run are published with the user dB offset of now.
    RefreshUserDbOffset(form, false);
    T_AnalysisRun run;
    run.NowUtc = form.TimeNowUtc;
    run.MaxSpectra = maxSpectra;
    run.Mode = mode;
    run.FillFromFile = FillRingsFromFile;
    run.FollowInputEnd = true;
    T_AnalysisResult result;
    const bool produced = ANALYSIS_Run(ANALYSER_Get(0), run, &result);
    DrawAfterRun(form, result);
    return produced;
}

int RunSpectrumAnalysis(int mode, int maxSpectra)
{
    T_MainWindow* form = APP_MainWindow();
    if (form == nullptr || form->FormCreated == 0 || form->FormClosed != 0) return 0;
    return RunSpectrumAnalysis(*form, maxSpectra, mode) ? 1 : 0;
}
