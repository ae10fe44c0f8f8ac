// Defaults and file sections of the general settings: [GENERAL] and the user part of
// [ABOUT].
#include "config/general_settings.h"

#include <atomic>

#include "config/setting_limits.h"
#include "config/settings_rows.h"
#include "config/user_config.h"
#include "util/debug_log.h"

namespace {

using namespace cfg_rows;
using namespace cfg_limits;

constexpr T_UConfig& u = UConfig;

constexpr const char* kDefaultFrequencyLists =
    "frequencies/default.txt, frequencies/Eu_NDB_list.txt";

// The debug log's switch is an atomic of its own, no field of a record.
std::atomic<int32_t>& DebugOutputOf(const T_CFG_SettingRow& row)
{
    return *static_cast<std::atomic<int32_t>*>(row.Field);
}

void LoadDebugOutput(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    DebugOutputOf(row) = ini.ReadInteger(s, CFG_KeyName(row.Key).c_str(), 0);
}

void SaveDebugOutput(CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    CFG_WriteInteger(ini, s, CFG_KeyName(row.Key).c_str(), DebugOutputOf(row).load());
}

// The longest texts kept of the [ABOUT] keys (their fields have a little more room).
constexpr auto kAboutRows = Rows(
    Text<63>("MenuText", u.MenuText).Default(CFG_DEFAULT_MENU_TEXT),
    Text<254>("InfoText", u.InfoText).Default(""));

constexpr auto kGeneralRows = Rows(
    Int("UseRelativePaths", u.UseRelativePaths).Limits(kAnyInteger).Default(1)
        .Script("UseRelativePath"),
    Int("LockWindows", u.LockWindows).Limits(kAnyInteger).ReadDefault(0).Default(0),
    Int("UseMousewheelToZoomOrScroll", u.UseMousewheelToZoomOrScroll).Limits(kAnyInteger)
        .Default(1),
    Int("EnableDDE", u.EnableDDE).Limits(kAnyInteger).ReadDefault(0).Default(0),
    Int("DebugFlags", u.DebugFlags).Limits(kAnyInteger).ReadDefault(0).Default(0)
        .Script("DebugFlags"),
    Value("UseOutputDebugString", T_CFG_Form::Step, &UseOutputDebugString)
        .LoadWith(LoadDebugOutput).SaveWith(SaveDebugOutput),
    Double("PrefRxAudioCenterFreq", u.PrefRxAudioCenterFreq).Limits(kFrequency).ReadDefault(-1.0)
        .Default(-1.0),
    Double("PrefTxAudioCenterFreq", u.PrefTxAudioCenterFreq).Limits(kFrequency).ReadDefault(-1.0)
        .Default(-1.0),
    // An empty list in the file keeps the current one.
    SlashedFileName("FrequencyListFile", u.FrequencyListFile)
        .KeepWhenEmpty().Default(kDefaultFrequencyLists),
    Int("PlainFreqInputFields", u.PlainFreqInputFields).Limits(kAnyInteger).ReadDefault(0)
        .Default(0),
    Int("FreqInputFieldsMinMax", u.FreqInputFieldsMinMax).Limits(kAnyInteger).ReadDefault(0)
        .Default(0),
    Int("FreqInputFieldsNumDecimalPlaces", u.FreqInputFieldsNumDecimalPlaces).Limits(Between(0, 2))
        .Default(0),
    Int("RigControlFlags", u.RigControlFlags).Limits(kAnyInteger).ReadDefault(0).Default(0),
    Int("CATMonitorFlags", u.CATMonitorFlags).Limits(kAnyInteger).ReadDefault(0).Default(0));

constexpr T_CFG_Section kSections[] = {
    {"ABOUT", -1, kAboutRows},
    {"GENERAL", -1, kGeneralRows},
};
constexpr const T_CFG_Section& kAbout = kSections[0];
constexpr const T_CFG_Section& kGeneral = kSections[1];

}  // namespace

void CFG_SetGeneralDefaults()
{
    CFG_SetSectionDefaults(kSections);
    UseOutputDebugString = 0;
}

void CFG_LoadUserAboutTexts(const CIniFile& ini)
{
    CFG_LoadRows(ini, kAbout.Name, kAbout.Rows);
}

void CFG_SaveUserAboutTexts(CIniFile& ini)
{
    CFG_SaveRows(ini, kAbout.Name, kAbout.Rows);
}

void CFG_LoadGeneralSection(const CIniFile& ini)
{
    CFG_LoadRows(ini, kGeneral.Name, kGeneral.Rows);
}

void CFG_SaveGeneralSection(CIniFile& ini)
{
    CFG_SaveRows(ini, kGeneral.Name, kGeneral.Rows);
}

T_CFG_SectionList CFG_GeneralSections()
{
    return kSections;
}
