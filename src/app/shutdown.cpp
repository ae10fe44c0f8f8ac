// The shut-down sequence: FormClose and the exit steps that the component table
// (app/components.cpp) runs in their order. The configuration is saved before the sound engine
// is stopped, so a sound thread that hangs cannot cost the user's settings; and when the thread
// does not stop, nothing that it may still use (devices, sample rings, FFT filters, the
// spectrum buffer) is freed under it: the process ends soon after and the system takes it all
// back.
#include "app/shutdown.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "analysis/analyser.h"
#include "analysis/spectrum_processing.h"
#include "app/main_graph.h"
#include "analysis/input/analysis_input.h"
#include "app/colour_controls.h"
#include "app/command_line.h"
#include "app/engine_link.h"
#include "app/file_analysis_commands.h"
#include "app/integrity_check.h"
#include "app/main_form.h"
#include "app/window_registry.h"
#include "app/main_window.h"
#include "app/main_window_services.h"
#include "app/splash_screen.h"
#include "config/config_store.h"
#include "config/data_folders.h"
#include "config/machine_config.h"
#include "config/side_files.h"
#include "config/user_config.h"
#include "devices/serial_ports.h"
#include "digimodes/digimode_channels.h"
#include "engine/sound_thread.h"
#include "display/palettes.h"
#include "display/spectrum_buffer_preview.h"
#include "display/spectrum_display_unit.h"
#include "display/spectrum_graph.h"
#include "display/spectrum_history.h"
#include "instruments/watch_list.h"
#include "media/play_list.h"
#include "dsp/cross_correlator.h"
#include "dsp/dsp_maths.h"
#include "engine/fft_filter_setup.h"
#include "media/server/http_server.h"
#include "media/server/ip_block_lists.h"
#include "platform/instance_info.h"
#include "references/freq_calibrator.h"
#include "references/gps_fix.h"
#include "references/time_signal_decoder.h"
#include "script/conditional_action_events.h"
#include "script/conditional_actions.h"
#include "script/interpreter_context.h"
#include "util/crc16.h"
#include "util/debug_log.h"
#include "util/error_history.h"
#include "util/inter_program_messages.h"
#include "util/memory.h"
#include "util/palette_files.h"

namespace {

void Status(T_MainWindow& form, const char* text)
{
    APP_SetStatusLine(form, text);
    if (form.Hooks.Repaint) form.Hooks.Repaint();
}

void Repaint(T_MainWindow& form)
{
    if (form.Hooks.Repaint) form.Hooks.Repaint();
}

void SaveConfiguration(T_MainWindow& form)
{
    if (PaletteModified != 0) {
        ShowCloseProgress("Saving color palette");
        GRAF_SavePaletteFile(CFG_ResolvePaletteFile(UConfig.Display[0].Section[0].WaterColorPalette).c_str(),
                             &SpecDispUserPalettes[0]);
        PaletteModified = 0;
    }
    UConfig.DCF77Active = APP_ChildFormVisible(CHILD_TIME_SIGNAL_DECODER) ? 1 : 0;
    const uint32_t crc = static_cast<uint32_t>(UTL_CRC16(&MConfig, sizeof MConfig));
    if (crc != MConfigSavedCrc) {
        MConfigSavedCrc = crc;
        MConfigModified = 1;
    }
    if (MConfigModified != 0) {
        ShowCloseProgress("Saving machine config");
        CFG_SaveConfig(form.MachineConfigFile.c_str(), CFG_MACHINE_SECTIONS);
    }
    ShowCloseProgress("Saving config data");
    if (AudioPlayList.Count < 2) AudioPlayList.PlaylistName[0] = '\0';
    CFG_SaveConfig(form.UserConfigFile.c_str(), 22);
    if (AudioPlayList.PlaylistName[0] != '\0' && AudioPlayList.Modified != 0) {
        ShowCloseProgress("Saving audio file playlist");
        PLAYLIST_SaveToFile(&AudioPlayList, AudioPlayList.PlaylistName);
    }
    if (StreamInfoChanged != 0) {
        ShowCloseProgress("Saving audio device info");
        CFG_SaveStreamInfoCache();
        StreamInfoChanged = 0;
    }
}

}  // namespace

// --- Exit steps, in the order of the shut-down ---

void StopHttpServer()
{
    HTTPSRV_Stop();
    HTTPAPP_SaveAutoBlacklist();
}

void RaiseTerminatingEvent()
{
    TerminatingEvent = 1;
}

// A last pass of the conditional actions, which now see the terminating event.
void RunFinalConditionalActions(T_MainWindow& /*form*/)
{
    if (UConfig.ConditionalActions.Active != 0) {
        RunConditionalActions();
        // What the actions handed to the sound thread is taken before it is stopped: the thread
        // acknowledges by finishing its pass (at most 200 ms are waited for).
        SOUND_WaitUntilThreadIdle(200);
    }
}

// From here on the first macro button shows the steps of the shut-down.
void PrepareCloseProgress(T_MainWindow& form)
{
    if (form.Hooks.ClearMacroButtonCaptions) form.Hooks.ClearMacroButtonCaptions();
    Status(form, "TERMINATING 1");
}

// The next start starts the sound thread when it runs now. A file analysis is not a settings
// change: a direct one (the File menu's, or a script's "wave.play") stops the thread for its own
// run, and the command line's files start it when it was off; the setting then stays as it was.
void RememberSoundThread()
{
    const bool directAnalysis = AudioFileParams.Mode == ANALYSIS_MODE_DIRECT || ClosedAnalysisWasDirect != 0;
    if (directAnalysis && !EngineLink.ThreadExists()) return;
    if (CommandLineRequests.SoundThreadStartedForFiles != 0) return;
    UConfig.StartSoundThread = EngineLink.ThreadExists() ? 1 : 0;
}

void SaveFilterPluginParams(T_ShutdownState& state)
{
    if (state.Saving) {
        FFTFILT_SavePluginParams(0);
        FFTFILT_SavePluginParams(1);
    }
}

void CloseAnalysisInputForExit()
{
    CloseAnalysisInputFile("shutdown");
}

void CloseChildWindows(T_MainWindow& /*form*/, T_ShutdownState& state)
{
    if (state.Saving) SaveWindowStates();
    ShowCloseProgress("Closing child forms..");
    CloseChildForms();
}

void CloseReceivers(T_ShutdownState& state)
{
    ShowCloseProgress("Closing SDR-IQ..");
    // Whether a receiver's panel was open is kept, so that the next start opens it again.
    if (state.Saving) UConfig.ReceiverPanelPosition.Visible = APP_ChildFormVisible(CHILD_SDR_IQ_PANEL) ? 1 : 0;
    APP_DestroyChildForm(CHILD_SDR_IQ_PANEL);
    ShowCloseProgress("Closing PERSEUS..");
    if (state.Saving && APP_ChildFormVisible(CHILD_PERSEUS_PANEL)) UConfig.ReceiverPanelPosition.Visible = 1;
    APP_DestroyChildForm(CHILD_PERSEUS_PANEL);
}

void CloseWatchWindows()
{
    ShowCloseProgress("Closing watch/plot forms..");
    WATCH_ClosePlotFile();
}

void SwitchPttOff()
{
    SERIAL_SetPTT(0);
}

void SaveConfigurationOnExit(T_MainWindow& form, T_ShutdownState& state)
{
    if (state.Saving) SaveConfiguration(form);
}

// Stops the sound thread, then the engine. When the thread did not stop, AudioStopped stays
// false and the later steps leave what the thread may use alone.
void TerminateAudio(T_MainWindow& form, T_ShutdownState& state)
{
    Status(form, "TERMINATING 2");
    ShowCloseProgress("Terminating audio thread");
    Repaint(form);
    if (!EngineLink.TerminateAndDeleteThread()) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_SEVERE, 0, -1,
                                "Audio thread did not stop; its buffers and devices are left to the system");
        state.AudioStopped = false;
        return;
    }
    EngineLink.TerminateAll();
    Status(form, "TERMINATING 3");
    ShowCloseProgress("Unloading filter plugins");
    Repaint(form);
    FFTFILT_CloseAll();
    Correlator.FreeBuffers();
    state.AudioStopped = true;
}

void TerminateInterpreter()
{
    ShowCloseProgress("Terminating CLI");
    CLI_Exit();
}

void CloseSpectrumBuffer(T_MainWindow& form, T_ShutdownState& state)
{
    Status(form, "TERMINATING 4");
    ShowCloseProgress("Closing buffers");
    SPECDISP_ShowCentredText(&form.TimescaleImage, "Closing spectrum buffer, please wait.");
    if (form.Hooks.ImagesChanged) form.Hooks.ImagesChanged();
    Repaint(form);
    // The overview keeps the form's image and the buffer: it lets go of both here.
    SpectrumBufferPreview.Init(nullptr);
    if (state.AudioStopped) {
        MainSpectrumBuffer = nullptr;
        SpectrumBuffer.FreeAll();
    }
    if (state.Saving) {
        ShowCloseProgress("Saving event-log");
        SpecEventLog.SaveToFile(nullptr);
    }
}

void CloseSerialPorts(T_MainWindow& form)
{
    Status(form, "TERMINATING 5");
    ShowCloseProgress("Closing I/O-port driver");
    SERIAL_Exit();
}

void DestroyCommWindow()
{
    ShowCloseProgress("Destroying COMM window");
    IPC_DestroyCommWindow();
}

void DeleteWorkingSpectra()
{
    ShowCloseProgress("Deleting SPECTRUM objects");
    MainWindow_DeleteWorkingSpectra();
}

void FreeInputBuffers(T_MainWindow& /*form*/)
{
    ShowCloseProgress("Deleting other buffers");
    for (int a = 0; a < ANALYSER_COUNT; ++a) ANALYSER_Get(a).FreeBuffers();
}

void ClearEventLog()
{
    SpecEventLog.Clear();
}

void ShowCloseProgress(const char* step)
{
    T_MainWindow* form = APP_MainWindow();
    if (InstanceInfo.Closing == 0 || form == nullptr) return;
    if (form->Hooks.SetMacroButtonCaption0) form->Hooks.SetMacroButtonCaption0(step);
    Repaint(*form);
    if (InstanceInfo.SplashVisible != 0) SplashScreen_SetText("Terminating Telvoro ...", step);
}

bool FormCloseQuery(T_MainWindow& form)
{
    if (MConfig.ConfirmExit == 0 || form.ExitWithoutAsking != 0) return true;
    if (!form.Hooks.AskYesNoCancel) return true;
    return form.Hooks.AskYesNoCancel("Closing Telvoro",
                                     "If not exported or saved as file yet,\n you will lose the buffered "
                                     "spectrogram !\n\nClick 'Yes' if you really want to quit.") == 1;
}

namespace {

std::string g_pendingCloseReason;  // a close asked for before the main window existed
bool g_closePending = false;

}  // namespace

void APP_CloseWithoutAsking(const char* reason)
{
    T_MainWindow* form = APP_MainWindow();
    if (form == nullptr) return;
    if (reason != nullptr && UTL_IsLogOpen()) UTL_WriteLog("Closing: %s", reason);
    form->ExitWithoutAsking = 1;
    CloseMainWindow();
}

void APP_CloseWhenPossible(const char* reason)
{
    if (T_MainWindow* form = APP_MainWindow()) {
        g_closePending = false;
        form->ClosingOnSignal = 1;
        APP_CloseWithoutAsking(reason);
        return;
    }
    g_closePending = true;
    g_pendingCloseReason = reason != nullptr ? reason : "";
}

bool APP_ServePendingClose()
{
    T_MainWindow* form = APP_MainWindow();
    if (!g_closePending || form == nullptr) return false;
    g_closePending = false;
    form->ClosingOnSignal = 1;
    const std::string reason = g_pendingCloseReason;
    APP_CloseWithoutAsking(reason.c_str());
    return true;
}

void FormClose(T_MainWindow& form)
{
    if (form.FormClosed != 0) return;
    form.FormClosed = 1;
    const bool saving = form.ExitWithoutSaving == 0;
    APP_CheckIntegrity('m', __LINE__);
    InstanceInfo.Closing = 1;
    SplashScreen_Open();
    char caption[40];
    if (InstanceInfo.InstanceNr > 0) {
        std::snprintf(caption, sizeof caption, "Closing Telvoro [%d]", InstanceInfo.InstanceNr + 1);
    } else {
        std::snprintf(caption, sizeof caption, "Closing Telvoro");
    }
    SplashScreen_SetCaption(caption);
    SplashScreen_SetText(nullptr, "Beginning to close ....");
    T_ShutdownState state;
    state.Saving = saving;
    APP_RunExitSteps(APP_Components(), form, state);
    if (DSP_MathErrorCount.load() > 0) {
        UTL_WriteLog("Warning: %d floating point / math errors were detected.", DSP_MathErrorCount.load());
    }
    ShowCloseProgress("FormClose done");
    Repaint(form);
    APP_CheckIntegrity('m', __LINE__);
    SplashScreen_Hide();
    SplashScreen_ReleaseInstanceMutex();
}
