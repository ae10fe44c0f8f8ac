// Puts the Winamp plug-in host back as a test program starts it: no plug-in loaded, an empty
// table that counts as not set up, an empty ring, no allowed plug-ins and the output format
// the host starts with. The host's state is global, so every test that scans ends with this.
#pragma once

#include <cstring>

#include "config/winamp_plugins.h"
#include "devices/winamp_host.h"

namespace test_support {

inline void ResetWinampHost()
{
    WPH_Exit();
    std::memset(&WPH_Plugins, 0, sizeof WPH_Plugins);
    WPH_ResetRing();
    WPH_SetEnabledPlugins("");
    WPH_Output.SampleRate.store(44100.0);
    WPH_Output.Channels.store(1);
    WPH_Output.BitsPerSample.store(16);
}

}  // namespace test_support
