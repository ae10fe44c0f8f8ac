// The Winamp input plug-in host's list of enabled plug-ins.
#include "config/winamp_plugins.h"

std::string& WPH_EnabledPluginList()
{
    static std::string list;
    return list;
}

void WPH_SetEnabledPlugins(const char* list)
{
    std::string text = list != nullptr ? list : "";
    if (text.size() > 1023) {
        size_t n = 1023;  // cut before a character, not inside one
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        text.resize(n);
    }
    WPH_EnabledPluginList() = text;
}

const char* WPH_GetEnabledPlugins()
{
    return WPH_EnabledPluginList().c_str();
}
