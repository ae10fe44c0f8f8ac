// Defaults and file sections of the general settings: [GENERAL] and the user part of
// [ABOUT].
#include "config/general_settings.h"

#include "config/config_store.h"
#include "config/path_fields.h"
#include "config/section_io.h"
#include "config/user_config.h"
#include "util/debug_log.h"

namespace {

using cfg_io::CopyText;
using cfg_io::ReadDouble;
using cfg_io::ReadInt;
using cfg_io::ReadText;

constexpr const char* kAbout = "ABOUT";
constexpr const char* kGeneral = "GENERAL";

// Longest texts kept of the [ABOUT] keys (their fields have a little more room).
constexpr int32_t kMenuTextRoom = 63 + 1;
constexpr int32_t kInfoTextRoom = 254 + 1;

constexpr const char* kDefaultFrequencyLists =
    "frequencies/default.txt, frequencies/Eu_NDB_list.txt";

}  // namespace

void CFG_SetGeneralDefaults()
{
    T_UConfig& u = UConfig;
    CopyText(u.MenuText, sizeof u.MenuText, CFG_DEFAULT_MENU_TEXT);
    CopyText(u.InfoText, sizeof u.InfoText, "");
    u.UseRelativePaths = 1;
    u.LockWindows = 0;
    u.UseMousewheelToZoomOrScroll = 1;
    u.EnableDDE = 0;
    u.DebugFlags = 0;
    UseOutputDebugString = 0;
    u.PrefRxAudioCenterFreq = -1.0;
    u.PrefTxAudioCenterFreq = -1.0;
    CopyText(u.FrequencyListFile, sizeof u.FrequencyListFile, kDefaultFrequencyLists);
    u.PlainFreqInputFields = 0;
    u.FreqInputFieldsMinMax = 0;
    u.FreqInputFieldsNumDecimalPlaces = 0;
    u.RigControlFlags = 0;
    u.CATMonitorFlags = 0;
}

void CFG_LoadUserAboutTexts(const CIniFile& ini)
{
    ReadText(ini, kAbout, "MenuText", UConfig.MenuText, kMenuTextRoom);
    ReadText(ini, kAbout, "InfoText", UConfig.InfoText, kInfoTextRoom);
}

void CFG_SaveUserAboutTexts(CIniFile& ini)
{
    CFG_WriteString(ini, kAbout, "MenuText", UConfig.MenuText);
    CFG_WriteString(ini, kAbout, "InfoText", UConfig.InfoText);
}

void CFG_LoadGeneralSection(const CIniFile& ini)
{
    T_UConfig& u = UConfig;
    const char* s = kGeneral;
    ReadInt(ini, s, "UseRelativePaths", &u.UseRelativePaths);
    ReadInt(ini, s, "LockWindows", &u.LockWindows, 0);
    ReadInt(ini, s, "UseMousewheelToZoomOrScroll", &u.UseMousewheelToZoomOrScroll);
    ReadInt(ini, s, "EnableDDE", &u.EnableDDE, 0);
    ReadInt(ini, s, "DebugFlags", &u.DebugFlags, 0);
    UseOutputDebugString = ini.ReadInteger(s, "UseOutputDebugString", 0);
    ReadDouble(ini, s, "PrefRxAudioCenterFreq", &u.PrefRxAudioCenterFreq, -1.0);
    ReadDouble(ini, s, "PrefTxAudioCenterFreq", &u.PrefTxAudioCenterFreq, -1.0);
    // An empty list in the file keeps the current one.
    cfg_paths::ReadFileNameUnlessEmpty(ini, s, "FrequencyListFile", u.FrequencyListFile, 511 + 1);
    ReadInt(ini, s, "PlainFreqInputFields", &u.PlainFreqInputFields, 0);
    ReadInt(ini, s, "FreqInputFieldsMinMax", &u.FreqInputFieldsMinMax, 0);
    ReadInt(ini, s, "FreqInputFieldsNumDecimalPlaces", &u.FreqInputFieldsNumDecimalPlaces);
    ReadInt(ini, s, "RigControlFlags", &u.RigControlFlags, 0);
    ReadInt(ini, s, "CATMonitorFlags", &u.CATMonitorFlags, 0);
}

void CFG_SaveGeneralSection(CIniFile& ini)
{
    const T_UConfig& u = UConfig;
    const char* s = kGeneral;
    CFG_WriteInteger(ini, s, "UseRelativePaths", u.UseRelativePaths);
    CFG_WriteInteger(ini, s, "LockWindows", u.LockWindows);
    CFG_WriteInteger(ini, s, "UseMousewheelToZoomOrScroll", u.UseMousewheelToZoomOrScroll);
    CFG_WriteInteger(ini, s, "EnableDDE", u.EnableDDE);
    CFG_WriteInteger(ini, s, "DebugFlags", u.DebugFlags);
    CFG_WriteInteger(ini, s, "UseOutputDebugString", UseOutputDebugString.load());
    CFG_WriteDouble(ini, s, "PrefRxAudioCenterFreq", u.PrefRxAudioCenterFreq);
    CFG_WriteDouble(ini, s, "PrefTxAudioCenterFreq", u.PrefTxAudioCenterFreq);
    cfg_paths::WriteFileName(ini, s, "FrequencyListFile", u.FrequencyListFile);
    CFG_WriteInteger(ini, s, "PlainFreqInputFields", u.PlainFreqInputFields);
    CFG_WriteInteger(ini, s, "FreqInputFieldsMinMax", u.FreqInputFieldsMinMax);
    CFG_WriteInteger(ini, s, "FreqInputFieldsNumDecimalPlaces", u.FreqInputFieldsNumDecimalPlaces);
    CFG_WriteInteger(ini, s, "RigControlFlags", u.RigControlFlags);
    CFG_WriteInteger(ini, s, "CATMonitorFlags", u.CATMonitorFlags);
}
