// Defaults and file sections of the VOX keying ([PTT_VOX]) and the time-signal decoder
// ([DCF77]).
#include "config/ptt_vox_settings.h"

#include "config/config_store.h"
#include "config/section_io.h"
#include "config/user_config.h"

namespace {

using cfg_io::ReadDouble;
using cfg_io::ReadInt;

void LoadPttVox(const CIniFile& ini)
{
    T_UConfig& u = UConfig;
    const char* s = "PTT_VOX";
    ReadInt(ini, s, "VoxSource", &u.VoxSource);
    ReadInt(ini, s, "RelayLeadTime", &u.RelayLeadTime);
    ReadInt(ini, s, "FollowUpTime", &u.FollowUpTime);
    ReadInt(ini, s, "VoxTrigLevel", &u.VoxTrigLevel);
    ReadInt(ini, s, "DigimodePreambleFlags", &u.DigimodePreambleFlags, 0);
}

void SavePttVox(CIniFile& ini)
{
    const T_UConfig& u = UConfig;
    const char* s = "PTT_VOX";
    CFG_WriteInteger(ini, s, "VoxSource", u.VoxSource);
    CFG_WriteInteger(ini, s, "RelayLeadTime", u.RelayLeadTime);
    CFG_WriteInteger(ini, s, "FollowUpTime", u.FollowUpTime);
    CFG_WriteInteger(ini, s, "VoxTrigLevel", u.VoxTrigLevel);
    CFG_WriteInteger(ini, s, "DigimodePreambleFlags", u.DigimodePreambleFlags);
}

void LoadDcf77(const CIniFile& ini)
{
    ReadInt(ini, "DCF77", "Active", &UConfig.DCF77Active);
    ReadDouble(ini, "DCF77", "F_center", &UConfig.DCF77F_center);
}

void SaveDcf77(CIniFile& ini)
{
    CFG_WriteInteger(ini, "DCF77", "Active", UConfig.DCF77Active);
    CFG_WriteDouble(ini, "DCF77", "F_center", UConfig.DCF77F_center);
}

}  // namespace

void CFG_SetPttVoxDefaults()
{
    T_UConfig& u = UConfig;
    u.VoxSource = 0;
    u.RelayLeadTime = 50;
    u.FollowUpTime = 500;
    u.VoxTrigLevel = 1024;
    u.DigimodePreambleFlags = 0;
    u.DCF77Active = 0;
    u.DCF77F_center = 650.0;
    u.DigiTrmCWIdent[0] = '\0';
}

void CFG_LoadPttVoxSections(const CIniFile& ini)
{
    LoadPttVox(ini);
    LoadDcf77(ini);
}

void CFG_SavePttVoxSections(CIniFile& ini)
{
    SavePttVox(ini);
    SaveDcf77(ini);
}
