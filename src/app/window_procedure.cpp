// The main window's procedure and the application's hooks.
#include "app/window_procedure.h"

#include <sys/socket.h>
#include <strings.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "app/main_window_services.h"
#include "config/macro_settings.h"
#include "config/user_config.h"
#include "engine/sound_thread.h"
#include "engine/sound_module.h"
#include "instruments/watch_list.h"
#include "media/sdr_program_link.h"
#include "script/interpreter.h"
#include "script/macro_button_command.h"
#include "util/debug_log.h"
#include "util/error_history.h"
#include "util/help_launcher.h"
#include "util/inter_program_messages.h"
#include "util/socket_module.h"

int32_t TrayIconShown = 0;

namespace {

constexpr int32_t KEY_ESCAPE = 27;
int32_t g_copyDataCount = 0;
T_DDE_Server g_ddeServer;
T_DDE_Client g_ddeClient;
std::string g_captionInfoText;

bool IsSuspendEvent(int32_t event)
{
    // Event 6 (resume after a critical suspension) is handled like a suspend, as it always was.
    return event == 0 || event == 1 || event == 4 || event == 5 || event == 6;
}

bool IsResumeEvent(int32_t event)
{
    return event == 7 || event == 8 || event == 18;
}

// A module's message, formatted into at most size - 1 characters, as an information entry.
void EnterInformation(const char* entry, size_t size, const char* format, va_list arguments)
{
    std::string text(size, '\0');
    std::vsnprintf(text.data(), size, format, arguments);
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1.0, entry, text.c_str());
}

}  // namespace

bool RunMacroForKey(T_MainWindow& form, int32_t keyCode)
{
    bool ran = false;
    for (int i = 0; i < CFG_NUM_MACRO_BUTTONS; ++i) {
        const T_MacroDef& button = MacroButtonTable[i];
        // The whole value is compared: the key with the modifier bits held.
        if (button.Hotkey != keyCode || static_cast<unsigned char>(button.Commands[0]) <= ' ') continue;
        CurrentMacroButton = i;
        if (form.Hooks.FocusMacroButton) form.Hooks.FocusMacroButton(i);
        T_CLI_Context* context = CLI_GetContext(CLI_KIND_MACRO, button.Commands);
        if (context != nullptr) {
            CLI_ExecuteLine(context);
            CLI_ReleaseContext(context);
            ran = true;
        }
        CurrentMacroButton = -1;
    }
    return ran;
}

bool OnApplicationKey(T_MainWindow& form, int32_t keyCode)
{
    if (!form.Hooks.IsActiveWindow || !form.Hooks.IsActiveWindow()) return false;
    if (keyCode == KEY_ESCAPE) {
        bool handled = false;
        if (UConfig.HideBorderAndMenus != 0) {
            ShowMenusAndBorder(true);
            UConfig.HideBorderAndMenus = 0;
            handled = true;
        }
        // The watch window may hide its own border and menus; Escape brings them back too.
        WATCH_RestoreBorderAndMenus();
        return handled;
    }
    RunMacroForKey(form, keyCode);
    return false;
}

int OnPowerBroadcast(int32_t event)
{
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1.0, "received WM_POWERBROADCAST(0x%02X) ..", event);
    if (IsSuspendEvent(event)) {
        if (SOUND_PowerSuspend.load() == 0) {
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1.0, "Asking audio thread to close devices before suspend.");
            SOUND_PowerSuspend.store(1);
        }
        // The answer does not wait: the housekeeping closes the devices on its own pass.
    } else if (IsResumeEvent(event) && SOUND_PowerSuspend.load() != 0) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1.0, "Asking audio thread to re-open devices after suspend.");
        SOUND_PowerSuspend.store(0);
        SOUND_RequestInitAudioDevices();
    }
    return 1;
}

uint32_t CopyDataWindowProc(const char* senderWindow, const char code[4], int32_t length,
                            const char* data, bool* posted)
{
    if (posted != nullptr) *posted = false;
    if (SVC_OnLocalMessage(code, data, length)) {
        if (posted != nullptr) *posted = true;  // the link's message is posted, never queued
        return 0;
    }
    if (code != nullptr && DDE_IsDdeCode(code)) {
        // DDE messages are posted, never answered as a sent message, and never queued.
        if (posted != nullptr) *posted = true;
        int32_t result = 0;
        if (UConfig.EnableDDE == 0) return 0;
        if (DDE_ClientOnMessage(&g_ddeClient, senderWindow, code, data, length, &result) == 0) {
            DDE_ServerOnMessage(&g_ddeServer, senderWindow, code, data, length, &result);
        }
        return static_cast<uint32_t>(result);
    }
    ++g_copyDataCount;
    if (data == nullptr || code == nullptr) return 0;
    if (code[0] == 'A') {
        // Audio-message blocks: no receive buffer in this version, so they are answered 0.
        return 0;
    }
    return IPC_OnCopyData(senderWindow, code, length, data);
}

int32_t MainWindowDdeCallback(T_DDE_Server* /*server*/, void* /*userData*/, int event, const char* application,
                              const char* /*topic*/, const char* /*item*/, int /*format*/, int /*maxLength*/,
                              char* /*value*/)
{
    if (event == DDE_EVENT_INITIATE) return strncasecmp(application, "Telvoro", 7) == 0 ? 1 : 0;
    return 0;  // no item data
}

void InitDdeServerAndClient()
{
    const std::string owner = IPC_GetCommWindowName();
    DDE_ClientInit(&g_ddeClient, owner, nullptr);
    DDE_ServerInit(&g_ddeServer, owner, MainWindowDdeCallback);
}

int32_t APP_ReceivedCopyDataCount()
{
    return g_copyDataCount;
}

void SetCaptionInfoText(T_MainWindow& form, const char* text)
{
    if (text == nullptr) return;
    const std::string shown = std::string(text).substr(0, 80);
    if (shown == g_captionInfoText) return;
    g_captionInfoText = shown;
    if (form.Hooks.ShowCaptionInfo) form.Hooks.ShowCaptionInfo(g_captionInfoText);
}

const std::string& APP_CaptionInfoText()
{
    return g_captionInfoText;
}

bool OnApplicationMinimize(T_MainWindow& form)
{
    if (UConfig.MinimizeToSystemTray == 0) return false;
    if (TrayIconShown == 0 && form.Hooks.ShowTrayIcon) form.Hooks.ShowTrayIcon(true);
    TrayIconShown = 1;
    if (form.Hooks.HideMainWindow) form.Hooks.HideMainWindow();
    return true;
}

void OnTrayIconClick(T_MainWindow& form)
{
    if (form.Hooks.RestoreMainWindow) form.Hooks.RestoreMainWindow();
    if (form.Hooks.ShowTrayIcon) form.Hooks.ShowTrayIcon(false);
    TrayIconShown = 0;
}

void InstallMessageHandlers(T_MainWindow& form)
{
    UTL_WriteLog("First call of 'MyWindowProc'");
    if (form.Hooks.InstallWindowProcedure) form.Hooks.InstallWindowProcedure();
    UTL_WriteLog("Survived 1st call of 'MyWindowProc'");
}

void WSOCK_AppPrintf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    EnterInformation("Winsock: %s ", 256, format, arguments);
    va_end(arguments);
}

int WSOCK_AppOnServerAccept(int /*socket*/)
{
    return 1;
}

void WSOCK_AppOnServerRead(int socket)
{
    constexpr int kBlock = 2048;
    char block[kBlock];
    ssize_t received = 0;
    do {
        received = ::recv(socket, block, kBlock, MSG_DONTWAIT);
        if (received <= 0 || WSOCK_Verbose == 0) continue;
        // The shown part ends at 80 characters, at a control character or at the block's end:
        // a short block is not read past what arrived.
        int shown = 0;
        while (shown < 80 && shown < received && static_cast<unsigned char>(block[shown]) >= 32) ++shown;
        WSOCK_AppPrintf("Received %d bytes from socket %d : \"%.*s\"", static_cast<int>(received), socket, shown,
                        block);
    } while (received == kBlock);
}

void WSOCK_AppOnServerClose(int /*socket*/, int /*error*/) {}
void WSOCK_AppOnServerWrite(int /*socket*/) {}
void WSOCK_AppOnClientConnect(int /*socket*/, int /*error*/) {}
void WSOCK_AppOnClientClose(int /*socket*/, int /*error*/) {}
void WSOCK_AppOnClientWrite(int /*socket*/) {}
void WSOCK_AppOnClientRead(int /*socket*/) {}

bool OnApplicationHelp(int command, int data, bool* callHelp)
{
    if (callHelp != nullptr) *callHelp = false;
    return command == 1 && HELP_ShowTopic(data) != 0;
}

void LogRigCtrlMessage(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    EnterInformation("RigCtrl: %s", 512, format, arguments);
    va_end(arguments);
}
