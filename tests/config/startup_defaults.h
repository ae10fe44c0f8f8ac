// What the main window does before it loads the settings files, for the tests that save the
// built-in defaults.
#pragma once

#include "analysis/direction_finder.h"
#include "config/defaults.h"
#include "config/digimode_settings.h"
#include "config/macro_settings.h"
#include "digimodes/digimode_channels.h"

namespace config_test {

inline void StartUpDefaults()
{
    DIGIMODE_Init();
    CFG_LoadDefaults();
    CDF_InitSettings();
    InitDefaultMacroButtons();
    // In the digimode channels, a bit encoding of 0 and a tuning step below 0.001 mean "not
    // set" and are corrected by loading; the digimode engine gives them their values when it
    // applies a channel. Use the values loading would give.
    for (t_DigM_Settings& channel : DigiModeSettings) {
        channel.BitEncoding = DIGIMODE_GuessBitEncoding(channel.CodesetNr, channel.Modulation);
        channel.fc_stepwidth = 1.0;
    }
}

}  // namespace config_test
