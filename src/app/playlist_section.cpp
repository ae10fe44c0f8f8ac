// The play list's keys in the user settings' [Playlist] section.
#include "app/playlist_section.h"

#include <string>

#include "app/command_line.h"
#include "config/config_store.h"
#include "config/section_io.h"
#include "media/play_list.h"

void APP_LoadPlaylistSection(const CIniFile& ini, const char* section)
{
    T_PLAYLIST& list = AudioPlayList;
    cfg_io::ReadText(ini, section, "PlaylistName", list.PlaylistName, 256);
    // Files named on the command line take the place of the saved list and of the file
    // analysed last.
    if (CmdLineAudioFileCount <= 0) {
        if (list.PlaylistName[0] != '\0') PLAYLIST_LoadFromFile(&list, list.PlaylistName, 0);
        const std::string analysed = CFG_ReadString(ini, section, "AnalysedFileName", "");
        if (!analysed.empty()) PLAYLIST_Add(&list, analysed.c_str(), 0, 2);
    }
}

void APP_SavePlaylistSection(CIniFile& ini, const char* section)
{
    const T_PLAYLIST& list = AudioPlayList;
    CFG_WriteString(ini, section, "PlaylistName", list.PlaylistName);
    const int32_t current =
        list.CurrentIndex >= 0 && list.CurrentIndex < PLAYLIST_MAX_ENTRIES ? list.CurrentIndex : 0;
    CFG_WriteString(ini, section, "AnalysedFileName", list.Entries[current].Name);
}
