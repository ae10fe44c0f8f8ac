// The main window's waterfall drawn from the spectrum history: which spectra go to which row,
// when, and in which order.
#include "display/main_waterfall.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/analyser.h"
#include "analysis/analyser_queries.h"
#include "analysis/spectra_from_analyser.h"
#include "analysis/spectrum_processing.h"
#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/frequency_scale.h"
#include "display/main_form_display.h"
#include "display/reference_spectrum.h"
#include "display/spectrum_graph.h"
#include "display/spectrum_history.h"
#include "display/spectrum_history_plot.h"
#include "display/waterfall_annotations.h"
#include "display/waterfall_painter.h"
#include "display/waterfall_state.h"
#include "dsp/time_base.h"
#include "platform/instance_info.h"
#include "script/conditional_action_events.h"
#include "util/colour_conversion.h"
#include "util/date_time.h"
#include "util/spectrum_event_log.h"

namespace {

int DrawWaterfallTextsInRange(QImage* bitmap, double t0, double t1);

bool Closing()
{
    return InstanceInfo.Closing != 0;
}

T_DisplayConfig& Display()
{
    return UConfig.Display[0];
}

bool SingleSweep()
{
    return (UConfig.Analyser[0].TrigOptions & CFG_TRIG_SINGLE_SWEEP) == CFG_TRIG_SINGLE_SWEEP;
}

void SubtractReference(T_SPECTRUM** items, int count)
{
    if (UConfig.SpectrumRef.Subtract == 0) return;
    for (int i = 0; i < count; ++i) CorrectSpectrumByReference(items[i], ReferenceSpectrum, items[i]);
}

// The frequency grid of every section over the given pixel rows (the scale painter's grid-only
// form: no labels, no markers, transparent, in WaterGridColor).
void DrawFrequencyGrid(QImage* bitmap, const T_SPECTRUM* spectrum, int firstRow, int lastRow, int lastSection)
{
    const T_DisplayConfig& d = Display();
    T_SPECDISP_LAYOUT layout{};
    SPECDISP_CalcLayout(0, bitmap->width(), bitmap->height(), 0, &layout);
    for (int s = 0; s <= lastSection && s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
        T_SPECDISP_FREQ_AXIS& axis = MainFormDisplay.FreqAxis[s];
        SPECDISP_InitFreqAxis(0, s, 0, layout.SectionSize[s], spectrum->dblFreqOffset_Hz, spectrum->dblBinWidth_Hz,
                              &axis);
        SPECDISP_DrawFrequencyScale(0, &d, &axis, s, 0, bitmap,
                                    {.InGraph = true,
                                     .GridOptions = d.FreqGridStyle,
                                     .Background = -1,
                                     .Foreground = d.WaterGridColor,
                                     .TickLow = firstRow,
                                     .TickHigh = lastRow});
    }
}

// The row of a redrawn line: -1 when it is not usable.
int RedrawRow(const T_WATERFALL_STATE& state, int line, int shift)
{
    int row = 0;
    if (Display().WaterScrollEnabled != 0) {
        row = line + shift;
    } else {
        row = line + state.RestartLine;
        if (row >= state.Lines) {
            row -= state.Lines;
            if (row >= state.CurrentLine) return -1;
        }
    }
    return row >= state.Lines ? -1 : row;
}

void LookUpEventBefore(const T_MainWaterfallView& view, T_WATERFALL_STATE& state, double time)
{
    double eventTime = 0.0;
    double frequency = 0.0;
    int32_t flags = 0;
    if (view.EventLog != nullptr && view.EventLog->GetPrevEvent(time, &eventTime, &frequency, &flags, state.EventText, sizeof state.EventText) != 0) {
        state.UpdateTime = eventTime;
        state.EventFrequency = frequency;
    } else {
        state.UpdateTime = 0.0;
    }
}

// Time labels of the redraw: a label is drawn once enough older rows lie below it, and only
// when it is earlier than the label above it (lines of the same file twice, or of an older file
// after a newer one, would otherwise give labels out of time order).
void RedrawTimeLabel(const T_MainWaterfallView& view, T_WATERFALL_STATE& state, QImage* bitmap, uint64_t indexAfterRead)
{
    const T_DisplayConfig& d = Display();
    const double spacing = SPECDISP_GetTimeGridSpacing(0);
    if ((d.WaterTimeGrid & CFG_TIME_GRID_ON) == 0 || spacing <= 0.0 || d.WaterLineWidth <= 0 ||
        d.SpectrumStyleNPos == CFG_STYLE_3D) {
        return;
    }
    T_SPECTRUM** read = view.ReadSpectra;
    const double t = SPECDISP_GetLineTime(7, &d, read[0]);
    if (state.RestartTime2 > 0.0 &&
        std::trunc((state.RestartTime2 - state.RestartLineInterval) / spacing) != std::trunc((t - state.RestartLineInterval) / spacing) &&
        state.RestartIndex < 0) {
        state.RestartIndex = state.NewStripIndex;
        state.RestartTime = t;
        state.PendingLabelIndex = indexAfterRead;
    }
    state.RestartTime2 = t;
    if (state.RestartIndex < 0) return;
    int distance = state.NewStripIndex - state.RestartIndex;
    if (distance < 0) distance += state.Lines;
    if (d.WaterLineWidth > 1) distance *= d.WaterLineWidth;
    if (distance <= 16 || distance <= state.TextHeight || state.RestartTime <= 0.0) return;
    const int lag = static_cast<int>(static_cast<uint32_t>(state.LineCounter - state.RestartLineCounter));
    const int row = RedrawRow(state, state.RestartIndex, d.WaterScrollEnabled != 0 ? lag : 0);
    const bool inOrder = state.RepaintLabelTime <= 0.0 || state.RestartTime < state.RepaintLabelTime;
    if (row >= 0 && inOrder) {
        uint64_t index = state.PendingLabelIndex;
        if (SPECDISP_ReadNextBufferedSpectrum(&index, &read[0])) {
            state.TextHeight = SPECDISP_DrawTimeGridLine(&d, bitmap, row, read[0],
                                                         state.RestartTime + TIM_LocalTimeOffset.load());
            state.RepaintLabelTime = state.RestartTime;
        }
    }
    state.RestartIndex = -1;
    state.RestartTime = -1.0;
}

// The live line's time grid. A label hangs below its grid line over the lines before it, so the
// next label waits until its own line lies the label's height above: at the start and where the
// input switches, the grid line of a new time comes only a few lines after the last label. And a
// label earlier than the newest one still in view (the same file again after "/wait", or an older
// one) is left out, so the labels in view run in time order.
void LiveTimeLabel(const T_MainWaterfallView& view, T_WATERFALL_STATE& state, QImage* bitmap, int row)
{
    const T_DisplayConfig& d = Display();
    if (state.LinesSinceLabel < 32767) ++state.LinesSinceLabel;
    const double spacing = SPECDISP_GetTimeGridSpacing(0);
    const int32_t lineWidth = std::clamp(d.WaterLineWidth, 1, 2);
    if ((d.WaterTimeGrid & CFG_TIME_GRID_ON) == 0 || spacing <= 0.0 ||
        d.SpectrumStyleNPos == CFG_STYLE_3D || state.LinesSinceLabel <= 8 ||
        state.LinesSinceLabel * lineWidth <= state.NewestLabelHeight) {
        return;
    }
    const double t = SPECDISP_GetLineTime(6, &d, view.ReadSpectra[0]);
    if (static_cast<int64_t>(state.LastGridTime / spacing) != static_cast<int64_t>(t / spacing)) {
        const bool newestInView = state.NewestLabelTime > 0.0 && state.LineCounter - state.NewestLabelLine < state.Lines;
        if (!newestInView || t > state.NewestLabelTime) {
            state.TextHeight = SPECDISP_DrawTimeGridLine(&d, bitmap, row, view.ReadSpectra[0],
                                                         t + TIM_LocalTimeOffset.load());
            state.LinesSinceLabel = 0;
            state.NewestLabelTime = t;
            state.NewestLabelLine = state.LineCounter;
            state.NewestLabelHeight = state.TextHeight;
        }
    }
    state.LastGridTime = t;
}

// Since the last batch of a repaint the shown image shares the pixels of the bitmap the repaint
// draws into, so the first pixel written would copy the whole bitmap (40 MB for a 10,000-line
// waterfall) on every batch. The shown image lets go of them while a batch draws and takes
// them again afterwards; true when it let go.
bool LetGoOfShownPixels(const T_MainWaterfallView& view, const QImage* target)
{
    QImage& shown = *view.WaterfallImage;
    if (target == &shown || shown.isNull() || shown.constBits() != target->constBits()) return false;
    shown = QImage();
    return true;
}

// The window's performance counter; the system's when it has none.
int64_t Counter(const T_MainWaterfallView& view)
{
    if (view.Counter != nullptr && *view.Counter) return (*view.Counter)();
    int64_t counter = 0;
    TIM_ReadPerformanceCounter(&counter);
    return counter;
}

// The window is told that its images changed.
void ImagesChanged(const T_MainWaterfallView& view)
{
    if (view.ImagesChanged != nullptr && *view.ImagesChanged) (*view.ImagesChanged)();
}

void FinishRepaint(const T_MainWaterfallView& view, T_WATERFALL_STATE& state, QImage* bitmap, int endLine, int channels)
{
    const T_DisplayConfig& d = Display();
    if ((d.DrawingOptions & CFG_DRAW_CLEAR_UNBUFFERED) != 0 && d.WaterScrollEnabled != 0 && endLine >= 0 &&
        endLine < state.Lines) {
        SPECDISP_EraseWaterfallRest(0, &d, &state, bitmap, endLine);
    }
    DrawWaterfallTextsInRange(bitmap, SPECDISP_GetWaterfallStartTime(&state), state.NewestTime);
    if (d.WaterFreqGrid != 0 && d.SpectrumStyleNPos != CFG_STYLE_3D && IsValidSpectrum(view.ReadSpectra[0])) {
        const int sections = SPECDISP_ShowsSeparateChannels(0) ? 1 : 0;
        DrawFrequencyGrid(bitmap, view.ReadSpectra[0], 0, d.WaterLineWidth * channels, sections);
    }
    if (view.MarkerFrameActive) DisplayUpdateRequests[12] = 1;
}

}  // namespace

QImage* SPECDISP_HiddenWaterfallBitmap(const T_MainWaterfallView& view)
{
    QImage& bitmap = view.WaterfallBitmaps[1 - MainFormDisplay.CurrentWaterfallBitmap];
    return bitmap.isNull() ? view.WaterfallImage : &bitmap;
}

QImage* SPECDISP_ShownWaterfallBitmap(const T_MainWaterfallView& view)
{
    QImage& bitmap = view.WaterfallBitmaps[MainFormDisplay.CurrentWaterfallBitmap];
    return bitmap.isNull() ? view.WaterfallImage : &bitmap;
}

int SPECDISP_ReadWaterfallLineSpectra(T_SPECTRUM** readSpectra, uint64_t* index, T_SPECTRUM** out, int maxOut)
{
    const int groups = std::clamp(SPECDISP_CountInputGroups(0), 0, 4);
    for (int i = 0; i < maxOut; ++i) out[i] = nullptr;
    int count = 0;
    for (int j = 0; j < groups; ++j) {
        if (!SPECDISP_ReadNextBufferedSpectrum(index, &readSpectra[j])) return count;
        // A line starts with channel 0: a spectrum of another channel (one was lost) is skipped.
        for (int tries = 1; j == 0 && readSpectra[0]->iChannel != 0 && tries < groups; ++tries) {
            if (!SPECDISP_ReadNextBufferedSpectrum(index, &readSpectra[0])) return count;
        }
        if (count < maxOut) out[count++] = readSpectra[j];
    }
    return count;
}

namespace {

// Shifts the bitmap by one strip; false when it has no strips to shift.
bool ScrollWaterfallBitmap(QImage* bitmap)
{
    if (bitmap == nullptr || bitmap->width() <= 1 || bitmap->height() <= 1) return false;
    const T_DisplayConfig& d = Display();
    int strips = 1;
    int stripSize = 0;
    SPECDISP_CalcWaterfallStrips(&d, bitmap->width(), bitmap->height(), &strips, &stripSize);
    if (strips <= 1 || stripSize <= 1) return false;
    const int w = bitmap->width();
    const int h = bitmap->height();
    QRect freed;
    const QImage source = bitmap->copy();
    QPainter painter(bitmap);
    if (d.SpectrumOrient == 0 && stripSize < w) {
        painter.drawImage(QPoint(stripSize, 0), source, QRect(0, 0, w - stripSize, h));
        freed = QRect(0, 0, stripSize, h);
    } else if (d.SpectrumOrient == 1 && stripSize < h) {
        painter.drawImage(QPoint(0, stripSize), source, QRect(0, 0, w, h - stripSize));
        freed = QRect(0, 0, w, stripSize);
    } else {
        return false;
    }
    const int32_t c = d.WaterBadColor;
    painter.fillRect(freed, QColor(UTL_ColorRefToQRgb(static_cast<uint32_t>(c))));
    return true;
}

// The main waterfall's layout as its lines are drawn now: the marker frame and the scroll of
// a marked range map times and frequencies to pixels through it.
void KeepWaterfallLayout(const QImage* bitmap)
{
    if (bitmap == nullptr) return;
    const T_DisplayConfig& d = Display();
    const int32_t w = bitmap->width(), h = bitmap->height();
    SPECDISP_CalcLayout(0, w, h, 0, &WaterfallLayout);
    int strips = 1;
    int stripSize = 0;
    SPECDISP_CalcWaterfallStrips(&d, w, h, &strips, &stripSize);
    const int32_t extent = d.SpectrumOrient == 0 ? h : w;
    WaterfallLayout.TimeAxisStart = 0;
    WaterfallLayout.TimeAxisSize = strips > 1 && stripSize > 0 ? std::min(stripSize, extent) : extent;
}

// The strip state machine of a multi-strip waterfall; true when a new strip began.
bool CheckWaterfallNewStrip(const T_MainWaterfallView& view, T_WATERFALL_STATE* state, double time, QImage* bitmap)
{
    int strips = 1;
    int stripSize = 0;
    // The size of the bitmap drawn into: the shown image may have let go of its pixels meanwhile.
    const QImage& sized = bitmap != nullptr && !bitmap->isNull() ? *bitmap : *view.WaterfallImage;
    SPECDISP_CalcWaterfallStrips(&Display(), sized.width(), sized.height(), &strips, &stripSize);
    if (strips <= 1) return false;
    for (double& start : state->StripStartTimes) {
        if (start > 0.0 && start <= time) {
            state->StripState = 1;
            start = 0.0;
        }
    }
    bool newStrip = false;
    switch (state->StripState) {
        case 0:
            newStrip = state->StripLineCount >= state->Lines;
            break;
        case 1:
            newStrip = true;
            state->StripState = 2;
            break;
        case 2:
            if (state->StripLineCount >= state->Lines) state->StripState = 3;
            break;
        default:
            break;
    }
    if (!newStrip) return false;
    ++state->StripCounter;
    // The other bitmap follows the one that was moved on by a strip.
    if (ScrollWaterfallBitmap(bitmap) && (bitmap == &view.WaterfallBitmaps[0] || bitmap == &view.WaterfallBitmaps[1])) {
        SPECDISP_CopyWaterfallBitmap(&MainFormDisplay, bitmap == &view.WaterfallBitmaps[1] ? 1 : 0);
    }
    state->StripLineCount = 0;
    state->CurrentLine = state->Lines;
    NewStripEvent = 1;
    return true;
}

// The waterfall texts between the two times, on the rows of their lines; how many were drawn.
int DrawWaterfallTextsInRange(QImage* bitmap, double t0, double t1)
{
    T_WATERFALL_STATE& state = WaterfallStates[0];
    if (state.LineInterval <= 0.0) return 0;
    int drawn = 0;
    double previous = -1e300;
    for (T_SpectrumTextMessage* text = SPECDISP_FindWaterfallText(t0); text != nullptr; text = SPECDISP_NextWaterfallText(text)) {
        if (text->dblUnixTime < previous || text->dblUnixTime > t1) break;
        previous = text->dblUnixTime;
        const T_SPECTRUM* spectrum = SpectrumBuffer.FindSpectrumByTime(text->dblUnixTime);
        if (spectrum == nullptr) continue;
        const int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(state.NewestIndex) -
                                                    static_cast<uint32_t>(spectrum->i64Index));
        if (offset < 0 || offset >= state.Lines) continue;
        const int row = Display().WaterScrollEnabled != 0 ? offset : state.CurrentLine + offset;
        SPECDISP_DrawWaterfallText(0, &Display(), &state, bitmap, row, text);
        ++drawn;
    }
    return drawn;
}

}  // namespace

void SPECDISP_UpdateMainWaterfall(const T_MainWaterfallView& view, int n)
{
    const T_DisplayConfig& d = Display();
    if (Closing() || (d.WaterLineWidth != 1 && d.WaterLineWidth != 2)) return;
    T_WATERFALL_STATE& state = WaterfallStates[0];
    T_AnalyserSweep& sweep = ANALYSER_Get(0).Sweep;
    SPECDISP_ShareWaterfallsWithAnalysers();  // a sweep the analyser started begins here
    // A waterfall that does not scroll keeps every line where it was drawn, so the new lines go
    // straight into the shown bitmap: bringing the hidden one up to date first would copy the
    // whole bitmap (40 MB for 10,000 lines) on every update to paint a few lines.
    const bool inPlace = d.SpectrumStyleNPos != CFG_STYLE_3D && d.WaterScrollEnabled == 0;
    QImage* target = inPlace ? SPECDISP_ShownWaterfallBitmap(view) : SPECDISP_HiddenWaterfallBitmap(view);
    if (inPlace) {
        LetGoOfShownPixels(view, target);
    } else if (d.SpectrumStyleNPos == CFG_STYLE_3D && n > 0) {
        const int lines = n - SpecPlot.LineCounter;
        if (lines > 0) SPECPLOT_Scroll(&UConfig.Display[0], &SpecPlot, target, target->rect(), lines);
    } else {
        SPECDISP_ScrollWaterfall(&MainFormDisplay, n);
    }
    const int groups = SPECDISP_CountInputGroups(0);
    T_SPECTRUM* items[4] = {};
    KeepWaterfallLayout(target);
    for (int i = n - 1; i >= 0; --i) {
        uint64_t index = SpectrumBuffer.GetLastAppendedIndex() - static_cast<uint64_t>((i + 1) * groups - 1);
        const int k = SPECDISP_ReadWaterfallLineSpectra(view.ReadSpectra, &index, items, groups);
        if (k == 0) continue;
        int row = i;
        if (d.WaterScrollEnabled == 0) {
            if (CheckWaterfallNewStrip(view, &state, items[0]->dblUnixTime, target) || state.CurrentLine < 0 ||
                state.CurrentLine > state.Lines - 1) {
                SPECDISP_ClampWaterfallLine(0);
                if (SingleSweep()) sweep.LinesLeft = 0;
            }
            row = state.CurrentLine;
            if (state.StripState != 3) --state.CurrentLine;
        }
        *view.LastDrawnBufferIndex = index;
        *view.LastDrawnLine = row;
        SubtractReference(items, k);
        if (state.StripState == 3) continue;
        if (d.SpectrumStyleNPos == CFG_STYLE_3D) {
            SPECPLOT_DrawSpectrum(&UConfig.Display[0], &SpecPlot, items[0], items[1]);
        } else {
            SPECDISP_DrawWaterfallLine(0, &UConfig.Display[0], target, row, items, k, ANALYSER_Get(0).Correlogram);
        }
        ++state.LineCounter;
        ++state.StripLineCount;
        CheckWaterfallNewStrip(view, &state, items[0]->dblUnixTime, target);
        if (sweep.State == ANALYSER_SWEEP_SCROLLING && (UConfig.Analyser[0].TrigOptions & CFG_TRIG_SPECTRUM) != 0) {
            if (sweep.LinesLeft > 0) --sweep.LinesLeft;
            if (sweep.LinesLeft == 0) sweep.State = ANALYSER_SWEEP_TRIGGER_AWAITED;
        }
        const double dt = items[0]->dblUnixTime - state.NewestTime;
        state.NewestTime = items[0]->dblUnixTime;
        state.NewestIndex = items[0]->i64Index;
        if (dt > 0.0) state.LineInterval = dt;
        if (d.WaterFreqGrid != 0 && d.SpectrumStyleNPos != CFG_STYLE_3D) {
            const int p = static_cast<int>((static_cast<uint32_t>(items[0]->i64Index) & 0xFFFF) * d.WaterLineWidth) & 4;
            if ((d.FreqGridStyle & CFG_FREQ_GRID_DOTTED) == 0 || p != 0) {
                DrawFrequencyGrid(target, items[0], row * d.WaterLineWidth,
                                  row * d.WaterLineWidth + d.WaterLineWidth - 1, SPECDISP_GetLastSection(0));
            }
        }
        LiveTimeLabel(view, state, target, row);
    }
    SPECDISP_ShareWaterfallsWithAnalysers();
    // The lines of a marked range moved on: the main timer places its frame on them again.
    if (n > 0 && view.MarkerFrameActive) DisplayUpdateRequests[SPECDISP_REQ_MARKER_FRAME] = 1;
    if (d.SpectrumStyleNPos == CFG_STYLE_3D && n > 0) {
        SPECPLOT_DrawFrame(&UConfig.Display[0], &SpecPlot, target, target->rect());
    }
    if (state.NewStripIndex < 0) {
        const double t0 = SPECDISP_GetWaterfallStartTime(&state);
        if (state.NewestTime > t0) DrawWaterfallTextsInRange(target, t0, state.NewestTime);
    }
    if (target != view.WaterfallImage) *view.WaterfallImage = *target;
    if (!inPlace) MainFormDisplay.CurrentWaterfallBitmap = 1 - MainFormDisplay.CurrentWaterfallBitmap;
    ImagesChanged(view);
}

bool SPECDISP_RedrawMainWaterfall(const T_MainWaterfallView& view)
{
    T_SPECTRUM** read = view.ReadSpectra;
    if (Closing() || read[0] == nullptr) return false;
    T_WATERFALL_STATE& state = WaterfallStates[0];
    const T_DisplayConfig& d = Display();
    const int groups = SPECDISP_CountInputGroups(0);
    state.Lines = SPECDISP_GetWaterfallCapacity(view.WaterfallImage, 0);
    SPECDISP_ShareWaterfallsWithAnalysers();
    QImage* target = SPECDISP_ShownWaterfallBitmap(view);
    KeepWaterfallLayout(target);
    read[0]->dblUnixTime = 0.0;
    if (read[1] != nullptr) read[1]->dblUnixTime = 0.0;
    const int64_t frequency = view.CounterFrequency > 0 ? view.CounterFrequency : 1;
    const int64_t deadline = Counter(view) + frequency / 10;
    const int32_t count = SpectrumBuffer.GetCount();
    if (count == 0) return false;
    int endLine = -2;
    if (state.NewStripIndex >= count) {
        endLine = state.NewStripIndex;
        state.NewStripIndex = -1;
    }
    int handled = 0;
    bool drew = false;
    bool letGo = false;
    if (state.NewStripIndex >= 0) {
        letGo = LetGoOfShownPixels(view, target);
        const int channels = std::max(SpectrumBuffer.GetNumberOfChannels(), 1);
        T_SPECTRUM* items[4] = {};
        do {
            const int lag = static_cast<int>(static_cast<uint32_t>(state.LineCounter - state.RestartLineCounter));
            const int shift = d.WaterScrollEnabled != 0 ? lag : 0;
            const uint64_t newest = view.TimeScrollOffset > 0
                                        ? SpectrumBuffer.GetLastAppendedIndex() - static_cast<uint64_t>(view.TimeScrollOffset)
                                        : state.RestartBufferIndex;
            uint64_t index = newest - static_cast<uint64_t>(channels) * static_cast<uint64_t>(state.NewStripIndex);
            int k = 0;
            bool usable = state.NewStripIndex + lag < state.Lines && (k = SPECDISP_ReadWaterfallLineSpectra(read, &index, items, groups)) > 0;
            int row = -1;
            if (usable) {
                if (state.UpdateTime < 0.0) LookUpEventBefore(view, state, items[0]->dblUnixTime);
                if (state.UpdateTime > 0.0 && state.UpdateIndex < 0 && items[0]->dblUnixTime <= state.UpdateTime) {
                    state.UpdateIndex = state.NewStripIndex;
                }
                row = RedrawRow(state, state.NewStripIndex, shift);
                if (row < 0) {
                    SPECDISP_ClampWaterfallLine(0);
                    usable = false;
                }
            }
            if (usable) {
                SubtractReference(items, k);
                if (d.SpectrumStyleNPos == CFG_STYLE_3D) {
                    endLine = state.NewStripIndex;
                    state.NewStripIndex = -1;
                    break;
                }
                SPECDISP_DrawWaterfallLine(0, &UConfig.Display[0], target, row, items, k, ANALYSER_Get(0).Correlogram);
                drew = true;
                RedrawTimeLabel(view, state, target, index);
                if (state.UpdateIndex >= 0 && state.UpdateIndex + 4 < row) {
                    SPECDISP_DrawWaterfallCircle(0, &d, &state, target, state.UpdateIndex, state.EventFrequency, 0);
                    state.UpdateIndex = -1;
                    LookUpEventBefore(view, state, state.UpdateTime);
                }
                if (state.NewStripIndex == 0) {
                    if (view.TimeScrollOffset > 0 && view.SetTimeViewLabel != nullptr && *view.SetTimeViewLabel) {
                        (*view.SetTimeViewLabel)(UTL_TimeOfDayText(items[0]->dblUnixTime + TIM_LocalTimeOffset.load()));
                    }
                    SPECDISP_DrawMainSpectrumGraph(view, items[0], k > 1 ? items[1] : nullptr);
                }
                ++state.NewStripIndex;
            } else {
                ++state.NewStripIndex;
                endLine = state.NewStripIndex;
                state.NewStripIndex = -1;
            }
            ++handled;
        } while (state.NewStripIndex > 0 && handled < *view.RedrawLinesPerCall && Counter(view) < deadline);
        if (state.NewStripIndex < 0) FinishRepaint(view, state, target, endLine, channels);
        SPECDISP_ShareWaterfallsWithAnalysers();
    }
    if ((drew || letGo) && !view.WaterfallBitmaps[MainFormDisplay.CurrentWaterfallBitmap].isNull()) {
        *view.WaterfallImage = view.WaterfallBitmaps[MainFormDisplay.CurrentWaterfallBitmap];
    }
    if (drew) {
        ImagesChanged(view);
        int32_t& perCall = *view.RedrawLinesPerCall;
        if (Counter(view) >= deadline) {
            perCall = handled - handled / 4;
        } else {
            perCall += perCall / 4 + 2;
        }
        perCall = std::clamp(perCall, 2, 200);
    }
    return drew;
}

void SPECDISP_DrawMainSpectrumGraph(const T_MainWaterfallView& view, const T_SPECTRUM* a, const T_SPECTRUM* b)
{
    SPECDISP_DrawSpectrumGraph(&MainFormDisplay, view.SpectrumPlotImage, a, nullptr, b, nullptr);
    if (a != nullptr) *view.GraphSpectrumTime = a->dblUnixTime;
    ImagesChanged(view);
}
