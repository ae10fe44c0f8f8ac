// The time-signal decoder window's logic over plain records.
#include "references/time_signal_view.h"

#include <atomic>
#include <cmath>
#include <cstdio>

#include "config/config_store.h"
#include "config/sound_thread_settings.h"
#include "config/user_config.h"
#include "dsp/time_base.h"
#include "references/time_signal_decoder.h"
#include "util/date_time.h"
#include "util/debug_log.h"

namespace {

// Turns the decoder's state into the texts, colours and bar width of a view record, one display
// step at a time. A tick samples the clocks and passes them to the step, which rewrites many
// fields only when the value behind them changed. The window record remembers what was last shown,
// so both records must live on between steps. It also carries the smoothed clock differences and
// the pending set-clock request, which a later step serves.
std::atomic<bool> RefusalLogged{false};

std::string TimeOfDay(const char* pattern, double unixTime)
{
    char text[40];
    UTL_FormatDateTime(pattern, unixTime, text, sizeof text);
    return text;
}

// A big jump (a second or more) is taken at once, small changes are smoothed.
double Smooth(double smoothed, double value)
{
    // From 0, a steady 0.5 gives 0.05 and then 0.095, while a 3.0 is taken over at once.
    return std::fabs(smoothed - value) >= 1.0 ? value : 0.9 * smoothed + 0.1 * value;
}

const char* CaptionOf(int signalType)
{
    switch (signalType) {
        case DCF77_SIGNAL_UNKNOWN: return "Time Signal Decoder";
        case DCF77_SIGNAL_DCF77: return "Time Sig Decoder: DCF";
        case DCF77_SIGNAL_HBG: return "Time Sig Decoder: HBG";
        case DCF77_SIGNAL_MSF: return "Time Sig Decoder: MSF";
        default: return "Time Sig Decoder: ???";
    }
}

void ShowCalibration(T_TimeSignalWindow* w, T_TimeSignalView* view, const T_DCF77_Time& t)
{
    // Indexed by the DCF77_CAL_ codes 0 to 4, so the order must follow them.
    static const char* const kCaptions[5] = {"Start", "preparing", "Finish", "finishing", "Restart"};
    const int state = DCF77_GetCalibrationState();
    if (state != w->LastCalibrationState) {
        w->LastCalibrationState = state;
        view->CalibrationButton = state >= 0 && state < 5 ? kCaptions[state] : "Start";
    }
    if (t.updateCount == w->LastCalibrationUpdate) return;
    w->LastCalibrationUpdate = t.updateCount;
    const T_DCF77_Calibration c = DCF77_ReadCalibration();
    view->CalibrationRunSince = TimeOfDay("hh:mm:ss", c.startTime);
    view->CalibrationTimeNow = TimeOfDay("hh:mm:ss", c.latestTime);
    // Marks less than a second apart would give a zero or tiny divisor. 480000 samples over 10 s
    // show as 48000.00000000 Hz.
    if (c.latestTime - c.startTime >= 1.0) {
        char text[48];
        std::snprintf(text, sizeof text, "%.8f Hz", (c.latestCount - c.startCount) / (c.latestTime - c.startTime));
        view->TimerFrequency = text;
    }
}

void SetClock(T_TimeSignalWindow* w)
{
    // Differences are clock minus decoded time, so subtracting one takes a lead away: a clock 2.5
    // s ahead goes back by 2.5 s.
    const double internal = w->SmoothedInternalDifference;
    if (UConfig.PrimaryTimeSource == CFG_TIME_SOURCE_SAMPLE_CLOCK) {
        TIM_AudioTimeOffset.store(TIM_AudioTimeOffset.load() - internal);
    } else if (internal >= -300.0 && internal <= 300.0) {
        TIM_CounterOffset.store(TIM_CounterOffset.load() - internal);
    }
    if (TIM_SetSystemTime(TIM_GetSystemUnixTime() - w->SmoothedPcDifference) != 0) {
        w->SetClockRequest = DCF77WIN_SET_DONE;
    } else {
        // exchange returns the earlier value, so only the first refusal of a program run is
        // logged.
        if (!RefusalLogged.exchange(true)) UTL_WriteLog("SetSystemTime refused to set date and time !");
        w->SetClockRequest = DCF77WIN_SET_FAILED;
    }
    // The average describes the clock before the change; a leftover 0.5 would still count as 0.45
    // one update later.
    w->SmoothedPcDifference = 0.0;
}

void ShowClocks(T_TimeSignalWindow* w, T_TimeSignalView* view, const T_TimeSignalClocks& c, const T_DCF77_Time& t)
{
    view->PcTime = TimeOfDay("hh:mm:ss.s", c.System + TIM_LocalTimeOffset.load());
    view->ProgramTime = TimeOfDay("hh:mm:ss.s", c.Program);
    if (c.Decoded) {
        view->Time = TimeOfDay("hh:mm:ss.s", c.DecodedTime);
        // Both differences are folded: across midnight a day apart is no difference at all.
        const double d = DCF77WIN_FoldDay(std::fmod(c.System, 86400.0) - std::fmod(c.DecodedTime, 86400.0));
        w->LastRawDifference = d;
        w->SmoothedPcDifference = Smooth(w->SmoothedPcDifference, d);
        const double i = DCF77WIN_FoldDay(std::fmod(c.Program, 86400.0) - std::fmod(c.DecodedTime, 86400.0));
        w->SmoothedInternalDifference = Smooth(w->SmoothedInternalDifference, i);
        view->PcError = (d < 0.0 ? "-" : "+") + TimeOfDay("hh:mm:ss.s", std::fabs(w->SmoothedPcDifference));
        // A request stays pending through updates without a decoded time or with another decode
        // state, such as an old year.
        if (w->SetClockRequest == DCF77WIN_SET_REQUESTED && t.decodeState == DCF77_DECODE_PLAUSIBLE) SetClock(w);
    }
    // SetClock may just have changed the request, so "Setting" appears only while a request has to
    // wait.
    if (w->SetClockRequest != w->LastRequest) {
        w->LastRequest = w->SetClockRequest;
        static const char* const kCaptions[4] = {"Set Clock", "Setting", "Done", "Failed"};
        view->SetClockCaption = kCaptions[w->SetClockRequest & 3];
        view->SetClockColour = w->SetClockRequest == DCF77WIN_SET_FAILED ? DCF77WIN_FAILED : DCF77WIN_BUTTON_FACE;
    }
}

void ShowLevel(T_TimeSignalWindow* w, T_TimeSignalView* view, int windowWidth)
{
    // The floor keeps the logarithm off zero and puts silence at -100 dBFS.
    const double level = 20.0 * std::log10(std::max(DCF77_GetLongTermAmplitude(), 0.00001));
    const double width = windowWidth - 15;
    // -100 dBFS is an empty bar and 0 dBFS a full one: in a window 315 wide, -40 dBFS gives 60 *
    // 300 * 0.01 = 180. The outer max also catches windows narrower than 15.
    view->LevelWidth = static_cast<int>(std::max(0.0, std::min(width, (level + 100.0) * width * 0.01)));
    char text[32];
    std::snprintf(text, sizeof text, "%.0f dBFS", level);
    view->SignalAmplitude = text;
    // An edge turns the bar red for five steps. One that arrives meanwhile stays flagged until the
    // bar has been lime for a step, so flashes remain distinct.
    if (DCF77_Decoder.edgeFlag.load() != 0 && w->FlashCountdown == 0) {
        view->LevelColour = DCF77WIN_RED;
        w->FlashCountdown = 5;
        DCF77_Decoder.edgeFlag.store(0);
    } else if (w->FlashCountdown > 0 && --w->FlashCountdown == 0) {
        view->LevelColour = DCF77WIN_LIME;
    }
}

}  // namespace

std::string DCF77WIN_Open(T_TimeSignalWindow* window)
{
    UConfig.DCF77Active = 0;
    DCF77_ResetDecoder(&DCF77_Decoder);
    window->SetClockRequest = DCF77WIN_SET_NONE;
    window->SmoothedPcDifference = 0.0;
    window->SmoothedInternalDifference = 0.0;
    UConfig.DCF77Active = 1;
    char text[40];
    std::snprintf(text, sizeof text, "%.2f", UConfig.DCF77F_center);
    std::string s = text;
    // "#####0.##": no trailing zeros in the fraction.
    while (s.back() == '0') s.pop_back();
    // The point ended the loop, so zeros of the whole part survive: 77500.00 is "77500." here and
    // becomes "77500".
    if (s.back() == '.') s.pop_back();
    return s;
}

void DCF77WIN_Close()
{
    UConfig.DCF77Active = 0;
}

double DCF77WIN_FoldDay(double seconds)
{
    // fmod keeps the sign and leaves less than a day, so one correction is enough: 23:59:59
    // against 00:00:01 is 86398 and folds to -2.
    double d = std::fmod(seconds, 86400.0);
    if (d > 43200.0) d -= 86400.0;
    if (d < -43200.0) d += 86400.0;
    return d;
}

void DCF77WIN_Step(T_TimeSignalWindow* window, T_TimeSignalView* view, const T_TimeSignalClocks& clocks, int windowWidth)
{
    const T_DCF77_Time t = DCF77_ReadTime();
    const int type = DCF77_SignalType;
    if (type != window->LastSignalType) {
        window->LastSignalType = type;
        view->Caption = CaptionOf(type);
    }
    ShowCalibration(window, view, t);
    // The clock texts and the smoothing advance only after 0.2 s of system time; the absolute
    // value lets them go on when the clock was set back.
    if (std::fabs(clocks.System - window->LastDisplayTime) > 0.2) {
        window->LastDisplayTime = clocks.System;
        ShowClocks(window, view, clocks, t);
    }
    ShowLevel(window, view, windowWidth);
    if (t.updateCount != window->LastDateUpdate) {
        window->LastDateUpdate = t.updateCount;
        char text[32];
        if (t.decodeState == DCF77_DECODE_PLAUSIBLE) {
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
        } else {
            std::snprintf(text, sizeof text, "%s", "????" "-??" "-??");
        }
        view->Date = text;
    }
    const int confidence = DCF77_Decoder.confidence;
    if (confidence != window->LastConfidence) {
        window->LastConfidence = confidence;
        view->PhaseAccuracy = std::to_string(confidence) + "%";
    }
}

void DCF77WIN_Tick(T_TimeSignalWindow* window, T_TimeSignalView* view, int windowWidth)
{
    T_TimeSignalClocks clocks{TIM_GetSystemUnixTime(), TIM_GetCurrentUnixTime(), false, 0.0};
    clocks.Decoded = DCF77_GetDecodedTime(&clocks.DecodedTime);
    DCF77WIN_Step(window, view, clocks, windowWidth);
}

void DCF77WIN_ToggleSetClock(T_TimeSignalWindow* window)
{
    // After "Done" or "Failed" the first click only clears the state, and a second one makes a new
    // request.
    window->SetClockRequest = window->SetClockRequest == DCF77WIN_SET_NONE ? DCF77WIN_SET_REQUESTED : DCF77WIN_SET_NONE;
}

void DCF77WIN_ToggleCalibration()
{
    const int state = DCF77_GetCalibrationState();
    if (state == DCF77_CAL_OFF || state == DCF77_CAL_STOPPED) {
        DCF77_SetCalibrationState(DCF77_CAL_START);
    } else if (state == DCF77_CAL_RUNNING) {
        DCF77_SetCalibrationState(DCF77_CAL_STOP);
    } else {
        // A click while a start or stop is still pending cancels the calibration.
        DCF77_SetCalibrationState(DCF77_CAL_OFF);
    }
}

void DCF77WIN_ApplyCarrier(const std::string& text)
{
    // Only the setting changes; unlike opening the window, this does not reset the decoder.
    UConfig.DCF77F_center = CFG_StrToFloatDef(text.c_str(), UConfig.DCF77F_center);
}
