// Zoom commands of the display popups.
#include "app/freq_scale_zoom.h"

#include <algorithm>

#include "app/display_mouse.h"
#include "app/frequency_fields.h"
#include "app/marker_frame_zoom.h"
#include "config/user_config.h"
#include "display/display_arrangement.h"
#include "display/frequency_scale_mapping.h"
#include "display/main_form_display.h"
#include "display/spectrum_frequencies.h"

namespace {

// Turns the popups' zoom commands into a new range for one section of display 0. The ranges in
// UConfig are without the display offset while the clicked frequency includes it, so the offset
// comes off before any range is computed. Zooming in or out needs the one-pixel-per-bin option
// off, because that option derives the upper end from the lower one; the user is asked first if it
// is on. Zooming out prefers the newest entry of the zoom history to a computed range.
int SectionOrZero(int s)
{
    return s >= 0 && s < CFG_NUM_DISPLAY_SECTIONS ? s : 0;
}

// A tenth of the span around freq (displayed, with offset o), at most one step beyond the old
// range and never beyond the possible range.
void ZoomInAround(T_MainWindow& form, int s, double freq)
{
    if (!ConfirmOnePixelPerBinOff(form, s)) return;
    const T_DisplayChannelConfig& c = UConfig.Display[0].Section[s];
    double lo = 0.0, hi = 0.0;
    SPECDISP_GetFrequencyLimits(0, s, &lo, &hi, 1);
    const double f = freq - CLI_GetFreqOffset(0, s);
    // Half of the new width: for a range of 0 to 4000 the step is 200, and a click at 1000 gives
    // 800 to 1200. The second term is a floor: with limits 0 and 24000 the step never falls below
    // 2.4.
    const double step = std::max(0.05 * (c.FreqMax - c.FreqMin), (hi - lo) * 0.0001);
    const double low = std::max(std::max(f - step, c.FreqMin - step), lo);
    const double high = std::min(std::min(f + step, c.FreqMax + step), hi);
    SPECDISP_SetFrequencyRange(&MainFormDisplay, s, low, high, SPECDISP_RANGE_LIMIT, 0);
}

}  // namespace

void ZoomInSectionAt(T_MainWindow& form, int section, double freq)
{
    ZoomInAround(form, section == 0 || section == 1 ? section : 0, freq);
}

void ZoomOutSection(T_MainWindow& form, int what, bool full, int section)
{
    const int s = SectionOrZero(section);
    const T_DisplayChannelConfig& c = UConfig.Display[0].Section[s];
    double lo = 0.0, hi = 0.0;
    SPECDISP_GetFrequencyLimits(0, s, &lo, &hi, 1);
    double f1, f2, a1, a2;
    T_ZoomHistoryEntry previous{};
    // A history entry takes precedence, so full matters only when the history is empty.
    if (PopZoomHistory(form, &previous)) {
        // Back to the range the newest zoom into a marked range left.
        f1 = previous.FreqMin;
        f2 = previous.FreqMax;
        a1 = previous.AmplMin;
        a2 = previous.AmplMax;
    } else {
        if (full) {
            f1 = lo;
            f2 = hi;
        } else {
            // One old span is added on each side: 1000 to 2000 becomes 0 to 3000 before the limits
            // apply.
            const double span = c.FreqMax - c.FreqMin;
            f1 = c.FreqMin - span;
            f2 = c.FreqMax + span;
        }
        const double e = c.AmplMax - c.AmplMin;
        // Two spans on each side, so -100 to 0 becomes -300 to 200; used only when what is 1.
        a1 = c.AmplMin - 2.0 * e;
        a2 = c.AmplMax + 2.0 * e;
    }
    f1 = std::max(f1, lo);
    f2 = std::min(f2, hi);
    ShowMarkerFrame(&MainFormDisplay, &MainFormDisplay.MarkerRange, 2);
    if (ConfirmOnePixelPerBinOff(form, s)) SPECDISP_SetFrequencyRange(&MainFormDisplay, s, f1, f2, SPECDISP_RANGE_LIMIT, 0);
    if (what == 1) SPECDISP_SetAmplitudeRange(s, a1, a2);
}

void Pop_ZoomInClick(T_MainWindow& form)
{
    ZoomInAround(form, SectionOrZero(form.SelectedDisplaySection), form.ClickFreq);
}

void MI_SPC_ZoomInClick(T_MainWindow& form)
{
    ZoomInSectionAt(form, form.SelectedDisplaySection, form.ClickFreq);
}

void MI_SPC_ZoomOutClick(T_MainWindow& form)
{
    ZoomOutSection(form, 1, false, form.SelectedDisplaySection);
}

void Pop_FScale_ZoomOutHalfClick(T_MainWindow& form)
{
    ZoomOutSection(form, 2, false, form.SelectedDisplaySection);
}

void Pop_FScaleZoomOutCompleteClick(T_MainWindow& form)
{
    ZoomOutSection(form, 2, true, form.SelectedDisplaySection);
}

void Pop_Center1PixPerBinClick(T_MainWindow& form)
{
    const int s = SectionOrZero(form.SelectedDisplaySection);
    const T_DisplayChannelConfig& c = UConfig.Display[0].Section[s];
    double lo = 0.0, hi = 0.0;
    SPECDISP_GetFrequencyLimits(0, s, &lo, &hi, 1);
    // The width covered at one pixel per bin. With w = 800 and no offset, a click at 1000 gives
    // 600 to 1400; a click at 100 with a lower limit of 0 gives 0 to 800, which keeps the width
    // and gives up the centring.
    const double w = GetOnePixelPerBinEndFreq(form, s, c.FreqMin) - c.FreqMin;
    const double low = std::max(form.ClickFreq - CLI_GetFreqOffset(0, s) - w / 2.0, lo);
    SPECDISP_SetFrequencyRange(&MainFormDisplay, s, low, low + w, SPECDISP_RANGE_LIMIT, 0);
}
