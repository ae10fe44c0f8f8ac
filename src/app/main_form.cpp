// The main window's constructor steps, FormCreate and FormShow, and the init steps that the
// component table (app/components.cpp) runs from the constructor and from FormCreate: every
// subsystem is brought into its initial state in a fixed order, with the progress on the
// splash window and in the error history.
#include "app/main_form.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <ctime>

#include "analysis/analyser.h"
#include "analysis/direction_finder.h"
#include "analysis/spectrum_processing.h"
#include "app/main_graph.h"
#include "app/colour_controls.h"
#include "app/command_line.h"
#include "app/engine_link.h"
#include "app/frequency_fields.h"
#include "app/help_menu.h"
#include "app/integrity_check.h"
#include "app/main_window.h"
#include "app/main_window_services.h"
#include "app/readout_cursors.h"
#include "app/splash_screen.h"
#include "app/time_navigation.h"
#include "app/user_settings_files.h"
#include "app/window_procedure.h"
#include "config/config_store.h"
#include "config/data_folders.h"
#include "config/defaults.h"
#include "config/general_settings.h"
#include "config/machine_config.h"
#include "config/macro_settings.h"
#include "config/side_files.h"
#include "config/user_config.h"
#include "devices/asio_wrap.h"
#include "devices/receiver_sources.h"
#include "devices/serial_ports.h"
#include "devices/sound_device_sources.h"
#include "devices/sound_device.h"
#include "digimodes/digimode_channels.h"
#include "display/frequency_list.h"
#include "devices/receiver_compensation.h"
#include "display/reference_file.h"
#include "analysis/long_term_average.h"
#include "analysis/analyser_queries.h"
#include "display/display_arrangement.h"
#include "display/frequency_scale.h"
#include "display/main_form_display.h"
#include "display/palettes.h"
#include "display/df_compass.h"
#include "display/spectrum_buffer_preview.h"
#include "display/reference_spectrum.h"
#include "display/spectrum_display_unit.h"
#include "display/spectrum_history.h"
#include "display/spectrum_history_feed.h"
#include "display/waterfall_state.h"
#include "dsp/spectrum_feed.h"
#include "dsp/time_base.h"
#include "engine/node_rates.h"
#include "engine/signal_generator.h"
#include "instruments/watch_list.h"
#include "media/play_list.h"
#include "media/server/audio_stream_server.h"
#include "media/stream_log.h"
#include "platform/instance_info.h"
#include "references/freq_calibrator.h"
#include "references/gps_fix.h"
#include "references/time_signal_decoder.h"
#include "script/interpreter_context.h"
#include "util/error_history.h"
#include "util/help_launcher.h"
#include "util/inter_program_messages.h"
#include "util/palette_files.h"
#include "util/str_lib.h"

CSpecEventLog SpecEventLog;
CSpectrumBufferPreview SpectrumBufferPreview;

namespace {

void Splash(const char* text)
{
    SplashScreen_SetText(nullptr, text);
}

void Log(const char* text)
{
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "%s", text);
}

void PrepareNumbersAndFloatingPoint()
{
    std::setlocale(LC_NUMERIC, "C");
    tzset();
    APP_InstallFloatingPointHandler();
}

}  // namespace

// --- Init steps of the constructor ---

void InitAsioWrapper()
{
    if (InstanceInfo.AsioAllowed != 0) {
        Splash("initialising ASIO wrapper");
        AsioWrap_Init();
    }
}

void CreateReceiverDevices()
{
    Splash("initialising SDR-14 / SDR-IQ control");
    Splash("initialising PERSEUS control");
    RECEIVER_RegisterSources();
}

void CreateSoundDevice()
{
    if (SoundDev == nullptr) {
        Splash("creating CSound object");
        SoundDev = new CSound();
    }
    SOUNDDEV_RegisterSources();
}

// --- Init steps of FormCreate ---

void InitDde()
{
    InitDdeServerAndClient();
}

void ResetConditionalActionsPeriod(T_MainWindow& form)
{
    form.ConditionalActionsMs = 0;
}

void InitDigimodes()
{
    Splash("initialising digimodes");
    DIGIMODE_Init();
}

// The spectra the analysis and the displays work with, of the main analyser's type and size.
void CreateWorkingSpectra()
{
    const T_AnalyserConfig& analyser = UConfig.Analyser[0];
    const int32_t type = SPECDISP_SpectrumTypeOfPhaseMode(analyser.Channel[0].NeedPhaseInfo);
    for (int slot = 0; slot < APP_SPECTRUM_SLOTS; ++slot) {
        const int set = SPECDISP_GetFftParamSet(slot / 4, slot % 4);
        const int32_t bins = UConfig.Analyser[slot / 4].Channel[set].NrOfSamples;
        if (NewestSpectra[slot] == nullptr) NewestSpectra[slot] = NewSpectrum(type, 0, bins);
        if (CurrentSpectra[slot] == nullptr) CurrentSpectra[slot] = NewSpectrum(type, 0, bins);
        if (CurrentSpectra[slot] != nullptr) CurrentSpectra[slot]->i64Index = ~0ull;
    }
    APP_CheckIntegrity('m', __LINE__);
    if (ANALYSER_Get(0).Correlogram == nullptr) ANALYSER_Get(0).Correlogram = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 1);
    if (ReferenceSpectrum == nullptr) ReferenceSpectrum = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 1);
    for (T_SPECTRUM*& spectrum : WaterfallReadSpectra) {
        if (spectrum == nullptr) spectrum = NewSpectrum(type, 0, analyser.Channel[0].NrOfSamples);
    }
    APP_CheckIntegrity('m', __LINE__);
    for (int channel = 0; channel < CLI_LTA_CHANNELS; ++channel) {
        CLI_InitLongTermAverage(&CLI_LongTermAverages[channel]);
        if (CLI_LongTermAverageSpectra[channel] == nullptr) {
            CLI_LongTermAverageSpectra[channel] = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 1);
        }
    }
    APP_CheckIntegrity('m', __LINE__);
}

void LoadConfiguration(T_MainWindow& form)
{
    Splash("Loading configuration");
    CLI_Init();
    CFG_LoadDefaults();
    CDF_InitSettings();
    APP_CheckIntegrity('m', __LINE__);
    SetDefaultMacroButtons();
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Loading machine-config from %s .", form.MachineConfigFile.c_str());
    CFG_LoadConfig(form.MachineConfigFile.c_str(), CFG_MACHINE_SECTIONS);
    APP_CheckIntegrity('m', __LINE__);

    TIM_AutoLocalTimeOffset = MConfig.GetTimeZoneFromOS != 0;
    TIM_LocalTimeOffset = MConfig.GetTimeZoneFromOS != 0 ? TIM_GetLocalTimeZoneOffset()
                                                         : MConfig.SecondsAddedToUTC_for_Display;
    TIM_Init();
    if (MConfig.PerformanceTimerFrequency > 0.0) TIM_SetPerformanceCounterFrequency(MConfig.PerformanceTimerFrequency);
    SetAnalysisTime(APP_NowUtc(form));
    form.GraphFeed = T_SpectrumFeedReader{0, SPECFEED_Sequence(0), 0};  // lines from now on
    SPECHIST_StartFeedReader();

    if (!form.CommandLineUserConfigFile.empty()) {
        SPECDISP_AddRecentSettingsFile(form, form.CommandLineUserConfigFile.c_str());
        form.UserConfigFile = form.CommandLineUserConfigFile;
    }
    Log("Loading audio device info.");
    CFG_LoadStreamInfoCache();
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Loading user-config from %s .", form.UserConfigFile.c_str());
    CFG_LoadConfig(form.UserConfigFile.c_str(), 22);
    SOUND_VfoFrequency = UConfig.NcoFreqHz;
    APP_CheckIntegrity('m', __LINE__);
    CFG_LoadUserMenus();
    APP_CheckIntegrity('m', __LINE__);
    for (int channel = 0; channel < 4; ++channel) DIGIMODE_SetMode(channel, DigiModeSettings[channel].OperMode);
    APP_CheckIntegrity('m', __LINE__);
    // The settings loader has read the play list named in [Playlist] with the window layout.
    if ((UConfig.DebugFlags & CFG_DEBUG_NEW_LOG_AT_START) != 0) SplashScreen_StartDebugLog();
}

void InitCompassDisplay()
{
    Log("Init RDF-compass display.");
    CDF_InitCompass();
}

void InitSpectrumDisplay()
{
    Log("Init Spectrum display.");
    SPECDISP_Init();
}

void InitWatchWindow()
{
    Log("Init watch/plot window.");
    WATCH_Init();
    APP_CheckIntegrity('m', __LINE__);
}

void InitGpsDecoder()
{
    Log("Init GPS / NMEA decoder.");
    GPS_Init(1);
    GPS_DateRolloverCorrectionDays = MConfig.GpsDateRolloverCorrectionInDays;
}

void InitSerialPorts()
{
    Splash("Init I/O driver.");
    SERIAL_Init();
    Log("Init serial I/O functions.");
    SERIAL_OpenPorts();
    Splash("I/O driver initialized");
}

void LoadReferenceSpectrum()
{
    if (UConfig.SpectrumRef.Visible != 0) {
        Splash("Loading reference spectrum");
        LoadSpectrumFromRefFile(UConfig.SpectrumRef.FileName, &ReferenceSpectrum);
    }
}

void LoadReceiverCompensation()
{
    if (UConfig.PerseusFftCompensationFile[0] != '\0') {
        PERSEUS_LoadCompensationFile(UConfig.PerseusFftCompensationFile, LoadSpectrumFromRefFile);
    }
    if (UConfig.SdrIqFftCompensationFile[0] != '\0') SDRIQ_LoadCompensationFile(UConfig.SdrIqFftCompensationFile);
}

void InitSoundEngine()
{
    Splash("init audio-processing thread");
    EngineLink.Init();
}

void InitGenerator()
{
    GENERATOR_InitArbitraryWaveform();
    APP_CheckIntegrity('m', __LINE__);
}

void ResetWindowLayout(T_MainWindow& form)
{
    form.StoredGraphHeight = form.StoredScaleHeight = form.StoredWaterfallHeight = 0;
    form.SelectedDisplaySection = 0;
}

void LoadFrequencyList()
{
    Splash("Loading frequency list");
    const int entries = FREQLIST_LoadFiles(UConfig.FrequencyListFile);
    if (entries > 0) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Loaded %d entries from %s .", entries, UConfig.FrequencyListFile);
    }
}

// Also limits the main analyser's FFT lengths to what the FFT can do.
void CreateFrequencyMarkers(T_MainWindow& form)
{
    Splash("Creating frequency markers");
    ApplyCursorTextColours(form);
    for (T_AnalyserChannelConfig& channel : UConfig.Analyser[0].Channel) {
        if (channel.NrOfSamples > CFFT_MAX_LENGTH) channel.NrOfSamples = CFFT_MAX_LENGTH;
    }
}

void LoadPalettes()
{
    Splash("Loading colour palette");
    GuiBusyCount = 1;
    for (int section = 0; section < CFG_NUM_DISPLAY_SECTIONS; ++section) {
        SPECDISP_InitPalette(section);
        const std::string file = CFG_ResolvePaletteFile(UConfig.Display[0].Section[section].WaterColorPalette);
        if (!GRAF_LoadPaletteFile(file.c_str(), &SpecDispUserPalettes[section])) {
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "Color palette '%s' not found.", file.c_str());
        }
        SPECDISP_ApplyContrastBrightness(0, section);
    }
}

void InitWaterfallStates()
{
    SPECDISP_InitWaterfallState(&WaterfallStates[0]);
    SPECDISP_InitWaterfallState(&WaterfallStates[1]);
}

void ClearInputBuffers(T_MainWindow& /*form*/)
{
    Splash("Clearing input buffers");
    for (int channel = 0; channel < 2; ++channel) {
        TFloatAr_SetSize(&ANALYSER_Get(0).InputBlocks[channel], 0);
        TFloatAr_SetSize(&ANALYSER_Get(0).FftOutputs[channel], 0);
    }
}

void InitDisplayAreaAndHelp(T_MainWindow& form)
{
    Splash("Initialising help system");
    Splash("Initialising spectrum display area");
    RedrawCompassImage(form);
    ShowStartControlPage(form);
    APP_InitHelp();
}

void InitInterProgramMessages()
{
    Splash("Initialising message handlers");
    IPC_Init();
}

void APP_LinkDisplay(T_MainWindow& form)
{
    MainFormDisplay.WaterfallBitmaps[0] = &form.WaterfallBitmaps[0];
    MainFormDisplay.WaterfallBitmaps[1] = &form.WaterfallBitmaps[1];
    MainFormDisplay.CurrentWaterfallBitmap = 0;
    MainFormDisplay.WaterfallImage = &form.WaterfallImage;
    MainFormDisplay.FreqScaleImage = &form.FreqScaleImage;
    MainFormDisplay.SpectrumPlotImage = &form.SpectrumPlotImage;
}

void APP_ForgetMainWindow(T_MainWindow& form)
{
    // Each link on its own: a test or a second window may have relinked some of them.
    const auto forget = [](auto*& link, const QImage* owned) {
        if (link == owned) link = nullptr;
    };
    forget(MainFormDisplay.WaterfallBitmaps[0], &form.WaterfallBitmaps[0]);
    forget(MainFormDisplay.WaterfallBitmaps[1], &form.WaterfallBitmaps[1]);
    forget(MainFormDisplay.WaterfallImage, &form.WaterfallImage);
    forget(MainFormDisplay.FreqScaleImage, &form.FreqScaleImage);
    forget(MainFormDisplay.SpectrumPlotImage, &form.SpectrumPlotImage);
    SpectrumBufferPreview.ForgetImage(&form.TimescaleImage);
    if (InstanceInfo.MainWindow != &form) return;
    InstanceInfo.MainWindow = nullptr;
    SPECHIST_StopFeedReader();
}

T_MainWindow::~T_MainWindow()
{
    APP_ForgetMainWindow(*this);
}

void StopAudioViaTcpServer()
{
    if (AudioViaTCP_IsServerRunning()) AudioViaTCP_StopServer();
}

void SetDefaultMacroButtons()
{
    InitDefaultMacroButtons();
}

void MainWindow_Construct(T_MainWindow& form, const std::string& caption)
{
    Splash("Constructing main form");
    if (InstanceInfo.StartDirectory.empty()) {
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer) != nullptr) InstanceInfo.StartDirectory = buffer;
    }
    APP_RunInitSteps(APP_Components(), form, APP_INIT_IN_CONSTRUCTOR);
    ShownThreadExitCount = 0;
    APP_LinkDisplay(form);
    const int n = InstanceInfo.InstanceNr;
    char text[80];
    if (n > 0) {
        std::snprintf(text, sizeof text, "Loading Telvoro [%d]", n + 1);
        SplashScreen_SetCaption(text);
    }
    PLAYLIST_Clear(&AudioPlayList);
    CMDLINE_Reset();
    T_CommandLineRequests& requests = CommandLineRequests;
    STR_SafeStrncpy(requests.MachineConfigFile, APP_MachineConfigFileName(n).c_str(),
                    sizeof requests.MachineConfigFile);
    form.Caption = caption;
    if (n > 0) form.Caption += " [" + std::to_string(n + 1) + "]";
    form.SavedCaption = form.Caption;
    if (form.Hooks.SetCaption) form.Hooks.SetCaption(form.Caption);
    const std::string commName = IPC_CommWindowClassName(n);
    SplashScreen_SetCaption(("Creating COMM window: " + commName).c_str());
    IPC_CreateCommWindow(commName.c_str());
    Splash("Parsing command line");
    InstanceInfo.MainFormConstructed = 1;
    InstanceInfo.MainWindow = &form;
    SPECDISP_ParseCommandLine(CMDLINE_PASS1);
    form.MachineConfigFile = requests.MachineConfigFile;
    form.UserConfigFile = APP_UserConfigFileName(n);
    form.CommandLineUserConfigFile = requests.UserConfigFile;
    if (!MainWindowCaption.empty()) {
        form.Caption = form.SavedCaption = MainWindowCaption;
        if (form.Hooks.SetCaption) form.Hooks.SetCaption(form.Caption);
    }
    Splash("main form constructed");
}

void FormCreate(T_MainWindow& form)
{
    Splash("Creating main form");
    PrepareNumbersAndFloatingPoint();
    GuiBusyCount = 1;
    TimerCallCount = 0;
    form.InitCountdown = APP_STARTUP_COUNTDOWN;
    form.ExitWithoutSaving = 0;
    InstanceInfo.Closing = 0;
    AcquisitionPercent = 0;
    form.TimeNowUtc = APP_NowUtc(form);
    form.LastGraphTime = 0.0;
    form.ShownEventSeconds = -1;
    form.ShownRecorderState = -1;
    form.LastRigVfoCount = 0;
    form.LastGpsUpdateCount = 0;
    form.PreviewRequestTime = -1.0;
    APP_RunInitSteps(APP_Components(), form, APP_INIT_IN_FORM_CREATE);
    Splash("Created the main form");
    form.FormCreated = 1;
}

void FormShow(T_MainWindow& form)
{
    if (form.StoredGraphHeight == 0) {
        int width = 0;
        int height = 0;
        if (form.Hooks.GetGraphSize) form.Hooks.GetGraphSize(&width, &height);
        form.StoredGraphHeight = height < 8 ? 8 : height;
        if (form.Hooks.GetWaterfallSize) form.Hooks.GetWaterfallSize(&width, &height);
        form.StoredWaterfallHeight = height < 8 ? 8 : height;
        form.StoredScaleHeight = 8;
    }
    TimeScrollOffset = 0;
    UpdateTimeScrollControls(form);
    UpdateFreqScaleControls(form, form.SelectedDisplaySection, 1);
    SPECDISP_GetFreqScaleSize(&MainFormDisplay);
    SPECDISP_ArrangeDisplay(2);
    ApplyPaletteChange(form, 0);
    SPECDISP_UpdateFrequencyScale(&MainFormDisplay, 1);
    GuiBusyCount = 0;
}

void MainWindow_DeleteWorkingSpectra()
{
    for (int slot = 0; slot < APP_SPECTRUM_SLOTS; ++slot) {
        DeleteSpectrum(&NewestSpectra[slot]);
        DeleteSpectrum(&CurrentSpectra[slot]);
    }
    APP_CheckIntegrity('m', __LINE__);
    DeleteSpectrum(&ANALYSER_Get(0).Correlogram);
    DeleteSpectrum(&ReferenceSpectrum);
    for (T_SPECTRUM*& spectrum : WaterfallReadSpectra) DeleteSpectrum(&spectrum);
    APP_CheckIntegrity('m', __LINE__);
    // The accumulators went with the interpreter (CLI_Exit); their spectra are freed here.
    for (T_SPECTRUM*& spectrum : CLI_LongTermAverageSpectra) DeleteSpectrum(&spectrum);
    APP_CheckIntegrity('m', __LINE__);
}
