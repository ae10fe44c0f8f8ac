// The control panel's frequency buttons, the buffer overview bar and the panel commands.
#include "app/control_panel.h"

#include <algorithm>

#include "app/colour_controls.h"
#include "app/frequency_fields.h"
#include "app/time_navigation.h"
#include "app/window_registry.h"
#include "config/display_settings.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/frequency_scale.h"
#include "display/main_form_display.h"
#include "display/spectrum_buffer_preview.h"
#include "display/spectrum_history.h"
#include "display/waterfall_state.h"
#include "instruments/graph_renderer.h"
#include "platform/instance_info.h"

namespace {

// The selected section is limited to the valid indices, so it can index Section[] directly. The
// handlers here take the section through this function rather than from the form's field.
int Section(const T_MainWindow& form)
{
    return std::clamp(form.SelectedDisplaySection, 0, CFG_NUM_DISPLAY_SECTIONS - 1);
}

// Returns a reference into the live configuration, so an assignment through it changes UConfig at
// once, although the form is const.
T_DisplayChannelConfig& SectionConfig(const T_MainWindow& form)
{
    return UConfig.Display[0].Section[Section(form)];
}

// The option bit is negative: set means that old waterfall lines are not redrawn after a change.
bool RedrawOnChange()
{
    return (UConfig.Display[0].DrawingOptions & CFG_DRAW_NO_REDRAW_ON_CHANGE) == 0;
}

// Sets the section's range and refreshes fields, scale and waterfall.
void ApplyFreqRange(T_MainWindow& form, T_FreqRange r)
{
    // Store both limits before the refresh calls: neither call is given the range, only the
    // section or the display.
    T_DisplayChannelConfig& s = SectionConfig(form);
    s.FreqMin = r.Min;
    s.FreqMax = r.Max;
    UpdateFreqScaleControls(form, Section(form), 0);
    SPECDISP_UpdateFrequencyScale(&MainFormDisplay, 1);
    if (RedrawOnChange()) SPECDISP_RequestWaterfallRestart(0);
}

void CurrentLimits(const T_MainWindow& form, double* lo, double* hi)
{
    SPECDISP_GetFrequencyLimits(0, Section(form), lo, hi, 1);
}

// Shifts both limits by a quarter of the span and keeps the span. With -120..-40 and direction 1,
// q is 20 and the range becomes -100..-20. q is worked out before either limit changes, so both
// move by the same amount.
void MoveAmplitudeRange(T_MainWindow& form, int direction)
{
    T_DisplayChannelConfig& s = SectionConfig(form);
    const double q = (s.AmplMax - s.AmplMin) / 4.0 * direction;
    s.AmplMin += q;
    s.AmplMax += q;
    if (RedrawOnChange()) SPECDISP_RequestWaterfallRestart(0);
    ApplyPaletteChange(form, 0);
}

void ScrollFreq(T_MainWindow& form, int direction)
{
    double lo = 0.0, hi = 0.0;
    CurrentLimits(form, &lo, &hi);
    const T_DisplayChannelConfig& s = SectionConfig(form);
    ApplyFreqRange(form, ScrollFreqRange({s.FreqMin, s.FreqMax}, lo, hi, direction));
}

void ZoomFreq(T_MainWindow& form, bool zoomIn)
{
    double lo = 0.0, hi = 0.0;
    CurrentLimits(form, &lo, &hi);
    // The analyser channel is capped at 3, so a section above 3 takes its bin width from channel
    // 3.
    const int channel = std::min(Section(form), 3);
    const double binWidth =
        CFG_GetFftBinWidth(CFG_GetDecimatedInputSampleRate(), UConfig.Analyser[0].Channel, channel);
    const T_DisplayChannelConfig& s = SectionConfig(form);
    ApplyFreqRange(form, ZoomFreqRange({s.FreqMin, s.FreqMax}, lo, hi, binWidth, zoomIn));
}

void SetBottomPanel(T_MainWindow& form, bool show)
{
    if (form.Hooks.ShowBottomPanel) form.Hooks.ShowBottomPanel(show);
    form.ResizePending = 1;
}

// Without a hook the panel counts as visible, so the menu toggle then asks to hide it.
bool BottomPanelVisible(const T_MainWindow& form)
{
    return !form.Hooks.IsBottomPanelVisible || form.Hooks.IsBottomPanelVisible();
}

bool LeftControlsVisible(const T_MainWindow& form)
{
    return !form.Hooks.IsLeftControlsVisible || form.Hooks.IsLeftControlsVisible();
}

}  // namespace

void Btn_ScrollLeftClick(T_MainWindow& form)
{
    ScrollFreq(form, -1);
}

void Btn_ScrollRightClick(T_MainWindow& form)
{
    ScrollFreq(form, 1);
}

void Btn_ZoomInFreqClick(T_MainWindow& form)
{
    ZoomFreq(form, true);
}

void Btn_ZoomOutFreqClick(T_MainWindow& form)
{
    ZoomFreq(form, false);
}

void Btn_MoveUpClick(T_MainWindow& form)
{
    MoveAmplitudeRange(form, 1);
}

void Btn_MoveDownClick(T_MainWindow& form)
{
    MoveAmplitudeRange(form, -1);
}

// Decides which kind of drag follows: one that starts on the marker moves the marker, one that
// starts elsewhere shifts the view. The marker covers Left up to, but not including, Left + Width.
void Img_TimescaleMouseDown(T_MainWindow& form, int x)
{
    const T_PreviewMarker& marker = SpectrumBufferPreview.GetMarker();
    form.TimeScaleDragging = true;
    form.TimeScaleDraggingMarker =
        SpectrumBufferPreview.IsReady() && x >= marker.Left && x < marker.Left + marker.Width;
    // Distance from the pointer to the marker's right edge, kept so that the marker does not jump
    // when grabbed. With Left 100, Width 40 and x = 130 it is 10; a move to x = 150 then scrolls
    // to pixel 160.
    form.TimeScaleMarkerGrab = marker.Left + marker.Width - x;
    form.TimeScaleLastX = x;
}

void Img_TimescaleMouseMove(T_MainWindow& form, int x)
{
    if (InstanceInfo.Closing != 0 || !form.TimeScaleDragging) return;
    if (form.TimeScaleDraggingMarker) {
        // The marker's right edge is the newest line the waterfall shows.
        SpectrumBufferPreview.ScrollToPixel(x + form.TimeScaleMarkerGrab);
        SetTimeScrollOffset(form, SpectrumBufferPreview.GetScrollOffset());
        return;
    }
    // The step is measured from the previous move, not from the start of the drag: 200, 205, 212
    // gives 5 and then 7. TimeScaleLastX must be updated each time, or earlier steps would be
    // counted again.
    const int dx = x - form.TimeScaleLastX;
    form.TimeScaleLastX = x;
    if (dx == 0) return;
    SpectrumBufferPreview.ShiftViewToPixel(dx);
    // The offset is read back from the preview after the shift, so the waterfall follows the
    // position the preview actually holds.
    SetTimeScrollOffset(form, SpectrumBufferPreview.GetScrollOffset());
}

void Img_TimescaleMouseUp(T_MainWindow& form)
{
    form.TimeScaleDragging = false;
    form.TimeScaleDraggingMarker = false;
}

void Btn_ZoomInClick(T_MainWindow& form)
{
    SpectrumBufferPreview.SetZoom(SpectrumBufferPreview.GetZoom() * 2);
    UpdateOverviewZoomButtons(form);
}

void Btn_ZoomOutClick(T_MainWindow& form)
{
    SpectrumBufferPreview.SetZoom(SpectrumBufferPreview.GetZoom() / 2);
    UpdateOverviewZoomButtons(form);
}

// Reads the zoom back from the preview, so the buttons match the zoom in force, not the one
// requested. Raising and lowering the busy state must stay paired; a return between them would
// leave it raised.
void UpdateOverviewZoomButtons(T_MainWindow& form)
{
    APP_RaiseGuiBusy();
    const int zoom = SpectrumBufferPreview.GetZoom();
    form.OverviewZoomInEnabled = zoom < 1000;
    // At least one button stays enabled. Zoom 1 allows only zooming in, 512 allows both, and from
    // 1000 upwards only zooming out is left.
    form.OverviewZoomOutEnabled = zoom > 1 || !form.OverviewZoomInEnabled;
    if (form.Hooks.EnableOverviewZoomButtons) {
        form.Hooks.EnableOverviewZoomButtons(form.OverviewZoomInEnabled, form.OverviewZoomOutEnabled);
    }
    APP_LowerGuiBusy();
}

// Moves by n screenfuls of lines; a positive n lowers the offset, towards 0. With offset 900 and
// 400 visible lines, forward steps give 500, 100 and then 0, where max stops it; a step back from
// 900 gives 1300. Without the size hook the visible length is 0 and the view stays put.
void PageTimeScale(T_MainWindow& form, int n)
{
    int width = 0, height = 0;
    if (form.Hooks.GetWaterfallSize) form.Hooks.GetWaterfallSize(&width, &height);
    // Time runs along the width when SpectrumOrient is non-zero, otherwise along the height.
    const int visible = UConfig.Display[0].SpectrumOrient != 0 ? width : height;
    const int offset = std::max(0, SpectrumBufferPreview.GetScrollOffset() - n * visible);
    SpectrumBufferPreview.SetScrollOffset(offset);
    SetTimeScrollOffset(form, offset);
}

void Btn_FastFwdClick(T_MainWindow& form)
{
    PageTimeScale(form, 1);
}

void Btn_FastRewndClick(T_MainWindow& form)
{
    PageTimeScale(form, -1);
}

void Pop_BufferUpdateClick(T_MainWindow& /*form*/)
{
    // The argument is 1 only when the display is not scrolled back, that is, at offset 0.
    SpectrumBufferPreview.PrepareUpdate(TimeScrollOffset == 0 ? 1 : 0);
}

void Pop_BufferSettingsClick(T_MainWindow& form)
{
    ShowConfigDialogPage(0, Section(form), "TS_Memory");
}

void Pop_BufferClearClick(T_MainWindow& /*form*/)
{
    SpectrumBuffer.Clear();
    DisplayUpdateRequests[16] = 1;
    // This entry holds bits, so the request is ORed in and others already pending there survive;
    // the neighbouring entries are simply set to 1.
    DisplayUpdateRequests[18] |= 2;
    DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
    SPECDISP_RequestWaterfallRestart(0);
}

void Pop_CloseBottomControlsClick(T_MainWindow& form)
{
    SetBottomPanel(form, false);
}

void Btn_CloseCtrlBarClick(T_MainWindow& form)
{
    SetBottomPanel(form, false);
}

void Btn_DisplaySettingsClick(T_MainWindow& form)
{
    const bool style3d = UConfig.Display[0].SpectrumStyleNPos == CFG_STYLE_3D;
    ShowConfigDialogPage(0, Section(form), style3d ? "TS_Spectrum4" : "TS_Spectrum1");
}

void Menu_ViewLeftControlsClick(T_MainWindow& form)
{
    if (form.Hooks.ShowLeftControls) form.Hooks.ShowLeftControls(!LeftControlsVisible(form));
    form.ResizePending = 1;
}

void Menu_ViewBottomControlsClick(T_MainWindow& form)
{
    SetBottomPanel(form, !BottomPanelVisible(form));
}

// A double click only hides the controls; Menu_ViewLeftControlsClick can bring them back.
void Pnl_ControlsDblClick(T_MainWindow& form)
{
    if (form.Hooks.ShowLeftControls) form.Hooks.ShowLeftControls(false);
    form.ResizePending = 1;
}

void MI_BorderAndMenusVisibleClick(T_MainWindow& form)
{
    UConfig.HideBorderAndMenus = 1;
    if (form.Hooks.ShowMenusAndBorder) form.Hooks.ShowMenusAndBorder(false);
}

void MI_LockWindowsClick(T_MainWindow& /*form*/)
{
    // Any non-zero value counts as locked and becomes 0, so after a click the setting is exactly 0
    // or 1.
    UConfig.LockWindows = UConfig.LockWindows != 0 ? 0 : 1;
}

// The window lock does not apply while GuiBusyCount is above 0; resizing is then allowed even with
// LockWindows set.
bool FormCanResize(const T_MainWindow& /*form*/)
{
    return GuiBusyCount > 0 || UConfig.LockWindows == 0;
}

void Pnl_ControlsResize(T_MainWindow& form, int widthPixels)
{
    // Turns pixels into characters: 10 pixels are taken off and each character counts as 6,
    // rounded down. A width of 250 gives 40; anything below 64 gives 8, and from 490 upwards the
    // result stays at 80.
    form.StatusTextWidth = std::clamp((widthPixels - 10) / 6, 8, 80);
}
