// The main window's waterfall update and redraw from the spectrum buffer (the waterfall's own
// work: display/main_waterfall.h), the graph of a spectrum and the user dB offset.
#include "app/waterfall_update.h"

#include "analysis/analyser.h"
#include "app/display_mouse.h"
#include "app/main_window.h"
#include "app/main_window_services.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "display/main_waterfall.h"
#include "script/interpreter_context.h"

namespace {

// What the waterfall's update and redraw use of the main window.
T_MainWaterfallView MainWaterfallView(T_MainWindow& form)
{
    // The view is put together anew for each call and holds addresses of the form's own members,
    // so drawing state written through it lands in the form. It must not be kept longer than the
    // form lives.
    T_MainWaterfallView view;
    view.WaterfallImage = &form.WaterfallImage;
    view.WaterfallBitmaps = form.WaterfallBitmaps;
    view.SpectrumPlotImage = &form.SpectrumPlotImage;
    view.GraphSpectrumTime = &form.GraphSpectrumTime;
    view.LastDrawnBufferIndex = &form.LastDrawnBufferIndex;
    view.LastDrawnLine = &form.LastDrawnLine;
    view.RedrawLinesPerCall = &form.RedrawLinesPerCall;
    // ReadWaterfallLineSpectra hands over this same array, so spectra read earlier can't be
    // counted on after another read or a redraw.
    view.ReadSpectra = WaterfallReadSpectra;
    view.EventLog = &SpecEventLog;
    view.TimeScrollOffset = TimeScrollOffset;
    view.MarkerFrameActive = MarkerFrameOnWaterfallActive();
    view.Counter = &form.Clock.Counter;
    view.CounterFrequency = form.Clock.CounterFrequency;
    view.ImagesChanged = &form.Hooks.ImagesChanged;
    view.SetTimeViewLabel = &form.Hooks.SetTimeViewLabel;
    return view;
}

}  // namespace

QImage* APP_HiddenWaterfallBitmap(T_MainWindow& form)
{
    return SPECDISP_HiddenWaterfallBitmap(MainWaterfallView(form));
}

QImage* APP_ShownWaterfallBitmap(T_MainWindow& form)
{
    return SPECDISP_ShownWaterfallBitmap(MainWaterfallView(form));
}

int ReadWaterfallLineSpectra(uint64_t* index, T_SPECTRUM** out, int maxOut)
{
    return SPECDISP_ReadWaterfallLineSpectra(WaterfallReadSpectra, index, out, maxOut);
}

void UpdateWaterfallFromBuffer(T_MainWindow& form, int n)
{
    SPECDISP_UpdateMainWaterfall(MainWaterfallView(form), n);
}

bool RedrawWaterfallFromBuffer(T_MainWindow& form)
{
    return SPECDISP_RedrawMainWaterfall(MainWaterfallView(form));
}

void RefreshUserDbOffset(T_MainWindow& form, bool force)
{
    const double now = form.TimeNowUtc;
    // With the last evaluation at 100, times from 99.9 to 101 return here. A later time evaluates
    // again, and so does a clock set back by more than 0.1, which would otherwise block the update
    // until it caught up.
    if (!force && now >= form.LastUserDbOffsetTime - 0.1 && now <= form.LastUserDbOffsetTime + 1.0) return;
    // Noted before the evaluation, so an expression that gives no usable value is also tried only
    // once per interval.
    form.LastUserDbOffsetTime = now;
    double value = CLI_EvalNumericText(6, UConfig.Display[0].UserDbOffset, 0.0);
    // A value out of range is dropped, not clamped: 250 gives 0, while 200 is kept.
    if (value < -200.0 || value > 200.0) value = 0.0;
    // Both analysers' new spectra carry the offset.
    for (int a = 0; a < ANALYSER_COUNT; ++a) ANALYSER_Get(a).UserDbOffset = value;
}

void APP_DrawSpectrumGraph(T_MainWindow& form, const T_SPECTRUM* a, const T_SPECTRUM* b)
{
    SPECDISP_DrawMainSpectrumGraph(MainWaterfallView(form), a, b);
}

double GetDisplayChannelCentreFreq(int display, int channel)
{
    // A bad display or channel number falls back to 0 instead of failing, so the caller gets a
    // frequency in any case; display 2 with channel 3 reads channel 3 of display 0.
    if (display < 0 || display > 1) display = 0;
    if (channel < 0 || channel > 5) channel = 0;
    const T_DisplayChannelConfig& section = UConfig.Display[display].Section[channel];
    // The middle of the section's range: 1000 to 2000 gives 1500.
    return (section.FreqMin + section.FreqMax) / 2.0;
}
