// The main window's services to the rest of the program, acting through its hooks.
#include "app/main_window_services.h"

#include <cstdio>

#include "analysis/analyser.h"
#include "app/main_form.h"
#include "app/main_window.h"
#include "config/user_config.h"
#include "devices/perseus_control.h"
#include "engine/node_rates.h"
#include "instruments/watch_list.h"
#include "platform/instance_info.h"
#include "util/error_history.h"
#include "util/inter_program_messages.h"
#include "util/text_utils.h"

std::string MainWindowCaption;
std::string ApplicationTitle;
int32_t CaptionSetByScript = 0;
int32_t MainTimerIntervalMs = APP_TIMER_INTERVAL_MS;
int32_t ShownThreadExitCount = 0;
std::string MainWindowSettingsCaption;
int32_t MainWindowSettingsCaptionRequest = 0;

namespace {

constexpr int32_t kCaptionLength = 20;
constexpr int32_t kCaptionMinKept = 15;

}  // namespace

void TakeOverLoadedSettings()
{
    SOUND_VfoFrequency = UConfig.NcoFreqHz;
    LoadReceiverCompensation();
    PERSEUS_PanelNeedsRefresh.store(true);
    WATCH_SettingsLoaded();
    if (UConfig.MenuText[0] == '\0') return;
    char caption[kCaptionLength + 1];
    UTL_ShortenText(caption, UConfig.MenuText, kCaptionLength, kCaptionMinKept);
    MainWindowSettingsCaption = caption;
    MainWindowSettingsCaptionRequest = 1;
}


void CloseMainWindow()
{
    T_MainWindow* form = APP_MainWindow();
    if (form != nullptr && form->Hooks.Close) form->Hooks.Close();
}

void ShowMenusAndBorder(bool show)
{
    T_MainWindow* form = APP_MainWindow();
    if (form == nullptr) return;
    if (form->Hooks.ShowMenusAndBorder) form->Hooks.ShowMenusAndBorder(show);
    form->ResizePending = 1;
}

void APP_ShowMessageBox(const char* text, const char* caption)
{
    T_MainWindow* form = APP_MainWindow();
    if (form != nullptr && form->Hooks.MessageBox) {
        form->Hooks.MessageBox(caption != nullptr ? caption : "", text != nullptr ? text : "");
        return;
    }
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "%s: %s", caption != nullptr ? caption : "",
                            text != nullptr ? text : "");
}

void RestartAveraging()
{
    T_MainWindow* form = APP_MainWindow();
    if (form != nullptr) ANALYSER_Get(0).RestartAveraging = 1;
}

void APP_SendTrackPoint(double latitude, double longitude, double heightAsl, double speedKmh)
{
    char text[200];
    std::snprintf(text, sizeof text, "track addpoint lat=%.6lf lon=%.6lf masl=%.1lf kmh=%.1lf", latitude, longitude,
                  heightAsl, speedKmh);
    IPC_SendCommand("Bearvane", -1, "CLEC", text);
}
