// Reading a file name from a settings section. Files made on Windows separate folders with '\';
// names are kept (and so written) with '/'.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "config/config_store.h"
#include "config/section_io.h"
#include "platform/ini_file.h"

namespace cfg_io {

// Reads a file name of at most maxLength characters into a fixed field; readDefault null keeps
// the field's current name when the key is missing.
inline void ReadFileName(const CIniFile& ini, const char* section, const char* key, char* field,
                         int32_t maxLength, const char* readDefault = nullptr)
{
    const std::string current(field);
    std::string name =
        CFG_ReadString(ini, section, key, readDefault != nullptr ? readDefault : current.c_str());
    std::replace(name.begin(), name.end(), '\\', '/');
    CopyText(field, maxLength + 1, name);
}

}  // namespace cfg_io
