// The main window's graph and waterfall as a reader of the main analyser: its run once per
// main-loop cycle on the budget the analysis scheduler gives it, the store of new spectra,
// and the drawing after each pass from the lines the analyser published to the feed.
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
#include "display/display_averaging.h"
#include "display/reference_spectrum.h"
#include "display/spectrum_history.h"
#include "display/waterfall_state.h"
#include "dsp/spectrum_feed.h"
#include "dsp/time_base.h"
#include "engine/input_sources.h"
#include "engine/sound_thread.h"
#include "media/analysis_input_record.h"
#include "platform/instance_info.h"
#include "util/date_time.h"

T_SPECTRUM** GraphSpectra[4] = {};
T_SPECTRUM* WaterfallReadSpectra[4] = {};
int32_t& AcquisitionPercent = ANALYSER_Get(0).AcquisitionPercent;
uint64_t DrawTimePerSpectrum_us = 0;

namespace {

// Interim spectra while FFTs are still being averaged: the latest unaveraged FFT of each
// channel, so the graph can show it beside the averaged curve.
void BuildInterimSpectra(T_AnalysisPass& p)
{
    for (int c = 0; c < p.channels; ++c) {
        const int nOut = std::min(static_cast<int>(TFloatAr_GetSize(&p.an.FftOutputs[c])), p.timing.InputValuesPerFft);
        ANALYSIS_BuildChannelSpectrum(p, c, nOut, ANALYSIS_ChannelFrequencyOffset(p.an, c));
    }
}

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

// After each pass of the main analyser that made FFTs: the graph, then the new waterfall lines.
// The lines are taken from the feed only then, so none is lost to a pass that drew nothing.
void DrawAfterPass(T_MainWindow& form, T_AnalysisPass& p, bool lineAveragerAdvanced)
{
    const T_DisplayConfig& display = UConfig.Display[p.an.Index];
    if (p.an.IsPaused() || display.SpectrumActive == 0 || p.fftCount == 0) return;
    const int newLines = TakeNewLines(form);
    const int64_t drawStart = APP_Counter(form);
    const double sinceGraph = form.TimeNowUtc - form.LastGraphTime;
    const bool delayOver = std::fabs(sinceGraph) > 0.05 && !(newLines == 0 && !lineAveragerAdvanced && sinceGraph < 1.0);
    form.GraphChannels = p.channels;
    if (TimeScrollOffset == 0 && display.SpectrumStyleNPos != CFG_STYLE_WATERFALL_ONLY && delayOver) {
        form.LastGraphTime = form.TimeNowUtc;
        if (newLines == 0) BuildInterimSpectra(p);
        DrawGraphOfCurrentSpectra(form, p.an.Index, p.channels);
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

// An analysed file, stream or serial port that has reported its end: the next play-list entry,
// else a restart of the list when it plays in loops, else the input closed.
void HandleAnalysedFileEnd()
{
    if (!IsInputFromFileStreamOrSerial() || SOUND_InputEnabled.load() == 0 || SOUND_FileFinished.load() == 0) return;
    AdvancePlayListOrClose();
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
    if (!IsValidSpectrum(spectrum)) return;
    const int channel = spectrum->iChannel;
    const int slot = GetNewestSpectrumSlot(0, channel);
    if (slot < 0) {
        SpectrumBuffer.AppendSpectrum(spectrum);
        return;
    }
    if (CurrentSpectra[slot] != spectrum) CopySpectrum(spectrum, &CurrentSpectra[slot]);
    T_SPECTRUM* current = CurrentSpectra[slot];
    if (!IsValidSpectrum(current)) return;
    if ((UConfig.Display[0].DrawingOptions & CFG_DRAW_PEAK_HOLD) != 0 && (channel == 0 || channel == 1)) {
        SPECDISP_UpdatePeakHold(channel, spectrum);
    }
    if (channel == 0) RefreshUserDbOffset(form, false);
    current->dblScaleOffset = ANALYSER_Get(0).UserDbOffset;
    SpectrumBuffer.AppendSpectrum(current);
    if (channel == 0) {
        if (form.PreviewRequestTime < 0.0) form.PreviewRequestTime = form.TimeNowUtc;
        const T_WATERFALL_STATE& state = WaterfallStates[0];
        if (TimeScrollOffset > 0 && SpectrumBuffer.GetCount() - state.Lines > TimeScrollOffset) {
            ++TimeScrollOffset;
        }
    }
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
    T_AnalysisRun run;
    run.NowUtc = form.TimeNowUtc;
    run.MaxSpectra = maxSpectra;
    run.Mode = mode;
    run.Counter = [&form] { return APP_Counter(form); };
    run.CounterFrequency = form.Clock.CounterFrequency;
    run.KeepSpectrum = [&form](T_SPECTRUM* spectrum) { StoreNewSpectrum(form, spectrum); };
    run.FillFromFile = FillRingsFromFile;
    run.AfterRead = HandleAnalysedFileEnd;
    run.AfterPass = [&form](T_AnalysisPass& pass, bool averagerAdvanced) { DrawAfterPass(form, pass, averagerAdvanced); };
    return ANALYSIS_Run(ANALYSER_Get(0), run);
}

int RunSpectrumAnalysis(int mode, int maxSpectra)
{
    T_MainWindow* form = APP_MainWindow();
    if (form == nullptr || form->FormCreated == 0 || form->FormClosed != 0) return 0;
    return RunSpectrumAnalysis(*form, maxSpectra, mode) ? 1 : 0;
}
