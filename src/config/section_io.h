// Copying text into the fixed text fields of the configuration records.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/str_lib.h"

namespace cfg_io {

// Copies text into a fixed field of `size` bytes: at most size - 1 bytes, never ending in the
// middle of a UTF-8 character (a cut character would make the whole file read back as
// Windows-1252), always terminated.
inline void CopyText(char* field, int32_t size, std::string_view text)
{
    STR_CopyUtf8(field, size, text);
}

}  // namespace cfg_io
