// Small helpers that move one record field between an INI section and memory, shared by
// the section code of the configuration records. A "current" read keeps the field's value
// when the key is missing or unreadable; the other reads fall back to a constant.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/config_store.h"
#include "platform/ini_file.h"
#include "util/str_lib.h"

namespace cfg_io {

// Copies text into a fixed field of `size` bytes: at most size - 1 bytes, never ending in the
// middle of a UTF-8 character (a cut character would make the whole file read back as
// Windows-1252), always terminated.
inline void CopyText(char* field, int32_t size, std::string_view text)
{
    STR_CopyUtf8(field, size, text);
}

inline void ReadInt(const CIniFile& ini, const char* section, const char* key, int32_t* field)
{
    *field = ini.ReadInteger(section, key, *field);
}

inline void ReadInt(const CIniFile& ini, const char* section, const char* key, int32_t* field,
                    int32_t readDefault)
{
    *field = ini.ReadInteger(section, key, readDefault);
}

inline void ReadDouble(const CIniFile& ini, const char* section, const char* key, double* field)
{
    *field = CFG_ReadDouble(ini, section, key, *field);
}

inline void ReadDouble(const CIniFile& ini, const char* section, const char* key, double* field,
                       double readDefault)
{
    *field = CFG_ReadDouble(ini, section, key, readDefault);
}

// Reads a text key into a fixed field; the field's current text is the read default.
inline void ReadText(const CIniFile& ini, const char* section, const char* key, char* field,
                     int32_t size)
{
    const std::string current(field);
    CopyText(field, size, CFG_ReadString(ini, section, key, current.c_str()));
}

inline void ReadText(const CIniFile& ini, const char* section, const char* key, char* field,
                     int32_t size, const char* readDefault)
{
    CopyText(field, size, CFG_ReadString(ini, section, key, readDefault));
}

}  // namespace cfg_io
