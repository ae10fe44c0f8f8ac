// Defaults and file section of the user's spectrum-buffer settings, [SPECTRUM_BUFFER].
#include "config/spectrum_buffer_settings.h"

#include "config/setting_limits.h"
#include "config/settings_rows.h"
#include "config/user_config.h"

namespace {

using namespace cfg_rows;
using namespace cfg_limits;

constexpr auto kRows = Rows(
    Int("MaxSpectrumBufferFftBins", UConfig.MaxSpectrumBufferFftBins).Limits(Between(0, 1048576))
        .Default(2048),
    Int("PeriodicUpdateOvw", UConfig.PeriodicUpdateOvw).Limits(kAnyInteger).Default(0));

constexpr T_CFG_Section kSections[] = {{"SPECTRUM_BUFFER", -1, kRows}};

}  // namespace

void CFG_SetSpectrumBufferDefaults()
{
    CFG_SetSectionDefaults(kSections);
}

T_CFG_SectionList CFG_SpectrumBufferSections()
{
    return kSections;
}
