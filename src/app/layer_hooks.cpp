// The wiring of the layers. The build links this file into every program of the core (the
// program itself, the tests, the benchmarks and the fuzz targets), outside the app library, so
// that its installation below always runs: no program can use a lower layer whose hooks to the
// components above it are missing. Each hook is connected to what the lower layer called
// directly before it had hooks, so every call keeps its effect.
#include "app/layer_hooks.h"

#include <atomic>

#include "app/main_graph.h"
#include "app/command_line.h"
#include "app/engine_link.h"
#include "app/display_mouse.h"
#include "app/frequency_fields.h"
#include "app/main_window_services.h"
#include "app/playlist_section.h"
#include "app/shutdown.h"
#include "app/splash_screen.h"
#include "app/start_stop_menu.h"
#include "app/window_procedure.h"
#include "config/color_df_settings.h"
#include "config/config_hooks.h"
#include "config/machine_config.h"
#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "devices/receiver_rates.h"
#include "devices/rig_control.h"
#include "devices/serial_ports.h"
#include "devices/sound_device_plugins.h"
#include "digimodes/digimode_channels.h"
#include "digimodes/digimode_hooks.h"
#include "analysis/analyser_queries.h"
#include "analysis/analyser.h"
#include "display/display_hooks.h"
#include "display/display_layout.h"
#include "analysis/long_term_average.h"
#include "analysis/input/analysis_input.h"
#include "analysis/input/analysis_input_hooks.h"
#include "display/display_arrangement.h"
#include "display/waterfall_annotations.h"
#include "display/waterfall_state.h"
#include "engine/fft_filter_hooks.h"
#include "dsp/sample_ring.h"
#include "dsp/time_base.h"
#include "engine/circuit_nodes.h"
#include "engine/circuit_switching.h"
#include "engine/engine_hooks.h"
#include "engine/node_rates.h"
#include "engine/sound_module.h"
#include "engine/sound_chunks.h"
#include "engine/sound_thread.h"
#include "engine/tap_points.h"
#include "display/spectrum_frequencies.h"
#include "display/spectrum_buffer.h"
#include "app/window_registry.h"
#include "instruments/watch_list.h"
#include "instruments/tds_acquisition.h"
#include "engine/circuit_node_lists.h"
#include "engine/trigger_times.h"
#include "media/server/audio_stream_output.h"
#include "media/server/audio_stream_server.h"
#include "media/server/export.h"
#include "media/server/http_images.h"
#include "media/server/web_receiver.h"
#include "media/server/web_receiver_audio.h"
#include "script/interpreter.h"
#include "script/script_hooks.h"
#include "util/util_hooks.h"

namespace {

void InstallUtilHooks()
{
    // Start-up and shut-down progress of the engine and the displays.
    UTL_Hooks.ShowStartupProgress = [](const char* text) { SplashScreen_SetText(nullptr, text); };
    UTL_Hooks.ShowCloseProgress = ShowCloseProgress;
    UTL_Hooks.HideStartupProgress = SplashScreen_Hide;
    UTL_Hooks.ShowMessage = APP_ShowMessageBox;
    // The error history's clock and debug window.
    UTL_Hooks.CurrentUnixTime = TIM_GetCurrentUnixTime;
    // Called from whichever thread logs an error, while the debug window may change the flag.
    UTL_Hooks.AutoOpenErrorWindow = [] { return std::atomic_ref<int32_t>(MConfig.AutoOpenErrorWindow).load() != 0; };
    // The inter-program commands.
    UTL_Hooks.ExecuteInterpreterLine = [](const char* text) {
        T_CLI_Context* context = CLI_GetContext(CLI_KIND_INTER_PROGRAM, text);
        CLI_ExecuteLine(context);
        CLI_ReleaseContext(context);
    };
    UTL_Hooks.HandleForwardedArgument = [](const char* argument) {
        SPECDISP_HandleCommandLineArg(CMDLINE_FORWARDED, 0, argument);
    };
    UTL_Hooks.PrintTrafficLine = [](const char* line) {
        if ((UConfig.Interpreter.MsgDisplay & CFG_MSG_INTER_APPLICATION) != 0) {
            CLI_PrintTimedMessage(15, 0, "%s", line);
        }
    };
    UTL_Hooks.CopyDataWindowProc = CopyDataWindowProc;
    UTL_Hooks.EvaluateToText = [](const char* expression, char* text, int size) {
        CLI_EvaluateToText(expression, text, size);
    };
}

void InstallConfigHooks()
{
    CFG_Hooks.GuessBitEncoding = DIGIMODE_GuessBitEncoding;
    CFG_Hooks.PerseusSampleRate = PERSEUS_SampleRateForRateIndex;
    CFG_Hooks.SdrIqSampleRate = SDRIQ_SampleRateForRateIndex;
    CFG_Hooks.PluginInputSampleRate = SOUND_DeviceInputSampleRate;
    CFG_Hooks.DisplaySectionPixels = SPECDISP_GetSectionSize;
    CFG_Hooks.LoadPlaylist = APP_LoadPlaylistSection;
    CFG_Hooks.SavePlaylist = APP_SavePlaylistSection;
}

void InstallScriptHooks()
{
    CLI_Hooks.SettingsLoaded = TakeOverLoadedSettings;
    CLI_Hooks.UpdateSampleRates = SOUND_UpdateSampleRates;
    CLI_Hooks.FreeLongTermAverages = [] {
        for (int channel = 0; channel < CLI_LTA_CHANNELS; ++channel) {
            CLI_FreeLongTermAverage(channel);
        }
    };
    RigCtrl_MessageHook = [](const char* text) { LogRigCtrlMessage("%s", text); };
}

void InstallEngineHooks()
{
    FFTFILT_Hooks.RedrawFrequencyScale = [] { DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1; };
    SOUND_Hooks.SetStatusMessage = [](int slot, bool makeCurrent, const char* text) {
        SPECDISP_SetStatusMessage(slot | (makeCurrent ? SPECDISP_STATUS_MAKE_CURRENT : 0), text);
    };
    SOUND_Hooks.RestartWaterfall = [] {
        DisplayUpdateRequests[SPECDISP_REQ_RESTART_WATERFALL] = 1;
    };
    SOUND_Hooks.WebReceiverClients = [] { return static_cast<int>(OWRX_ConnectedClients); };
    SOUND_Hooks.WebReceiverAudio = OWRX_EnterAudio;
    SOUND_Hooks.AudioViaTcpSamples = AudioViaTCP_EnterSamples;
    SOUND_Hooks.StreamOutputLog = STREAMOUT_Log;
    SOUND_Hooks.StreamOutputStart = STREAMOUT_Start;
}

void InstallDigimodeHooks()
{
    DIGIMODE_Hooks.GetInputSampleRate = [] { return SOUND_InputSampleRate.load(); };
    DIGIMODE_Hooks.GetChunkSize = [] { return static_cast<int>(AllocdChunkSize.load()); };
    DIGIMODE_Hooks.SetInputOutputEnabled = SOUND_SetInputOutputEnabled;
    DIGIMODE_Hooks.SoundCardInAndOut = [] {
        const int32_t out = SOUND_OutputKind.load();
        return SOUND_InputKind.load() == SOUND_IO_ADC && (out == SOUND_IO_DAC || out == SOUND_IO_AUDIOIO);
    };
    DIGIMODE_Hooks.UpdateFftInputSources = SOUND_UpdateFftInputSources;
    DIGIMODE_Hooks.ScheduleLineAction = SERIAL_ScheduleAction;
    DIGIMODE_Hooks.ToBasebandFreq = [](double frequency, int mode) {
        return CLI_ToBasebandFreq(0, 0, frequency, mode);
    };
    DIGIMODE_Hooks.RemoveFreqOffset = [](double frequency) { return CLI_RemoveFreqOffset(0, frequency); };
    DIGIMODE_Hooks.ShowMessage = [](const char* text) { APP_ShowMessageBox(text, "Telvoro"); };
    DIGIMODE_Hooks.ShowWindow = [](int number) { ShowWindowByNumber(number, 0); };
}

void InstallDisplayHooks()
{
    SPECDISP_Hooks.UpdateFreqScaleControls = [] { APP_RefreshFreqControls(); };
    SPECDISP_Hooks.ShowMarkerFrame = ShowMarkerFrame;
    SPECDISP_Hooks.PlaceDisplayImages = [] {
        T_MainWindow* form = APP_MainWindow();
        if (form != nullptr && form->Hooks.PlaceSpectrumImages) form->Hooks.PlaceSpectrumImages();
    };
    SPECDISP_Hooks.SelectSection = [](int section) {
        if (T_MainWindow* form = APP_MainWindow()) form->SelectedDisplaySection = section;
    };
}

// The analysers use the engine through the main window's engine link, which tests replace by a
// fake engine.
void InstallAnalyserHooks()
{
    ANALYSER_Engine.RebuildRings = [](int mask) {
        if (EngineLink.InitBigBuffers) EngineLink.InitBigBuffers(mask);
    };
    ANALYSER_Engine.GetComponentState = [](int component) { return EngineLink.GetComponentState(component); };
    ANALYSER_Engine.SetComponentState = [](int component, int state) { EngineLink.SetComponentState(component, state); };
    ANALYSER_Engine.NextTriggerTime = [](double afterTime) { return EngineLink.GetNextTriggerTime(afterTime); };
}

// What the analysis input shows of itself, and what a new input resets in the main window.
void InstallAnalysisInputHooks()
{
    static_assert(ANALYSIS_INPUT_STATUS_WIDTH == SPECDISP_STATUS_TEXT_SIZE - 1);
    INPUT_Hooks.SetStatusLifetime = [](int slot, int32_t ms) {
        SpecDispStatusLifetimeMs[slot & SPECDISP_STATUS_SLOT_MASK] = ms;
    };
    INPUT_Hooks.FrequencyRangeChanged = [] {
        APP_RefreshFreqControls();
        DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
    };
    INPUT_Hooks.WaterfallLines = [] { return DisplayImageHeight[0]; };
    INPUT_Hooks.InsertWaterfallText = SPECDISP_InsertWaterfallText;
    INPUT_Hooks.DirectAnalysisBegins = [] {
        ANALYSER_Get(0).ReadIndex = 0;
        WaterfallStates[0].LineCounter = 0;
    };
    INPUT_Hooks.NewInputTaken = [] {
        RestartAveraging();
        TimeScrollOffset = 0;
    };
    INPUT_Hooks.SendTrackPoint = APP_SendTrackPoint;
}

// The time-domain scope's view of the engine's rates, trigger times and circuit.
void InstallScopeHooks()
{
    TDS_Hooks.ChainSampleRate = [] { return SOUND_DecimatedSampleRate.load(); };
    TDS_Hooks.NodeSampleRate = SOUND_GetNodeSampleRate;
    TDS_Hooks.CalibratedNodeSampleRate = SOUND_GetCalibratedNodeSampleRate;
    TDS_Hooks.NextTriggerTime = SOUND_GetNextTriggerTime;
    TDS_Hooks.CheckSourceNode = CIRCUIT_CheckSourceNode;
}

// The web server's legend and compass images start from the main window's pictures.
void InstallHttpImageHooks()
{
    HTTPIMG_Hooks.LegendPicture = []() -> const QImage* {
        const T_MainWindow* form = APP_MainWindow();
        return form != nullptr ? &form->ColorLegendImage : nullptr;
    };
    HTTPIMG_Hooks.CompassPicture = []() -> const QImage* {
        const T_MainWindow* form = APP_MainWindow();
        return form != nullptr ? &form->Compass.Bitmap : nullptr;
    };
}

}  // namespace

void APP_InstallLayerHooks()
{
    InstallUtilHooks();
    InstallConfigHooks();
    InstallScriptHooks();
    InstallEngineHooks();
    InstallDigimodeHooks();
    InstallDisplayHooks();
    InstallAnalyserHooks();
    InstallAnalysisInputHooks();
    InstallScopeHooks();
    InstallHttpImageHooks();
}

namespace {

// Dynamic initialisation of this file: before main, and after the hook records, which are
// constant-initialised.
[[maybe_unused]] const bool kLayerHooksInstalled = (APP_InstallLayerHooks(), true);

}  // namespace
