// File names in the settings: files written on Windows hold '\' separators (also in
// relative names such as "logfiles\stream_log_in.ogg"); the program keeps and writes '/'
// and reads either.
#pragma once

#include <cstdint>
#include <string>

#include "config/config_store.h"
#include "config/section_io.h"
#include "platform/ini_file.h"

namespace cfg_paths {

inline std::string WithForwardSlashes(std::string text)
{
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    return text;
}

// Reads a file-name key into a fixed field; readDefault null = the field's current text.
inline void ReadFileName(const CIniFile& ini, const char* section, const char* key, char* field,
                         int32_t size, const char* readDefault = nullptr)
{
    const std::string current(field);
    const std::string text =
        CFG_ReadString(ini, section, key, readDefault != nullptr ? readDefault : current.c_str());
    cfg_io::CopyText(field, size, WithForwardSlashes(text));
}

// As ReadFileName, but an empty value keeps the field's text as a missing key does.
inline void ReadFileNameUnlessEmpty(const CIniFile& ini, const char* section, const char* key,
                                    char* field, int32_t size)
{
    const std::string text = CFG_ReadString(ini, section, key, "");
    if (!text.empty()) cfg_io::CopyText(field, size, WithForwardSlashes(text));
}

inline void WriteFileName(CIniFile& ini, const char* section, const char* key,
                          const char* field)
{
    CFG_WriteString(ini, section, key, WithForwardSlashes(field).c_str());
}

}  // namespace cfg_paths
