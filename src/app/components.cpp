// The component table and its walks. The rows stand in the order of start-up; each row names
// its steps and gives the ranks that place its service step in the main-loop cycle and its exit
// step in the shut-down (see app/components.h for why the three orders differ). A step is a
// module's own function, written beside its module, unless it works on the main window: then it
// is a step of the window written beside its walk: start-up steps in main_form.cpp and
// startup_phases.cpp, service steps in main_loop.cpp, exit steps in shutdown.cpp.
#include "app/components.h"

#include <algorithm>
#include <type_traits>

#include "analysis/direction_finder.h"
#include "app/adapt_config.h"
#include "analysis/input/analysis_input.h"
#include "app/audio_message_input.h"
#include "app/colour_controls.h"
#include "app/file_analysis_commands.h"
#include "app/macro_buttons.h"
#include "app/marker_frame_zoom.h"
#include "app/main_form.h"
#include "app/main_loop.h"
#include "app/main_window_layout.h"
#include "app/freq_scale_popup.h"
#include "app/readout_cursors.h"
#include "app/saved_files.h"
#include "app/shutdown.h"
#include "analysis/input/stream_open.h"
#include "app/window_registry.h"
#include "app/window_script_objects.h"
#include "devices/winamp_host.h"
#include "media/stream_log.h"
#include "devices/asio_wrap.h"
#include "devices/serial_ports.h"
#include "devices/rig_script.h"
#include "display/frequency_list.h"
#include "app/capture_script.h"
#include "display/display_script_objects.h"
#include "digimodes/digimode_channels.h"
#include "digimodes/digimode_script.h"
#include "display/sdr_script.h"
#include "display/spectrum_player.h"
#include "display/spectrum_replay.h"
#include "display/spectrum_script_functions.h"
#include "display/spectrum_display_unit.h"
#include "engine/fft_filter_setup.h"
#include "dsp/fft_plan_cache.h"
#include "dsp/reassigned_spectrum.h"
#include "media/sdr_program_link.h"
#include "media/webstream_script.h"
#include "media/server/audio_stream_resource.h"
#include "media/server/audio_stream_server.h"
#include "media/server/audio_stream_output.h"
#include "media/server/export.h"
#include "media/server/http_server.h"
#include "media/server/web_receiver.h"
#include "engine/circuit_script.h"
#include "engine/stream_input_log.h"
#include "engine/generator_script.h"
#include "engine/meter_script.h"
#include "references/calibrator_script.h"
#include "references/gps_clock_sync.h"
#include "references/gps_script.h"
#include "references/time_signal_script.h"
#include "instruments/tds_script.h"
#include "script/delay_line_blanker_script.h"
#include "script/conditional_actions.h"
#include "script/macro_button_command.h"
#include "app/fft_filter_script_handler.h"
#include "script/periodic_actions.h"
#include "script/settings_script_handler.h"
#include "script/system_commands.h"
#include "util/debug_window.h"
#include "util/socket_module.h"

namespace {

// A cycle past its deadline still does its optional work on every 32nd cycle.
constexpr int32_t OPTIONAL_CATCH_UP_MASK = 31;
constexpr int32_t OPTIONAL_CATCH_UP_CYCLE = 15;

// The steps keep their natural signatures (with or without the window, the cycle's or the
// shut-down's state, with or without a result); these adapters give the table one signature
// for each kind of step. A service step ends the cycle only by returning APP_TICK_STOP_CYCLE.
// A module's service step that works with the time takes it as its one argument, the UTC
// seconds of the main loop's clock (T_MainWindow::TimeNowUtc); only a step declared with
// exactly that signature is handed it.
template <auto Step>
void InitAdapter(T_MainWindow& form)
{
    if constexpr (std::is_invocable_v<decltype(Step), T_MainWindow&>) {
        Step(form);
    } else {
        Step();
    }
}

template <auto Step>
T_TickResult ServiceAdapter([[maybe_unused]] T_MainWindow& form, [[maybe_unused]] T_CycleState& cycle)
{
    const auto call = [&] {
        using F = decltype(Step);
        if constexpr (std::is_invocable_v<F, T_MainWindow&, T_CycleState&>) {
            return Step(form, cycle);
        } else if constexpr (std::is_invocable_v<F, T_MainWindow&>) {
            return Step(form);
        } else if constexpr (std::is_invocable_v<F, T_CycleState&>) {
            return Step(cycle);
        } else if constexpr (std::is_same_v<F, void (*)(double)>) {
            return Step(form.TimeNowUtc);
        } else {
            return Step();
        }
    };
    if constexpr (std::is_same_v<decltype(call()), T_TickResult>) {
        return call();
    } else {
        call();
        return APP_TICK_GO_ON;
    }
}

template <auto Step>
void ExitAdapter([[maybe_unused]] T_MainWindow& form, [[maybe_unused]] T_ShutdownState& state)
{
    using F = decltype(Step);
    if constexpr (std::is_invocable_v<F, T_MainWindow&, T_ShutdownState&>) {
        Step(form, state);
    } else if constexpr (std::is_invocable_v<F, T_MainWindow&>) {
        Step(form);
    } else if constexpr (std::is_invocable_v<F, T_ShutdownState&>) {
        Step(state);
    } else {
        Step();
    }
}

// Builds one row: Row("name").Init<Step>(when).Serve<Step>(rank).Exit<Step>(rank).
struct Row : T_AppComponent {
    constexpr explicit Row(const char* name) { Name = name; }

    template <auto Step>
    constexpr Row& Init(int at)
    {
        InitAt = at;
        InitStep = &InitAdapter<Step>;
        return *this;
    }
    // Every cycle.
    template <auto Step>
    constexpr Row& Serve(int rank)
    {
        TickRank = rank;
        ServiceStep = &ServiceAdapter<Step>;
        return *this;
    }
    // Every `cycles`-th cycle (a power of two), on the cycles whose low bits equal `phase`.
    template <auto Step>
    constexpr Row& ServeEvery(int rank, int32_t cycles, int32_t phase)
    {
        Serve<Step>(rank);
        Cadence.Mask = cycles - 1;
        Cadence.Value = phase;
        return *this;
    }
    // Optional work: dropped in a cycle past its deadline, but for every 32nd cycle.
    template <auto Step>
    constexpr Row& ServeWhenTimeAllows(int rank)
    {
        Serve<Step>(rank);
        Cadence.Optional = true;
        return *this;
    }
    template <auto Step>
    constexpr Row& Exit(int rank)
    {
        ExitRank = rank;
        ExitStep = &ExitAdapter<Step>;
        return *this;
    }
};

constexpr int IN_CONSTRUCTOR = APP_INIT_IN_CONSTRUCTOR;
constexpr int IN_FORM_CREATE = APP_INIT_IN_FORM_CREATE;

// clang-format off
constexpr T_AppComponent Components[] = {
    // --- Started in the window's constructor ---
    Row("ASIO wrapper").Init<InitAsioWrapper>(IN_CONSTRUCTOR).Exit<AsioWrap_Exit>(250),
    // Their panels refresh themselves on their own timer while they are visible.
    Row("SDR-IQ and Perseus").Init<CreateReceiverDevices>(IN_CONSTRUCTOR).Exit<CloseReceivers>(130),
    Row("sound device").Init<CreateSoundDevice>(IN_CONSTRUCTOR),

    // --- Started in FormCreate ---
    Row("sockets").Init<[](T_MainWindow& form) { WSOCK_Init(&form); }>(IN_FORM_CREATE).Exit<WSOCK_Exit>(210),
    Row("stream server").Init<STREAMSRV_ClearLog>(IN_FORM_CREATE).Serve<AudioViaTCP_Serve>(265).Exit<STREAMSRV_Stop>(90),
    Row("DDE").Init<InitDde>(IN_FORM_CREATE),
    // Its exit closes the time-signal decoder's window with the export window.
    Row("export").Init<EXPORT_Init>(IN_FORM_CREATE).Exit<CloseTimeSignalDecoderAndExport>(190),
    Row("conditional actions").Init<ResetConditionalActionsPeriod>(IN_FORM_CREATE).Serve<RunConditionalActionsWhenDue>(200).Exit<RunFinalConditionalActions>(30),
    Row("stream log").Init<APP_ClearStreamLog>(IN_FORM_CREATE).Serve<SOUND_ServeStreamLog>(110),
    Row("digimodes").Init<InitDigimodes>(IN_FORM_CREATE).ServeEvery<WatchDigimodeFrequencies>(290, 16, 5).Exit<DIGIMODE_Exit>(120),
    Row("reassigned spectrum").Init<RASP_Init>(IN_FORM_CREATE).Exit<RASP_Exit>(230),
    // FFTW wisdom before the first analyser and filter plan their sizes; written back after the
    // last transform, with the other side files.
    Row("FFT plans").Init<FFTPLAN_Init>(IN_FORM_CREATE).Exit<FFTPLAN_Exit>(335),
    // Loading also starts the interpreter (its exit is the row "interpreter"), sets the macro
    // buttons' defaults and starts the time base.
    Row("configuration").Init<LoadConfiguration>(IN_FORM_CREATE).Exit<SaveConfigurationOnExit>(170),
    // Knows the files this run may save once the configuration has named them; its exit step
    // comes last, after every save.
    Row("saved files").Init<RemoveStaleTemporaryFiles>(IN_FORM_CREATE).Serve<ShowSaveFailures>(365).Exit<ReportSaveFailuresOnExit>(340),
    // Scripts and "cfg." arguments of the command line reach the settings by name.
    Row("settings script object").Init<CFG_RegisterScriptHandler>(IN_FORM_CREATE),
    Row("digimode script objects").Init<DIGIMODE_RegisterScriptHandlers>(IN_FORM_CREATE),
    Row("delay-line blanker script object").Init<ENB_RegisterScriptHandler>(IN_FORM_CREATE),
    Row("FFT filter script object").Init<FFTFILT_RegisterScriptHandler>(IN_FORM_CREATE),
    Row("calibrator script objects").Init<SRCAL_RegisterScriptHandlers>(IN_FORM_CREATE),
    Row("GPS script objects").Init<GPS_RegisterScriptHandlers>(IN_FORM_CREATE),
    Row("time-signal script object").Init<DCF77_RegisterScriptHandler>(IN_FORM_CREATE),
    Row("SDR program link script object").Init<SVC_RegisterScriptHandler>(IN_FORM_CREATE),
    Row("export script object").Init<EXPORT_RegisterScriptHandler>(IN_FORM_CREATE),
    Row("system script objects").Init<CLI_RegisterSystemHandlers>(IN_FORM_CREATE),
    Row("rig control script objects").Init<SERIAL_RegisterScriptHandlers>(IN_FORM_CREATE),
    Row("SDR script object").Init<SPECDISP_RegisterSdrScriptHandler>(IN_FORM_CREATE),
    Row("meter script objects").Init<SOUND_RegisterMeterScriptHandlers>(IN_FORM_CREATE),
    Row("stream input script object").Init<WEBSTREAM_RegisterScriptHandler>(IN_FORM_CREATE),
    Row("periodic action script object").Init<PERISCED_RegisterScriptHandler>(IN_FORM_CREATE),
    Row("conditional actions script object").Init<CA_RegisterScriptHandler>(IN_FORM_CREATE),
    Row("macro button script object").Init<CLI_RegisterButtonHandler>(IN_FORM_CREATE),
    Row("circuit script objects").Init<CIRCUIT_RegisterScriptHandlers>(IN_FORM_CREATE),
    Row("generator script object").Init<GENERATOR_RegisterScriptHandler>(IN_FORM_CREATE),
    Row("capture script object").Init<SPECDISP_RegisterCaptureHandler>(IN_FORM_CREATE),
    Row("spectrum functions").Init<CLI_RegisterSpectrumFunctions>(IN_FORM_CREATE),
    Row("display script objects").Init<SPECDISP_RegisterScriptObjects>(IN_FORM_CREATE),
    Row("main window script objects").Init<APP_RegisterWindowScriptObjects>(IN_FORM_CREATE),
    Row("time-domain scope script object").Init<TDS_RegisterScriptHandler>(IN_FORM_CREATE),
    Row("compass display").Init<InitCompassDisplay>(IN_FORM_CREATE).Exit<CDF_Exit>(310),
    Row("spectrum display").Init<InitSpectrumDisplay>(IN_FORM_CREATE).Exit<SPECDISP_Exit>(300),
    // The engine mixes the replay of stored spectra into its output from here on.
    Row("spectrum player").Init<SPECDISP_RegisterSpectrumPlayer>(IN_FORM_CREATE),
    Row("watch window").Init<InitWatchWindow>(IN_FORM_CREATE).ServeWhenTimeAllows<StepPlotter>(470).Exit<CloseWatchWindows>(140),
    Row("GPS decoder").Init<InitGpsDecoder>(IN_FORM_CREATE).Serve<GPS_SynchroniseSystemClock>(30),
    Row("serial ports").Init<InitSerialPorts>(IN_FORM_CREATE).Serve<SERIAL_ServeActionRequests>(90).Exit<CloseSerialPorts>(240),
    Row("working spectra").Init<CreateWorkingSpectra>(IN_FORM_CREATE).Exit<DeleteWorkingSpectra>(280),
    Row("reference spectrum").Init<LoadReferenceSpectrum>(IN_FORM_CREATE),
    Row("Perseus compensation").Init<LoadReceiverCompensation>(IN_FORM_CREATE),
    Row("sound engine").Init<InitSoundEngine>(IN_FORM_CREATE).Serve<ServeSoundEngine>(10).Exit<TerminateAudio>(180),
    Row("generator").Init<InitGenerator>(IN_FORM_CREATE),
    Row("window layout").Init<ResetWindowLayout>(IN_FORM_CREATE),
    Row("frequency list").Init<LoadFrequencyList>(IN_FORM_CREATE).Exit<FREQLIST_Free>(320),
    Row("frequency markers").Init<CreateFrequencyMarkers>(IN_FORM_CREATE).ServeWhenTimeAllows<UpdateFrequencyMarkers>(440),
    Row("colour palettes").Init<LoadPalettes>(IN_FORM_CREATE).ServeWhenTimeAllows<RefreshPaletteControls>(480),
    Row("waterfall").Init<InitWaterfallStates>(IN_FORM_CREATE),
    Row("input buffers").Init<ClearInputBuffers>(IN_FORM_CREATE).Exit<FreeInputBuffers>(290),
    Row("zoom history").Init<ResetZoomHistory>(IN_FORM_CREATE),
    // Placed before the window first shows; its place is taken before the settings are saved.
    Row("main window place").Init<RestoreMainWindowLayout>(IN_FORM_CREATE).Exit<SaveMainWindowLayout>(105),
    Row("display area and help").Init<InitDisplayAreaAndHelp>(IN_FORM_CREATE),
    // The COMM window itself is made by the constructor, before the first command-line pass.
    Row("inter-program messages").Init<InitInterProgramMessages>(IN_FORM_CREATE).Serve<ServeInterProgramMessages>(50).Exit<DestroyCommWindow>(270),

    // --- Started in the count-down phases of the main timer ---
    Row("sound device, if still missing").Init<CreateSoundDevice>(7),
    Row("message handlers").Init<RedirectMessageHandlers>(6),
    Row("window border and menus").Init<ApplyHiddenBorderAndMenus>(5).Serve<ServeResizeRequest>(70),
    Row("sound thread").Init<CreateSoundThread>(5).ServeEvery<ResumeSuspendedSoundThread>(170, 4, 3).Exit<RememberSoundThread>(50),
    Row("child windows").Init<ShowStartupChildWindows>(4).ServeWhenTimeAllows<FreeClosedChildForms>(400).Exit<CloseChildWindows>(110),
    Row("spectrum buffer").Init<OpenSpectrumBuffer>(3).Serve<ReadBufferCapacity>(300).Exit<CloseSpectrumBuffer>(220),
    Row("network").Init<RunNetworkSelfTest>(2),
    Row("HTTP server").Init<StartHttpServer>(2).Serve<HTTPSRV_OnTimer>(60).Exit<StopHttpServer>(10),
    Row("audio via IP").Init<StopAudioViaTcpServer>(2),
    Row("Winamp plug-ins").Init<ScanWinampPlugins>(2).Exit<WPH_Exit>(260),
    Row("settings adaptation").Init<AdaptConfig>(2).Serve<AdaptToChangedInputRate>(270),
    Row("child window layout").Init<RestoreWindowStates>(2),
    Row("action events").Init<ResetActionEvents>(1).Exit<RaiseTerminatingEvent>(20),
    Row("end of initialisation").Init<ShowEndOfInitialisation>(0),
    Row("FFT filters").Init<FFTFILT_ApplyConfig>(0).Exit<SaveFilterPluginParams>(60),
    Row("menu text").Init<ShowMenuText>(0),
    Row("digimode terminals").Init<StartVisibleTerminals>(0),
    Row("configured streams").Init<StartConfiguredStreams>(0),
    Row("stream output at start").Init<STREAMOUT_StartIfConfigured>(0),
    Row("stream server at start").Init<STREAMSRV_StartIfConfigured>(0),

    // --- Only served in the main loop, or only taken down at shut-down ---
    Row("Bearvane position").Serve<SendPositionToBearvane>(40),
    Row("command line").Serve<ServeCommandLine>(80),
    Row("script requests").Serve<ServeScriptRequests>(85),
    Row("web stream requests").Serve<ServiceWebStreamRequests>(100),
    // A stream opened on a worker is finished here; the program's end waits for its worker.
    Row("stream open").Serve<ServiceStreamOpen>(105).Exit<WaitForStreamOpen>(95),
    Row("error history window").Serve<DEBUG_ServeOpenWindowRequest>(120),
    Row("audio messages").Serve<AUDIOMSG_FindReceivingWindow>(130),
    Row("audio-message input").Serve<ServeAudioMessageInput>(135).Exit<APP_CloseAudioMessageInput>(175),
    Row("analysis input").Serve<HandleAnalysisInputEnd>(140).Exit<CloseAnalysisInputForExit>(100),
    Row("sound thread after direct analysis").Serve<ResumeSoundThreadAfterDirectAnalysis>(145),
    Row("macro hot keys").Serve<PollHotKeys>(150),
    Row("alert bell").Serve<CountDownAlertBell>(160),
    Row("clock").Serve<KeepTime>(180),
    Row("scheduled actions").Serve<PERISCED_RunDueActions>(190),
    Row("next event").Serve<ShowNextEvent>(210),
    Row("overload question").Serve<AskAboutOverload>(220),
    Row("external rate question").Serve<AskAboutExternalRate>(230),
    Row("recorder").Serve<ShowRecorderState>(240).Exit<StopRecording>(70),
    Row("caption").Serve<ServeCaption>(250),
    Row("analysis").Serve<ServeAnalysis>(260),
    Row("settings checksums").Serve<CheckSettingsChecksums>(280),
    Row("display arrangement").Serve<ServeRearrangement>(310),
    Row("frequency scale").Serve<ServeFrequencyRequests>(320),
    Row("colour controls").Serve<ShowSelectedSection>(330),
    Row("view requests").Serve<ServeViewRequests>(340),
    Row("graph and preview").Serve<ServeGraphAndPreview>(350),
    Row("status messages").Serve<AgeStatusMessages>(360),
    Row("status texts").ServeEvery<PostStatusTexts>(370, 16, 15),
    Row("status line").ServeEvery<UpdateStatusLine>(380, 16, 15),
    Row("decimal separator").ServeWhenTimeAllows<CheckDecimalSeparator>(390),
    Row("buffer file flush").ServeWhenTimeAllows<FlushBufferFilePeriodically>(410),
    Row("sound thread report").ServeWhenTimeAllows<ReportStoppedSoundThread>(420),
    Row("acquisition").ServeWhenTimeAllows<ShowAcquisitionState>(430),
    Row("macro buttons").ServeWhenTimeAllows<UpdateMacroButtons>(450),
    Row("configuration dialog").ServeWhenTimeAllows<ServeConfigDialogRequests>(460),
    Row("cursor readout").ServeWhenTimeAllows<CountDownCursorReadout>(490),
    Row("moving cursor text").ServeWhenTimeAllows<HideMovingCursorText>(500),
    Row("web receiver").ServeEvery<OWRX_Service>(520, 32, 5),
    Row("CPU load").ServeEvery<MeasureCpuLoad>(530, 32, 5),
    Row("close progress").Exit<PrepareCloseProgress>(40),
    Row("stream output").Exit<STREAMOUT_Stop>(80),
    Row("transmitter").Exit<SwitchPttOff>(150),
    Row("spectrum replay").Exit<CloseSpectrumReplayWindow>(160),
    Row("interpreter").Exit<TerminateInterpreter>(200),
    // Loaded with the spectrum buffer, saved when that closes, emptied last.
    Row("event log").Exit<ClearEventLog>(330),
};
// clang-format on

}  // namespace

std::span<const T_AppComponent> APP_ComponentTable()
{
    return Components;
}

const T_ComponentWalks& APP_Components()
{
    static const T_ComponentWalks walks = APP_PlanComponentWalks(Components);
    return walks;
}

T_ComponentWalks APP_PlanComponentWalks(std::span<const T_AppComponent> rows)
{
    T_ComponentWalks walks;
    for (const T_AppComponent& row : rows) {
        if (row.InitStep != nullptr) walks.Startup.push_back(&row);
        if (row.ServiceStep != nullptr) walks.Tick.push_back(&row);
        if (row.ExitStep != nullptr) walks.Exit.push_back(&row);
    }
    // Stable: rows of one start-up point keep their table order.
    std::stable_sort(walks.Startup.begin(), walks.Startup.end(),
                     [](const T_AppComponent* a, const T_AppComponent* b) { return a->InitAt > b->InitAt; });
    std::stable_sort(walks.Tick.begin(), walks.Tick.end(),
                     [](const T_AppComponent* a, const T_AppComponent* b) { return a->TickRank < b->TickRank; });
    std::stable_sort(walks.Exit.begin(), walks.Exit.end(),
                     [](const T_AppComponent* a, const T_AppComponent* b) { return a->ExitRank < b->ExitRank; });
    return walks;
}

void APP_RunInitSteps(const T_ComponentWalks& walks, T_MainWindow& form, int at)
{
    for (const T_AppComponent* row : walks.Startup) {
        if (row->InitAt == at) row->InitStep(form);
    }
}

T_TickResult APP_RunServiceSteps(const T_ComponentWalks& walks, T_MainWindow& form, T_CycleState& cycle)
{
    // Whether the cycle is within its deadline is decided once, when its optional work begins.
    int optionalDue = -1;
    for (const T_AppComponent* row : walks.Tick) {
        const T_TickCadence& cadence = row->Cadence;
        if ((MainLoopCycle & cadence.Mask) != cadence.Value) continue;
        if (cadence.Optional) {
            if (optionalDue < 0) {
                optionalDue = APP_Counter(form) < cycle.Deadline ||
                              (MainLoopCycle & OPTIONAL_CATCH_UP_MASK) == OPTIONAL_CATCH_UP_CYCLE;
            }
            if (optionalDue == 0) continue;
        }
        if (row->ServiceStep(form, cycle) == APP_TICK_STOP_CYCLE) return APP_TICK_STOP_CYCLE;
    }
    return APP_TICK_GO_ON;
}

void APP_RunExitSteps(const T_ComponentWalks& walks, T_MainWindow& form, T_ShutdownState& state)
{
    for (const T_AppComponent* row : walks.Exit) row->ExitStep(form, state);
}
