// Defaults and file sections of the VOX keying ([PTT_VOX]) and the time-signal decoder
// ([DCF77]).
#include "config/ptt_vox_settings.h"

#include "config/setting_limits.h"
#include "config/settings_rows.h"
#include "config/user_config.h"

namespace {

using namespace cfg_rows;
using namespace cfg_limits;

constexpr T_UConfig& u = UConfig;

constexpr auto kPttVoxRows = Rows(
    Int("VoxSource", u.VoxSource).Limits(kCircuitNode).Default(0).Script("PttVoxSource"),
    Int("RelayLeadTime", u.RelayLeadTime).Limits(kMilliseconds).Default(50).Script("PttLeadTime"),
    Int("FollowUpTime", u.FollowUpTime).Limits(kMilliseconds).Default(500)
        .Script("PttFollowUpTime"),
    Int("VoxTrigLevel", u.VoxTrigLevel).Limits(kAnyInteger).Default(1024).Script("PttVoxTrigLevel"),
    Int("DigimodePreambleFlags", u.DigimodePreambleFlags).Limits(kAnyInteger).ReadDefault(0)
        .Default(0),
    // The digimode terminal's CW identification has no key; scripts reach it.
    Text(NoKey, u.DigiTrmCWIdent).Default("").Script("DigiTrmCWIdent"));

constexpr auto kDcf77Rows = Rows(
    Int("Active", u.DCF77Active).Limits(kAnyInteger).Default(0).Script("DCF77DecEnable"),
    Double("F_center", u.DCF77F_center).Limits(kFrequency).Default(650.0).Script("DCF77DecFreqcy"));

constexpr T_CFG_Section kSections[] = {
    {"PTT_VOX", -1, kPttVoxRows},
    {"DCF77", -1, kDcf77Rows},
};

}  // namespace

void CFG_SetPttVoxDefaults()
{
    CFG_SetSectionDefaults(kSections);
}

T_CFG_SectionList CFG_PttVoxSections()
{
    return kSections;
}
