// The "Help" menu's topics and small functions of the main unit.
#include "app/help_menu.h"

#include <sys/stat.h>

#include <cstdlib>
#include <strings.h>

#include "config/input_devices.h"
#include "platform/instance_info.h"
#include "platform/program_folders.h"
#include "util/help_launcher.h"

const T_HelpTopicItem kHelpTopicItems[8] = {
    {"MI_Help_A_to_Z", "A - Z  (keyword index)", 105},
    {"Menu_HelpIndex", "Help &Index", 100},
    {"Menu_HelpDisplay", "Spectrum Displays", 170},
    {"Menu_HelpComponents", "Circuit Components", 900},
    {"Menu_HelpPeriodic", "Periodic Actions", 1000},
    {"Menu_HelpInterpreter", "Interpreter", 1600},
    {"Menu_HelpWatch", "Watches && Plotter", 1810},
    {"MI_WhatsNew", "What's new (revision history)", 2005},
};

const char* const kOnlineHelpAddress = "https://telvoro.org/help/";

namespace {

std::string HtmlFolderIn(std::string folder)
{
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + "html";
}

bool IsDirectory(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void APP_InitHelp()
{
    std::string folder = HtmlFolderIn(APP_DataFilesDirectory());
    if (!IsDirectory(folder)) folder = HtmlFolderIn(PLAT_GetProgramDirectory());
    HELP_Init(nullptr, folder.c_str(), kOnlineHelpAddress, HELP_ContextTable, 1);
}

bool APP_ShowHelpTopic(int context)
{
    return HELP_ShowTopic(context) != 0;
}

std::string GetDirectoryOrDataDir(const std::string& fileName)
{
    const auto directoryPart = [](const std::string& name) {
        const size_t end = name.find_last_of("\\/:");
        return end == std::string::npos ? std::string() : name.substr(0, end + 1);
    };
    const std::string directory = directoryPart(fileName);
    return directory.empty() ? directoryPart(APP_DataFilesDirectory()) : directory;
}

bool IsNotSdrInputKind(int kind)
{
    return kind != CFG_INPUT_SDR_IQ && kind != CFG_INPUT_PERSEUS;
}

int ParseBuildDate(const char* text, int* year, int* month, int* day)
{
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (text == nullptr) return 0;
    int found = 0;
    for (int m = 0; m < 12 && found == 0; ++m) {
        if (strncasecmp(text, kMonths[m], 3) == 0) found = m + 1;
    }
    if (found == 0) return 0;
    size_t length = 0;
    while (text[length] != '\0' && length < 8) ++length;
    if (month != nullptr) *month = found;
    if (day != nullptr) *day = length > 4 ? std::atoi(text + 4) : 0;
    if (year != nullptr) *year = length > 7 ? std::atoi(text + 7) : 0;
    return 1;
}
