// Defaults and file section of the user's spectrum-buffer settings, [SPECTRUM_BUFFER].
#include "config/spectrum_buffer_settings.h"

#include "config/config_store.h"
#include "config/section_io.h"
#include "config/user_config.h"

void CFG_SetSpectrumBufferDefaults()
{
    UConfig.MaxSpectrumBufferFftBins = 2048;
    UConfig.PeriodicUpdateOvw = 0;
}

void CFG_LoadSpectrumBufferSection(const CIniFile& ini)
{
    cfg_io::ReadInt(ini, "SPECTRUM_BUFFER", "MaxSpectrumBufferFftBins",
                    &UConfig.MaxSpectrumBufferFftBins);
    cfg_io::ReadInt(ini, "SPECTRUM_BUFFER", "PeriodicUpdateOvw", &UConfig.PeriodicUpdateOvw);
}

void CFG_SaveSpectrumBufferSection(CIniFile& ini)
{
    CFG_WriteInteger(ini, "SPECTRUM_BUFFER", "MaxSpectrumBufferFftBins",
                     UConfig.MaxSpectrumBufferFftBins);
    CFG_WriteInteger(ini, "SPECTRUM_BUFFER", "PeriodicUpdateOvw", UConfig.PeriodicUpdateOvw);
}
