// The mouse on the spectrum graph and the waterfall.
#include "app/display_mouse.h"
#include "app/time_navigation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/main_graph.h"
#include "app/display_markers.h"
#include "app/main_window.h"
#include "app/main_window_services.h"
#include "app/waterfall_update.h"
#include "app/window_procedure.h"
#include "config/user_config.h"
#include "analysis/analyser_queries.h"
#include "display/click_areas.h"
#include "display/display_arrangement.h"
#include "display/display_menu_texts.h"
#include "display/display_layout.h"
#include "display/main_form_display.h"
#include "display/spectrum_frequencies.h"
#include "display/spectrum_history.h"
#include "display/waterfall_state.h"
#include "dsp/spectrum_record.h"
#include "util/date_time.h"
#include "util/units.h"
#include "util/value_format.h"

namespace {

// Translates mouse events on the spectrum graph and the waterfall into readout cursors, marked
// ranges, terminal retuning and label texts. A press stores the first corner of a range, moves
// update the second and activate the range past a small distance, and the release either finishes
// it or counts as a click. The handlers share PointerView for pixel positions and texts, and
// MainFormDisplay for the range and the spectra under the cursor. Waterfall points are first
// traced back to stored spectra, which are copied into the cursor spectra. The window layer learns
// of changes through hooks.
constexpr int32_t KIND_GRAPH = 1;
constexpr int32_t KIND_WATERFALL = SPECDISP_MARKER_TIME_FREQ;
constexpr int32_t DRAG_THRESHOLD = 10;  // pixels (Manhattan) before a drag marks a range

void Changed(T_MainWindow& form)
{
    if (form.Hooks.PointerControlsChanged) form.Hooks.PointerControlsChanged();
}

bool Closing(const T_MainWindow& form)
{
    return form.FormClosed != 0;
}

// Copies the data, so the target does not depend on the source afterwards. The target is created
// on first use and reused later; an invalid source leaves the old content, and a spectrum is not
// copied onto itself.
void CopyInto(const T_SPECTRUM* source, T_SPECTRUM** target)
{
    if (!IsValidSpectrum(source) || source == *target) return;
    if (*target == nullptr) *target = NewDefaultSpectrum();
    CopySpectrum(source, target);
}

void SelectSection(T_MainWindow& form, int section)
{
    // Also filters the section -1 that stands for "no section found". Selecting the current
    // section again requests no redraw.
    if (section < 0 || section >= CFG_NUM_DISPLAY_SECTIONS || section == form.SelectedDisplaySection) return;
    form.SelectedDisplaySection = section;
    DisplayUpdateRequests[SPECDISP_REQ_FREQ_CONTROLS] = 1;
    DisplayUpdateRequests[13] = 1;  // the colour controls follow the section
}

// Section 4 is the correlogram with its own unit. Other numbers are limited to the four channels,
// so -1 reads the unit of channel 0.
int32_t AmplitudeUnitOf(int section)
{
    if (section == 4) return SPECDISP_GetCorrelogramAmplUnit();
    return UConfig.Analyser[0].Channel[std::clamp(section, 0, 3)].PhysicalUnit;
}

// Records the first corner but does not activate the range; that is left to the dragging, so a
// plain click does not mark anything by itself.
void StartRange(T_MainWindow& form, int32_t kind, const T_PointerPoint& p, int section, double freq, double ampl,
                double time)
{
    T_MARKER_RANGE& r = MainFormDisplay.MarkerRange;
    T_PointerView& v = PointerView;
    v.Dragging = 1;
    v.X1 = v.X2 = p.X;
    v.Y1 = v.Y2 = p.Y;
    SelectSection(form, section);
    r.Section = std::clamp(section, 0, CFG_NUM_DISPLAY_SECTIONS - 1);
    r.Freq1 = freq;
    r.Ampl1 = ampl;
    r.Time1 = time;
    const T_DisplayChannelConfig& s = UConfig.Display[0].Section[r.Section];
    // The second corner gets provisional values, the upper ends of the section's ranges, until the
    // first move overwrites them. The offset puts this frequency on the same displayed scale as
    // the first one.
    r.Freq2 = s.FreqMax + CLI_GetFreqOffset(0, r.Section);
    r.Ampl2 = s.AmplMax;
    r.Time2 = time;
    r.Kind = kind;
}

// Expects the caller to have stored the second corner's frequency, level and time already, because
// the frame's text is made from them here.
void DragRange(T_MainWindow& form, const T_PointerPoint& p)
{
    T_PointerView& v = PointerView;
    v.X2 = p.X;
    v.Y2 = p.Y;
    T_MARKER_RANGE& r = MainFormDisplay.MarkerRange;
    // The distance matters only until the range becomes active; after that the frame may shrink
    // again. A move by 6 and 4 pixels is exactly 10 and still counts as a click, while 6 and 5
    // start the range.
    if (r.Active != 0 || SPECDISP_ManhattanDistance(v.X1, v.Y1, v.X2, v.Y2) > DRAG_THRESHOLD) {
        ShowMarkerFrame(&MainFormDisplay, &r, 1);
    }
    (void)form;
}

// Plain clicks alternate between cursor 2 and 1; Shift sets cursor 1 and stops it following.
int ChooseCursor(bool shift)
{
    T_PointerView& v = PointerView;
    if (shift) {
        UConfig.ReadCursorOpts &= ~CFG_CURSOR_FOLLOWS_MOUSE;
        // Resetting the toggle makes the next plain click choose cursor 2, so the alternation goes
        // on from cursor 1 as if it had been set by a plain click.
        v.CursorToggle = 0;
        return 1;
    }
    v.CursorToggle = v.CursorToggle != 0 ? 0 : 1;
    return v.CursorToggle == 1 ? 2 : 1;
}

void FinishRange(T_MainWindow& form)
{
    T_MARKER_RANGE& r = MainFormDisplay.MarkerRange;
    // Sorting comes first so that the information text and the popup see the corners in their
    // final order, whichever way the mouse was dragged. The range stays active after this.
    SPECDISP_SortMarkerRange(&r);
    PointerView.Dragging = 0;
    PointerView.MarkerFrameInfo = MarkerFrameInfoText(r);
    Changed(form);
    if (form.Hooks.PopupMarkerFrame) form.Hooks.PopupMarkerFrame();
}

// Takes away the drawn frame only; the range's corners and its active state are left as they are.
void HideShape(T_MainWindow& form)
{
    PointerView.MarkerShapeVisible = false;
    MainFormDisplay.MarkerRange.FrameShown = 0;
    Changed(form);
}

std::string Hms(double t)
{
    char text[32];
    UTL_FormatDateTime("hh:mm:ss", t, text, sizeof text);
    return text;
}

std::string Width6(double value)
{
    char text[32];
    UTL_FormatFloatToWidth(value, text, 6, sizeof text);
    return text;
}

}  // namespace

std::string MovingCursorValues(int section, double freq, double level, int32_t unit)
{
    char f[48];
    UTL_FormatValueWithUnit(f, 41, UTL_FMT_BLANK_BEFORE_UNIT | 8, SPECDISP_GetFreqUnitCode(0, section), freq);
    std::string text = f;
    // A level of 1e300 means that there is none, and the text then consists of the frequency
    // alone.
    if (level != 1e300) {
        char a[48];
        UTL_FormatValueWithUnit(a, 41, 5, unit, level);
        text += std::string(", ") + a;
    }
    return text;
}

// Fills the label that follows the mouse, in panel coordinates and 8 pixels off the pointer. With
// the CFG_CURSOR_TEXT_AT_MOUSE option set, this label is hidden. The window layer is notified in
// both cases.
void ShowMovingCursorText(T_MainWindow& form, const T_PointerPoint& point, const std::string& text)
{
    T_PointerView& v = PointerView;
    if ((UConfig.ReadCursorOpts & CFG_CURSOR_TEXT_AT_MOUSE) != 0) {
        v.MovingTextVisible = false;
    } else {
        v.MovingText = text;
        v.MovingTextX = point.PanelX + 8;
        v.MovingTextY = point.PanelY + 8;
        v.MovingTextVisible = true;
    }
    Changed(form);
}

// Makes the graph show the spectra under the cursor. Without a valid first spectrum the graph
// keeps its present sources.
void SelectCursorSpectra()
{
    T_SPECTRUM** cursor = MainFormDisplay.CursorSpectra;
    if (!IsValidSpectrum(cursor[0])) return;
    // The graph gets the address of the slot, not of the spectrum, so it follows when a later copy
    // fills the slot.
    GraphSpectra[0] = &cursor[0];
    // The second curve needs a connected second channel, a valid spectrum and a first spectrum
    // that is not of the RDF type. Otherwise both curves use the first spectrum, which avoids a
    // null entry.
    const bool second = UConfig.Analyser[0].ConnectSpectrumCh2To > 0 && cursor[0]->iDataType != SPECTRUM_TYPE_RDF &&
                        IsValidSpectrum(cursor[1]);
    GraphSpectra[1] = second ? &cursor[1] : &cursor[0];
}

// Works backwards from a pixel: pixel to waterfall line, line to buffer index, index to spectrum,
// and spectrum to bin. The outputs are written only on success, but the cursor spectra may already
// be replaced when a later step fails. Each output pointer may be null.
bool GetWaterfallPointInfo(T_MainWindow& form, int32_t x, int32_t y, int* section, int32_t* bin, double* freq,
                           double* level)
{
    const int32_t w = form.WaterfallImage.width(), h = form.WaterfallImage.height();
    if (w < 1 || h < 1) return false;
    const T_DisplayConfig& d = UConfig.Display[0];
    const int32_t lw = std::max(1, d.WaterLineWidth);
    const int64_t groups = std::max(1, SPECDISP_CountInputGroups(0));
    int64_t lines = 0, line = 0;
    if (d.SpectrumOrient == 0) {
        lines = h / lw;
        line = y / lw;
    } else {
        lines = w / lw;
        line = (w - 1 - x) / lw;
    }
    const int64_t back = groups * line;
    const int64_t count = MainSpectrumBuffer != nullptr ? MainSpectrumBuffer->GetCount() : 0;
    int64_t index = 0;
    if (TimeScrollOffset > 0 || d.WaterScrollEnabled != 0) {
        // The point lies beyond the recorded history, for instance 24 spectra back with 20 stored.
        if (MainSpectrumBuffer == nullptr || count < back + groups) return false;
        const uint64_t last = MainSpectrumBuffer->GetLastAppendedIndex();
        // All bits set is the value for a buffer to which nothing has been appended.
        if (last == ~uint64_t{0}) return false;
        // Points to the earliest spectrum of the line's group. With last index 1000, no time
        // offset, two groups and 24 spectra back this gives 975, so the line consists of 975 and
        // 976.
        index = static_cast<int64_t>(last) - TimeScrollOffset - back - (groups - 1);
    } else {
        int64_t e = back - form.LastDrawnLine;
        if (e < 0) e += lines;
        index = static_cast<int64_t>(form.LastDrawnBufferIndex) - e;
    }
    // A negative index wraps once around the buffer; if it is still negative, no stored spectrum
    // belongs to the point.
    if (index < 0) index += count;
    if (index < 0) return false;
    uint64_t at = static_cast<uint64_t>(index);
    T_SPECTRUM* read[2] = {};
    const int n = ReadWaterfallLineSpectra(&at, read, 2);
    if (n < 1) return false;
    // The copies stay available to the cursors and the graph after this call, and the bin lookup
    // below already works on them.
    CopyInto(read[0], &MainFormDisplay.CursorSpectra[0]);
    if (n > 1) CopyInto(read[1], &MainFormDisplay.CursorSpectra[1]);
    int s = -1;
    int32_t b = -1;
    T_SPECTRUM* const* cursor = MainFormDisplay.CursorSpectra;
    if (!SPECDISP_WaterfallPixelToBin(&d, cursor[0], w, h, x, y, nullptr, &s, nullptr, &b)) return false;
    // Sections above 0 are measured in the second spectrum if the line has one, otherwise in the
    // first.
    const T_SPECTRUM* measured = (s > 0 && n > 1) ? cursor[1] : cursor[0];
    if (!IsValidSpectrum(measured) || b < 0 || b >= measured->iNrOfBins) return false;
    if (section != nullptr) *section = s;
    if (bin != nullptr) *bin = b;
    // With a first bin at 100 Hz and a bin width of 0.5 Hz, bin 50 lies at 125 Hz; the section's
    // offset is then added to give the displayed frequency.
    if (freq != nullptr) *freq = measured->dblFreqOffset_Hz + b * measured->dblBinWidth_Hz + CLI_GetFreqOffset(0, s);
    if (level != nullptr) {
        *level = UTL_ConvertUnits(GetSpectrumBinMagnitude(measured, b), measured->iScaleUnit, AmplitudeUnitOf(s));
    }
    return true;
}

void Img_SpectrumPlotMouseDown(T_MainWindow& form, const T_MouseEvent& event)
{
    HideShape(form);
    const int32_t terminal = DisplayLabelAt(CLICKAREA_GRAPH_DIGIMODES, event.Point.X, event.Point.Y);
    // A press on a terminal marker starts a retuning drag, and returning here keeps it from
    // starting a marked range as well.
    if (terminal >= 0) {
        DraggedTerminalMarker = terminal;
        return;
    }
    int section = 0;
    double freq = 0.0, ampl = 0.0;
    SPECDISP_GraphXYToSpectrum(form.SpectrumPlotImage.width(), form.SpectrumPlotImage.height(), event.Point.X,
                               event.Point.Y, &section, &freq, &ampl);
    StartRange(form, KIND_GRAPH, event.Point, section, freq, ampl, 0.0);
}

void Img_SpectrumPlotMouseMove(T_MainWindow& form, const T_MouseEvent& event)
{
    if (Closing(form)) return;
    T_PointerView& v = PointerView;
    // A drag that began on the waterfall does not count here, because its corners hold another
    // kind of range.
    const bool dragging = (event.Buttons & APP_BUTTON_LEFT) != 0 && v.Dragging != 0 &&
                          MainFormDisplay.MarkerRange.Kind == KIND_GRAPH;
    // One move per main-timer tick, except while a range is being dragged.
    if (v.LastMoveTick == TimerCallCount && !dragging) return;
    v.LastMoveTick = TimerCallCount;
    v.LastPoint = event.Point;
    // After a waterfall selection the graph may already show the cursor spectrum itself; the copy
    // function recognises this and does nothing.
    if (GraphSpectra[0] != nullptr) CopyInto(*GraphSpectra[0], &MainFormDisplay.CursorSpectra[0]);
    if (GraphSpectra[1] != nullptr && UConfig.Analyser[0].ConnectSpectrumCh2To > 0) {
        CopyInto(*GraphSpectra[1], &MainFormDisplay.CursorSpectra[1]);
    }
    int section = 0;
    double freq = 0.0, ampl = 0.0;
    SPECDISP_GraphXYToSpectrum(form.SpectrumPlotImage.width(), form.SpectrumPlotImage.height(), event.Point.X,
                               event.Point.Y, &section, &freq, &ampl);
    int32_t unit = 0;
    double lo = 0.0, hi = 0.0;
    // Called for the unit; the two limits are not used. The section is raised to 0 if the point
    // belongs to none.
    SPECDISP_GetAmplitudeRange(0, std::max(0, section), &lo, &hi, &unit);
    // While a marker is held, the terminal follows the mouse, and the label, the readout cursor
    // and the range are left alone.
    if (DraggedTerminalMarker >= 0) {
        DragTerminalMarker(section, freq);
        return;
    }
    std::string text;
    const int32_t terminal = DisplayLabelAt(CLICKAREA_GRAPH_DIGIMODES, event.Point.X, event.Point.Y);
    const int32_t station = DisplayLabelAt(CLICKAREA_GRAPH_STATIONS, event.Point.X, event.Point.Y);
    // Labels take precedence over the measured values, and a terminal over a station where both
    // lie under the pointer.
    if (terminal >= 0) {
        text = SPECDISP_GetTerminalName(terminal);
    } else if (station >= 0) {
        text = SPECDISP_GetFreqListMenuText(station);
    } else {
        text = MovingCursorValues(section, freq, ampl, unit);
    }
    ShowMovingCursorText(form, event.Point, text);
    if (PointerView.CursorInfoInCaption) SetCaptionInfoText(form, text.c_str());
    if ((UConfig.ReadCursorOpts & CFG_CURSOR_FOLLOWS_MOUSE) != 0) UpdateReadoutCursor(form, 1, event.Point);
    if (dragging) {
        T_MARKER_RANGE& r = MainFormDisplay.MarkerRange;
        // The corner must be stored before the call below, which formats it for the frame's text.
        r.Freq2 = freq;
        r.Ampl2 = ampl;
        DragRange(form, event.Point);
    }
}

void Img_SpectrumPlotMouseUp(T_MainWindow& form, const T_MouseEvent& event)
{
    if (Closing(form)) return;
    int section = 0;
    double freq = 0.0, ampl = 0.0;
    SPECDISP_GraphXYToSpectrum(form.SpectrumPlotImage.width(), form.SpectrumPlotImage.height(), event.Point.X,
                               event.Point.Y, &section, &freq, &ampl);
    form.ClickFreq = freq;
    PointerView.ClickAmpl = ampl;
    // The marker is released before anything else is decided, so no later move retunes the
    // terminal.
    DraggedTerminalMarker = -1;
    const int cursor = ChooseCursor(event.Shift);
    // When the readout cursor could be placed, its frequency replaces the one from the mouse
    // position, so both show the same value. Cursors are numbered from 1, the array from 0.
    if (UpdateReadoutCursor(form, cursor, event.Point)) form.ClickFreq = ReadoutCursors[cursor - 1].Freq;
    PointerView.Dragging = 0;
    const T_MARKER_RANGE& r = MainFormDisplay.MarkerRange;
    // The end of a marked range is not treated as a click, so it does not open a station's entry.
    if (r.Active != 0 && r.Kind == KIND_GRAPH) {
        FinishRange(form);
        return;
    }
    if ((event.Buttons & APP_BUTTON_LEFT) == 0) return;
    // Terminals take precedence here too: a release over a marker, such as after retuning, does
    // not show a station lying beneath it.
    if (DisplayLabelAt(CLICKAREA_GRAPH_DIGIMODES, event.Point.X, event.Point.Y) >= 0) return;
    const int32_t station = DisplayLabelAt(CLICKAREA_GRAPH_STATIONS, event.Point.X, event.Point.Y);
    if (station >= 0) {
        PointerView.MovingTextVisible = false;
        Changed(form);
        ShowFreqListEntry(station);
    }
}

void Img_WaterfallMouseDown(T_MainWindow& form, const T_MouseEvent& event)
{
    // The 3D style has no simple relation between pixels and stored lines, so the waterfall
    // handlers ignore it.
    if (UConfig.Display[0].SpectrumStyleNPos == CFG_STYLE_3D) return;
    HideShape(form);
    int section = -1;
    int32_t bin = 0;
    double freq = 0.0, level = 0.0;
    if (GetWaterfallPointInfo(form, event.Point.X, event.Point.Y, &section, &bin, &freq, &level)) {
        // The point lookup above has just copied the clicked line's spectrum, whose time becomes
        // the first corner's time.
        const double time = MainFormDisplay.CursorSpectra[0]->dblUnixTime;
        StartRange(form, KIND_WATERFALL, event.Point, section, freq, level, time);
    } else {
        SelectSection(form, section);
    }
}

void Img_WaterfallMouseMove(T_MainWindow& form, const T_MouseEvent& event)
{
    if (Closing(form)) return;
    T_PointerView& v = PointerView;
    int section = -1;
    int32_t bin = 0;
    double freq = 0.0, level = 0.0;
    if (UConfig.Display[0].SpectrumStyleNPos == CFG_STYLE_3D ||
        !GetWaterfallPointInfo(form, event.Point.X, event.Point.Y, &section, &bin, &freq, &level)) {
        // Outside the recorded data there is nothing to read out, so the label is hidden rather
        // than left with old values.
        v.MovingTextVisible = false;
        Changed(form);
        return;
    }
    v.LastPoint = event.Point;
    T_MARKER_RANGE& r = MainFormDisplay.MarkerRange;
    if ((event.Buttons & APP_BUTTON_LEFT) != 0 && v.Dragging != 0 && r.Kind == KIND_WATERFALL) {
        // Section, frequency, level and time are taken from the same lookup, so the second corner
        // is consistent before the frame is updated.
        r.Section = section;
        r.Freq2 = freq;
        r.Ampl2 = level;
        r.Time2 = MainFormDisplay.CursorSpectra[0]->dblUnixTime;
        DragRange(form, event.Point);
    }
    SelectCursorSpectra();
    if ((UConfig.ReadCursorOpts & CFG_CURSOR_FOLLOWS_MOUSE) != 0) UpdateReadoutCursor(form, 1, event.Point);
    ShowMovingCursorText(form, event.Point, MovingCursorValues(section, freq, level, AmplitudeUnitOf(section)));
}

void Img_WaterfallMouseUp(T_MainWindow& form, const T_MouseEvent& event)
{
    if (Closing(form) || UConfig.Display[0].SpectrumStyleNPos == CFG_STYLE_3D) return;
    // The release is first handled as a move, so the second corner and the cursor spectra belong
    // to the point where the button was let go.
    Img_WaterfallMouseMove(form, event);
    SelectCursorSpectra();
    DisplayUpdateRequests[SPECDISP_REQ_SPECTRUM_GRAPH] = 1;
    // Holds the graph for 2 seconds so that the clicked line's spectrum can be seen before new
    // ones take over.
    form.GraphHoldTimeMs = 2000;
    int section = -1;
    int32_t bin = 0;
    double freq = 0.0, level = 0.0;
    // If the point cannot be resolved, the click values of the previous click stay in force, and
    // the code below uses those.
    if (GetWaterfallPointInfo(form, event.Point.X, event.Point.Y, &section, &bin, &freq, &level)) {
        form.ClickFreq = freq;
        form.ClickTime = MainFormDisplay.CursorSpectra[0]->dblUnixTime;
        PointerView.ClickAmpl = level;
    }
    const int cursor = ChooseCursor(event.Shift);
    UpdateReadoutCursor(form, cursor, event.Point);
    PointerView.Dragging = 0;
    T_MARKER_RANGE& r = MainFormDisplay.MarkerRange;
    if (r.Active != 0 && r.Kind == KIND_WATERFALL) {
        r.Freq2 = form.ClickFreq;
        r.Time2 = form.ClickTime;
        FinishRange(form);
    } else if ((event.Buttons & APP_BUTTON_LEFT) != 0) {
        // A logged event near the clicked line is shown (without jumping to it).
        ShowEventLogInfo(form, form.ClickTime, 2);
    }
}

// The flags are bits that can be combined: 1 activates the range, 2 deactivates it, and 4
// recalculates the pixel corners from the stored frequencies, levels and times. The value 5, for
// example, activates the range and places it anew. Dragging passes 1, since it has set the pixels
// itself.
void ShowMarkerFrame(T_MainFormDisplay* /*mainForm*/, T_MARKER_RANGE* range, int flags)
{
    T_MainWindow* form = APP_MainWindow();
    if (range == nullptr || form == nullptr) return;
    T_PointerView& v = PointerView;
    if ((flags & 1) != 0) {
        // The caption is replaced only when the box changes its mode, so repeated calls during a
        // drag leave it alone.
        if (v.CursorBoxMode != 2) v.CursorGroupCaption = "Marker Range";
        v.CursorBoxMode = 2;
        range->Active = 1;
    }
    if ((flags & 2) != 0) {
        if (v.CursorBoxMode == 2) v.CursorGroupCaption = "Cursor";
        v.CursorBoxMode = 1;
        range->Active = 0;
    }
    if ((flags & 4) != 0) {
        bool placed = false;
        // Both corners must be convertible. If one is not, the frame is hidden and the function
        // ends, while the range itself stays active.
        if (range->Kind == KIND_GRAPH) {
            const int32_t w = form->SpectrumPlotImage.width(), h = form->SpectrumPlotImage.height();
            placed = SPECDISP_SpectrumToGraphXY(w, h, range->Section, -1, std::round(range->Freq1), 2, range->Ampl1,
                                                &v.X1, &v.Y1) != 0 &&
                     SPECDISP_SpectrumToGraphXY(w, h, range->Section, -1, std::round(range->Freq2), 2, range->Ampl2,
                                                &v.X2, &v.Y2) != 0;
        } else if (range->Kind == KIND_WATERFALL) {
            placed = SPECDISP_TimeFreqToWaterfallXY(0, range->Section, 0, range->Time1, range->Freq1, &v.X1, &v.Y1) != 0 &&
                     SPECDISP_TimeFreqToWaterfallXY(0, range->Section, 0, range->Time2, range->Freq2, &v.X2, &v.Y2) != 0;
        } else if (range->Kind == 2) {
            // This kind keeps the pixel corners it already has.
            placed = true;
        }
        if (!placed) {
            HideShape(*form);
            return;
        }
    }
    // The mouse may be dragged in any direction. The stored corners keep their order as first and
    // second, and only the rectangle is sorted.
    const int32_t left = std::min(v.X1, v.X2), right = std::max(v.X1, v.X2);
    const int32_t top = std::min(v.Y1, v.Y2), bottom = std::max(v.Y1, v.Y2);
    if (range->Active != 0) {
        v.ShapeArea = range->Kind == KIND_WATERFALL ? APP_AREA_WATERFALL : range->Kind == KIND_GRAPH ? APP_AREA_GRAPH : 2;
        v.ShapeLeft = left;
        v.ShapeTop = top;
        v.ShapeWidth = right - left;
        // At least 2 pixels high, so that a purely horizontal drag remains visible.
        v.ShapeHeight = std::max(2, bottom - top);
    }
    v.MarkerShapeVisible = range->Active != 0;
    range->FrameShown = v.MarkerShapeVisible ? 1 : 0;
    // The memo is left unchanged while the frame is not visible. Its first line holds the two
    // frequencies, its second the levels on the graph or the times on the waterfall.
    if (v.CursorBoxMode == 2 && v.MarkerShapeVisible) {
        char f1[48], f2[48];
        UTL_FormatValueWithUnit(f1, 41, UTL_FMT_BLANK_BEFORE_UNIT | 7, SPECDISP_GetFreqUnitCode(0, range->Section),
                                range->Freq1);
        UTL_FormatValueWithUnit(f2, 41, UTL_FMT_BLANK_BEFORE_UNIT | 7, SPECDISP_GetFreqUnitCode(0, range->Section),
                                range->Freq2);
        std::string second;
        if (range->Kind == KIND_GRAPH) {
            const int32_t unit = UConfig.Analyser[0].Channel[0].PhysicalUnit;
            char a1[48], a2[48];
            UTL_FormatValueWithUnit(a1, 41, UTL_FMT_BLANK_BEFORE_UNIT | 5, unit, range->Ampl1);
            UTL_FormatValueWithUnit(a2, 41, UTL_FMT_BLANK_BEFORE_UNIT | 5, unit, range->Ampl2);
            second = std::string(a1) + " .. " + a2;
        } else if (range->Kind == KIND_WATERFALL) {
            second = Hms(range->Time1) + " ... " + Hms(range->Time2);
        }
        v.CursorMemo = std::string(f1) + " .. " + f2 + "\n" + second;
    }
    Changed(*form);
}

// True only after the mouse button was released; a range still being dragged does not count.
bool MarkerFrameOnWaterfallActive()
{
    const T_MARKER_RANGE& r = MainFormDisplay.MarkerRange;
    return r.Active != 0 && r.Kind == KIND_WATERFALL && PointerView.Dragging == 0;
}

std::string MarkerFrameInfoText(const T_MARKER_RANGE& r)
{
    // In the correlogram the frequency fields hold times, so the text labels them "t=" and gives
    // seconds.
    const bool correlogram = r.Section == 4;
    const int32_t unit = AmplitudeUnitOf(r.Section);
    std::string text = correlogram ? "Marked: t=" : "Marked: f=";
    text += Width6(r.Freq1) + ".." + Width6(r.Freq2) + (correlogram ? " s; a=" : " Hz; a=");
    text += Width6(r.Ampl1) + ".." + Width6(r.Ampl2) + " " + UTL_UnitName(unit, 0);
    // Ranges from the graph have equal times and get no time part.
    if (r.Time1 != r.Time2) {
        text += "; t=" + Hms(r.Time1);
        const double dt = r.Time2 - r.Time1;
        // The clock format resolves whole seconds, so a short span would show the same time twice.
        // A span of 5 s gives a second clock time, while 0.25 s is given as a difference after
        // "dt=".
        if (std::fabs(dt) > 1.0) {
            text += " .. " + Hms(r.Time2);
        } else {
            char d[24];
            UTL_FormatValueWithUnitText(d, 21, UTL_FMT_BLANK_BEFORE_UNIT | 6, "s", dt);
            text += std::string("; dt=") + d;
        }
    }
    if (r.Freq1 != r.Freq2) text += "; df=" + Width6(r.Freq2 - r.Freq1) + " Hz";
    return text;
}
