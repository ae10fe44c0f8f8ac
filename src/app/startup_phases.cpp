// The start-up sequence of the main timer: phases 7 to 0, one per timer call, after the
// countdown from 20, and the init steps that the component table (app/components.cpp) runs in
// them. The slow parts of start-up run here, while the window already shows.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/main_graph.h"
#include "app/engine_link.h"
#include "app/main_form.h"
#include "app/main_loop.h"
#include "app/window_procedure.h"
#include "app/splash_screen.h"
#include "config/analyser_settings.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/sound_device.h"
#include "devices/winamp_host.h"
#include "digimodes/digimode_channels.h"
#include "display/spectrum_player.h"
#include "analysis/analyser_queries.h"
#include "display/display_layout.h"
#include "display/spectrum_buffer_preview.h"
#include "display/spectrum_graph.h"
#include "display/spectrum_history.h"
#include "display/waterfall_state.h"
#include "media/inet_client.h"
#include "media/server/network_self_test.h"
#include "media/server/http_server.h"
#include "media/server/ip_block_lists.h"
#include "media/server/owrx_templates.h"
#include "platform/instance_info.h"
#include "script/conditional_action_events.h"
#include "script/timers_events.h"
#include "util/error_history.h"
#include "util/text_utils.h"

namespace {

void Splash(const char* text)
{
    SplashScreen_SetText(nullptr, text);
}

void Repaint(T_MainWindow& form)
{
    if (form.Hooks.ImagesChanged) form.Hooks.ImagesChanged();
    if (form.Hooks.Repaint) form.Hooks.Repaint();
}

// A file name of the settings, taken relative to the data-files directory.
std::string DataFile(const char* name)
{
    if (name[0] == '/') return name;
    std::string path = APP_DataFilesDirectory();
    if (!path.empty() && path.back() != '/') path += '/';
    return path + name;
}

uint32_t Megabytes(int32_t megabytes)
{
    if (megabytes <= 0) return 0;
    return megabytes >= 4095 ? 0xFFF00000u : static_cast<uint32_t>(megabytes) << 20;
}

}  // namespace

// --- Phase 6 ---

void RedirectMessageHandlers(T_MainWindow& form)
{
    Splash("Redirecting message handlers");
    InstallMessageHandlers(form);
}

// --- Phase 5 ---

void ApplyHiddenBorderAndMenus(T_MainWindow& form)
{
    if (UConfig.HideBorderAndMenus != 0) {
        if (form.Hooks.ShowMenusAndBorder) form.Hooks.ShowMenusAndBorder(false);
        form.ResizePending = 1;
    }
}

// Created suspended; the main loop resumes it.
void CreateSoundThread()
{
    if (UConfig.StartSoundThread != 0 && !EngineLink.ThreadExists()) {
        EngineLink.CreateThread();
        Splash("Back in main..");
    }
}

// --- Phase 3 ---

void OpenSpectrumBuffer(T_MainWindow& form)
{
    Splash("opening spectrum buffers");
    APP_SetStatusLine(form, "Opening Buffer");
    SPECDISP_ShowCentredText(&form.TimescaleImage, "Opening spectrum buffer, may take a couple of seconds..");
    Repaint(form);
    const std::string file = DataFile(MConfig.SpectrumBufferFileName);
    const int32_t type = SPECDISP_SpectrumTypeOfPhaseMode(UConfig.Analyser[0].Channel[0].NeedPhaseInfo);
    SpectrumBuffer.Init(Megabytes(MConfig.MaxSpectrumBufferSize_RAM_MB),
                        MConfig.UseFileAsSpectrumBuffer != 0 ? file.c_str() : nullptr, type,
                        UConfig.MaxSpectrumBufferFftBins, Megabytes(MConfig.MaxSpectrumBufferFileSizeMB), false);
    MainSpectrumBuffer = &SpectrumBuffer;
    SpectrumPlayer.SetSpectrumBuffer(&SpectrumBuffer);
    SpecEventLog.Clear();
    SpecEventLog.LoadFromFile(DataFile(APP_EVENT_LOG_FILE).c_str());
    WaterfallStates[0].Lines = SPECDISP_GetWaterfallCapacity(&form.WaterfallImage, 0);
    SPECDISP_ShareWaterfallsWithAnalysers();
    Splash("init waterfall preview");
    SpectrumBufferPreview.Init(&SpectrumBuffer, &form.TimescaleImage, WaterfallStates[0].Lines);
    APP_SetStatusLine(form, "Buffer-Init done");
    Splash("Buffer-Init done");
    Splash("Opening spectrum buffer done.");
    Repaint(form);
}

// --- Phase 2 ---

void RunNetworkSelfTest()
{
    const int result = INET_Init();
    if (result < 0) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "Self-test error in INET_Init, code %d. PLEASE REPORT !", -result);
    }
}

namespace {

// A server without its pages answers every request with 404: say where it looked, in the log
// and in the server's own event log that its window shows.
void ReportMissingPageFolder(const char* folder)
{
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return;
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_WARNING, 0, -1,
                            "HTTP server: the web page folder \"%s\" does not exist (pages answer 404)", folder);
    HTTPSRV_Log(259, "The web page folder \"%s\" does not exist: pages answer 404", folder);
}

}  // namespace

void StartHttpServer()
{
    if ((MConfig.HttpOptions & CFG_HTTP_SERVER_ON) != 0) {
        HTTPSRV_Options = MConfig.HttpOptions;
        HTTPSRV_BandwidthLimit = MConfig.BandwidthLimit;
        if (HTTPSRV_Start(MConfig.HttpPortNr, nullptr, MConfig.WebPageDir, HTTPSRV_WINDOW_MESSAGE)) {
            HTTPAPP_LoadIPBlockLists();
            HTTPAPP_LoadAutoBlacklist();
            // The folder served may be the pages shipped with the program (see
            // HTTPSRV_PageFolderToServe): the web receiver's settings lie beside those pages.
            std::string config = HTTPSRV_GetRootDir();
            if (!config.empty() && config.back() != '/') config += '/';
            OWRX_LoadConfig((config + "xq_webrx_config.txt").c_str());
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Started built-in HTTP server on port %d .", MConfig.HttpPortNr);
            ReportMissingPageFolder(HTTPSRV_GetRootDir());
        } else {
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "Couldn't start the built-in HTTP server !");
        }
    }
}

void ScanWinampPlugins()
{
    Splash("Scanning for plugins..");
    const int plugins = WPH_InitAndScan();
    Splash("Plugin-scan done.");
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Loaded %d Winamp input plugin(s).", plugins);
}

// --- Phase 1 ---

void ResetActionEvents()
{
    CLI_SetEventFlags(1, 0xFFFF);
    InitEvent = 1;
    TerminatingEvent = 0;
    NewSpectrumEvent = 0;
    NewStripEvent = 0;
    RecordingStartedEvent = 0;
    RecordingStoppedEvent = 0;
}

// --- Phase 0 ---

void ShowEndOfInitialisation(T_MainWindow& form)
{
    SPECDISP_SetStatusMessage(1, nullptr);
    SPECDISP_ShowCentredText(&form.TimescaleImage, "End of initialisation.");
    Repaint(form);
    SplashScreen_Hide();
}

void ShowMenuText()
{
    char menuText[81];
    UTL_ShortenText(menuText, UConfig.MenuText, 80, 70);
    SPECDISP_SetStatusMessage(2, menuText);
}

void StartVisibleTerminals()
{
    for (int channel = 0; channel < 4; ++channel) {
        if (UConfig.TerminalForm[channel].Position.Visible == 1 && DIGIMODE_IsChannelActive(channel)) {
            DIGIMODE_SetRxTx(channel, 1);
        }
    }
}

void RunStartupPhase(T_MainWindow& form, int phase)
{
    if (phase < 0 || phase > APP_LAST_STARTUP_PHASE) return;
    APP_RunInitSteps(APP_Components(), form, phase);
}
