// Fuzz target of the command line and of what other programs hand over: the input, cut at
// line ends and NULs (which no argument holds) into arguments, is taken as the program's own
// command line (both passes, as far as its "wait" switches lead), as the text a second instance
// forwards (joined, sent as a "cmd" message and dispatched argument by argument), and as an
// interpreter line of a "CLEC" message. The requests stay within their records; a forwarded
// line never chooses the settings files nor queues anything (it runs at once); what the
// command line adds to the play list are files it named; a forwarded text splits back into the
// arguments it was joined from.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "fuzz_support.h"
#include "media/play_list.h"
#include "platform/instance_info.h"
#include "script/interpreter.h"
#include "script/settings_script_handler.h"
#include "util/command_line_args.h"
#include "util/inter_program_messages.h"

namespace {

double FixedClock()
{
    return 1700000000.0;
}

// Interpreter commands run as they would: "cfg.load" only inside an empty data folder, never
// with a text that could spell a path elsewhere (as in the interpreter's own target).
void UseEmptyDataFolder()
{
    APP_SetDataFilesDirectory(fuzz_support::ScratchFolder("command_line_fuzz"));
}

void CheckRequests(int argumentCount)
{
    const T_CommandLineRequests& r = CommandLineRequests;
    Check(strnlen(r.MachineConfigFile, sizeof r.MachineConfigFile) < sizeof r.MachineConfigFile);
    Check(strnlen(r.UserConfigFile, sizeof r.UserConfigFile) < sizeof r.UserConfigFile);
    Check(r.QueuedCommandCount >= 0 && r.QueuedCommandCount <= CMDLINE_MAX_QUEUED);
    for (int i = 0; i < r.QueuedCommandCount; ++i) {
        Check(strnlen(r.QueuedCommands[i], CMDLINE_MAX_QUEUED_LENGTH + 1) <= CMDLINE_MAX_QUEUED_LENGTH);
    }
    Check(r.WaitIndex >= 0 && r.WaitIndex <= argumentCount);
    Check(CmdLineAudioFileCount >= 0 && CmdLineAudioFileCount <= CMDLINE_MAX_PLAYLIST_ADDS);
    if (CmdLineAudioFileCount > 0) Check(AudioPlayList.Count == CmdLineAudioFileCount);
    Check(AudioPlayList.Count >= 0 && AudioPlayList.Count <= PLAYLIST_MAX_ENTRIES);
}

void Reset()
{
    CMDLINE_Reset();
    PLAYLIST_Clear(&AudioPlayList);
    CLI_Init();
}

bool Splittable(const std::vector<std::string>& args)
{
    size_t total = 0;
    for (const std::string& a : args) {
        if (a.empty() || a.size() > IPC_MAX_TOKEN || a.find('"') != std::string::npos) return false;
        total += a.size() + 3;
    }
    return total <= IPC_MAX_DATA;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        CLI_SetClock(FixedClock);
        UseEmptyDataFolder();
        InstanceInfo.MainFormConstructed = 1;
        return true;
    }();
    (void)once;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool mayLoadElsewhere =
        text.find("load") != std::string::npos && text.find_first_of("/\\") != std::string::npos;

    std::vector<std::string> args;
    size_t start = 0;
    while (start <= text.size() && args.size() < 200) {
        const size_t end = text.find_first_of(std::string_view("\n\0", 2), start);
        args.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }

    // The program's own command line, both passes.
    Reset();
    if (mayLoadElsewhere) {
        CLI_RegisterHandler("cfg.", nullptr, 0);
    } else {
        CFG_RegisterScriptHandler();
    }
    std::vector<std::string> argv{"telvoro"};
    argv.insert(argv.end(), args.begin(), args.end());
    WIN_SetCommandLine(argv);
    const int argc = WIN_GetArgCount();
    SPECDISP_ParseCommandLine(CMDLINE_PASS1);
    CheckRequests(argc);
    for (int pass = 0; pass < argc && CommandLineRequests.WaitIndex > 0; ++pass) {
        SPECDISP_ParseCommandLine(CMDLINE_PASS2);
        CheckRequests(argc);
    }
    for (int i = 0; i < AudioPlayList.Count; ++i) {
        const std::string entry = AudioPlayList.Entries[i].Name;
        bool named = false;
        for (int a = 1; a < argc && !named; ++a) {
            char arg[CMDLINE_MAX_ARG + 2];
            WIN_GetArg(a, arg, sizeof arg);
            WIN_StripQuotes(arg);
            named = !entry.empty() && entry == arg;
        }
        Check(named);
    }

    // The same arguments forwarded by a second instance.
    Reset();
    if (mayLoadElsewhere) {
        CLI_RegisterHandler("cfg.", nullptr, 0);
    } else {
        CFG_RegisterScriptHandler();
    }
    std::string joined = CMDLINE_JoinArgsForForwarding(args, 0);
    if (Splittable(args)) {
        const char* cursor = joined.c_str();
        int remaining = static_cast<int>(joined.size());
        char token[IPC_MAX_TOKEN + 1];
        for (const std::string& a : args) {
            Check(IPC_ReadCommandToken(&cursor, &remaining, token, sizeof token) == static_cast<int>(a.size()));
            Check(a == token);
        }
        Check(IPC_ReadCommandToken(&cursor, &remaining, token, sizeof token) == 0);
    }
    if (joined.size() > IPC_MAX_DATA) joined.resize(IPC_MAX_DATA);
    IPC_Init();
    IPC_OnCopyData("", "cmd0", static_cast<int32_t>(joined.size()), joined.data());
    IPC_OnCopyData("", "CLEC", static_cast<int32_t>(std::min<size_t>(args[0].size(), IPC_MAX_DATA - 1)),
                   args[0].c_str());
    IPC_ProcessReceivedCommands();
    CheckRequests(1);
    Check(std::strcmp(CommandLineRequests.MachineConfigFile, "MCONFIG.INI") == 0);
    Check(CommandLineRequests.UserConfigFile[0] == '\0');
    Check(CommandLineRequests.QueuedCommandCount == 0);
    CLI_DrainMessages();
    return 0;
}
