// Mouse handling of the frequency scale and the filter menu.
#include "app/freq_scale_mouse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/display_markers.h"
#include "app/display_mouse.h"
#include "app/window_procedure.h"
#include "app/window_registry.h"
#include "config/user_config.h"
#include "display/click_areas.h"
#include "display/display_menu_texts.h"
#include "display/display_arrangement.h"
#include "display/frequency_scale.h"
#include "display/frequency_scale_mapping.h"
#include "display/main_form_display.h"
#include "display/spectrum_frequencies.h"
#include "engine/fft_filter_graph.h"
#include "dsp/fft_filter_response.h"
#include "engine/fft_filter_setup.h"

namespace {

// Turns mouse events on the frequency scale into panning, moving filter marks, dragging section
// separators and resizing the spectrum graph, and serves the filter's popup menu. The state of a
// gesture lives in form.FreqScale: the press records where and what was grabbed, each move works
// from that record, and the release ends the gesture and may open a menu. A move without a button
// also prepares the next press, because the separator it finds under the pointer is the one the
// press takes hold of. The menu commands act on PopupFilter, which the release sets before it
// opens the filter menu.
constexpr int kFftFilterWindow = 6;
constexpr int32_t kSplitterOption = 0x0100;  // FreqScaleOptions: resize by dragging the scale

bool Rotated()
{
    return UConfig.Display[0].SpectrumOrient != 0;
}

// The identifier of a mark holds the filter number above bit 7 and the parameter in the low byte:
// 0x0102 is parameter 2 of filter 1. Null when no mark is there.
T_CLICK_AREA* FilterMarkAt(int32_t x, int32_t y)
{
    return CLICKAREA_Find(&ClickAreas[CLICKAREA_SCALE_PASSBANDS], x, y);
}

// An index out of range, such as the -1 of a pixel outside the sections, and the section already
// selected change nothing. Otherwise the section's own stored range is set again.
void SelectSection(T_MainWindow& form, int s)
{
    if (s < 0 || s >= CFG_NUM_DISPLAY_SECTIONS || s == form.SelectedDisplaySection) return;
    form.SelectedDisplaySection = s;
    const T_DisplayChannelConfig& c = UConfig.Display[0].Section[s];
    SPECDISP_SetFrequencyRange(&MainFormDisplay, s, c.FreqMin, c.FreqMax, 0, 0);
}

void RequestWaterfallRepaint()
{
    if ((UConfig.Display[0].DrawingOptions & CFG_DRAW_NO_REDRAW_ON_CHANGE) == 0) {
        DisplayUpdateRequests[SPECDISP_REQ_RESTART_WATERFALL] = 1;
    }
}

// The drag of section gap `gap` to position P along the axis.
void DragSeparator(int gap, int32_t P)
{
    // Both percentages come from the pointer's place on the axis. With a width of 1000, no
    // amplitude bar and a correlogram of 30 %, F is 1000 and F2 is 700; a split dragged to P = 350
    // becomes 350 * 100 / 700 = 50 %.
    T_DisplayConfig& d = UConfig.Display[0];
    const QImage* image = MainFormDisplay.FreqScaleImage;
    if (image == nullptr) return;
    const int32_t a = SPECDISP_HasAmplitudeBar(&d) ? d.AmplitudeBarSize : 0;
    int32_t L, S, last;
    if (Rotated()) {
        L = image->height();
        S = a + 4;
        last = L - 1;
    } else {
        L = image->width();
        S = 0;
        last = L - a - 5;
    }
    const int32_t F = L - a;
    const bool correlogram = SPECDISP_IsSectionVisible(0, CFG_DISPLAY_SECTION_CORRELOGRAM);
    const int32_t F2 = correlogram ? F - F * d.CorrelogramWidthPercent / 100 : F;
    bool moveSplit = false, moveCorrelogram = false;
    // Gap 0 lies behind the first section. When the second is visible, it divides these two; when
    // it is hidden, the gap borders on the correlogram and moves that instead.
    if (gap == 0) {
        if (SPECDISP_IsSectionVisible(0, 1)) {
            moveSplit = true;
        } else {
            moveCorrelogram = correlogram;
        }
    } else if (gap == 1) {
        moveCorrelogram = correlogram;
    }
    bool changed = false;
    // The length check keeps the division away from zero, and the limits of 10 and 90 % leave room
    // for both sides.
    if (moveSplit && F2 > 10) {
        const int32_t v = std::clamp((P - S) * 100 / F2, 10, 90);
        changed = v != d.SplitFreqPercent[0];
        d.SplitFreqPercent[0] = v;
    }
    if (moveCorrelogram && F > 10) {
        // The correlogram sits at the far end, so its width is measured back from there: with last
        // = 995 and F = 1000, P = 695 gives 30 %.
        const int32_t v = std::clamp((last - P) * 100 / F, 10, 90);
        changed = changed || v != d.CorrelogramWidthPercent;
        d.CorrelogramWidthPercent = v;
    }
    // Movements within the same whole percent cause no redraw.
    if (changed) {
        SPECDISP_UpdateFrequencyScale(&MainFormDisplay, 1);
        RequestWaterfallRepaint();
    }
}

// The text beside the pointer for a scale pixel; `further` moves it that many pixels more to
// the right and down.
void ShowScaleText(T_MainWindow& form, int32_t x, int32_t y, const std::string& text, int32_t further = 0)
{
    const T_DISPLAY_ARRANGEMENT& a = MainFormDisplay.Arrangement;
    // The scale's pixels are moved into the panel's coordinates by adding the scale's origin.
    const T_PointerPoint p{APP_AREA_FREQ_SCALE, x, y, x + a.ScaleLeft + further, y + a.ScaleTop + further};
    ShowMovingCursorText(form, p, text);
}

void Preset(T_MainWindow& form, double low, double high, bool mirrored)
{
    FFTFILT_SetPassbandPreset(form.FreqScale.PopupFilter, low, high, mirrored);
    DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
}

std::string FormatHz(const char* picture, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, picture, value);
    return text;
}

}  // namespace

void Img_FreqScale1MouseDown(T_MainWindow& form, int button, int32_t x, int32_t y)
{
    T_FreqScaleMouse& m = form.FreqScale;
    // Read before the countdown is restarted, since it tells whether this press follows the
    // previous one within about 500 ms. The new value is that time in timer ticks: 5 ticks if the
    // interval were 100 ms.
    const int32_t oldCountdown = form.FreqScaleClickCountdown;
    form.FreqScaleClickCountdown = static_cast<int32_t>(500u / static_cast<unsigned>(APP_TIMER_INTERVAL_MS));
    const T_DISPLAY_ARRANGEMENT& a = MainFormDisplay.Arrangement;
    // Kept in panel coordinates because the scale itself moves while the graph area is resized;
    // its own pixels would shift under a resting pointer.
    m.FreqScaleDownX = x + a.ScaleLeft;
    m.FreqScaleDownY = y + a.ScaleTop;
    m.FreqScaleClicked = 1;
    m.FreqScaleMoved = 0;
    m.FreqScalePanning = 0;
    int s = -1;
    SPECDISP_FreqScalePixelToDisplayFreq(&MainFormDisplay, x, y, &s);
    SelectSection(form, s);
    // Other buttons select the section and record the press, but start no drag.
    if (button != APP_BUTTON_LEFT) return;
    m.GraphAreaAtDown = UConfig.Display[0].SpecGraphArea;
    m.DraggedFilterArea = -1;
    if (const T_CLICK_AREA* area = FilterMarkAt(x, y)) {
        // A second quick press on the same mark opens the filter window and shows that mark's
        // filter in it.
        if (area->identifier == m.LastFilterArea && oldCountdown > 0 &&
            ShowWindowByNumber(kFftFilterWindow, 1) != 0) {
            FFTFILT_SetDisplayedChannel(area->identifier >> 8);
        }
        m.DraggedFilterArea = m.LastFilterArea = area->identifier;
        // The distance from the pointer to the mark's centre, added back on each move so that the
        // mark does not jump. A mark at x = 100 with width 9 has its centre at 104; pressed at 102
        // the distance is 2, and a move to 110 puts the centre at 112.
        m.FilterGrabDX = area->x + area->width / 2 - x;
        m.FilterGrabDY = area->y + area->height / 2 - y;
    }
    // The hovered separator was found by an earlier move. Leaving here keeps panning off.
    if (m.HoverSeparator >= 0) {
        m.DraggedSeparator = m.HoverSeparator;
        return;
    }
    m.Cursor = Rotated() ? T_ScaleCursor::SizeNS : T_ScaleCursor::SizeWE;
    m.FreqScalePanning = 1;
    m.PanStartX = x;
    m.PanStartY = y;
    const int sel = std::clamp(form.SelectedDisplaySection, 0, CFG_NUM_DISPLAY_SECTIONS - 1);
    // The range at the press is the base of the whole pan. Each move is computed from it, so
    // rounding does not add up.
    m.PanStartFreqMin = UConfig.Display[0].Section[sel].FreqMin;
    m.PanStartFreqMax = UConfig.Display[0].Section[sel].FreqMax;
}

void Img_FreqScale1MouseMove(T_MainWindow& form, int32_t x, int32_t y)
{
    if (form.FormClosed != 0) return;
    T_FreqScaleMouse& m = form.FreqScale;
    T_DisplayConfig& d = UConfig.Display[0];
    bool filterHovered = false;
    const int32_t terminal = DisplayLabelAt(CLICKAREA_SCALE_DIGIMODES, x, y);
    if (terminal >= 0) {
        ShowScaleText(form, x, y, SPECDISP_GetTerminalName(terminal));
        m.Cursor = T_ScaleCursor::Arrow;
        return;
    }
    if (m.DraggedFilterArea >= 0) {
        // The scale shows frequencies with the offset included while the filter's parameters are
        // without it, so it is taken off here and added again in GetFilterPopupTexts.
        const double f = SPECDISP_FreqScalePixelToDisplayFreq(&MainFormDisplay, x + m.FilterGrabDX, y + m.FilterGrabDY,
                                                              nullptr) -
                         CLI_GetFreqOffset(0, 0);
        // Once a new value is accepted this is a drag and no longer a click, so the left button's
        // release does not open the filter menu.
        if (FFTFILT_SetFrequencyParam(m.DraggedFilterArea >> 8, m.DraggedFilterArea & 0xFF, f)) {
            m.FreqScaleClicked = 0;
            DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
        }
        return;
    }
    if (const T_CLICK_AREA* area = FilterMarkAt(x, y)) {
        filterHovered = true;
        ShowScaleText(form, x, y, SPECDISP_GetFilterMenuText(area->identifier), 8);
        // The scale is redrawn when another mark becomes the highlighted one, not on every move
        // over the same mark.
        if (area->identifier != MainFormDisplay.SelectedPassbandMark) {
            MainFormDisplay.SelectedPassbandMark = area->identifier;
            DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
        }
        m.Cursor = T_ScaleCursor::Arrow;
        return;
    }
    const int32_t station = DisplayLabelAt(CLICKAREA_SCALE_STATIONS, x, y);
    if (station >= 0) {
        ShowScaleText(form, x, y, SPECDISP_GetFreqListMenuText(station));
        m.Cursor = T_ScaleCursor::Arrow;
        return;
    }
    if (m.DraggedSeparator >= 0) {
        DragSeparator(m.DraggedSeparator, Rotated() ? y : x);
        return;
    }
    int s = -1, gap = 0;
    // A gap of 0 means the pixel lies inside section s; otherwise it is on the separator belonging
    // to s.
    SPECDISP_FreqScalePixelToFreq(&MainFormDisplay, x, y, &s, &gap);
    if (s >= 0 && gap == 0) {
        int32_t start = 0, size = 0;
        SPECDISP_FreqScaleSectionPixels(&MainFormDisplay, s, &start, &size);
        if (m.FreqScalePanning != 0 && size > 20) {
            // Upward counts as positive on a rotated scale, because y grows downwards. Any
            // movement along the axis marks the gesture as moved, which keeps the release from
            // opening the scale's menu.
            const int32_t d0 = Rotated() ? m.PanStartY - y : x - m.PanStartX;
            if (d0 != 0) m.FreqScaleMoved = 1;
            // Pixels to frequency: 50 pixels on a section of 500 pixels that spans 1000 Hz give
            // 100 Hz. This is subtracted from both ends below, so the frequency that was grabbed
            // stays under the pointer.
            double df = d0 * (m.PanStartFreqMax - m.PanStartFreqMin) / size;
            const T_DISPLAY_ARRANGEMENT& a = MainFormDisplay.Arrangement;
            // The distance across the axis, which resizes the graph area. It must exceed 15 pixels
            // to begin, so an unsteady pan does not resize; once begun, it stays on until the
            // release, even when the pointer comes back.
            int32_t b = Rotated() ? (x + a.ScaleLeft) - m.FreqScaleDownX : (y + a.ScaleTop) - m.FreqScaleDownY;
            if (Rotated() && d.SpectrumStyleNPos == 2) b = -b;
            if (std::abs(b) > 15 && (d.FreqScaleOptions & kSplitterOption) != 0) m.SplitterDragging = 1;
            if (m.SplitterDragging != 0 && (d.SpectrumStyleNPos == 1 || d.SpectrumStyleNPos == 2)) {
                m.Cursor = Rotated() ? T_ScaleCursor::SplitH : T_ScaleCursor::SplitV;
                // The inner maximum keeps the upper limit from falling below the lower one, which
                // std::clamp requires: a panel height of 400 allows 20 to 380, a height of 30 just
                // 20.
                const int32_t area = std::clamp(b + m.GraphAreaAtDown, 20, std::max(20, MainFormDisplay.PanelHeight - 20));
                if (area != d.SpecGraphArea) {
                    d.SpecGraphArea = area;
                    DisplayUpdateRequests[18] |= 1;
                    SPECDISP_ArrangeDisplay(DisplayUpdateRequests[18]);
                    DisplayUpdateRequests[SPECDISP_REQ_SPECTRUM_GRAPH] = 1;
                    DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
                    RequestWaterfallRepaint();
                }
            }
            // On a mirrored axis the frequencies run the other way, so the shift changes its sign.
            if (d.SpectrumMirror != 0) df = -df;
            SPECDISP_SetFrequencyRange(&MainFormDisplay, s, m.PanStartFreqMin - df, m.PanStartFreqMax - df,
                                       SPECDISP_RANGE_LIMIT, 0);
        } else if (m.FreqScalePanning == 0) {
            // Inside a section there is no separator to take hold of, so a press from here pans.
            m.HoverSeparator = -1;
            m.Cursor = T_ScaleCursor::Default;
            const double f = SPECDISP_FreqScalePixelToDisplayFreq(&MainFormDisplay, x, y, nullptr);
            const std::string text = MovingCursorValues(s, f, 1e300, 0);
            ShowScaleText(form, x, y, text);
            PointerView.CursorMemo = text;
            if (form.Hooks.PointerControlsChanged) form.Hooks.PointerControlsChanged();
            if (PointerView.CursorInfoInCaption) SetCaptionInfoText(form, text.c_str());
        }
    } else if (s >= 0 && gap != 0 && m.HoverSeparator < 0) {
        // Remembered for the next press, which makes it the dragged separator.
        m.HoverSeparator = s;
        m.Cursor = Rotated() ? T_ScaleCursor::SplitV : T_ScaleCursor::SplitH;
    }
    // The pointer has left the marks, so the highlight goes and the scale is drawn once more
    // without it.
    if (!filterHovered && MainFormDisplay.SelectedPassbandMark >= 0) {
        MainFormDisplay.SelectedPassbandMark = -1;
        DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
    }
}

void Img_FreqScale1MouseUp(T_MainWindow& form, int button, int32_t x, int32_t y)
{
    if (form.FormClosed != 0) return;
    T_FreqScaleMouse& m = form.FreqScale;
    if (m.DraggedFilterArea >= 0) {
        const int n = m.DraggedFilterArea >> 8;
        m.DraggedFilterArea = -1;
        double f1, f2, fz;
        // A mark that was clicked without being changed opens the filter menu. PopupFilter is set
        // before the callback, as the menu's texts and commands depend on it, and the click is
        // then used up so that the scale's own menu does not open too.
        if ((m.FreqScaleClicked != 0 || button == APP_BUTTON_RIGHT) && (n == 0 || n == 1) &&
            FFTFILT_GetPassband(n, &f1, &f2, &fz)) {
            m.PopupFilter = n;
            if (m.PopupFilterCtrl) m.PopupFilterCtrl(x, y);
            m.FreqScaleClicked = 0;
        }
    }
    m.SplitterDragging = 0;
    // The scale's menu is for a plain click: a finished pan just restores the pointer, and a
    // separator drag skips both branches.
    if (m.FreqScaleMoved != 0) {
        m.Cursor = T_ScaleCursor::Default;
    } else if (m.DraggedSeparator < 0) {
        int s = -1;
        // The frequency under the click is stored before the menu opens, where its commands can
        // find it.
        form.ClickFreq = SPECDISP_FreqScalePixelToDisplayFreq(&MainFormDisplay, x, y, &s);
        if (s >= 0 && s < CFG_NUM_DISPLAY_SECTIONS) form.SelectedDisplaySection = s;
        if (m.FreqScaleClicked != 0 && m.PopupFreqScale) m.PopupFreqScale(x, y);
    }
    m.FreqScaleMoved = 0;
    m.FreqScalePanning = 0;
    m.FreqScaleClicked = 0;
    m.DraggedSeparator = -1;
    m.DraggedFilterArea = -1;
}

bool GetFilterPopupTexts(const T_MainWindow& /*form*/, int n, T_FilterPopupTexts* t)
{
    double f1, f2, fz;
    // On false the texts are left untouched.
    if ((n != 0 && n != 1) || t == nullptr || !FFTFILT_GetPassband(n, &f1, &f2, &fz)) return false;
    const double o = CLI_GetFreqOffset(0, 0);
    t->F1 = FormatHz("f1=%.1f Hz", f1 + o);
    t->F2 = FormatHz("f2=%.1f Hz", f2 + o);
    t->F3 = FormatHz("fz=%.1f Hz", fz + o);
    // Bit n stands for filter n: with the value 1, filter 0 runs and filter 1 is shown as muted.
    t->Muted = (UConfig.StartDigitalFilter & (1 << n)) == 0;
    std::string type;
    switch (FftFilterResponses[n].FilterType) {
        case 1: type = "LOWPASS"; break;
        case 2: type = "HIGHPASS"; break;
        // The bandwidth is a difference, so the offset plays no part: 300 and 3000 Hz give
        // "bw=2700 Hz".
        case 3: type = FormatHz("BANDPASS, bw=%.0f Hz", f2 - f1); break;
        case 4: type = "BANDGAP"; break;
        default: type = "custom"; break;
    }
    t->Control = "Filter #" + std::to_string(n + 1) + " : " + type;
    return true;
}

void PM_FilterMutedClick(T_MainWindow& form)
{
    const int n = form.FreqScale.PopupFilter;
    if (n != 0 && n != 1) return;
    // Toggles just this filter's bit: with n = 1 the value 1 becomes 3, and 1 again on the next
    // click. The bypass bit is cleared both ways, so a filter switched on here is not still
    // bypassed.
    UConfig.StartDigitalFilter ^= 1 << n;
    UConfig.DigitalFilterBypass &= ~(1 << n);
}

void PM_Filter_USBClick(T_MainWindow& form)
{
    Preset(form, 300.0, 3000.0, false);
}
void PM_Filter_LSBClick(T_MainWindow& form)
{
    // The same band as for USB, but mirrored.
    Preset(form, 300.0, 3000.0, true);
}
void PM_Filter_CWClick(T_MainWindow& form)
{
    // The three CW presets share the centre of 650 Hz and differ in width: 500, 100 and 30 Hz.
    Preset(form, 400.0, 900.0, false);
}
void PM_Filter_CW_narrowClick(T_MainWindow& form)
{
    Preset(form, 600.0, 700.0, false);
}
void PM_Filter_CW_ExtraNarrowClick(T_MainWindow& form)
{
    Preset(form, 635.0, 665.0, false);
}

void PM_FilterMoreClick(T_MainWindow& form)
{
    const int n = form.FreqScale.PopupFilter;
    if (n != 0 && n != 1) return;
    // The channel is chosen before the window is shown, so that it comes up with the filter that
    // was clicked.
    FFTFILT_SetDisplayedChannel(n);
    ShowWindowByNumber(kFftFilterWindow, 1);
}
