// The hardware rate a loaded receiver library reports, as the configuration's rate rules see it,
// without loading one: the configuration asks for it through its hook.
#pragma once

#include "config/config_hooks.h"
#include "devices/sound_device_plugins.h"

inline double g_pluginHardwareRate = 0.0;

// A rate above 0 is what the library reports; 0 hands the question back to the sound device.
inline void SetPluginHardwareRate(double rate)
{
    g_pluginHardwareRate = rate;
    CFG_Hooks.PluginInputSampleRate =
        rate > 0.0 ? +[](double /*nominalRate*/) { return g_pluginHardwareRate; } : SOUND_DeviceInputSampleRate;
}
