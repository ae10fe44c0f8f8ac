// Fuzz target of the script interpreter: arbitrary text run as a statement line and
// evaluated as an expression in several caller kinds, with the settings object "cfg."
// registered. Nothing may crash or hang, the evaluation nesting must be back at zero after
// every call, and evaluating an expression must give every string slot it took back to the
// pool.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/digimode_settings.h"
#include "config/user_config.h"
#include "platform/instance_info.h"
#include "script/interpreter.h"
#include "script/settings_script_handler.h"

namespace {

double FixedClock()
{
    return 1700000000.0;
}

void Check(bool condition)
{
    if (!condition) std::abort();
}

void EvaluateOnly(int kind, const char* text)
{
    const int freeBefore = CLI_CountFreeStrings();
    T_CLI_Context* context = CLI_GetContext(kind, text);
    if (kind == CLI_KIND_EDIT_FIELD) {
        context->iUnitSuffixes = 1;
        context->iSkipIndexAfterNumber = 1;
    }
    T_CLI_Value value{};
    CLI_EvalValue(context, &value);
    CLI_FreeValue(&value);
    CLI_ReleaseContext(context);
    Check(CLI_NestingDepth == 0);
    Check(CLI_CountFreeStrings() == freeBefore);

    char buffer[256];
    context = CLI_GetContext(kind, text);
    context->iStringMode = 1 | 4;
    CLI_EvalString(context, buffer, sizeof buffer);
    Check(CLI_NestingDepth == 0);
    Check(CLI_CountFreeStrings() == freeBefore);
}

// "cfg.load" reads the file that a text names. Relative names stay inside an empty folder;
// a text that asks for a load and could spell a path (a separator, or a backslash escape that
// makes one) runs without the settings object, so that the fuzzer never reads a device such
// as /dev/zero. The word "load" cannot be built at run time, so its absence is proof enough.
bool MayLoadOutsideTheFolder(const std::string& text)
{
    return text.find("load") != std::string::npos && text.find_first_of("/\\") != std::string::npos;
}

bool MentionsSettings(const std::string& text)
{
    return text.find("cfg.") != std::string::npos || text.find("config.") != std::string::npos;
}

void UseEmptyDataFolder()
{
    static char folder[] = "/tmp/telvoro-interpreter-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    APP_SetDataFilesDirectory(folder);
    std::atexit([] { rmdir(folder); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        CLI_SetClock(FixedClock);
        CLI_SetMessageWindowReady(1);
        UseEmptyDataFolder();
        return true;
    }();
    (void)once;
    const std::string text(reinterpret_cast<const char*>(data), size);  // stops at a NUL

    CLI_Init();
    // Every input starts from the same settings, so that a finding can be repeated.
    if (MentionsSettings(text)) {
        CFG_ClearUserConfig();
        std::memset(DigiModeSettings, 0, sizeof DigiModeSettings);
    }
    if (MayLoadOutsideTheFolder(text)) {
        CLI_RegisterHandler("cfg.", nullptr, 0);
    } else {
        CFG_RegisterScriptHandler();
    }
    EvaluateOnly(CLI_KIND_DISPLAY, text.c_str());
    EvaluateOnly(CLI_KIND_EDIT_FIELD, text.c_str());

    char answer[1024];
    CLI_EvaluateToText(text.c_str(), answer, sizeof answer);
    Check(CLI_NestingDepth == 0);

    for (const int kind : {CLI_KIND_COMMAND_WINDOW, CLI_KIND_REMOTE}) {
        T_CLI_Context* context = CLI_GetContext(kind, text.c_str());
        CLI_ExecuteLine(context);
        CLI_ReleaseContext(context);
        Check(CLI_NestingDepth == 0);
    }
    CLI_DrainMessages();
    return 0;
}
