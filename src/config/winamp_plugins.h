// The Winamp input plug-in host's list of enabled plug-ins: comma-separated names, at most
// 1023 characters. The machine configuration keeps it as [SYSTEM] AllowedWinampPlugins and
// loads it before the host (devices) scans its plug-ins, so the list lives with the settings.
#pragma once

#include <string>

std::string& WPH_EnabledPluginList();
// Sets the list; a longer text is cut before the character that would pass 1023 bytes.
void WPH_SetEnabledPlugins(const char* list);
const char* WPH_GetEnabledPlugins();
