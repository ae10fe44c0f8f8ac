// Scrolling the waterfall back in time.
#include "app/time_navigation.h"

#include <cmath>
#include <cstdio>

#include "app/main_window.h"
#include "app/main_window_services.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/spectrum_buffer_preview.h"
#include "display/spectrum_history.h"
#include "display/waterfall_state.h"
#include "util/date_time.h"
#include "util/value_format.h"

double TimeScrollRequest = 0.0;
T_TimeTrackBar TimeTrackBar;
T_EventLogDialog EventLogDialog;

namespace {

constexpr int kRequestTimeScrollControls = 16;
constexpr int kEventTextSize = 2000;

bool BottomControlsVisible(const T_MainWindow& form)
{
    return !form.Hooks.IsBottomPanelVisible || form.Hooks.IsBottomPanelVisible();
}

void ShowTrackBar(T_MainWindow& form)
{
    if (form.Hooks.UpdateTimeScrollBar) form.Hooks.UpdateTimeScrollBar();
}

struct T_ShownEvent {
    double Time = 0.0;
    double Frequency = 0.0;
    char Text[kEventTextSize] = {};
};

std::string EventInfoLine(const T_ShownEvent& event)
{
    char date[40];
    UTL_FormatDateTime("YYYY-MM-DD hh:mm:ss  ", event.Time, date, sizeof date);
    char frequency[21];
    UTL_FormatValueWithUnitText(frequency, sizeof frequency, 7 | UTL_FMT_BLANK_BEFORE_UNIT, "Hz", event.Frequency);
    return std::string(date) + frequency;
}

}  // namespace

void SetTimeScrollOffset(T_MainWindow& form, int offset)
{
    APP_RaiseGuiBusy();
    if (offset < 0) offset = 0;
    TimeScrollOffset = offset;
    TimeTrackBar.Position = offset;
    ShowTrackBar(form);
    SPECDISP_RequestWaterfallRestart(0);
    if (BottomControlsVisible(form)) SpectrumBufferPreview.SetScrollOffset(offset);
    APP_LowerGuiBusy();
}

uint64_t GetTimeScrollBufferIndex(const T_MainWindow& /*form*/)
{
    return SpectrumBuffer.GetLastAppendedIndex() - static_cast<uint64_t>(TimeScrollOffset);
}

void UpdateTimeScrollControls(T_MainWindow& form)
{
    const int32_t lines = SPECDISP_GetWaterfallCapacity(&form.WaterfallImage, 0);
    WaterfallStates[0].Lines = lines;
    SPECDISP_ShareWaterfallsWithAnalysers();
    int32_t range = SpectrumBuffer.GetCapacity() - lines;
    if (range < 10) range = 10;
    APP_RaiseGuiBusy();
    TimeTrackBar.Max = range;
    TimeTrackBar.Frequency = range / 10;
    TimeTrackBar.Position = TimeScrollOffset;
    TimeTrackBar.PageSize = lines / 2 < 10 ? 10 : lines / 2;
    ShowTrackBar(form);
    APP_LowerGuiBusy();
    if (BottomControlsVisible(form)) SpectrumBufferPreview.UpdateMarker();
    DisplayUpdateRequests[kRequestTimeScrollControls] = 0;
}

void TBR_TimeChange(T_MainWindow& form, int position)
{
    if (GuiBusyCount > 0) return;
    SetTimeScrollOffset(form, position);
}

void JumpToRequestedTime(T_MainWindow& form)
{
    if (TimeScrollRequest <= 0.0) return;
    const double time = TimeScrollRequest;
    TimeScrollRequest = 0.0;
    const uint64_t last = SpectrumBuffer.GetLastAppendedIndex();
    if (last == ~uint64_t{0}) return;
    const uint64_t index = SpectrumBuffer.FindIndexByTime(time);
    const int64_t behind = static_cast<int64_t>(last) - static_cast<int64_t>(index);
    SetTimeScrollOffset(form, static_cast<int>(behind - WaterfallStates[0].Lines / 2));
}

void ShowEventLogInfo(T_MainWindow& form, double time, int flags)
{
    T_ShownEvent shown;
    if (SpecEventLog.GetNearestEvent(time, &shown.Time, &shown.Frequency, nullptr, shown.Text, kEventTextSize) == 0) {
        return;
    }
    if ((flags & 1) == 0 && std::fabs(shown.Time - time) >= 8.0 * UConfig.Display[0].WaterScrollInterval) return;
    if ((flags & 4) != 0) TimeScrollRequest = shown.Time;
    if (!EventLogDialog) return;
    bool stepped = false;
    for (;;) {
        if (form.Hooks.HideMovingCursorText) form.Hooks.HideMovingCursorText();
        std::string text = shown.Text;
        const int result = EventLogDialog("Info from Spectrum Event Log", EventInfoLine(shown), text, "< prev", "next >");
        T_ShownEvent other;
        switch (result) {
            case 1:
                TimeScrollRequest = shown.Time;
                return;
            case 2:
                if (stepped) TimeScrollRequest = time;
                return;
            case 11:
                if (SpecEventLog.GetPrevEvent(shown.Time, &other.Time, &other.Frequency, nullptr, other.Text,
                                              kEventTextSize) == 0) {
                    SetTimeScrollOffset(form, 0);
                    return;
                }
                break;
            case 12:
                if (SpecEventLog.GetNextEvent(shown.Time, &other.Time, &other.Frequency, nullptr, other.Text,
                                              kEventTextSize) == 0) {
                    TimeScrollRequest = time;
                    return;
                }
                break;
            default:
                return;
        }
        shown = other;
        stepped = true;
        TimeScrollRequest = shown.Time;
    }
}
