// The instance record, the data-files directory and the process's command line.
#include "platform/instance_info.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "util/command_line_args.h"

T_InstanceInfo InstanceInfo;

namespace {

std::string& RawLine()
{
    static std::string line;
    return line;
}

}  // namespace

namespace {

struct T_DataFilesDirectory {
    std::mutex lock;
    std::string path;
};

T_DataFilesDirectory& DataFilesDirectory()
{
    static T_DataFilesDirectory directory;
    return directory;
}

}  // namespace

std::string APP_DataFilesDirectory()
{
    T_DataFilesDirectory& d = DataFilesDirectory();
    const std::lock_guard<std::mutex> hold(d.lock);
    if (d.path.empty()) {
        char buffer[4096];
        d.path = getcwd(buffer, sizeof buffer) != nullptr ? buffer : ".";
    }
    return d.path;
}

void APP_SetDataFilesDirectory(const std::string& directory)
{
    T_DataFilesDirectory& d = DataFilesDirectory();
    const std::lock_guard<std::mutex> hold(d.lock);
    d.path = directory;
}

void APP_SetProcessArguments(const std::vector<std::string>& arguments)
{
    WIN_SetCommandLine(arguments);
    std::string line;
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (i > 1) line += ' ';
        const bool quote = arguments[i].find(' ') != std::string::npos;
        if (quote) line += '"';
        line += arguments[i];
        if (quote) line += '"';
    }
    RawLine() = line;
}


const std::string& APP_RawCommandLine()
{
    return RawLine();
}

std::string APP_MachineConfigFileName(int instanceNr)
{
    if (instanceNr <= 0) return "MCONFIG.INI";
    char name[32];
    std::snprintf(name, sizeof name, "MCONFIG%d.INI", instanceNr + 1);
    return name;
}

std::string APP_UserConfigFileName(int instanceNr)
{
    if (instanceNr <= 0) return "SETTINGS.INI";
    char name[32];
    std::snprintf(name, sizeof name, "SETTING%d.INI", instanceNr + 1);
    return name;
}
