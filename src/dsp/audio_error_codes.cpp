// The texts of the audio layer's error codes.
#include "dsp/audio_error_codes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>

namespace {

struct T_CodeText {
    int32_t Code;
    const char* Text;
};

constexpr T_CodeText kTexts[] = {
    {0, "no error"},
    {1, "unspecified MMSYS error"},
    {2, "device ID out of range"},
    {3, "driver failed enable"},
    {4, "device already allocated"},
    {5, "device handle is invalid"},
    {6, "no device driver present"},
    {7, "memory allocation error"},
    {8, "function isn't supported"},
    {9, "error value out of range"},
    {10, "invalid flag passed"},
    {11, "invalid parameter passed"},
    {12, "handle being used"},
    {20, "driver does not call DriverCallback"},
    {32, "unsupported wave format"},
    {33, "still something playing"},
    {34, "header not prepared"},
    {35, "device is synchronous"},
    {2100, "Memory error"},
    {2101, "can't open wave file for input"},
    {2102, "file is not a RIFF wave type"},
    {2103, "invalid wave file"},
    {2104, "no data in file"},
    {2105, "not a supported data type"},
    {2106, "error reading data from file"},
    {2107, "tried to read but file is not open"},
    {2108, "can't open wave file for output"},
    {2109, "error writing to wave file"},
    {2110, "tried to write and file is not open"},
    {2111, "tried to read but input device is not open"},
    {2112, "input buffers overflowed"},
    {2113, "input buffer critically full"},
    {2114, "timed out waiting for input buffers"},
    {2115, "tried to write but output device is not open"},
    {2116, "output buffers underflowed"},
    {2117, "output buffers overflowed"},
    {2118, "output buffer critically empty"},
    {2119, "timed out waiting for output buffers"},
    {2120, "error from audio-I/O-DLL"},
    {2129, "dull pointer assignment"},
    {2130, "word at odd address"},
    {2131, "worker thread failed"},
    {2132, "error with ASIO driver"},
    {2133, "unknown command argument"},
    {2134, "illegal parameter value"},
    {2135, "command combination not supported"},
    {2136, "data type not supported"},
    {2137, "output file not consumed"},
    {2138, "CreateFile failed"},
    {2139, "File doesnt exist"},
    {2140, "Socket not open"},
    {2141, "Couldn't connect"},
    {2142, "Bad URL syntax"},
    {2143, "connection reset"},
    {2144, "connection aborted"},
    {2145, "cannot send"},
};

// Per thread: the sound thread and the main thread may both look up a code outside the table.
thread_local char s_systemText[128];

// The C library's text of a number, or null when it has none of its own ("Unknown error N").
const char* SystemText(int32_t code, char* buffer, size_t size)
{
    // The GNU form returns the text (possibly a constant); the XSI form fills the buffer.
    auto take = [&](auto result) -> const char* {
        if constexpr (std::is_same_v<decltype(result), char*>) {
            return result;
        } else {
            return result == 0 ? buffer : nullptr;
        }
    };
    const char* text = take(strerror_r(code, buffer, size));
    if (text == nullptr || std::strncmp(text, "Unknown error", 13) == 0) return nullptr;
    return text;
}

}  // namespace

const char* SOUND_ErrorCodeToString(int32_t code)
{
    const int64_t positive = code < 0 ? -static_cast<int64_t>(code) : code;
    for (const T_CodeText& entry : kTexts) {
        if (entry.Code == positive) return entry.Text;
    }
    char scratch[256];
    const char* text = positive <= INT32_MAX ? SystemText(static_cast<int32_t>(positive), scratch, sizeof scratch) : nullptr;
    if (text == nullptr) {
        std::snprintf(s_systemText, sizeof s_systemText, "unknown error #%lld", static_cast<long long>(positive));
        return s_systemText;
    }
    std::snprintf(s_systemText, sizeof s_systemText, "%s", text);
    // A line break that ends the system's text is not part of it.
    size_t length = std::strlen(s_systemText);
    for (char end : {'\r', '\n', '\r'}) {
        if (length > 0 && s_systemText[length - 1] == end) s_systemText[--length] = '\0';
    }
    return s_systemText;
}
