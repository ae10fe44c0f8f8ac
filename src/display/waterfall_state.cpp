// Waterfall bookkeeping, line timing and time/frequency mapping.
#include "display/waterfall_state.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "config/recorder_settings.h"
#include "config/user_config.h"
#include "analysis/analyser.h"
#include "analysis/analyser_queries.h"
#include "display/display_layout.h"
#include "display/main_form_display.h"
#include "display/spectrum_frequencies.h"
#include "display/spectrum_buffer.h"
#include "display/spectrum_history.h"
#include "media/analysis_input_record.h"

T_WATERFALL_STATE WaterfallStates[CFG_NUM_DISPLAYS];
int32_t SPECDISP_LabelledLine = 0;
double WaterfallAgcOffsets[CFG_NUM_DISPLAY_SECTIONS] = {
    SPECDISP_AGC_NOT_SET, SPECDISP_AGC_NOT_SET, SPECDISP_AGC_NOT_SET,
    SPECDISP_AGC_NOT_SET, SPECDISP_AGC_NOT_SET, SPECDISP_AGC_NOT_SET};

namespace {

int ValidDisplay(int display)
{
    return (display >= 0 && display < CFG_NUM_DISPLAYS) ? display : 0;
}

int DisplayOfState(const T_WATERFALL_STATE* state)
{
    return state == &WaterfallStates[1] ? 1 : 0;
}

int32_t LineWidth(const T_DisplayConfig& d)
{
    return std::clamp(d.WaterLineWidth, 1, 2);
}

}  // namespace

int32_t SPECDISP_GetWaterfallCapacity(const QImage* bitmap, int display)
{
    if (bitmap == nullptr || bitmap->width() < 1) return 0;
    const T_DisplayConfig& d = UConfig.Display[ValidDisplay(display)];
    return (d.SpectrumOrient == 0 ? bitmap->height() : bitmap->width()) / LineWidth(d);
}

void SPECDISP_ClampWaterfallLine(int display)
{
    display = ValidDisplay(display);
    if ((UConfig.Analyser[display].TrigOptions & CFG_TRIG_SINGLE_SWEEP) == CFG_TRIG_SINGLE_SWEEP)
        return;
    T_WATERFALL_STATE& s = WaterfallStates[display];
    // A line outside the bitmap starts over at the last row: the sweeping waterfall wraps.
    if (s.CurrentLine < 0 || s.CurrentLine > s.Lines - 1) s.CurrentLine = std::max(0, s.Lines - 1);
    SPECDISP_ShareWaterfallsWithAnalysers();
}

T_WATERFALL_STATE* SPECDISP_StartWaterfallScrolling(int display)
{
    display = ValidDisplay(display);
    SPECDISP_ShareWaterfallsWithAnalysers();
    ANALYSER_Get(display).StartSweep();
    SPECDISP_ShareWaterfallsWithAnalysers();
    return &WaterfallStates[display];
}

namespace {

// Line positions of the main window's waterfall: what the triggered average of either analyser
// keeps a mean for.
int32_t MainWaterfallCapacity()
{
    const QImage* bitmap = MainFormDisplay.WaterfallBitmaps[MainFormDisplay.CurrentWaterfallBitmap & 1];
    if (bitmap == nullptr) bitmap = MainFormDisplay.WaterfallImage;
    return SPECDISP_GetWaterfallCapacity(bitmap, 0);
}

}  // namespace

void SPECDISP_ShareWaterfallsWithAnalysers()
{
    const int32_t capacity = MainWaterfallCapacity();
    for (int i = 0; i < ANALYSER_COUNT && i < CFG_NUM_DISPLAYS; ++i) {
        T_Analyser& analyser = ANALYSER_Get(i);
        T_WATERFALL_STATE& s = WaterfallStates[i];
        if (s.SweepStartsSeen != analyser.Sweep.Starts) {
            s.SweepStartsSeen = analyser.Sweep.Starts;
            s.CurrentLine = s.Lines - 1;
        }
        analyser.Waterfall = T_AnalyserWaterfallLines{s.Lines, s.CurrentLine, capacity};
    }
}

void SPECDISP_InitWaterfallState(T_WATERFALL_STATE* state)
{
    if (state == nullptr) return;
    std::memset(state, 0, sizeof *state);
    for (int i = 0; i < ANALYSER_COUNT && i < CFG_NUM_DISPLAYS; ++i) {
        if (state != &WaterfallStates[i]) continue;
        T_Analyser& analyser = ANALYSER_Get(i);
        analyser.ReadIndex = 0;
        analyser.Sweep = T_AnalyserSweep{};
        analyser.Waterfall = T_AnalyserWaterfallLines{0, 0, MainWaterfallCapacity()};
    }
    state->TextHeight = 16;
    state->NewStripIndex = -1;
    state->NewestTime = 0.0;
    state->LineInterval = SPECDISP_GetLineInterval(DisplayOfState(state));
}

void SPECDISP_RequestWaterfallRestart(int flag)
{
    if (flag == 0) DisplayUpdateRequests[SPECDISP_REQ_RESTART_WATERFALL] = 1;
}

void SPECDISP_RestartWaterfall(T_WATERFALL_STATE* state)
{
    if (state == nullptr) return;
    state->UpdateTime = -1.0;
    state->UpdateIndex = -1;
    state->NewStripIndex = 0;
    state->RestartLine = state->CurrentLine;
    state->RestartBufferIndex =
        MainSpectrumBuffer != nullptr
            ? static_cast<int64_t>(MainSpectrumBuffer->GetLatestSpectrumIndex())
            : 0;
    state->RestartIndex = -1;
    state->RestartTime = -1.0;
    state->RestartLineInterval = SPECDISP_GetLineInterval(0);
    state->RestartTime2 = 0.0;
    state->RepaintLabelTime = 0.0;
    std::memset(state->StripBookkeeping, 0, sizeof state->StripBookkeeping);
    state->RestartLineCounter = state->LineCounter;
    for (int s = 0; s < 4; ++s) WaterfallAgcOffsets[s] = SPECDISP_AGC_NOT_SET;
}

double SPECDISP_GetWaterfallStartTime(const T_WATERFALL_STATE* state)
{
    if (state == nullptr) return 0.0;
    return state->NewestTime - state->Lines * state->LineInterval;
}

// A time or frequency far outside the waterfall (a range marked long before the oldest line)
// gives a pixel far off the image; it saturates rather than overflowing the conversion.
static int32_t SaturatedPixel(double v)
{
    if (std::isnan(v)) return 0;
    return static_cast<int32_t>(std::clamp(v, -1.0e9, 1.0e9));
}

int SPECDISP_TimeFreqToWaterfallXY(int display, int section, int clamp, double t, double f,
                                   int32_t* x, int32_t* y)
{
    if (display < 0 || display >= CFG_NUM_DISPLAYS || section < 0 ||
        section >= CFG_NUM_DISPLAY_SECTIONS) {
        return 0;
    }
    const T_DisplayConfig& d = UConfig.Display[display];
    const T_DisplayChannelConfig& s = d.Section[section];
    if (d.WaterLineWidth <= 0 || !(s.FreqMin < s.FreqMax)) return 0;
    const T_WATERFALL_STATE& state = WaterfallStates[display];
    const double interval = state.LineInterval > 0.0 ? state.LineInterval : SPECDISP_GetLineInterval(0);
    const double newest = state.NewestTime;
    const double oldest = newest - state.Lines * interval;
    double e = (f - s.FreqMin) / (s.FreqMax - s.FreqMin);
    double dt = newest > oldest ? (t - oldest) / (newest - oldest) : 1.0;
    if ((clamp & SPECDISP_XY_CLAMP) != 0) {
        e = std::clamp(e, 0.0, 1.0);
        dt = std::clamp(dt, 0.0, 1.0);
    }
    const double F = WaterfallLayout.SectionSize[section];
    const double S = WaterfallLayout.SectionStart[section];
    const double G = WaterfallLayout.TimeAxisSize;
    const int32_t timeStart = WaterfallLayout.TimeAxisStart;
    int32_t px, py;
    if (d.SpectrumOrient == 1) {
        px = SaturatedPixel(dt * G) + timeStart;
        py = SaturatedPixel(F * (1.0 - e) + S);
    } else {
        px = SaturatedPixel(e * F + S);
        if (d.WaterScrollEnabled != 0) {
            py = SaturatedPixel(G * (1.0 - dt));
        } else {
            const int32_t lines = std::max(1, state.Lines);
            // The line counted back from the current one, whole lines toward zero, wrapped round.
            double line = std::fmod(std::trunc(lines * (newest - t) / (lines * interval) + state.CurrentLine), lines);
            if (!std::isfinite(line)) line = 0.0;
            if (line < 0.0) line += lines;
            py = static_cast<int32_t>(line) * d.WaterLineWidth + timeStart;
        }
    }
    if (x != nullptr) *x = px;
    if (y != nullptr) *y = py;
    return 1;
}

int SPECDISP_ReadNextBufferedSpectrum(uint64_t* index, T_SPECTRUM** spectrum)
{
    if (index == nullptr || spectrum == nullptr || MainSpectrumBuffer == nullptr) return 0;
    for (int skipped = 0; skipped <= 1000; ++skipped) {
        if (!MainSpectrumBuffer->GetSpectrumByIndex(*index, spectrum)) return 0;
        ++*index;
        if ((*spectrum)->iDataType != SPECTRUM_TYPE_TEXT) return 1;
    }
    return 0;
}

void SPECDISP_InitWaterfallUnit()
{
    for (double& offset : WaterfallAgcOffsets) offset = SPECDISP_AGC_NOT_SET;
    SPECDISP_ClearDisplayLayout(&WaterfallLayout);
    for (T_WATERFALL_STATE& state : WaterfallStates) SPECDISP_InitWaterfallState(&state);
}
