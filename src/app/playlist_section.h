// The play list's keys in the user settings' [Playlist] section: the list file and the file
// analysed last. The settings loader and saver hand them over through their hooks
// (config/config_hooks.h), as the play list lives above the settings.
#pragma once

class CIniFile;

// Reads the list file's name and, unless files were named on the command line, loads that list
// and selects (or adds) the file analysed last.
void APP_LoadPlaylistSection(const CIniFile& ini, const char* section);
// Writes the list file's name and the current entry as the file analysed last.
void APP_SavePlaylistSection(CIniFile& ini, const char* section);
