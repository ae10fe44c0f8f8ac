// The play list's keys in the user settings' [Playlist] section: the list file and the file
// analysed last. The settings reach them through their hook; the rows live here, beside the
// play list they describe.
#include "app/playlist_section.h"

#include <string>

#include "app/command_line.h"
#include "config/config_store.h"
#include "config/settings_rows.h"
#include "media/play_list.h"

namespace {

using namespace cfg_rows;

// Files named on the command line take the place of the saved list and of the file analysed
// last.
void LoadAnalysedFile(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    T_PLAYLIST& list = *static_cast<T_PLAYLIST*>(row.Field);
    if (CmdLineAudioFileCount > 0) return;
    if (list.PlaylistName[0] != '\0') PLAYLIST_LoadFromFile(&list, list.PlaylistName, 0);
    const std::string analysed = CFG_ReadString(ini, s, CFG_KeyName(row.Key).c_str(), "");
    if (!analysed.empty()) PLAYLIST_Add(&list, analysed.c_str(), 0, 2);
}

void SaveAnalysedFile(CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    const T_PLAYLIST& list = *static_cast<const T_PLAYLIST*>(row.Field);
    const int32_t current =
        list.CurrentIndex >= 0 && list.CurrentIndex < PLAYLIST_MAX_ENTRIES ? list.CurrentIndex : 0;
    CFG_WriteString(ini, s, CFG_KeyName(row.Key).c_str(), list.Entries[current].Name);
}

constexpr auto kPlaylistKeyRows =
    Rows(Text("PlaylistName", AudioPlayList.PlaylistName),
         Value("AnalysedFileName", T_CFG_Form::Step, &AudioPlayList)
             .LoadWith(LoadAnalysedFile).SaveWith(SaveAnalysedFile));

}  // namespace

void APP_LoadPlaylistSection(const CIniFile& ini, const char* section)
{
    CFG_LoadRows(ini, section, kPlaylistKeyRows);
}

void APP_SavePlaylistSection(CIniFile& ini, const char* section)
{
    CFG_SaveRows(ini, section, kPlaylistKeyRows);
}
