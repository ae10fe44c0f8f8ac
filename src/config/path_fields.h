// File names in the settings: files written on Windows hold '\' separators (also in
// relative names such as "logfiles\stream_log_in.ogg"); the program keeps and writes '/'
// and reads either.
#pragma once

#include <string>

#include "config/config_store.h"
#include "platform/ini_file.h"

namespace cfg_paths {

inline std::string WithForwardSlashes(std::string text)
{
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    return text;
}

inline void WriteFileName(CIniFile& ini, const char* section, const char* key,
                          const char* field)
{
    CFG_WriteString(ini, section, key, WithForwardSlashes(field).c_str());
}

}  // namespace cfg_paths

struct T_CFG_SettingRow;

// The saver of a row that names a file in the data folder: '/' separators and, when the user
// wants relative paths ([GENERAL] UseRelativePaths), relative to the data-files directory. A
// relative form too long to load back whole would name another file; the full name is
// written then.
void CFG_SaveDataFileName(CIniFile& ini, const char* section, const T_CFG_SettingRow& row);
