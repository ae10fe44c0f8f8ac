// The command-line grammar and the passes over it.
#include "app/command_line.h"

#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "analysis/input/analysis_input.h"
#include "app/engine_link.h"
#include "app/main_window_services.h"
#include "app/shutdown.h"
#include "app/splash_screen.h"
#include "app/sound_thread_start.h"
#include "analysis/input/stream_open.h"
#include "engine/audio_settings.h"
#include "media/play_list.h"
#include "platform/instance_info.h"
#include "platform/local_messages.h"
#include "platform/runtime_folder.h"
#include "script/interpreter.h"
#include "util/command_line_args.h"
#include "util/error_history.h"
#include "util/inter_program_messages.h"
#include "util/str_lib.h"

T_CommandLineRequests CommandLineRequests;
int32_t CmdLineAudioFileCount = 0;

namespace {

void RunCommandNow(const char* command)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_INTER_PROGRAM, command);
    CLI_ExecuteLine(context);
    CLI_ReleaseContext(context);
}

void QueueOrRunCommand(int execute, const char* command)
{
    if (execute != CMDLINE_PASS1) {
        RunCommandNow(command);
        return;
    }
    T_CommandLineRequests& r = CommandLineRequests;
    if (r.QueuedCommandCount >= CMDLINE_MAX_QUEUED) return;  // a ninth is dropped
    STR_SafeStrncpy(r.QueuedCommands[r.QueuedCommandCount], command,
                    CMDLINE_MAX_QUEUED_LENGTH + 1);
    ++r.QueuedCommandCount;
}

// Another program may hand us files to analyse and commands to run, but not choose where this
// instance's settings are written at exit: that would let it overwrite any file of the user.
bool RefuseForwardedSettingsFile(int execute, const char* text)
{
    if (execute != CMDLINE_FORWARDED) return false;
    DEBUG_EnterErrorHistory(10, 0, -1.0,
                            "Command line from another instance: \"%s\" ignored, the settings "
                            "files cannot be chosen from outside",
                            text);
    return true;
}

void SetWindowTitle(char which, const char* title)
{
    if (std::strlen(title) < 5 || InstanceInfo.MainFormConstructed == 0 ||
        InstanceInfo.Closing != 0) {
        return;
    }
    if (CaptionSetByScript == 0) MainWindowCaption = title;
    if (which == 'T') {
        STR_SafeStrncpy(InstanceInfo.WindowTitle, title, sizeof InstanceInfo.WindowTitle);
        MainWindowCaption = title;
        ApplicationTitle = title;
    }
}

void HandleAssignment(int execute, const char* text)
{
    T_CommandLineRequests& r = CommandLineRequests;
    const char* value = text + 2;
    switch (text[0]) {
        case 'T':
        case 't':
            SetWindowTitle(text[0], value);
            break;
        case 'm':
            if (!RefuseForwardedSettingsFile(execute, text)) {
                STR_SafeStrncpy(r.MachineConfigFile, value, sizeof r.MachineConfigFile);
            }
            break;
        case 'u':
            if (!RefuseForwardedSettingsFile(execute, text)) {
                STR_SafeStrncpy(r.UserConfigFile, value, sizeof r.UserConfigFile);
            }
            break;
        default:
            break;
    }
}

// Returns 1 when the switch set a wait index.
int HandleSwitch(int execute, int index, const char* text)
{
    char word[81];
    int n = 0;
    for (const char* p = text + 1; n < 80 && std::isalnum(static_cast<unsigned char>(*p)); ++p) {
        word[n++] = *p;
    }
    word[n] = '\0';
    T_CommandLineRequests& r = CommandLineRequests;
    if (std::strcmp(word, "d") == 0 || std::strcmp(word, "debug") == 0 ||
        std::strcmp(word, "s") == 0 || std::strcmp(word, "si") == 0) {
        return 0;  // read at program start
    }
    if (std::strcmp(word, "q") == 0 || std::strcmp(word, "quit") == 0) {
        r.QuitRequest = 1;
    } else if (std::strcmp(word, "w") == 0 || std::strcmp(word, "wait") == 0) {
        r.WaitIndex = index + 1;
        return 1;
    } else if (std::strcmp(word, "nomenu") == 0) {
        r.NoMenuRequest = 1;
    } else {
        QueueOrRunCommand(execute, text + 1);
    }
    return 0;
}

void AddToPlayList(const char* text)
{
    if (CmdLineAudioFileCount >= CMDLINE_MAX_PLAYLIST_ADDS) return;
    const CSoundFileAccessLock lock;  // a forwarded line may come while the sound thread plays the list
    if (CmdLineAudioFileCount == 0) PLAYLIST_Clear(&AudioPlayList);
    if (!PLAYLIST_Add(&AudioPlayList, text, 0, PLAYLIST_ADD_APPEND)) return;
    ++CmdLineAudioFileCount;
    AudioPlayList.Count = CmdLineAudioFileCount;
    AudioPlayList.CurrentIndex = 0;
}

bool HasFileArgumentExtension(const char* text)
{
    const char* dot = std::strrchr(text, '.');
    const char* slash = std::strrchr(text, '/');
    if (dot == nullptr || (slash != nullptr && dot < slash)) return false;
    for (const char* extension : {".jpg", ".bmp", ".wav", ".mp3", ".ogg", ".usr"}) {
        if (strcasecmp(dot, extension) == 0) return true;
    }
    return false;
}

// On Linux a file named by its absolute path begins with '/', like a switch. It is taken as a
// file when it names something that exists or carries the extension of a file argument;
// switch words ("/debug", "/inst=2", "/wait") are neither.
bool IsAbsoluteFilePath(const char* text)
{
    if (text[0] != '/') return false;
    struct stat info {};
    if (stat(text, &info) == 0) return true;
    return HasFileArgumentExtension(text);
}

bool IsAssignment(const char* text, size_t length)
{
    return length >= 3 && text[1] == '=';
}

bool IsSwitch(const char* text)
{
    return (text[0] == '\\' || text[0] == '/') && !IsAbsoluteFilePath(text);
}

// A file of this machine named by a relative path: what the handler takes as a file argument,
// but not a stream address.
bool IsRelativeFileArgument(const char* text)
{
    const size_t length = std::strlen(text);
    if (length < 1 || length > CMDLINE_MAX_ARG || IsAssignment(text, length) || text[0] == '/' ||
        text[0] == '\\' || std::strncmp(text, "cfg.", 4) == 0 || std::strstr(text, "://") != nullptr ||
        strncasecmp(text, "http:", 5) == 0) {
        return false;
    }
    return HasFileArgumentExtension(text);
}

// The arguments after the first WIN_MAX_ARGS are not read: say which, so that a lost "quit"
// or file does not go unnoticed. The last is always named.
void ReportDroppedArguments()
{
    const std::vector<std::string>& dropped = WIN_GetDroppedArgs();
    if (dropped.empty()) return;
    std::string names;
    for (size_t i = 0; i < dropped.size(); ++i) {
        const std::string quoted = "\"" + dropped[i] + "\"";
        if (i + 1 < dropped.size() && names.size() + quoted.size() > 300) {
            names += " ... \"" + dropped.back() + "\"";
            break;
        }
        if (!names.empty()) names += ' ';
        names += quoted;
    }
    char text[DEBUG_ERROR_HISTORY_TEXT_SIZE];
    std::snprintf(text, sizeof text, "Command line: %zu arguments after the first %d were not read: %s",
                  dropped.size(), WIN_MAX_ARGS - 1, names.c_str());
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "%s", text);
    std::fprintf(stderr, "telvoro: %s\n", text);
}

void HandleFileArgument(int execute, const char* text)
{
    const char* dot = std::strrchr(text, '.');
    if (dot == nullptr) return;
    if (strcasecmp(dot, ".jpg") == 0 || strcasecmp(dot, ".bmp") == 0) {
        if (InstanceInfo.Closing == 0) CommandLineRequests.ImageArgs.emplace_back(text);
        return;
    }
    if (strcasecmp(dot, ".wav") == 0 || strcasecmp(dot, ".mp3") == 0 ||
        strcasecmp(dot, ".ogg") == 0) {
        AddToPlayList(text);
    } else if (strcasecmp(dot, ".usr") == 0) {
        if (!RefuseForwardedSettingsFile(execute, text)) {
            STR_SafeStrncpy(CommandLineRequests.UserConfigFile, text,
                            sizeof CommandLineRequests.UserConfigFile);
        }
    } else if (strncasecmp(text, "http:", 5) == 0) {
        AddToPlayList(text);
    }
}

}  // namespace

void CMDLINE_Reset()
{
    T_CommandLineRequests& r = CommandLineRequests;
    STR_SafeStrncpy(r.MachineConfigFile, "MCONFIG.INI", sizeof r.MachineConfigFile);
    r.UserConfigFile[0] = '\0';
    r.QuitRequest = 0;
    r.WaitIndex = 0;
    r.NoMenuRequest = 0;
    std::memset(r.QueuedCommands, 0, sizeof r.QueuedCommands);
    r.QueuedCommandCount = 0;
    r.ImageArgs.clear();
    r.SoundThreadStartedForFiles = 0;
    CmdLineAudioFileCount = 0;
}

int SPECDISP_HandleCommandLineArg(int execute, int index, const char* text)
{
    if (text == nullptr) return 0;
    const size_t length = strnlen(text, CMDLINE_MAX_ARG + 1);
    if (length < 1 || length > CMDLINE_MAX_ARG) return 0;
    if (IsAssignment(text, length)) {
        HandleAssignment(execute, text);
        return 0;
    }
    if (IsSwitch(text)) return HandleSwitch(execute, index, text);
    if (std::strncmp(text, "cfg.", 4) == 0) {
        QueueOrRunCommand(execute, text);
        return 0;
    }
    HandleFileArgument(execute, text);
    return 0;
}

void SPECDISP_ParseCommandLine(int execute)
{
    CommandLineRequests.ImageArgs.clear();
    int first = 1;
    if (CommandLineRequests.WaitIndex > 0) {
        first = CommandLineRequests.WaitIndex;
        CommandLineRequests.WaitIndex = 0;
    }
    if (execute == CMDLINE_PASS1) ReportDroppedArguments();
    const int count = WIN_GetArgCount();
    for (int i = first; i < count; ++i) {
        char arg[CMDLINE_MAX_ARG + 2];
        WIN_GetArg(i, arg, sizeof arg);
        WIN_StripQuotes(arg);
        if (SPECDISP_HandleCommandLineArg(execute, i, arg) != 0) break;
    }
}

namespace {

void PlayCommandLineFiles(bool opened)
{
    if (!opened) return;
    UpdateAudioSettings();
    // The files are read by the sound thread: a start-up that left it off (a saved setting)
    // would leave them unread and a "wait" or "quit" waiting for ever.
    if (!EngineLink.ThreadExists()) {
        StartSoundThread();
        CommandLineRequests.SoundThreadStartedForFiles = 1;
    }
}

}  // namespace

bool CMDLINE_ServiceMainTimer()
{
    T_CommandLineRequests& r = CommandLineRequests;
    // A stream is opened on a worker: the timer goes on meanwhile.
    if (CmdLineAudioFileCount > 0) {
        SplashScreen_SetText(nullptr, "Preparing audio file player");
        CmdLineAudioFileCount = 0;
        OpenAnalysisInputThen(&AudioPlayList, ANALYSIS_MODE_PLAY, 0, PlayCommandLineFiles);
    }
    // The direct analysis that "wave.play" starts runs without the sound thread: it keeps
    // "wait" and "quit" waiting as well, and so, for "wait", does a queued command that is about
    // to start one; so does a stream that is still being opened.
    // A file that only the sound thread reads is not waited for while no thread runs: nothing
    // would ever finish it.
    const bool directAnalysis = AudioFileParams.Mode == ANALYSIS_MODE_DIRECT && AnalysisInputFile.IsInputOpen() != 0;
    const bool readerRuns = AudioFileParams.Mode == ANALYSIS_MODE_DIRECT || EngineLink.ThreadExists();
    const bool inputBusy = (IsAnalysisInputRunning() && readerRuns) || directAnalysis || StreamOpenRunning();
    if (r.WaitIndex > 0 && !inputBusy && r.QueuedCommandCount == 0) {
        SPECDISP_ParseCommandLine(CMDLINE_PASS2);
    } else if (r.QuitRequest != 0 && !inputBusy) {
        APP_CloseWithoutAsking("the command line asked to quit");
        return true;
    }
    if (r.NoMenuRequest != 0) {
        r.NoMenuRequest = 0;
        ShowMenusAndBorder(false);
    }
    const int queued = r.QueuedCommandCount;
    r.QueuedCommandCount = 0;  // commands that queue more while running start a new list
    for (int i = 0; i < queued; ++i) {
        char command[CMDLINE_MAX_QUEUED_LENGTH + 1];
        STR_SafeStrncpy(command, r.QueuedCommands[i], sizeof command);
        RunCommandNow(command);
    }
    return false;
}

std::vector<std::string> CMDLINE_WithAbsoluteFileNames(const std::vector<std::string>& args,
                                                       const std::string& folder)
{
    std::vector<std::string> result = args;
    if (folder.empty() || folder[0] != '/') return result;
    for (size_t i = 1; i < result.size(); ++i) {
        std::string name = result[i];
        if (name.size() > CMDLINE_MAX_ARG) continue;
        char unquoted[CMDLINE_MAX_ARG + 1];
        STR_SafeStrncpy(unquoted, name.c_str(), sizeof unquoted);
        WIN_StripQuotes(unquoted);
        if (!IsRelativeFileArgument(unquoted)) continue;
        const std::string absolute =
            (std::filesystem::path(folder) / unquoted).lexically_normal().string();
        // A name that would grow past what an argument may hold stays as given: it still names
        // the file from this folder, which is the program's current directory for good.
        if (absolute.size() <= CMDLINE_MAX_ARG) result[i] = absolute;
    }
    return result;
}

std::string CMDLINE_JoinArgsForForwarding(const std::vector<std::string>& args, size_t first)
{
    std::string text;
    for (size_t i = first; i < args.size(); ++i) {
        if (!text.empty()) text += ' ';
        if (args[i].find(' ') != std::string::npos) {
            text += '"' + args[i] + '"';
        } else {
            text += args[i];
        }
    }
    return text;
}

uint32_t CMDLINE_ForwardToFirstInstance(const std::string& text)
{
    const std::string folder = PLAT_GetRuntimeFolder();
    if (folder.empty()) return 0;
    return LMSG_Send(folder, IPC_CommWindowClassName(0), "cmd0", text.data(),
                     static_cast<int>(text.size()));
}
