// The splash module's state, the start-up duties and the instance checks.
#include "app/splash_screen.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/command_line.h"
#include "config/path_fields.h"
#include "platform/instance_info.h"
#include "platform/instance_lock.h"
#include "platform/program_folders.h"
#include "util/debug_log.h"
#include "util/error_history.h"
#include "util/memory.h"
#include "util/qfile.h"
#include "util/str_lib.h"
#include "util/text_decoding.h"

namespace {

T_SplashWindowHooks g_hooks;
int g_requestedInstance = -1;  // what "inst=" asked for
bool g_instanceRefused = false;  // the requested number is held by another process
bool g_instanceOutOfRange = false;  // "inst=" named no number of 1..APP_MAX_INSTANCES
bool g_refused = false;          // CheckInstanceAndForwardCommands turned this process away

bool WindowExists()
{
    return InstanceInfo.SplashWindow != nullptr;
}

// Calls fn(position) at the start of the line and after every blank.
template <typename Fn>
void ForEachWordStart(const std::string& line, Fn fn)
{
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i == 0 || line[i - 1] == ' ') fn(i);
    }
}

bool SwitchAt(const std::string& line, size_t i, const char* word)
{
    if (i >= line.size() || (line[i] != '/' && line[i] != '\\')) return false;
    return line.compare(i + 1, std::strlen(word), word) == 0;
}

void ScanEarlySwitches()
{
    const std::string& line = APP_RawCommandLine();
    ForEachWordStart(line, [&](size_t i) {
        if (SwitchAt(line, i, "debug")) SplashScreen_StartDebugLog();
        if (SwitchAt(line, i, "noasio")) InstanceInfo.AsioAllowed = 0;
        if (SwitchAt(line, i, "inst=")) {
            size_t p = i + 6;
            int number = 0;
            bool digits = false;
            while (p < line.size() && line[p] >= '0' && line[p] <= '9' && number <= 1000) {
                number = number * 10 + (line[p++] - '0');
                digits = true;
            }
            if (digits && number >= 1 && number <= APP_MAX_INSTANCES) {
                g_requestedInstance = number - 1;
            } else if (digits) {
                g_instanceOutOfRange = true;
            }
        }
    });
}

// The first free number, or the number asked for with "inst=": two processes never hold the
// same number, so an asked-for number that is taken is refused instead of shared.
void ClaimInstanceNumber()
{
    if (g_requestedInstance >= 0) {
        InstanceInfo.InstanceNr = g_requestedInstance;
        InstanceInfo.InstanceMutex = PLAT_TryLockInstance(g_requestedInstance);
        g_instanceRefused = InstanceInfo.InstanceMutex < 0;
        return;
    }
    for (int n = 0; n < APP_MAX_INSTANCES; ++n) {
        const int lock = PLAT_TryLockInstance(n);
        if (lock >= 0) {
            InstanceInfo.InstanceMutex = lock;
            InstanceInfo.InstanceNr = n;
            return;
        }
    }
    InstanceInfo.InstanceNr = APP_MAX_INSTANCES;
}

// A data-files directory in the user's data folder, given copies of the data folders that
// come with the program, so that a program installed where it may not write still has them.
std::string PrepareUserDataFolder(const std::string& programDirectory)
{
    const std::string dataHome = PLAT_GetDataHome();
    if (dataHome.empty()) return programDirectory;
    const std::string folder = dataHome + "/telvoro";
    const bool firstStart = !std::filesystem::exists(folder);
    if (!PLAT_CreateFolders(folder)) return programDirectory;
    const std::filesystem::path shipped = programDirectory + "/data";
    std::error_code ec;
    if (firstStart && std::filesystem::is_directory(shipped, ec)) {
        std::filesystem::copy(shipped, folder,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::skip_existing,
                              ec);
    }
    return folder;
}

}  // namespace

void SplashScreen_SetWindowHooks(const T_SplashWindowHooks& hooks)
{
    g_hooks = hooks;
}

void SplashScreen_ResetForTest()
{
    SplashScreen_ReleaseInstanceMutex();
    InstanceInfo = T_InstanceInfo{};
    g_requestedInstance = -1;
    g_instanceRefused = false;
    g_instanceOutOfRange = false;
    g_refused = false;
}

bool SplashScreen_InstanceRefused()
{
    return g_refused;
}

int SplashScreen_RequestedInstance()
{
    return g_requestedInstance;
}

void SplashScreen_Open()
{
    if (InstanceInfo.StartDirectory.empty()) {
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer) != nullptr) InstanceInfo.StartDirectory = buffer;
    }
    UTL_Init();
    if (!WindowExists() && g_hooks.Create) InstanceInfo.SplashWindow = g_hooks.Create();
    if (InstanceInfo.FirstOpen) {
        // The data-files directory and the switches come first: "inst=" decides which
        // instance number is claimed, and "debug" writes its log into the data-files folder.
        SplashScreen_SetText(nullptr, "Reading data_file_paths.txt");
        SplashScreen_ReadDataFilePaths();
        ScanEarlySwitches();
        SplashScreen_SetText(nullptr, "creating instance-mutex");
        ClaimInstanceNumber();
    }
    if (WindowExists()) {
        if (g_hooks.Show) g_hooks.Show();
        InstanceInfo.SplashVisible = 1;
    }
    InstanceInfo.FirstOpen = 0;
}

void SplashScreen_SetCaption(const char* caption)
{
    if (WindowExists() && caption != nullptr && g_hooks.SetCaption) g_hooks.SetCaption(caption);
}

void SplashScreen_SetText(const char* headline, const char* text)
{
    if (headline != nullptr) STR_CopyUtf8(InstanceInfo.SplashHeadline, sizeof InstanceInfo.SplashHeadline, headline);
    if (text != nullptr) {
        STR_CopyUtf8(InstanceInfo.SplashText, sizeof InstanceInfo.SplashText, text);
        if (UTL_IsLogOpen()) UTL_WriteLog("%s", InstanceInfo.SplashText);
    }
    if (WindowExists() && InstanceInfo.SplashVisible && g_hooks.Repaint) g_hooks.Repaint();
}

void SplashScreen_Show()
{
    if (!WindowExists()) return;
    if (!InstanceInfo.SplashVisible && g_hooks.Show) g_hooks.Show();
    InstanceInfo.SplashVisible = 1;
}

void SplashScreen_Hide()
{
    if (!WindowExists()) return;
    if (g_hooks.Hide) g_hooks.Hide();
    InstanceInfo.SplashVisible = 0;
}

void SplashScreen_ReleaseInstanceMutex()
{
    if (InstanceInfo.InstanceMutex < 0) return;
    PLAT_UnlockInstance(InstanceInfo.InstanceMutex);
    InstanceInfo.InstanceMutex = -1;
}

void SplashScreen_PumpMessages()
{
    if (g_hooks.PumpMessages) g_hooks.PumpMessages();
}

void SplashScreen_StartDebugLog()
{
    std::string name = APP_DataFilesDirectory();
    if (!name.empty() && name.back() != '/') name += '/';
    name += "debug_run_log.txt";
    UTL_StartLogFile(name.c_str());
}

bool SplashScreen_ReadDataFilePathsFile(const char* fileName, std::string* directory)
{
    static T_QFile file;  // 64 KiB of buffer: kept out of the stack
    if (QFILE_Open(&file, fileName, QFILE_O_RDONLY) == 0) return false;
    bool found = false;
    char line[1024];
    for (int n = 0; n < 65535 && QFILE_ReadLine(&file, line, sizeof line) >= 0; ++n) {
        const char* cursor = line;
        const int keyword = QFILE_FindKeyword(&cursor, "data_files\0file_info\0");
        if (keyword != 0 || QFILE_SkipChar(&cursor, '=') == 0) continue;
        QFILE_SkipSpaces(&cursor);
        std::string value(cursor, strnlen(cursor, 255));
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        if (value.empty()) continue;
        value = cfg_paths::WithForwardSlashes(value);
        const bool driveLetter = value.size() >= 2 && value[1] == ':';  // written on Windows
        if (value[0] != '/' && !driveLetter) {
            const std::string base = fileName;
            const size_t slash = base.rfind('/');
            value = (slash == std::string::npos ? std::string(".") : base.substr(0, slash)) + "/" + value;
        }
        *directory = value;
        found = true;
    }
    QFILE_Close(&file);
    return found;
}

void SplashScreen_ReadDataFilePaths()
{
    const std::string program = PLAT_GetProgramDirectory();
    std::string directory;
    if (SplashScreen_ReadDataFilePathsFile((program + "/data_file_paths.txt").c_str(), &directory)) {
        APP_SetDataFilesDirectory(directory);
        return;
    }
    const std::string configHome = PLAT_GetConfigHome();
    if (!configHome.empty() &&
        SplashScreen_ReadDataFilePathsFile((configHome + "/telvoro/data_file_paths.txt").c_str(), &directory)) {
        APP_SetDataFilesDirectory(directory);
        return;
    }
    APP_SetDataFilesDirectory(PLAT_IsDirectoryWritable(program) ? program : PrepareUserDataFolder(program));
}

bool CheckInstanceAndForwardCommands()
{
    bool run = true;
    const std::string& line = APP_RawCommandLine();
    ForEachWordStart(line, [&](size_t i) {
        if (!SwitchAt(line, i, "si")) return;
        size_t p = i + 3;
        if (p < line.size() && line[p] == '"') ++p;
        if (p < line.size() && line[p] == ' ') ++p;
        if (InstanceInfo.InstanceNr <= 0) return;
        SplashScreen_SetText(nullptr, "passing cmds to 1st instance");
        const std::string rest = line.substr(p);
        if (CMDLINE_ForwardToFirstInstance(rest) != 1) {
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_WARNING, 0, -1,
                                    "Could not pass the command line to the first instance");
        }
        run = false;
    });
    if (run && g_instanceOutOfRange) {
        // The number is ignored (the process takes the first free one), but not in silence.
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_WARNING, 0, -1, "Instance number must be 1..%d", APP_MAX_INSTANCES);
    }
    if (run && g_instanceRefused) {
        char text[80];
        std::snprintf(text, sizeof text, "Instance %d is already running", InstanceInfo.InstanceNr + 1);
        if (g_hooks.MessageBox) g_hooks.MessageBox("Telvoro", text);
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "%s", text);
        run = false;
        g_refused = true;
    }
    if (run && InstanceInfo.InstanceNr > APP_MAX_INSTANCES - 1) {
        if (g_hooks.MessageBox) g_hooks.MessageBox("Telvoro", "Too many instances already running");
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "Too many instances already running");
        run = false;
        g_refused = true;
    }
    return run;
}
