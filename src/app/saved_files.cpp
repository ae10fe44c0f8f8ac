// Stale temporary files at start-up, and failed saves in the status line and at exit.
#include "app/saved_files.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "config/config_store.h"
#include "config/side_files.h"
#include "display/display_layout.h"
#include "media/play_list.h"
#include "platform/atomic_file.h"
#include "util/debug_log.h"
#include "util/save_failures.h"

namespace {

// How long a failed save stays in the status line's rotation.
constexpr int32_t kFailureShownMs = 30000;

int g_exitStatus = 0;

}  // namespace

void RemoveStaleTemporaryFiles(T_MainWindow& form)
{
    form.SaveFailuresAtStart = UTL_SaveFailureCount();
    form.SaveFailuresShown = form.SaveFailuresAtStart;
    std::vector<std::string> files = {
        CFG_ConfigFilePath(form.MachineConfigFile.c_str()),
        CFG_ConfigFilePath(form.UserConfigFile.c_str()),
        CFG_ConfigFilePath(APP_EVENT_LOG_FILE),
        CFG_UserMenuFilePath(),
        CFG_StreamInfoCacheFilePath(),
    };
    if (AudioPlayList.PlaylistName[0] != '\0') files.emplace_back(AudioPlayList.PlaylistName);
    for (const std::string& file : files) {
        const int removed = PLAT_RemoveStaleTemporaryFiles(file);
        if (removed > 0) UTL_WriteLog("Removed %d temporary file(s) of an interrupted save of %s", removed, file.c_str());
    }
}

void ShowSaveFailures(T_MainWindow& form)
{
    if (UTL_SaveFailureCount() == form.SaveFailuresShown) return;
    const std::vector<T_SaveFailure> failures = UTL_SaveFailuresSince(form.SaveFailuresShown);
    form.SaveFailuresShown = UTL_SaveFailureCount();
    if (failures.empty()) return;
    SPECDISP_SetStatusMessage(APP_SLOT_SAVE_FAILURE | SPECDISP_STATUS_MAKE_CURRENT, failures.back().Summary.c_str());
    SpecDispStatusLifetimeMs[APP_SLOT_SAVE_FAILURE] = kFailureShownMs;
}

void ReportSaveFailuresOnExit(T_MainWindow& form)
{
    const int32_t count = UTL_SaveFailureCount();
    g_exitStatus = count > form.SaveFailuresAtStart ? 1 : 0;
    const std::vector<T_SaveFailure> unseen = UTL_SaveFailuresSince(form.SaveFailuresShown);
    form.SaveFailuresShown = count;
    if (unseen.empty()) return;
    APP_SetStatusLine(form, unseen.back().Summary);
    if (form.Hooks.Repaint) form.Hooks.Repaint();
    if (CommandLineRequests.QuitRequest != 0 || form.ClosingOnSignal != 0) {
        // Nobody may be there to close a message box (a command line's quit, a logout, a service
        // stop): whoever started the program reads the standard error and the log.
        for (const T_SaveFailure& failure : unseen) {
            std::fprintf(stderr, "telvoro: %s\n", failure.Text.c_str());
            UTL_WriteLog("Not saved at exit: %s", failure.Text.c_str());
        }
        return;
    }
    std::string text = "Not everything could be saved:\n";
    for (const T_SaveFailure& failure : unseen) text += "\n" + failure.Text;
    if (form.Hooks.MessageBox) form.Hooks.MessageBox("Telvoro", text.c_str());
}

int APP_ExitStatus()
{
    return g_exitStatus;
}
