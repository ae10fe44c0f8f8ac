// The main timer's handler, the main loop's cycle (a walk of the component table's service
// steps, app/components.cpp) and the service steps of the main window's own components.
#include "app/main_loop.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/adapt_config.h"
#include "app/main_graph.h"
#include "analysis/analysis_scheduler.h"
#include "analysis/input/analysis_input.h"
#include "app/display_mouse.h"
#include "app/frequency_fields.h"
#include "app/hot_keys.h"
#include "app/command_line.h"
#include "app/engine_link.h"
#include "app/main_window_services.h"
#include "app/replay_marker_frame.h"
#include "app/rig_scope_spectra.h"
#include "app/shutdown.h"
#include "app/start_stop_menu.h"
#include "analysis/input/stream_open.h"
#include "app/time_navigation.h"
#include "app/window_procedure.h"
#include "app/splash_screen.h"
#include "app/waterfall_update.h"
#include "config/analyser_settings.h"
#include "config/audio_io_settings.h"
#include "config/general_settings.h"
#include "config/config_hooks.h"
#include "config/config_store.h"
#include "config/display_settings.h"
#include "config/machine_config.h"
#include "config/macro_settings.h"
#include "config/recorder_settings.h"
#include "config/sample_rates.h"
#include "config/spectrum_buffer_settings.h"
#include "config/user_config.h"
#include "devices/serial_ports.h"
#include "digimodes/digimode_channels.h"
#include "display/display_layout.h"
#include "display/frequency_scale.h"
#include "display/main_form_display.h"
#include "display/palettes.h"
#include "display/second_spectrogram.h"
#include "display/display_arrangement.h"
#include "display/spectrum_buffer_preview.h"
#include "display/spectrum_history.h"
#include "display/waterfall_state.h"
#include "dsp/time_base.h"
#include "engine/audio_devices.h"
#include "engine/sound_module.h"
#include "engine/sound_thread.h"
#include "media/play_list.h"
#include "app/monitor_scopes.h"
#include "instruments/watch_list.h"
#include "media/webstream.h"
#include "media/stream_log.h"
#include "platform/instance_info.h"
#include "references/gps_fix.h"
#include "references/time_signal_decoder.h"
#include "script/conditional_actions.h"
#include "script/messages.h"
#include "script/periodic_action_window.h"
#include "script/periodic_actions.h"
#include "script/interpreter_context.h"
#include "script/statements.h"
#include "util/cpu_load.h"
#include "util/crc16.h"
#include "util/date_time.h"
#include "util/error_history.h"
#include "util/inter_program_messages.h"
#include "util/qfile.h"
#include "util/text_utils.h"

// Timer1Timer is the entry for a timer tick: while start-up is counting down it runs one phase,
// later it runs one cycle of service steps through RunMainLoopCycle. The steps pass work to each
// other through shared state, above all DisplayUpdateRequests and ConfigChangeFlags: one step
// raises an entry, and the step that serves it clears it and does the work. What was last shown or
// applied is kept in the form, so that a step acts on a change and not in every cycle. Slow or
// modal work is held off by MainLoopActive and GuiBusyCount.
int32_t MainLoopCycle = 0;
int32_t TimerCallCount = 0;
// Set for the length of a cycle. Timer1Timer returns while it is set, so a step that lets timer
// messages through, such as an open question box, cannot start a second cycle inside the first.
uint8_t MainLoopActive = 0;
// A count and not a flag, so that busy sections can nest: the main loop resumes when the outermost
// one has been lowered to 0.
int32_t GuiBusyCount = 0;

void APP_RaiseGuiBusy()
{
    ++GuiBusyCount;
}

// A call without a matching raise is ignored; a negative count would be non-zero and would stop
// the main loop.
void APP_LowerGuiBusy()
{
    if (GuiBusyCount > 0) --GuiBusyCount;
}

// The form's own clock takes precedence over the system time. Code that must agree with the
// window's time has to go through here or read TimeNowUtc.
double APP_NowUtc(const T_MainWindow& form)
{
    return form.Clock.NowUtc ? form.Clock.NowUtc() : TIM_GetCurrentUnixTime();
}

// The result can be null, so callers test it before use, as AnalyseWithoutSoundThread does.
T_MainWindow* APP_MainWindow()
{
    return static_cast<T_MainWindow*>(InstanceInfo.MainWindow);
}

// The text is kept in the form as well as handed to the hook: UpdateStatusLine compares against
// it, and FlushBufferFilePeriodically reads it to put the old line back.
void APP_SetStatusLine(T_MainWindow& form, const std::string& text)
{
    form.StatusLine = text;
    if (form.Hooks.SetStatusLine) form.Hooks.SetStatusLine(text);
}

// The result is in counter ticks, not in milliseconds; it has to be set against
// form.Clock.CounterFrequency to become a time.
int64_t APP_Counter(const T_MainWindow& form)
{
    int64_t counter = 0;
    if (form.Clock.Counter) return form.Clock.Counter();
    TIM_ReadPerformanceCounter(&counter);
    return counter;
}

namespace {

bool Closing()
{
    return InstanceInfo.Closing != 0;
}

void SetCaption(T_MainWindow& form, const std::string& text)
{
    form.Caption = text;
    if (form.Hooks.SetCaption) form.Hooks.SetCaption(text);
}

void Repaint(T_MainWindow& form)
{
    if (form.Hooks.Repaint) form.Hooks.Repaint();
}

// Without a hook the answer is 2. Callers test for 1 as Yes, so a window that cannot ask behaves
// as if the user had declined.
int Ask(T_MainWindow& form, const char* caption, const char* text)
{
    return form.Hooks.AskYesNoCancel ? form.Hooks.AskYesNoCancel(caption, text) : 2;
}

// A file is analysed straight into the rings, without the sound thread.
bool AnalysingDirectly()
{
    return AudioFileParams.Mode == ANALYSIS_MODE_DIRECT && AnalysisInputFile.IsInputOpen() != 0;
}

// The recording's size (kB) and name; false when no output file or stream is open.
bool GetRecordingSize(int64_t* kilobytes, std::string* name)
{
    // Both outputs are left untouched on this return, so the caller may use them after a true
    // result only.
    if (SOUND_RecorderFile.IsOutputOpen() == 0) return false;
    *kilobytes = SOUND_RecorderFile.GetParameterByID(AUDIO_PARAM_KILOBYTES);
    char buffer[512];
    SOUND_RecorderFile.GetFileName(buffer, sizeof buffer);
    *name = buffer;
    return true;
}

}  // namespace

// --- GPS ---

void SendPositionToBearvane(T_MainWindow& form)
{
    if ((UConfig.Gps.Options & CFG_GPS_SEND_TRACK_POINTS) == 0 || AnalysingDirectly()) return;
    double lat = 0.0, lon = 0.0, masl = 0.0, kmh = 0.0;
    int32_t updateCount = 0;
    GPS_GetFix(nullptr, &lat, &lon, &masl, &kmh, &updateCount, nullptr, nullptr);
    // The update count tells a new fix from one already sent. Comparing positions instead would
    // drop the track points of a station standing still.
    if (updateCount == form.LastGpsUpdateCount) return;
    form.LastGpsUpdateCount = updateCount;
    APP_SendTrackPoint(lat, lon, masl, kmh);
}

// --- The sound engine, servers, messages and the command line ---

void ServeSoundEngine()
{
    EngineLink.Housekeeping();
}

// Commands of other programs may close this one: the cycle ends then.
T_TickResult ServeInterProgramMessages()
{
    IPC_ProcessReceivedCommands();
    return Closing() ? APP_TICK_STOP_CYCLE : APP_TICK_GO_ON;
}

// A request that meets a busy GUI stays pending and is served in a later cycle, so the resize is
// delayed and not lost.
void ServeResizeRequest(T_MainWindow& form)
{
    if (form.ResizePending != 0 && GuiBusyCount == 0 && !Closing()) {
        if (form.Hooks.FormResize) form.Hooks.FormResize();
        form.ResizePending = 0;
    }
}

// A "quit" on the command line closes the window: the cycle ends then.
T_TickResult ServeCommandLine()
{
    if (APP_ServePendingClose()) return APP_TICK_STOP_CYCLE;
    return CMDLINE_ServiceMainTimer() || Closing() ? APP_TICK_STOP_CYCLE : APP_TICK_GO_ON;
}

// A script's "click" beeps (one beep per tick, so that several are heard apart); its
// "terminate" closes the program without asking, as an unattended script expects.
T_TickResult ServeScriptRequests(T_MainWindow& form)
{
    if (CLI_BeepRequests > 0) {
        --CLI_BeepRequests;
        if (form.Hooks.Beep) form.Hooks.Beep();
    }
    if (MainWindowTerminateRequest == 0) return APP_TICK_GO_ON;
    // Cleared before the close begins, so that the same request cannot be served a second time
    // while the window is closing.
    MainWindowTerminateRequest = 0;
    APP_CloseWithoutAsking("\"terminate\" command of a script");
    return APP_TICK_STOP_CYCLE;
}

void CountDownAlertBell()
{
    SERIAL_CountDownAlertBell(APP_TIMER_INTERVAL_MS);
}

// Runs on every 4th cycle (the row's cadence); the first 40 cycles leave the thread alone.
void ResumeSuspendedSoundThread()
{
    if (MainLoopCycle > 40 && EngineLink.ThreadExists() && EngineLink.ThreadSuspended()) {
        EngineLink.ResumeThread();
    }
}

// --- The analysis input ---

// The end of an analysed file, stream or serial port, the play list's caption and the
// reconnect countdown of a broken stream.
void HandleAnalysisInputEnd(T_MainWindow& form)
{
    // A stream being opened has not ended: its worker alone touches the input meanwhile.
    const bool ended =
        !StreamOpenRunning() && IsInputFromFileStreamOrSerial() && SOUND_FileFinished.load() != 0;
    // EndHandled keeps one end of input from being handled again on each tick. While the analyser
    // is paused the end waits, and is handled once the pause is over.
    if (ended && EndHandled == 0 && AnalyserPaused == 0) {
        const bool reconnect = SOUND_InputKind.load() == SOUND_IO_STREAM &&
                               (UConfig.StreamOptions & CFG_STREAM_RECONNECT_INPUT) != 0;
        if (reconnect) {
            // The end flag may stay set while the countdown runs; without this test each tick
            // would close the input, log the message and start the ten seconds anew.
            if (ReconnectCountdown <= 0) {
                CloseAnalysisInputFile("conn reset");
                QueueStreamLogMessage(1, "Input stream broke down, auto re-connect in ~ 10 seconds...");
                // The countdown is in timer ticks: at an interval of 100 ms, 10000 / 100 gives 100
                // ticks. The lower limit of 1 prevents a division by zero.
                ReconnectCountdown = 10000 / std::max(1, MainTimerIntervalMs);
            }
        } else if (AdvancePlayListOrClose()) {
            // Set on a true result only; after a false one the same end is tried again in the next
            // cycle.
            EndHandled = 1;
        }
    }
    if (form.Hooks.RefreshPlayListWindow) form.Hooks.RefreshPlayListWindow();
    // The first test stops the decrement at 0 and below, so an idle countdown never moves. The
    // option is checked again on expiry: switching it off during the wait cancels the reconnect.
    if (ReconnectCountdown > 0 && --ReconnectCountdown <= 0 &&
        (UConfig.StreamOptions & CFG_STREAM_RECONNECT_INPUT) != 0) {
        ReconnectCountdown = -1;
        QueueStreamLogMessage(0, "Trying to reconnect");
        WEBSTREAM_ConnectRequest = 1;
    }
}

// Works through the file in passes within one timer tick. The pace decides the spectra per pass
// and whether further passes may follow until the time slice is used up.
void AnalyseWithoutSoundThread()
{
    T_Analyser& an = ANALYSER_Get(0);
    const T_DirectAnalysisPace pace = ANALYSIS_DirectAnalysisPace(MainTimerIntervalMs);
    // The timer's interval follows the pace, so code that converts milliseconds to ticks must read
    // MainTimerIntervalMs afresh, as the reconnect countdown does.
    MainTimerIntervalMs = pace.TimerIntervalMs;
    // The time slice runs on the window's counter; without a window one pass is the tick.
    const T_MainWindow* form = APP_MainWindow();
    const int64_t sliceEnd = form != nullptr ? ANALYSIS_DirectSliceEnd(APP_Counter(*form), form->Clock.CounterFrequency) : 0;
    for (;;) {
        // The time cursor is kept from before the pass, so that the test below can tell whether
        // the pass moved the analysis on; otherwise a pass without progress could repeat until the
        // slice ends.
        const long double before = an.AnalysisTime;
        // This overload takes the mode first and the number of spectra second, the reverse of the
        // one that takes a form. Both are integers, so swapped arguments would still compile.
        RunSpectrumAnalysis(ANALYSIS_MODE_DIRECT, pace.SpectraPerPass);
        // Tested after the pass, so at least one pass is made per call. The null test must stand
        // before APP_Counter, which dereferences the form.
        if (!pace.PassesUntilSliceUsed || !ANALYSIS_DirectAnalysisGoesOn(an, before) || form == nullptr ||
            APP_Counter(*form) >= sliceEnd) {
            break;
        }
    }
    ANALYSIS_EndDirectTick();
}

// --- Hot keys of the macro buttons ---

void PollHotKeys(T_MainWindow& form)
{
    APP_WatchAlwaysActiveHotKeys();
    // Without this hook the window counts as inactive and the buttons are polled. While it is
    // active the loop is skipped and the latches keep their last state.
    if (form.Hooks.IsActiveWindow && form.Hooks.IsActiveWindow()) return;
    for (int i = 0; i < APP_NUM_MACRO_BUTTONS; ++i) {
        const T_MacroDef& button = MacroButtonTable[i];
        if ((button.Options & CFG_MACRO_HOTKEY_ALWAYS) == 0 || button.Hotkey == 0) continue;
        if (APP_IsHotKeyDown(button.Hotkey)) {
            // The latch makes a press run its macro once, however many cycles the key is held;
            // releasing the key arms it again. It is set before the macro runs, so the macro
            // cannot be started again from within.
            if (form.HotKeyLatch[i] == 0) {
                form.HotKeyLatch[i] = 1;
                RunMacroForKey(form, button.Hotkey);
            }
        } else {
            form.HotKeyLatch[i] = 0;
        }
    }
}

// --- Time, scheduled, periodic and conditional actions ---

void KeepTime(T_MainWindow& form)
{
    // Any value outside 0..5 falls back to section 0, because later steps pass the section on to
    // the palette and scale functions.
    if (form.SelectedDisplaySection < 0 || form.SelectedDisplaySection > 5) form.SelectedDisplaySection = 0;
    // The time is read once here and shared through the form, so that steps using TimeNowUtc work
    // with the same moment.
    form.TimeNowUtc = APP_NowUtc(form);
    const int64_t utcSecond = static_cast<int64_t>(form.TimeNowUtc);
    // Tests for a different second and not a later one, so the label also follows a clock that was
    // set back.
    if (utcSecond != form.LastUtcSecond) {
        form.LastUtcSecond = utcSecond;
        const std::string text = UTL_TimeOfDayText(form.TimeNowUtc + TIM_LocalTimeOffset.load());
        if (form.Hooks.SetTimeNowLabel) form.Hooks.SetTimeNowLabel(text);
        PERISCED_ShowCurrentTime(text.c_str());
    }
}

void RunConditionalActionsWhenDue(T_MainWindow& form)
{
    if ((UConfig.ConditionalActions.Active & CFG_COND_ACTIONS_PERIODIC) == 0) return;
    // Time is added in whole ticks and the excess is dropped on a run: with a tick of 100 ms and
    // an interval of 250 the actions run on the third call, and counting starts again from 0.
    form.ConditionalActionsMs += APP_TIMER_INTERVAL_MS;
    if (form.ConditionalActionsMs < UConfig.ConditionalActions.EvalIntv) return;
    form.ConditionalActionsMs = 0;
    RunConditionalActions();
    PERISCED_RefreshStatusWhenVisible();
}

void ShowNextEvent(T_MainWindow& form)
{
    int seconds = PERISCED_SecondsToNextPeriodicAction();
    const int scheduled = PERISCED_SecondsToNextScheduledEvent();
    // The nearer of the two events wins, and a negative value means there is none: -1 and 40 give
    // 40, 20 and 40 give 20, and with both negative nothing is posted.
    if (scheduled >= 0 && (seconds < 0 || scheduled < seconds)) seconds = scheduled;
    if (seconds >= 1 && seconds <= 3539) {
        if (seconds == form.ShownEventSeconds) return;
        form.ShownEventSeconds = seconds;
        SpecDispCurrentStatusSlot = 3;
        char text[40];
        if (seconds < 60) {
            std::snprintf(text, sizeof text, "Event in %d sec", seconds);
        } else {
            // Minutes are rounded up: 60 seconds show as 1 min, 61 as 2 min, and the upper limit
            // of 3539 as 59 min, so the text never reaches 60.
            std::snprintf(text, sizeof text, "Event in %d min", (seconds + 59) / 60);
        }
        SPECDISP_SetStatusMessage(APP_SLOT_NEXT_EVENT, text);
    } else {
        // Forgetting the shown value makes the next countdown post its text even if it starts at
        // the same second as the last one.
        form.ShownEventSeconds = -1;
    }
}

// --- Questions on behalf of the sound thread ---

void AskAboutOverload(T_MainWindow& form)
{
    if (!EngineLink.OverloadReported() || form.OverloadQuestionOpen) return;
    // Set before the question opens, so that it cannot be asked again while it waits for an
    // answer. Within this function a Yes alone resets it.
    form.OverloadQuestionOpen = 1;
    const int answer = Ask(form, "Telvoro",
                           "The PC seems to be overloaded at the moment,\r\nor another serious problem "
                           "occurred.\r\nAudio processing has been turned off\r\nautomatically.\r\nDo you "
                           "dare to turn it on again ?\r\n");
    if (answer == 1) {
        EngineLink.ClearOverload();
        form.OverloadQuestionOpen = 0;
    } else {
        EngineLink.TerminateAndDeleteThread();
    }
}

// The answer Yes switches the process to the rate the external source needs.
void AskAboutExternalRate(T_MainWindow& form)
{
    const double requested = EngineLink.RequestedProcessRate();
    if (requested <= 0.0 || form.RateQuestionAsked) return;
    form.RateQuestionAsked = 1;
    // Both rates are rounded to whole samples for the text, and the rounded request is also the
    // rate that gets stored: 47999.6 becomes 48000.
    const long wanted = std::lround(requested);
    const long current = std::lround(EngineLink.GetNodeSampleRate(APP_NODE_L1));
    char text[400];
    std::snprintf(text, sizeof text,
                  "The process sampling rate must be changed to %ld samples/second\r\nto match the "
                  "external audio source.\n\n\rAt the moment, the audio process runs at %ld "
                  "samples/second.\n\n\rSwitch to the new sample rate now ?",
                  wanted, current);
    if (Ask(form, "Telvoro", text) == 1) {
        // The new rate goes into the configuration before the devices are asked to initialise
        // again, so that the request cannot find the old rate there.
        CFG_SetInputSampleRate(static_cast<int32_t>(wanted));
        EngineLink.RequestInitAudioDevices();
        ConfigChangeFlags |= CFG_CHANGE_ALL;
    }
}

// --- The recorder icon and the caption ---

void ShowRecorderState(T_MainWindow& form)
{
    int state = EngineLink.GetRecorderState();
    // An open output file overrides the states off and not enabled for 16 timer calls out of every
    // 32, so the icon blinks between idle and RECORDING.
    if ((state == 0 || state == 5) && SOUND_RecorderFile.IsOutputOpen() != 0 && (TimerCallCount & 0x10) != 0) state = 6;
    if (state == form.ShownRecorderState) return;
    form.ShownRecorderState = state;
    // The returned hint may point into this buffer, so the buffer has to live until the hook has
    // been called.
    char hint[64];
    const T_RecorderIcon icon = APP_RecorderIconForState(state, hint, sizeof hint);
    if (form.Hooks.ShowRecorderIcon) form.Hooks.ShowRecorderIcon(icon.Image, icon.Hint);
}

// A title from the command line or a script, and the caption put back after a temporary one.
void ServeCaption(T_MainWindow& form)
{
    if (!MainWindowCaption.empty() && MainWindowCaption != form.SavedCaption) {
        form.SavedCaption = MainWindowCaption;
        // While a temporary caption is shown, a new title is just saved; it appears when the
        // countdown below reaches its end.
        if (form.CaptionRestoreTime_ms <= 0) SetCaption(form, form.SavedCaption);
    }
    if (form.CaptionRestoreTime_ms > 0) {
        form.CaptionRestoreTime_ms -= APP_TIMER_INTERVAL_MS;
        if (form.CaptionRestoreTime_ms <= 0) SetCaption(form, form.SavedCaption);
    }
}

// --- The analysis ---

void ServeAnalysis(T_MainWindow& form)
{
    // Stands ahead of the branches, so the second spectrogram is served whether the main analyser
    // reads a file directly, listens live or is switched off.
    SCNDGRAM_ServeAnalyser(APP_Counter(form), form.Clock.CounterFrequency);
    if (AnalysingDirectly()) {
        if (AudioFileParams.Paused == 0) AnalyseWithoutSoundThread();
        return;
    }
    if (EngineLink.ThreadExists() && EngineLink.ThreadLoopExitCount() == 0) {
        EngineLink.DrainWaveSaveBuffer();
        if ((MainLoopCycle & 7) == 0) DrawMonitorScopes();
        if (UConfig.Display[0].SpectrumActive != 0) {
            // Spectra from the radio take the place of the main analyser's own: in a given cycle
            // one source or the other is served, not both.
            if ((UConfig.RigControlFlags & CFG_RIGCTRL_REMOTE_SPECTRUM) != 0) {
                ProcessRigScopeSpectra(form);
            } else {
                ScheduleSpectrumAnalysis(form);
            }
        }
    }
    std::string post;
    if (EngineLink.TakeStatusLinePost(&post)) {
        APP_SetStatusLine(form, post);
        SpecDispCurrentStatusSlot = APP_SLOT_SOUND_THREAD;
    }
}

// --- Changed settings ---

void AdaptToChangedInputRate(T_MainWindow& form)
{
    const int rate = static_cast<int>(std::lround(EngineLink.GetNodeSampleRate(APP_NODE_L1)));
    // Returns before the new rate is remembered and before the flag is cleared, so a change that
    // meets a busy GUI is taken up in a later cycle.
    if (GuiBusyCount != 0) return;
    // A deviation of up to 5 samples/s is tolerated: after 48000, a rate of 48005 changes nothing
    // and 48006 adapts. The comparison is with the rate last adapted to, so a slow drift still
    // counts once it has added up.
    if ((ConfigChangeFlags & CFG_CHANGE_ADAPT) == 0 && std::abs(rate - form.LastInputRate) <= 5)
        return;
    form.LastInputRate = rate;
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, form.TimeNowUtc, "Configuration was modified; \"adapting\"..");
    AdaptConfig(form);
    // Cleared after AdaptConfig, so that an adapt flag raised by the adapting itself does not
    // start another round in the next cycle. The other change flags are left for their own steps.
    ConfigChangeFlags &= ~CFG_CHANGE_ADAPT;
    DisplayUpdateRequests[14] = 1;
}

// Compares checksums over the raw bytes of the settings, so a changed field is noticed no matter
// which dialog, script or command wrote it, and new fields of these structures are covered without
// further code.
void CheckSettingsChecksums(T_MainWindow& form)
{
    const int32_t analyser = UTL_CRC16(&UConfig.Analyser[0], sizeof UConfig.Analyser[0]);
    if (analyser != form.AnalyserCrc) {
        form.AnalyserCrc = analyser;
        // Added as a bit, because entry 18 carries a value that ServeRearrangement passes on; a
        // plain assignment would wipe out a request already waiting there.
        DisplayUpdateRequests[18] |= 1;
        DisplayUpdateRequests[10] = 1;
        DisplayUpdateRequests[9] = 1;
        EngineLink.RequestBigBufferCheck();
    }
    const int32_t display = UTL_CRC16(&UConfig.Display[0], sizeof UConfig.Display[0]);
    if (display != form.DisplayCrc) {
        form.DisplayCrc = display;
        DisplayUpdateRequests[10] = 1;
        DisplayUpdateRequests[9] = 1;
    }
    const double calibrated = EngineLink.GetCalibratedInputRate();
    if (calibrated != form.LastCalibratedInputRate) {
        form.LastCalibratedInputRate = calibrated;
        form.RateSnapshot = static_cast<int32_t>(std::lround(EngineLink.GetNodeSampleRate(APP_NODE_L1)));
        form.DivisorSnapshot = UConfig.SampleRateDivisor;
    }
}

// --- Display requests ---

void WatchDigimodeFrequencies(T_MainWindow& form)
{
    for (int channel = 0; channel < 4; ++channel) {
        const double frequency = DIGIMODE_GetDecoderFrequency(channel);
        if (frequency != form.LastDigimodeFrequency[channel]) {
            form.LastDigimodeFrequency[channel] = frequency;
            DisplayUpdateRequests[9] = 1;
        }
    }
}

// The later display steps of the cycle work with this capacity.
void ReadBufferCapacity(T_CycleState& cycle)
{
    cycle.BufferCapacity = SpectrumBuffer.GetCapacity();
}

void ServeRearrangement()
{
    if (DisplayUpdateRequests[18] == 0) return;
    // The value is copied and the entry cleared before the work, so a request raised during the
    // arranging survives for the next cycle.
    const int request = DisplayUpdateRequests[18];
    DisplayUpdateRequests[18] = 0;
    SPECDISP_GetFreqScaleSize(&MainFormDisplay);
    SPECDISP_ArrangeDisplay(request);
    DisplayUpdateRequests[9] = 1;
    DisplayUpdateRequests[10] = 1;
    if ((UConfig.Display[0].DrawingOptions & CFG_DRAW_NO_REDRAW_ON_CHANGE) == 0) SPECDISP_RequestWaterfallRestart(0);
    DisplayUpdateRequests[14] = 1;
}

void ServeFrequencyRequests(T_MainWindow& form)
{
    if (UConfig.StartDigitalFilter != form.LastStartDigitalFilter ||
        UConfig.DigitalFilterBypass != form.LastDigitalFilterBypass) {
        // The current values are remembered at once, so one change of the filter asks for a single
        // redraw of the scale.
        form.LastStartDigitalFilter = UConfig.StartDigitalFilter;
        form.LastDigitalFilterBypass = UConfig.DigitalFilterBypass;
        DisplayUpdateRequests[9] = 1;
    }
    FollowRadioVfo(form);
    // True on cycles 3, 19, 35 and so on, which limits the request to the radio to one in 16
    // cycles.
    if ((MainLoopCycle & 15) == 3 && MConfig.CtrlProtocol != 0) SERIAL_RequestRadioParameter(51);
    // Served ahead of entry 9, so that a scale update requested while the controls are set can
    // still be done in this same call.
    if (DisplayUpdateRequests[14] != 0) {
        DisplayUpdateRequests[14] = 0;
        UpdateFreqScaleControls(form, form.SelectedDisplaySection, 0);
    }
    if (form.FreqScaleClickCountdown > 0) --form.FreqScaleClickCountdown;
    if (DisplayUpdateRequests[9] != 0) {
        DisplayUpdateRequests[9] = 0;
        // The ranges are limited first, because the scale is then drawn from them.
        SPECDISP_LimitFrequencyRanges();
        SPECDISP_UpdateFrequencyScale(&MainFormDisplay, 1);
        if (form.Hooks.ImagesChanged) form.Hooks.ImagesChanged();
    }
}

void ShowSelectedSection(T_MainWindow& form)
{
    if (form.SelectedDisplaySection == form.ShownSection) return;
    form.ShownSection = form.SelectedDisplaySection;
    UpdateFreqScaleControls(form, form.ShownSection, 0);
    const int s = form.ShownSection;
    std::string caption = "Color Palette";
    const bool perChannel = UConfig.Display[0].ChnIndividualContrast != 0 ||
                            SPECDISP_IsSectionVisible(0, 1) || SPECDISP_IsSectionVisible(0, 4);
    if (perChannel) {
        // Section 4 has its own name; the others are numbered from 1, so section 0 reads "Color
        // Palette [Ch 1]".
        if (s == 4) {
            caption = "Color Palette [Correl]";
        } else {
            caption = "Color Palette [Ch " + std::to_string(s + 1) + "]";
        }
    }
    if (form.Hooks.SetColorGroupCaption) form.Hooks.SetColorGroupCaption(caption);
    SPECDISP_DrawColourLegend(&form.ColorLegendImage, 0, SPECDISP_GetPaletteIndex(0, s));
}

void ServeViewRequests(T_MainWindow& form)
{
    // The jump comes first, so that a scroll bar update it asks for can be served by the lines
    // below in the same cycle.
    JumpToRequestedTime(form);
    if (DisplayUpdateRequests[16] != 0) {
        DisplayUpdateRequests[16] = 0;
        if (form.Hooks.UpdateTimeScrollBar) form.Hooks.UpdateTimeScrollBar();
        SpectrumBufferPreview.UpdateMarker();
    }
    if (DisplayUpdateRequests[15] != 0) {
        DisplayUpdateRequests[15] = 0;
        RedrawCompassImage(form);
    }
    if (DisplayUpdateRequests[8] != 0) {
        DisplayUpdateRequests[8] = 0;
        SPECDISP_RestartWaterfall(&WaterfallStates[0]);
        SpectrumBufferPreview.PrepareUpdate(2);
    }
}

void ServeGraphAndPreview(T_MainWindow& form, T_CycleState& cycle)
{
    const int32_t capacity = cycle.BufferCapacity;
    // The marker frame is drawn on its own when no waterfall redraw took place; after a redraw,
    // entry 12 is not looked at here.
    if (!RedrawWaterfallFromBuffer(form)) {
        if (DisplayUpdateRequests[12] != 0) {
            DisplayUpdateRequests[12] = 0;
            ShowMarkerFrame(&MainFormDisplay, &MainFormDisplay.MarkerRange, 4);
        }
    }
    ShowReplayMarkerFrame(form);
    if (form.GraphHoldTimeMs > 0) {
        form.GraphHoldTimeMs -= APP_TIMER_INTERVAL_MS;
        // On expiry the held graph is requested, and the block below serves it in the same call.
        // With a tick of 100 ms, a hold time of 250 goes to 150, 50 and -50, so the graph is drawn
        // on the third call.
        if (form.GraphHoldTimeMs <= 0) DisplayUpdateRequests[11] = 1;
    }
    if (DisplayUpdateRequests[11] != 0) {
        DisplayUpdateRequests[11] = 0;
        APP_DrawSpectrumGraph(form, CurrentSpectra[0], CurrentSpectra[1]);
    }
    // PreviewRequestTime holds the moment of the first new line since the last drawing and is
    // negative when there is none. Waiting 5 seconds from there gathers many lines into one update
    // of the preview.
    if (UConfig.PeriodicUpdateOvw > 0 && form.PreviewRequestTime > 0.0 &&
        form.TimeNowUtc - form.PreviewRequestTime > 5.0) {
        SpectrumBufferPreview.UpdateMarker();
        SpectrumBufferPreview.PrepareUpdate(TimeScrollOffset == 0 ? 1 : 0);
        form.LastBufferCapacity = capacity;
    }
    if (SpectrumBufferPreview.NeedsDrawing() && (!form.Hooks.IsBottomPanelVisible || form.Hooks.IsBottomPanelVisible())) {
        SpectrumBufferPreview.Draw(100);
        // The request is withdrawn after the drawing alone, so a preview that could not be drawn
        // because the panel is hidden stays due.
        form.PreviewRequestTime = -1.0;
    }
    if (capacity != form.LastBufferCapacity) {
        form.LastBufferCapacity = capacity;
        DisplayUpdateRequests[16] = 1;
    }
}

// --- The status texts ---

// A card that did not open keeps its message on the status line until something else runs: the
// file being read or the recording being written then takes the line over, so that it shows
// the current job (and a click on it acts on that job).
static void ShowJobOverDeviceFailure(int jobSlot)
{
    if (SpecDispCurrentStatusSlot == APP_SLOT_SOUND_THREAD && SOUND_InputOpenFailed.load() != 0) {
        SpecDispCurrentStatusSlot = jobSlot;
    }
}

void PostStatusTexts(T_MainWindow& form)
{
    double position = 0.0;
    std::string inputName;
    std::string outputName;
    int64_t outputKb = 0;
    // Reading a file takes precedence: with an input position available, the recording's size is
    // not shown.
    if (GetAnalysisInputPosition(&position, &inputName)) {
        const int64_t seconds = static_cast<int64_t>(position);
        // The position is compared in whole seconds, so the texts are built at most once per
        // second of the file and not in each cycle.
        if (seconds != form.ShownFileSeconds) {
            form.ShownFileSeconds = seconds;
            char text[40];
            if (seconds <= 60) {
                std::snprintf(text, sizeof text, "%ld sec", static_cast<long>(seconds));
            } else {
                UTL_FormatTimeOfDay(static_cast<double>(seconds), text, ':', sizeof text);
            }
            char line[64];
            std::snprintf(line, sizeof line, "Read %s", text);
            SPECDISP_SetStatusMessage(APP_SLOT_FILE_POSITION, line);
            // A lifetime of 0 means the text does not expire, because AgeStatusMessages passes
            // over such slots.
            SpecDispStatusLifetimeMs[APP_SLOT_FILE_POSITION] = 0;
            char shortName[81];
            UTL_ShortenText(shortName, QFILE_GetFileNameWithoutPath(inputName.c_str()), 80, 70);
            SPECDISP_SetStatusMessage(APP_SLOT_FILE_NAME, shortName);
            SpecDispStatusLifetimeMs[APP_SLOT_FILE_NAME] = 0;
        }
        ShowJobOverDeviceFailure(APP_SLOT_FILE_POSITION);
    } else if (GetRecordingSize(&outputKb, &outputName)) {
        if (outputKb != form.ShownLoggedKb) {
            form.ShownLoggedKb = outputKb;
            char line[64];
            std::snprintf(line, sizeof line, "Logging %ld kB", static_cast<long>(outputKb));
            SPECDISP_SetStatusMessage(APP_SLOT_LOGGED_SIZE, line);
            SPECDISP_SetStatusMessage(APP_SLOT_LOGGED_NAME, outputName.c_str());
        }
        ShowJobOverDeviceFailure(APP_SLOT_LOGGED_SIZE);
    }
    SPECDISP_SetStatusMessage(APP_SLOT_ANALYSER_PAUSED, AnalyserPaused != 0 ? "Analyzer paused" : nullptr);
}

// For an unknown state the hint points into the caller's buffer, which must outlive the returned
// icon; the known states return literals and leave the buffer untouched. Image is -1 for an
// unknown state.
T_RecorderIcon APP_RecorderIconForState(int state, char* hintBuffer, int size)
{
    switch (state) {
        case 0: return {0, "Recoder off"};
        case 1: return {1, "Recorder waiting for trigger"};
        case 2: return {2, "triggered, RECORDING"};
        case 3: return {3, "post-trigger phase, RECORDING"};
        case 4: return {0, "triggered, BUT NOT RECORDING"};
        case 5: return {0, "Recoder not enabled"};
        case 6: return {2, "RECORDING"};
        case 7: return {0, "(file) ERROR"};
        default:
            std::snprintf(hintBuffer, static_cast<size_t>(size), "Recorder: status %d ??", state);
            return {-1, hintBuffer};
    }
}

void AgeStatusMessages()
{
    for (int slot = 0; slot < SPECDISP_STATUS_SLOTS; ++slot) {
        int32_t& lifetime = SpecDispStatusLifetimeMs[slot];
        // Zero and below mean no expiry. A positive lifetime counts down in milliseconds, and at
        // its end the text is emptied, so that the rotation in UpdateStatusLine skips the slot.
        if (lifetime <= 0) continue;
        lifetime -= APP_TIMER_INTERVAL_MS;
        if (lifetime <= 0) {
            SpecDispStatusText[slot][0] = '\0';
            lifetime = 0;
        }
    }
}

// Must choose by the same rule as UpdateStatusLine: a forced slot of 1 to 15 goes first, and any
// other value leaves the choice to the rotation.
int APP_StatusLineSlot(const T_MainWindow& form)
{
    const int forced = SpecDispCurrentStatusSlot;
    return forced >= 1 && forced <= 15 ? forced : form.StatusShownSlot;
}

void UpdateStatusLine(T_MainWindow& form)
{
    int slot = SpecDispCurrentStatusSlot;
    const bool forced = slot >= 1 && slot <= 15;
    if (!forced) {
        slot = form.StatusShownSlot;
        if ((MainLoopCycle & 63) == 63) {
            // The search begins behind the slot now shown and ends with that slot itself: with 3
            // shown and 4 and 5 empty, 6 is next. A sole text therefore stays, and if all are
            // empty the slot does not change.
            for (int step = 1; step <= SPECDISP_STATUS_SLOTS; ++step) {
                const int candidate = (form.StatusShownSlot + step) % SPECDISP_STATUS_SLOTS;
                if (SpecDispStatusText[candidate][0] != '\0') {
                    slot = candidate;
                    break;
                }
            }
            form.StatusShownSlot = slot;
        }
    } else if (SpecDispStatusText[slot][0] == '\0') {
        // A forced slot that has run empty gives up its precedence. The line keeps its text for
        // this call, and the rotation takes over from the next.
        SpecDispCurrentStatusSlot = 0;
        return;
    }
    // A forced slot holds a message the user must read (why a file could not be opened, a
    // stopped sound thread): it is shown whole. The rotating texts are cut to what the control
    // panel's width leaves, at a word boundary when one lies near the end.
    char text[SPECDISP_STATUS_TEXT_SIZE];
    if (forced) {
        std::snprintf(text, sizeof text, "%s", SpecDispStatusText[slot]);
    } else {
        // An unknown width counts as 80 characters. The upper limit leaves one place in the buffer
        // for the terminating zero.
        const int32_t width = std::clamp(form.StatusTextWidth > 0 ? form.StatusTextWidth : 80, 1,
                                         SPECDISP_STATUS_TEXT_SIZE - 1);
        UTL_ShortenText(text, SpecDispStatusText[slot], width, std::max(width - 10, 0));
    }
    if (form.StatusLine != text) APP_SetStatusLine(form, text);
}

// --- Optional work: only in cycles within their deadline, and every 32nd cycle ---

void CheckDecimalSeparator(T_MainWindow& form)
{
    const lconv* numbers = std::localeconv();
    // The locale applies to the whole process, and the C library's number formatting and parsing
    // follow it: with a comma as separator, text such as "1.5" would no longer be read as one
    // number.
    if (numbers != nullptr && numbers->decimal_point != nullptr && numbers->decimal_point[0] != '.') {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, form.TimeNowUtc,
                                "\"Something\" has set the decimal separator to '%c' ?!!", numbers->decimal_point[0]);
        std::setlocale(LC_NUMERIC, "C");
    }
}

// Every 80th optional pass counts towards the periodic reopening of the buffer file.
void FlushBufferFilePeriodically(T_MainWindow& form)
{
    // The sub-counter runs from 0 to 79 and counts at 0. With PeriodicallySave at 2, passes 1 and
    // 81 count and the file is reopened on the second of them; after that it takes 160 passes each
    // time.
    if (form.FlushSubCounter == 0 && MConfig.PeriodicallySave > 0) {
        if (++form.FlushCounter >= MConfig.PeriodicallySave) {
            form.FlushCounter = 0;
            const std::string previous = form.StatusLine;
            APP_SetStatusLine(form, "FlushBuffer");
            // Reopening the file holds up the main thread, so the window is repainted first;
            // otherwise the notice would not be seen before it is replaced again.
            Repaint(form);
            SpectrumBuffer.ReopenFile();
            APP_SetStatusLine(form, previous);
        }
    }
    form.FlushSubCounter = (form.FlushSubCounter + 1) % 80;
}

void ReportStoppedSoundThread()
{
    const int exits = EngineLink.ThreadLoopExitCount();
    if (exits > ShownThreadExitCount && !AnalysingDirectly() &&
        SpecDispCurrentStatusSlot != APP_SLOT_SOUND_THREAD) {
        // The count is remembered only when the message is posted, so a stop that occurs during
        // direct analysis or behind a forced message is reported later.
        ShownThreadExitCount = exits;
        SPECDISP_SetStatusMessage(APP_SLOT_SOUND_THREAD, "Audio Thread Stopped");
    }
}

void ShowAcquisitionState(T_MainWindow& form)
{
    if (AcquisitionPercent != form.ShownAcquisition) {
        form.ShownAcquisition = AcquisitionPercent;
        // A negative value means that the ring has held a full FFT's worth: the "ok" text goes
        // away after 5 seconds, while a percentage stays until the next value replaces it.
        if (AcquisitionPercent < 0) {
            SPECDISP_SetStatusMessage(APP_SLOT_ACQUISITION, "Acquisition ok");
            SpecDispStatusLifetimeMs[APP_SLOT_ACQUISITION] = 5000;
        } else {
            char text[40];
            std::snprintf(text, sizeof text, "Acquisition: %d %%", AcquisitionPercent);
            SPECDISP_SetStatusMessage(APP_SLOT_ACQUISITION, text);
            SpecDispStatusLifetimeMs[APP_SLOT_ACQUISITION] = 0;
        }
    }
}

void ServeConfigDialogRequests()
{
    if ((ConfigChangeFlags & CFG_CHANGE_DIALOG_FFT_INFO) != 0) {
        CFGDLG_ShowFftInfoWhenVisible();
        // Just the served bit is cleared, and it is cleared even if the dialog had nothing to
        // show.
        ConfigChangeFlags &= ~CFG_CHANGE_DIALOG_FFT_INFO;
    }
    if ((ConfigChangeFlags & CFG_CHANGE_DIALOG_CONTROLS) != 0) {
        CFGDLG_UpdateControlsWhenVisible();
        ConfigChangeFlags &= ~CFG_CHANGE_DIALOG_CONTROLS;
    }
}

void StepPlotter(T_MainWindow& form)
{
    if (!AnalysingDirectly() && EngineLink.ThreadExists() && !EngineLink.ThreadSuspended()) {
        const int32_t flags = UConfig.WatchListAndPlotter.Flags;
        // A paused analyser stops the plotter only when the settings tie the two together. A
        // plotter set to scroll with the spectrum is not stepped here at all.
        const bool pausedSkip = (flags & CFG_WATCH_STOP_WITH_ANALYSER) != 0 && AnalyserPaused != 0;
        if (!pausedSkip && (flags & CFG_WATCH_SCROLL_WITH_SPECTRUM) == 0)
            WATCH_PlotterStepWhenVisible(form.TimeNowUtc);
    }
}

void HideMovingCursorText(T_MainWindow& form)
{
    if (form.Hooks.HideMovingCursorTextOutside) form.Hooks.HideMovingCursorTextOutside();
}

// --- Every 32nd cycle ---

void MeasureCpuLoad(T_MainWindow& form)
{
    const double load = UTL_GetCpuLoad();
    // A negative load means no measurement, and the last figure stays. Adding 0.5 rounds to the
    // nearest percent: 0.256 gives 26.
    if (load >= 0.0) form.CpuUsagePercent = static_cast<int32_t>(load * 100.0 + 0.5);
}

void Timer1Timer(T_MainWindow& form)
{
    ++TimerCallCount;
    // The counter wraps to 255 and not to 0, so that tests for the first cycles, such as the one
    // for more than 40 in ResumeSuspendedSoundThread, do not come true again later.
    if (++MainLoopCycle > 16383) MainLoopCycle = 255;
    if (form.InitCountdown > 0 && !Closing()) {
        --form.InitCountdown;
        char text[40];
        std::snprintf(text, sizeof text, "init timer = %d", form.InitCountdown);
        SplashScreen_SetText(nullptr, text);
        // The phase is the countdown after the decrement: a countdown of 3 runs phase 2, and phase
        // 0 is the last. No service step runs on such a tick.
        RunStartupPhase(form, form.InitCountdown);
        return;
    }
    // A tick that arrives here too early is dropped and not made up for. MainLoopCycle has already
    // advanced by then, so a step tied to certain cycle numbers can miss a turn.
    if (GuiBusyCount != 0 || Closing() || MainLoopActive != 0) return;
    RunMainLoopCycle(form);
}

void RunMainLoopCycle(T_MainWindow& form)
{
    MainLoopActive = 1;
    const int64_t start = APP_Counter(form);
    const int64_t frequency = form.Clock.CounterFrequency > 0 ? form.Clock.CounterFrequency : 1;
    T_CycleState cycle;
    // The deadline is in counter ticks, 50 ms ahead for a timer interval below 100 ms and
    // otherwise 100 ms: at a frequency of 10000000 that is 500000 or 1000000 ticks after the
    // start.
    cycle.Deadline = start + (APP_TIMER_INTERVAL_MS < 100 ? frequency / 20 : frequency / 10);
    APP_RunServiceSteps(APP_Components(), form, cycle);
    MainLoopActive = 0;
}
