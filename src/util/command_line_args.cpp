// The command line of main(), kept for the parts that read it argument by argument.
#include "util/command_line_args.h"

#include <cstring>

#include "util/str_lib.h"

namespace {

std::vector<std::string> g_args;
std::vector<std::string> g_dropped;

}  // namespace

void WIN_SetCommandLine(const std::vector<std::string>& args)
{
    const auto end = args.size() > WIN_MAX_ARGS ? args.begin() + WIN_MAX_ARGS : args.end();
    g_args.assign(args.begin(), end);
    g_dropped.assign(end, args.end());
}

const std::vector<std::string>& WIN_GetDroppedArgs()
{
    return g_dropped;
}

int WIN_GetArgCount()
{
    return static_cast<int>(g_args.size());
}

int WIN_GetArg(int index, char* destination, int size)
{
    if (destination != nullptr && size > 0) destination[0] = '\0';
    if (index < 0 || index >= WIN_GetArgCount()) return -1;
    const std::string& arg = g_args[static_cast<size_t>(index)];
    if (destination != nullptr && size > 0 && arg.size() < static_cast<size_t>(size)) {
        std::memcpy(destination, arg.c_str(), arg.size() + 1);
    }
    return WIN_GetArgCount();
}

void WIN_StripQuotes(char* text)
{
    if (text != nullptr && text[0] == '"' && text[1] == '\0') {
        text[0] = '\0';  // a lone quote
        return;
    }
    STR_Unquote(text, 2003);
}
