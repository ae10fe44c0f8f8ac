// The frequency offset of a display section.
#include "analysis/section_frequency_offset.h"

#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "devices/rig_control.h"
#include "devices/rig_scope.h"
#include "engine/node_rates.h"

namespace {

// The analyser channel whose source a section shows: its own while the second channel's source
// is not negative, else the first.
int AnalyserChannelOfSection(int section)
{
    return UConfig.Analyser[0].ConnectSpectrumCh2To >= 0 ? section : 0;
}

}  // namespace

double ANALYSIS_SectionFrequencyOffset(int display, int section)
{
    if (display < 0 || display >= CFG_NUM_DISPLAYS) display = 0;
    if (section < 0 || section >= CFG_NUM_DISPLAY_SECTIONS) section = 0;
    double offset = UConfig.Display[display].FreqOffset;
    if ((section == 0 || section == 1) && (UConfig.SdrOptions & CFG_SDR_ADD_VFO_TO_FREQUENCIES) != 0) {
        if (UConfig.Display[display].Section[AnalyserChannelOfSection(section)].SpectrumSource == 1) {
            double lowest = 0.0, highest = 0.0;
            RigCtrl_GetScopeFrequencyRange(&RigControl, &lowest, &highest, nullptr);
            offset += (lowest + highest) * 0.5;
        } else {
            offset += SOUND_GetRadioFrequency();
        }
    }
    return offset;
}
