// Stand-ins for parts of the device layer that are not built yet: the Winamp plug-in list the
// configuration keeps, the speaker hook of the script's "sound", and the transceiver's scope
// frequency range.
#pragma once

#include <string>

// The Winamp input plug-in host's list of enabled plug-ins: comma-separated names, at most
// 1023 characters. The machine configuration keeps it as [SYSTEM] AllowedWinampPlugins.
inline std::string& WPH_EnabledPluginList()
{
    static std::string list;
    return list;
}

inline void WPH_SetEnabledPlugins(const char* list)
{
    std::string text = list != nullptr ? list : "";
    if (text.size() > 1023) {
        size_t n = 1023;  // cut before a character, not inside one
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        text.resize(n);
    }
    WPH_EnabledPluginList() = text;
}

inline const char* WPH_GetEnabledPlugins()
{
    return WPH_EnabledPluginList().c_str();
}

// Hook of the script's "sound" statement; there is no speaker to drive, so it does nothing.
inline void SERIAL_SpeakerSound(int /*frequency*/) {}

// The transceiver-control context; the real record comes with the serial module. Until then
// no transceiver is connected and its VFO frequency is 0.
struct T_RigControl {
    double VfoFrequency;  // Hz
};
inline T_RigControl RigControl{};

// Frequency range of the transceiver's newest scope spectrum. With no spectrum and no span,
// as here: VFO -/+ 500 kHz, result 0.
inline int RigCtrl_GetScopeFrequencyRange(const T_RigControl* rig, double* lowest, double* highest,
                                          int* mode)
{
    const double vfo = rig != nullptr ? rig->VfoFrequency : 0.0;
    if (lowest != nullptr) *lowest = vfo - 500000.0;
    if (highest != nullptr) *highest = vfo + 500000.0;
    if (mode != nullptr) *mode = 0;
    return 0;
}
