// Zoom into the marked range, its history, and the replay of the marked range.
#include "app/marker_frame_zoom.h"

#include "app/display_mouse.h"
#include "config/recorder_settings.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "display/spectrum_player.h"
#include "display/display_arrangement.h"
#include "display/display_layout.h"
#include "display/frequency_scale_mapping.h"
#include "display/main_form_display.h"
#include "display/spectrum_replay.h"
#include "display/spectrum_frequencies.h"
#include "engine/circuit_switching.h"

namespace {

// What the first display channel shows now: its frequency range and section 0's levels.
T_ZoomHistoryEntry ShownRange()
{
    const T_DisplayChannelConfig& c = UConfig.Display[0].Section[0];
    T_ZoomHistoryEntry e{};
    e.FreqMin = c.FreqMin;
    e.FreqMax = c.FreqMax;
    SPECDISP_GetAmplitudeRange(0, 0, &e.AmplMin, &e.AmplMax, nullptr);
    return e;
}

constexpr int kKindGraph = 1;
constexpr int kKindWaterfall = 3;

}  // namespace

void ResetZoomHistory(T_MainWindow& form)
{
    form.ZoomHistoryCount = 0;
    form.ZoomHistory[0] = ShownRange();
}

void PushZoomHistory(T_MainWindow& form)
{
    if (form.ZoomHistoryCount >= APP_ZOOM_HISTORY_SIZE) return;
    form.ZoomHistory[form.ZoomHistoryCount++] = ShownRange();
}

bool PopZoomHistory(T_MainWindow& form, T_ZoomHistoryEntry* entry)
{
    if (form.ZoomHistoryCount <= 0) {
        form.ZoomHistoryCount = 0;
        return false;
    }
    *entry = form.ZoomHistory[--form.ZoomHistoryCount];
    return true;
}

void PM_MarkerFrame_ZoomInClick(T_MainWindow& form)
{
    T_MARKER_RANGE& m = MainFormDisplay.MarkerRange;
    const int s = m.Section;
    // The marked frequencies carry the display offset of section 0, whichever section was marked.
    const double o = CLI_GetFreqOffset(0, 0);
    const double f1 = m.Freq1 - o, f2 = m.Freq2 - o;
    if (m.Kind != kKindGraph && m.Kind != kKindWaterfall) return;  // the frequency scale's frame
    PushZoomHistory(form);
    ShowMarkerFrame(&MainFormDisplay, &m, 2);
    SPECDISP_SetFrequencyRange(&MainFormDisplay, s, f1, f2, SPECDISP_RANGE_LIMIT, 0);
    // Only the graph has a level axis to zoom.
    if (m.Kind == kKindGraph) SPECDISP_SetAmplitudeRange(s, m.Ampl1, m.Ampl2);
}

void PM_MarkerFrame_ClosePopupClick(T_MainWindow& /*form*/) {}

void PM_MarkerFrame_HideClick(T_MainWindow& /*form*/)
{
    ShowMarkerFrame(&MainFormDisplay, &MainFormDisplay.MarkerRange, 2);
}

void PM_MarkerFrame_ReplayClick(T_MainWindow& form)
{
    T_MARKER_RANGE& m = MainFormDisplay.MarkerRange;
    CSpectrumPlayer& player = SpectrumPlayer;
    player.SetOutputSampleRate(static_cast<double>(CFG_GetOutputSampleRate()));
    player.SetGain_dB(UConfig.Gain_dB);
    player.SetEndMode(UConfig.LoopMode);
    if (!(UConfig.PlayerSpeed > 0.0)) UConfig.PlayerSpeed = 1.0;
    player.SetSpeed(UConfig.PlayerSpeed);
    player.SetTimeRange(m.Time1, m.Time2);
    // Stored with the display offset, as the replay window shows the range.
    UConfig.FinMin = m.Freq1;
    UConfig.FinMax = m.Freq2;
    player.SetInputFrequencyRange(UConfig.FinMin, UConfig.FinMax);
    player.SetOutputBaseFrequency(UConfig.FoutMin);
    player.SetFreqLimit(UConfig.PlayerOptions & CFG_PLAYER_LIMIT_INPUT_BAND);
    player.SetFreqShift(UConfig.PlayerOptions & CFG_PLAYER_SHIFT_TO_FOUT);
    player.SetSpectrumLength(UConfig.Analyser[0].Channel[0].NrOfSamples);
    // The window checks that the analyser settings suit a replay; only when it shows and the
    // player starts is the mark handed over to the replay frame.
    if (ShowSpectrumReplayWindow() != 0 && SOUND_StartSpectrumReplay() != 0) {
        m.Active = 0;
        form.ReplayMarkerRange.Active = 1;
    }
}

void PM_MarkerFrame_ReplaySettingsClick(T_MainWindow& /*form*/)
{
    ShowSpectrumReplayWindow();
}

void MI_SpectrumReplayClick(T_MainWindow& /*form*/)
{
    ShowSpectrumReplayWindow();
}
