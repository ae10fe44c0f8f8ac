// The range fields on the "Freq" tab and their options popup.
#include "app/range_fields.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/frequency_fields.h"
#include "app/help_menu.h"
#include "app/window_registry.h"
#include "config/display_settings.h"
#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/waterfall_state.h"
#include "dsp/fft_filter_config.h"
#include "engine/node_rates.h"

namespace {

constexpr int kKeyReturn = 13;
constexpr int kKeyUp = 38;
constexpr int kKeyDown = 40;

// Every index into UConfig.Display[0].Section in these functions goes through this clamp, so an
// out-of-range selection, such as a negative one, falls back to the nearest existing section
// instead of reading outside the array.
int Section(const T_MainWindow& form)
{
    return std::clamp(form.SelectedDisplaySection, 0, CFG_NUM_DISPLAY_SECTIONS - 1);
}

bool AddVfo()
{
    return (UConfig.SdrOptions & CFG_SDR_ADD_VFO_TO_FREQUENCIES) != 0;
}

// Clamps the section's range into what it can show; true when something was clamped.
bool ClampRange(const T_MainWindow& form, T_DisplayChannelConfig& s)
{
    // The limits are asked for afresh on each call, so the range is checked against what the
    // section can show now. Both ends are tested, since one entry can push the two of them out at
    // once.
    double lo = 0.0, hi = 0.0;
    SPECDISP_GetFrequencyLimits(0, Section(form), &lo, &hi, 1);
    bool clamped = false;
    if (s.FreqMin < lo) {
        s.FreqMin = lo;
        clamped = true;
    }
    if (s.FreqMax > hi) {
        s.FreqMax = hi;
        clamped = true;
    }
    return clamped;
}

// Common end of both Apply functions. It lowers the busy count that they raised on entry, so each
// call must be paired with exactly one APP_RaiseGuiBusy. The hook runs before the count drops, so
// any field it rewrites does not start another apply through the change events.
void Finish(T_MainWindow& form, T_FreqEdit& edit, bool clamped)
{
    DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
    edit.Colour = clamped ? APP_FREQ_EDIT_REFUSED : APP_FREQ_EDIT_NORMAL;
    if (form.Hooks.FreqControlsChanged) form.Hooks.FreqControlsChanged();
    APP_LowerGuiBusy();
}

std::string ZeroHashes(double value)
{
    // "0.###": up to three decimals, trailing zeros dropped.
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string s = text;
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The point stops the zero stripping, so zeros of the whole part survive: 100 goes "100.000",
    // "100.", "100", and 0 ends as "0". 0.010 becomes "0.01" and has no point to remove.
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// Turns a key into a new field text and then a new range. Cursor keys add or subtract the step
// that ParseFrequencyEdit reports; Return takes the value as typed. With plain fields the cursor
// keys are not swallowed, while Return still applies the text without reformatting it.
bool KeyDown(T_MainWindow& form, T_FreqEdit& edit, bool centre, int key)
{
    if (GuiBusyCount > 0) return false;
    const bool plain = UConfig.PlainFreqInputFields != 0;
    int exponent = 0;
    double step = 0.0;
    double x = ParseFrequencyEdit(edit, &exponent, &step);
    if (key == kKeyReturn) {
        exponent = 0;
    } else if ((key == kKeyUp || key == kKeyDown) && !plain) {
        x += key == kKeyUp ? step : -step;
    } else {
        return false;
    }
    // Must come before the text is rewritten: the change event would otherwise apply the range a
    // second time. The Apply functions raise and lower the count again inside this pair, which
    // works because it is a counter and not a flag.
    APP_RaiseGuiBusy();
    if (!plain) {
        const int places = UConfig.FreqInputFieldsNumDecimalPlaces;
        if (centre) {
            // Only a centre frequency without decimals gets the space as separator; start
            // frequencies and fields with decimals get none.
            const char separator = UConfig.FreqInputFieldsMinMax == 0 && places == 0 ? ' ' : 0;
            ShowFrequencyInEdit(edit, x, exponent, places, separator);
        } else {
            // The second field keeps at least two decimals, or one when the VFO is added, even if
            // the setting is lower: a setting of 0 gives 2 or 1, a setting of 2 gives 2 in both
            // cases.
            const int minimum = AddVfo() ? 1 : 2;
            ShowFrequencyInEdit(edit, x, exponent, std::max(minimum, places), 0);
        }
    }
    // The value is not handed over. The Apply function parses the field again, so the range
    // follows the text now in the field.
    if (centre) {
        ApplyCentreField(form);
    } else {
        ApplySpanField(form);
    }
    APP_LowerGuiBusy();
    return true;
}

void RequestRedraw()
{
    // The option bit is a negative one: the waterfall restarts when it is clear.
    if ((UConfig.Display[0].DrawingOptions & CFG_DRAW_NO_REDRAW_ON_CHANGE) == 0) SPECDISP_RequestWaterfallRestart(0);
}

}  // namespace

void ApplyCentreField(T_MainWindow& form)
{
    APP_RaiseGuiBusy();
    double a = ParseFrequencyEdit(form.Ed_DispFc, nullptr, nullptr);
    double b = ParseFrequencyEdit(form.Ed_DispSpan, nullptr, nullptr);
    const double v = SOUND_GetRadioFrequency();
    T_DisplayChannelConfig& s = UConfig.Display[0].Section[Section(form)];
    if (UConfig.FreqInputFieldsMinMax != 0) {
        // Here both fields hold absolute frequencies, so both lose the offset before they are
        // stored.
        if (AddVfo()) {
            a -= v;
            b -= v;
        }
        s.FreqMin = a;
        s.FreqMax = b;
    } else {
        // Only the centre carries the offset, as a span is a difference. With an NCO of 7000000
        // Hz, a centre of 7001500 and a span of 1000 are stored as 1000 to 2000.
        if (AddVfo()) a -= UConfig.NcoFreqHz;
        s.FreqMin = a - b / 2.0;
        s.FreqMax = a + b / 2.0;
    }
    // The argument is evaluated first, so the section is already clamped when Finish requests the
    // redraw and calls the hook.
    Finish(form, form.Ed_DispFc, ClampRange(form, s));
}

void ApplySpanField(T_MainWindow& form)
{
    APP_RaiseGuiBusy();
    double value = ParseFrequencyEdit(form.Ed_DispSpan, nullptr, nullptr);
    T_DisplayChannelConfig& s = UConfig.Display[0].Section[Section(form)];
    // Taken before either end is overwritten, so a new span opens around the old centre: 1000 to
    // 2000 with a span of 400 becomes 1300 to 1700.
    const double middle = (s.FreqMin + s.FreqMax) / 2.0;
    bool clamped = false;
    if (UConfig.FreqInputFieldsMinMax != 0) {
        if (AddVfo()) value -= UConfig.NcoFreqHz;
        double lo = 0.0, hi = 0.0;
        SPECDISP_GetFrequencyLimits(0, Section(form), &lo, &hi, 1);
        // Clamped before storing, so ClampRange finds nothing wrong with this end later; the flag
        // has to remember it for the field's colour.
        if (value < lo || value > hi) {
            value = std::clamp(value, lo, hi);
            clamped = true;
        }
        s.FreqMax = value;
    } else {
        s.FreqMin = middle - value / 2.0;
        s.FreqMax = middle + value / 2.0;
    }
    // ClampRange stands on the left so that it runs even if clamped is already true; the other way
    // round, the short circuit would skip it.
    clamped = ClampRange(form, s) || clamped;
    Finish(form, form.Ed_DispSpan, clamped);
}

void Ed_DispFcChange(T_MainWindow& form)
{
    // Plain fields are applied by Return in KeyDown instead.
    if (UConfig.PlainFreqInputFields == 0 && GuiBusyCount == 0) ApplyCentreField(form);
}

void Ed_DispSpanChange(T_MainWindow& form)
{
    if (UConfig.PlainFreqInputFields == 0 && GuiBusyCount == 0) ApplySpanField(form);
}

bool Ed_DispFcKeyDown(T_MainWindow& form, int key)
{
    return KeyDown(form, form.Ed_DispFc, true, key);
}

bool Ed_DispSpanKeyDown(T_MainWindow& form, int key)
{
    return KeyDown(form, form.Ed_DispSpan, false, key);
}

T_PopupState Popup_VFO_OptionsPopup(const T_MainWindow& form)
{
    T_PopupState p;
    const int places = UConfig.FreqInputFieldsNumDecimalPlaces;
    p.Checked["MI_IncludeVFOoffs"] = AddVfo();
    p.Checked["MI_IncludeVFOoffs2"] = AddVfo();
    p.Checked["MI_VFO_SyncViaCAT"] = (UConfig.SdrOptions & CFG_SDR_VFO_FOLLOWS_TRANSCEIVER) != 0;
    p.Checked["MI_VFO_OnePixelPerBin"] = UConfig.Display[0].Section[Section(form)].OnePixelPerBin != 0;
    p.Checked["MI_VFO_PlainInputFields"] = UConfig.PlainFreqInputFields != 0;
    // Two decimal places give 1 / 10 / 10, shown as "0.01"; none gives "1".
    double resolution = 1.0;
    for (int i = 0; i < places; ++i) resolution /= 10.0;
    p.Captions["MI_VFO_NumDecimalPlaces"] = "Resolution for frequency input fields: " + ZeroHashes(resolution) + " Hz";
    for (int i = 0; i < 3; ++i) p.Checked["MI_VFO_DecimalPlaces_" + std::to_string(i)] = places == i;
    p.Captions["PM_VFO_MoreFreqSettings"] = "additional 'radio' frequency offset (" +
                                            ZeroHashes(UConfig.Display[0].FreqOffset) +
                                            " Hz), and more display settings ...";
    const bool minMax = UConfig.FreqInputFieldsMinMax != 0;
    p.Checked["MI_FCS_MinMax"] = minMax;
    p.Checked["MI_FCS_SDR"] = !minMax;
    p.Captions["MI_FreqControlStyle"] = minMax ? "Frequency controls: Min,Max (f1=start,f2=end frequency)"
                                               : "Frequency controls: SDR style (fc=center frequency, sp=span)";
    // Filter 0 stands for all filters here, since the menu item sets or clears the bit in every
    // one of them.
    p.Checked["MI_Fscale_ShowFilterPassband"] =
        (UConfig.FftFilters.Filter[0].FftFilterOptions & CFG_FFTF_SHOW_PASSBAND) != 0;
    p.Checked["MI_Fscale_SplitterForSpectrum"] = (UConfig.Display[0].FreqScaleOptions & 0x100) != 0;
    p.Checked["MI_Fscale_ZoomViaMousewheel"] = UConfig.UseMousewheelToZoomOrScroll != 0;
    return p;
}

bool RunFreqOptionsItem(T_MainWindow& form, const char* item)
{
    // A null item becomes an empty name, which matches no branch and returns false.
    const std::string name = item != nullptr ? item : "";
    const int c = Section(form);
    if (name == "MI_FCS_SDR" || name == "MI_FCS_MinMax") {
        UConfig.FreqInputFieldsMinMax = name == "MI_FCS_MinMax" ? 1 : 0;
        // The same two fields now mean something else, so their contents are refreshed; the stored
        // range is not touched here.
        UpdateFreqScaleControls(form, c, 0);
    } else if (name == "MI_IncludeVFOoffs" || name == "MI_IncludeVFOoffs2") {
        UConfig.SdrOptions ^= CFG_SDR_ADD_VFO_TO_FREQUENCIES;
        DisplayUpdateRequests[SPECDISP_REQ_FREQ_CONTROLS] = 1;
        DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
    } else if (name == "MI_VFO_SyncViaCAT") {
        UConfig.SdrOptions ^= CFG_SDR_VFO_FOLLOWS_TRANSCEIVER;
    } else if (name == "MI_VFO_OnePixelPerBin") {
        int32_t& flag = UConfig.Display[0].Section[c].OnePixelPerBin;
        flag = flag != 0 ? 0 : 1;
        UpdateFreqScaleControls(form, c, 0);
        DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
        RequestRedraw();
    } else if (name == "MI_VFO_PlainInputFields") {
        // While the program is writing fields the click changes nothing, yet it still counts as a
        // known item.
        if (GuiBusyCount == 0) UConfig.PlainFreqInputFields = UConfig.PlainFreqInputFields != 0 ? 0 : 1;
    } else if (name.rfind("MI_VFO_DecimalPlaces_", 0) == 0 && name.size() == 22 && name[21] >= '0' && name[21] <= '2') {
        // The prefix is 21 characters long, so name[21] is the digit, and the size test rules out
        // anything after it.
        UConfig.FreqInputFieldsNumDecimalPlaces = name[21] - '0';
    } else if (name == "PM_VFO_MoreFreqSettings") {
        ShowConfigDialogPage(0, c, "TS_Spectrum2");
    } else if (name == "MI_VFO_Help") {
        APP_ShowHelpTopic(125);
    } else if (name == "MI_Fscale_ShowFilterPassband") {
        T_FftFilterConfig* filters = UConfig.FftFilters.Filter;
        // Read once before the loop. Testing inside it would go wrong after the first pass, which
        // already changes filter 0. Filters that differed from filter 0 end up equal to it.
        const bool on = (filters[0].FftFilterOptions & CFG_FFTF_SHOW_PASSBAND) != 0;
        for (int i = 0; i < CFG_NUM_FFT_FILTERS; ++i) {
            if (on) {
                filters[i].FftFilterOptions &= ~CFG_FFTF_SHOW_PASSBAND;
            } else {
                filters[i].FftFilterOptions |= CFG_FFTF_SHOW_PASSBAND;
            }
        }
        DisplayUpdateRequests[18] |= 1;
    } else if (name == "MI_Fscale_SplitterForSpectrum") {
        UConfig.Display[0].FreqScaleOptions ^= 0x100;
    } else if (name == "MI_Fscale_ZoomViaMousewheel") {
        UConfig.UseMousewheelToZoomOrScroll = UConfig.UseMousewheelToZoomOrScroll != 0 ? 0 : 1;
    } else if (name == "MI_Fscale_FreqMarkers") {
        ShowConfigDialogPage(0, 0, "Ts_Markers");
    } else {
        return false;
    }
    return true;
}
