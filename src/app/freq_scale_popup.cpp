// The frequency-scale popup and the programmable frequency markers.
#include "app/freq_scale_popup.h"

#include <cmath>
#include <cstdio>

#include "app/display_markers.h"
#include "app/frequency_fields.h"
#include "app/readout_cursors.h"
#include "app/vfo_keys.h"
#include "app/window_registry.h"
#include "config/receiver_settings.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "devices/serial_ports.h"
#include "digimodes/digimode_channels.h"
#include "display/display_menu_texts.h"
#include "display/display_layout.h"
#include "display/frequency_scale.h"
#include "display/frequency_scale_mapping.h"
#include "display/main_form_display.h"
#include "display/spectrum_frequencies.h"
#include "dsp/fft_filter_config.h"
#include "engine/fft_filter_setup.h"
#include "media/server/web_receiver.h"
#include "script/interpreter_context.h"
#include "script/interpreter_types.h"

namespace {

// Builds the state of the menu opened on the frequency scale, carries out its items, and keeps the
// programmable markers in step with the mouse and their own expressions. The items act on
// form.ClickFreq, which includes the display offset, so code that needs a frequency without it
// subtracts CLI_GetFreqOffset first. Several handlers change UConfig and then raise slots of
// DisplayUpdateRequests rather than draw. Marker values live in FreqMarkerState: a drag sets
// MarkerHeld, which keeps UpdateFrequencyMarkers from overwriting the value, until the release
// passes through SetFreqMarkerFrequency and clears it.
constexpr int32_t kStationsOption = 0x0020;  // FreqScaleOptions: radio stations on the scale
constexpr int32_t kSplitterOption = 0x0100;  // FreqScaleOptions: resize by dragging the scale
constexpr int kSpectrumSettingsPage = 0;

// A selection out of range falls back to section 0, because the result indexes
// UConfig.Display[0].Section without a further check.
int Section(const T_MainWindow& form)
{
    const int s = form.SelectedDisplaySection;
    return s >= 0 && s < CFG_NUM_DISPLAY_SECTIONS ? s : 0;
}

// Both the set procedure and the name must begin with a character above the blank, so an empty
// text disables the marker's menu item. The casts keep characters from 0x80 up from comparing as
// negative where char is signed.
bool Settable(const T_FreqMarker& m)
{
    return static_cast<unsigned char>(m.SetProc[0]) > ' ' && static_cast<unsigned char>(m.Name[0]) > ' ';
}

// Passes the new frequency as the first argument and the marker's index as the second. n must be a
// valid index, and the context taken here is released before the return.
void RunSetProc(int n, double freq)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_FREQ_MARKER, UConfig.FreqMarkers.Marker[n].SetProc);
    CLI_RunWithXYZ(context, freq, n, 0.0);
    CLI_ReleaseContext(context);
}

void SetFilterCentre(T_MainWindow& form, int filter)
{
    // Sets only this filter's bit, 1 for filter 0 and 2 for filter 1, and leaves the other bits
    // alone.
    UConfig.StartDigitalFilter |= 1 << filter;
    // The filter parameter is without the display offset: a click at 7010 kHz with an offset of
    // 7000 kHz centres the filter on 10 kHz.
    FFTFILT_SetFrequencyParam(filter, 3, form.ClickFreq - CLI_GetFreqOffset(0, 0));
    DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
}

}  // namespace

// The captions hold the clicked frequency as text, so ClickFreq must be set before this runs, and
// the state must be built again for each opening.
T_PopupState Popup_FreqScalePopup(T_MainWindow& form)
{
    T_PopupState p;
    const int s = Section(form);
    // The correlogram's axis is time: its values are captioned in seconds, and the items that need
    // a frequency are disabled through this flag.
    const bool hz = s != CFG_DISPLAY_SECTION_CORRELOGRAM;
    const char* u = hz ? "Hz" : "s";
    const std::string F = FormatSignificant(form.ClickFreq, 7, u);
    // A section without an analyser channel of its own takes the FFT settings and bin width of
    // channel 0.
    const int channel = s < CFG_NUM_ANALYSER_CHANNELS ? s : 0;
    const double bin = CFG_GetFftBinWidth(CFG_GetDecimatedInputSampleRate(), UConfig.Analyser[0].Channel, channel);
    p.Captions["FS_Menu_FFTsettings"] = SPECDISP_GetFftSettingsMenuText(channel);
    for (int i = 0; i < 2; ++i) {
        const std::string name = i == 0 ? "MI_FSC_User1" : "MI_FSC_User2";
        bool visible = false;
        UpdatePopupUserItem(form, 2 + i, &p.Captions[name], &visible);
        p.Visible[name] = visible;
    }
    p.Captions["Pop_ZoomIn"] = "Zoom in on " + F;
    p.Captions["Pop_Center1PixPerBin"] = "Center on " + F + " with 1 pixel / bin (" + FormatSignificant(bin, 4, u) + ")";
    p.Captions["Pop_SetDecoderFreq"] = "Set digimode frequency to " + F;
    p.Captions["PM_FScale_SetVFO"] = "Set radio's VFO/NCO to " + F;
    p.Captions["PM_FScale_SetFilter1Center"] = "Set Filter 1 center to " + F;
    p.Captions["PM_FScale_SetFilter2Center"] = "Set Filter 2 center to " + F;
    for (const char* name :
         {"Pop_SetDecoderFreq", "PM_FScale_SetVFO", "PM_FScale_SetFilter1Center", "PM_FScale_SetFilter2Center"}) {
        p.Enabled[name] = hz;
    }
    for (int i = 0; i < 3; ++i) {
        const T_FreqMarker& m = UConfig.FreqMarkers.Marker[i];
        const std::string name = "Pop_SetMarker" + std::to_string(i + 1);
        p.Captions[name] = "Set Marker " + std::to_string(i + 1) + " (" + m.Name + ") to " + F;
        p.Enabled[name] = hz && Settable(m);
    }
    const T_DisplayConfig& d = UConfig.Display[0];
    const T_DisplayChannelConfig& c = d.Section[s];
    double lo = 0.0, hi = 0.0;
    SPECDISP_GetFrequencyLimits(0, s, &lo, &hi, 1);
    // Zooming out is offered when the possible limits reach past the shown range on at least one
    // side. The margin of 1e-6 absorbs rounding: with limits 0 and 24000, a range of 0 to 24000
    // disables the items and 0 to 23000 enables them.
    const bool zoomedIn = lo + 1e-6 < c.FreqMin || hi - 1e-6 > c.FreqMax;
    p.Enabled["Pop_FScale_ZoomOutHalf"] = zoomedIn;
    p.Enabled["Pop_FScaleZoomOutComplete"] = zoomedIn;
    p.Captions["Pop_FScaleZoomOutComplete"] =
        "Zoom out completely (-> " + FormatSignificant(lo, 5, u) + " ... " + FormatSignificant(hi, 5, u) + " )";
    // The automatic split is announced only while separate channels are shown and the manual split
    // is off; the check mark follows the manual setting alone.
    if (!SPECDISP_ShowsSeparateChannels(0) || d.SplitFreqScale != 0) {
        p.Captions["Pop_SplitFreqScale"] = "Split frequency scale";
    } else {
        p.Captions["Pop_SplitFreqScale"] =
            "(Automatically split scale, " + std::to_string(CFG_CountAnalyserChannels(0)) + " channels)";
    }
    p.Checked["Pop_SplitFreqScale"] = d.SplitFreqScale != 0;
    p.Checked["PM_FscaleShowRadioStations"] = (d.FreqScaleOptions & kStationsOption) != 0;
    p.Checked["MI_IncludeVFOoffs2"] = (UConfig.SdrOptions & CFG_SDR_ADD_VFO_TO_FREQUENCIES) != 0;
    p.Checked["MI_Fscale_ShowFilterPassband"] =
        (UConfig.FftFilters.Filter[0].FftFilterOptions & CFG_FFTF_SHOW_PASSBAND) != 0;
    p.Checked["MI_Fscale_SplitterForSpectrum"] = (d.FreqScaleOptions & kSplitterOption) != 0;
    p.Checked["MI_Fscale_ZoomViaMousewheel"] = UConfig.UseMousewheelToZoomOrScroll != 0;
    return p;
}

void Pop_SetDecoderFreqClick(T_MainWindow& form)
{
    ShowTerminalForm(0, 3);
    DIGIMODE_SetRxFrequency(0, form.ClickFreq);
}

void PM_FScale_SetVFOClick(T_MainWindow& form)
{
    UConfig.NcoFreqHz = form.ClickFreq;
    const int decimals = UConfig.FreqInputFieldsNumDecimalPlaces;
    // Groups of three are separated by blanks only in a field without decimals. Caret digit 0 puts
    // the caret on the ones digit.
    ShowFrequencyInEdit(form.Ed_VFO, form.ClickFreq, 0, decimals, decimals == 0 ? ' ' : 0);
    if ((UConfig.SdrOptions & CFG_SDR_VFO_FOLLOWS_TRANSCEIVER) != 0) SERIAL_SetRadioFrequency(form.ClickFreq);
    OWRX_SyncClientParams();
    DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
    if (form.Hooks.FreqControlsChanged) form.Hooks.FreqControlsChanged();
}

void PM_FScale_SetFilter1CenterClick(T_MainWindow& form)
{
    SetFilterCentre(form, 0);
}

void PM_FScale_SetFilter2CenterClick(T_MainWindow& form)
{
    SetFilterCentre(form, 1);
}

void Pop_SetMarker1Click(T_MainWindow& form)
{
    SetFreqMarkerFrequency(form, 0, form.ClickFreq, 2);
}
void Pop_SetMarker2Click(T_MainWindow& form)
{
    SetFreqMarkerFrequency(form, 1, form.ClickFreq, 2);
}
void Pop_SetMarker3Click(T_MainWindow& form)
{
    SetFreqMarkerFrequency(form, 2, form.ClickFreq, 2);
}

void Pop_SplitFreqScaleClick(T_MainWindow& /*form*/)
{
    T_DisplayConfig& d = UConfig.Display[0];
    d.SplitFreqScale = d.SplitFreqScale != 0 ? 0 : 1;
    // Or-ed in, so that bits already pending in this slot are kept.
    DisplayUpdateRequests[18] |= 1;
    if ((d.DrawingOptions & CFG_DRAW_NO_REDRAW_ON_CHANGE) == 0) {
        DisplayUpdateRequests[SPECDISP_REQ_RESTART_WATERFALL] = 1;
    }
}

void PM_FscaleShowRadioStationsClick(T_MainWindow& /*form*/)
{
    // Toggles just the stations bit; the splitter bit shares this field and must survive.
    UConfig.Display[0].FreqScaleOptions ^= kStationsOption;
    DisplayUpdateRequests[SPECDISP_REQ_SPECTRUM_GRAPH] = 1;
    DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
}

void PM_Fscale_MoreClick(T_MainWindow& form)
{
    ShowConfigDialogPage(kSpectrumSettingsPage, Section(form), "TS_Spectrum2");
}

// Brings freq into the form the marker keeps, which FreqIncludesVFO decides. With an offset of
// 1000, mode 1 turns 500 into 1500 for a marker that includes the offset and leaves it for one
// that doesn't; mode 2 leaves 1500 for the first and makes it 500 for the second.
void SetFreqMarkerFrequency(T_MainWindow& /*form*/, int n, double freq, int mode)
{
    if (n < 0 || n >= CFG_NUM_FREQ_MARKERS) return;
    const double o = CLI_GetFreqOffset(0, 0);
    if (UConfig.FreqMarkers.Marker[n].FreqIncludesVFO != 0) {
        if (mode == 1) freq += o;
    } else if (mode == 2) {
        freq -= o;
    }
    RunSetProc(n, freq);
    T_FreqMarkerState& state = FreqMarkerState[n];
    state.NewValue = freq;
    state.MarkerChanged = 1;
    // Ends the hold of a drag, so the marker's get expression is evaluated again.
    state.MarkerHeld = 0;
    SPECDISP_PlaceMarkerImages(&MainFormDisplay, 0);
}

// A glyph's index in its row is the marker's index, so the row is only checked for its range.
int FindFreqMarkerImage(T_MainWindow& /*form*/, int row, int index)
{
    if (row < 0 || row >= CFG_NUM_ANALYSER_CHANNELS || index < 0 || index >= CFG_NUM_FREQ_MARKERS) return -1;
    return index;
}

std::string ShowFreqMarkerInfo(T_MainWindow& form, int n)
{
    if (n < 0 || n >= CFG_NUM_FREQ_MARKERS) return {};
    form.FreqScale.MarkerInfo = std::string("Marker \"") + UConfig.FreqMarkers.Marker[n].Name + "\":\n" +
                                FormatSignificant(FreqMarkerState[n].CurrValue, 7, "Hz");
    PointerView.CursorMemo = form.FreqScale.MarkerInfo;
    if (form.Hooks.PointerControlsChanged) form.Hooks.PointerControlsChanged();
    return form.FreqScale.MarkerInfo;
}

void Img_FreqMarkerMouseDown(T_MainWindow& form, int button, int marker)
{
    // Only button 1 starts a drag, and only while no marker is held, so a second press can't
    // switch the drag to another marker.
    if (button == 1 && form.FreqScale.DraggedMarker < 0 && marker >= 0 && marker < CFG_NUM_FREQ_MARKERS) {
        form.FreqScale.DraggedMarker = marker;
    }
}

// Without a drag this shows the hovered marker's value. During a drag the marker argument is
// ignored and the held marker follows the pointer.
void Img_FreqMarkerMouseMove(T_MainWindow& form, int marker, int32_t x, int32_t y)
{
    if (form.FormClosed != 0) return;
    const int n = form.FreqScale.DraggedMarker;
    if (n < 0) {
        ShowFreqMarkerInfo(form, marker);
        return;
    }
    int s = -1, gap = 0;
    double f = SPECDISP_FreqScalePixelToFreq(&MainFormDisplay, x, y, &s, &gap);
    // Outside the sections or over a gap there is no usable frequency, so the marker stays at its
    // last value.
    if (s < 0 || gap != 0) return;
    if (UConfig.FreqMarkers.Marker[n].FreqIncludesVFO != 0) f += CLI_GetFreqOffset(0, s);
    T_FreqMarkerState& state = FreqMarkerState[n];
    // Pointer moves that don't change the value end here and don't run the set procedure again.
    if (f == state.CurrValue) return;
    state.CurrValue = f;
    state.MarkerChanged = 1;
    state.MarkerHeld = 1;
    SPECDISP_PlaceMarkerImages(&MainFormDisplay, 0);
    RunSetProc(n, f);
    ShowFreqMarkerInfo(form, n);
}

void Img_FreqMarkerMouseUp(T_MainWindow& form)
{
    if (form.FormClosed != 0) return;
    const int n = form.FreqScale.DraggedMarker;
    if (n < 0) return;
    // The drag left CurrValue in the marker's own form, hence mode 0. The set procedure runs here
    // even if the press never moved.
    SetFreqMarkerFrequency(form, n, FreqMarkerState[n].CurrValue, 0);
    form.FreqScale.DraggedMarker = -1;
}

void UpdateFrequencyMarkers(T_MainWindow& /*form*/)
{
    bool changed = false;
    for (int n = 0; n < CFG_NUM_FREQ_MARKERS; ++n) {
        const T_FreqMarker& m = UConfig.FreqMarkers.Marker[n];
        T_FreqMarkerState& state = FreqMarkerState[n];
        // A held marker is skipped, since its get expression would pull it away from the pointer.
        if (static_cast<unsigned char>(m.GetFunc[0]) > ' ' && state.MarkerHeld == 0) {
            T_CLI_Context* context = CLI_GetContext(CLI_KIND_FREQ_MARKER, m.GetFunc);
            const double v = CLI_EvalDoubleXYZ(context, state.CurrValue, 0.0, 0.0);
            CLI_ReleaseContext(context);
            // A result of exactly 1e300 counts as no value, and the marker keeps its old one.
            if (v != 1e300) {
                state.NewValue = v;
                if (v != state.CurrValue) {
                    state.CurrValue = v;
                    state.MarkerChanged = 1;
                }
            }
        }
        // The flag may have been raised elsewhere, as by SetFreqMarkerFrequency, so markers
        // without a get expression are checked too. One placement call then serves them all.
        changed = changed || state.MarkerChanged != 0;
    }
    if (changed) SPECDISP_PlaceMarkerImages(&MainFormDisplay, 0);
}
