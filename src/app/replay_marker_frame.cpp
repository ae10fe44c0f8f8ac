// The replay frame on the waterfall.

#include "app/replay_marker_frame.h"

#include "analysis/analyser_queries.h"
#include "app/display_mouse.h"
#include "app/main_window.h"
#include "display/display_layout.h"
#include "display/main_form_display.h"
#include "display/spectrum_player.h"
#include "display/waterfall_state.h"

void ShowReplayMarkerFrame(T_MainWindow& form)
{
    if (MainFormDisplay.MarkerRange.Active != 0) return;  // the user's own mark stays in front
    T_MARKER_RANGE& r = form.ReplayMarkerRange;
    if (SpectrumPlayer.GetState() != 1) {
        if (r.Active != 0) ShowMarkerFrame(&MainFormDisplay, &r, 2);
        return;
    }
    const double playTime = SpectrumPlayer.GetPlayTime();
    if (r.Active != 0 && r.Time1 == playTime) return;
    r.Kind = SPECDISP_MARKER_TIME_FREQ;
    r.Section = 0;
    r.Freq1 = SpectrumPlayer.GetInputFreqMin();
    r.Freq2 = SpectrumPlayer.GetInputFreqMax();
    r.Time1 = playTime;
    r.Time2 = playTime + 3.0 * SPECDISP_GetLineInterval(0);
    ShowMarkerFrame(&MainFormDisplay, &r, 5);
}
