// Loading and saving the configuration records: which section groups a file gets, in which
// order, the [ABOUT] headers, and the bookkeeping that tells whether the machine settings need
// saving. File names are resolved against the data-files directory by joining, never by
// changing the process's current directory, which every thread shares.
#include <cerrno>
#include <string>

#include "config/config_store.h"
#include "config/general_settings.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "platform/instance_info.h"
#include "util/crc16.h"
#include "util/save_failures.h"

uint32_t MConfigSavedCrc = 0;
int32_t MConfigModified = 0;
uint32_t ConfigChangeFlags = 0;

namespace {

constexpr const char* kAbout = "ABOUT";
constexpr int32_t kWrittenFormatVersion = 2;

uint32_t MachineRecordCrc()
{
    return static_cast<uint32_t>(UTL_CRC16(&MConfig, sizeof MConfig));
}

// Files that carry Info1 but no FormatVersion are of the oldest format, whose strings may be
// quoted.
void ReadFormatVersion(const CIniFile& ini)
{
    const std::string info1 = ini.ReadString(kAbout, "Info1", "");
    CfgFormatVersion = ini.ReadInteger(kAbout, "FormatVersion", info1.empty() ? 2 : 0);
}

void WriteAboutHeader(CIniFile& ini, const char* info1)
{
    CFG_WriteInteger(ini, kAbout, "FormatVersion", kWrittenFormatVersion);
    CFG_WriteString(ini, kAbout, "Info1", info1);
    CFG_WriteString(ini, kAbout, "Info2", "Compilation date " __DATE__);
}

}  // namespace

std::string CFG_ConfigFilePath(const char* fileName)
{
    const std::string name = fileName != nullptr ? fileName : "";
    if (!name.empty() && name[0] == '/') return name;
    std::string directory = APP_DataFilesDirectory();
    if (!directory.empty() && directory.back() != '/') directory += '/';
    return directory + name;
}

void CFG_LoadConfig(const char* fileName, uint8_t flags)
{
    CIniFile ini;
    // A missing or unreadable file loads as an empty one: every key takes its read default.
    (void)ini.LoadFromFile(CFG_ConfigFilePath(fileName));

    if (flags & CFG_MACHINE_SECTIONS) {
        ReadFormatVersion(ini);
        CFG_LoadMachineSections(ini);
        MConfigSavedCrc = MachineRecordCrc();
    }
    if (flags & CFG_WINDOW_LAYOUT) {
        CFG_LoadWindowLayout(ini);
    }
    if (flags & CFG_USER_SECTIONS) {
        ReadFormatVersion(ini);
        CFG_LoadUserAboutTexts(ini);
        CFG_LoadGeneralSection(ini);
        CFG_LoadUserSections(ini);
    }
}

int CFG_SaveConfig(const char* fileName, uint8_t flags)
{
    const std::string path = CFG_ConfigFilePath(fileName);
    CIniFile ini;
    // Keys of the file that this call does not write must survive, so a file that exists but
    // cannot be read is not overwritten.
    if (!ini.LoadFromFile(path)) {
        UTL_ReportSaveFailure(path.c_str(), errno, "Cannot save configuration: reading %s failed", path.c_str());
        return 0;
    }

    uint32_t machineCrc = 0;
    if (flags & CFG_MACHINE_SECTIONS) {
        WriteAboutHeader(ini, "MACHINE-DEPENDENT configuration file for Telvoro");
        CFG_SaveMachineSections(ini);
        machineCrc = MachineRecordCrc();
    }
    if ((flags & CFG_USER_SECTIONS) && !(flags & CFG_MACHINE_SECTIONS)) {
        WriteAboutHeader(ini, "Configuration file for Telvoro");
        CFG_SaveUserAboutTexts(ini);
    }
    if (flags & CFG_USER_SECTIONS) {
        CFG_SaveGeneralSection(ini);
    }
    if (flags & CFG_WINDOW_LAYOUT) {
        CFG_SaveWindowLayout(ini);
    }
    if (flags & CFG_USER_SECTIONS) {
        CFG_SaveUserSections(ini);
    }

    // The machine sections hold the transceiver's network password.
    const unsigned mode = (flags & CFG_MACHINE_SECTIONS) ? 0600 : 0644;
    const bool written = ini.SaveToFile(path, mode);
    ConfigChangeFlags &= ~CFG_CHANGE_USER_CONFIG;
    if (!written) {
        UTL_ReportSaveFailure(path.c_str(), errno, "Cannot save configuration to %s", path.c_str());
        return 0;
    }
    // Only a file that really holds the machine settings makes them count as saved.
    if (flags & CFG_MACHINE_SECTIONS) {
        MConfigSavedCrc = machineCrc;
        MConfigModified = 0;
    }
    return 1;
}
