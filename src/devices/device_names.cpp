// Parsing a configured device name into its identifier and the device's own name.
#include "devices/device_names.h"

#include <cstring>
#include <string_view>

namespace {

// A bare affix names no file: the name must be longer (as the kind told from the name has it).
bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix)
{
    if (name.size() <= suffix.size()) return false;
    const std::string_view end = name.substr(name.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i) {
        const char c = end[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
        if (lower != suffix[i]) return false;
    }
    return true;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

const char* ParseDeviceName(const char* name, int32_t* identifier)
{
    int32_t id = 0;
    const char* own = name != nullptr ? name : "";
    const std::string_view text = own;
    // Settings written on Windows name a plug-in ".dll"; here the library is a ".so".
    if (EndsWithIgnoringCase(text, ".dll") || EndsWithIgnoringCase(text, ".so")) {
        id = DEVICE_ID_AUDIO_IO_DLL;
    } else if (text.starts_with("A: ")) {
        id = DEVICE_ID_ASIO;
        own += 3;
    } else if (text == "SDR-IQ / SDR-14") {
        id = DEVICE_ID_SDR_IQ;
    } else if (text == "Perseus") {
        id = DEVICE_ID_PERSEUS;
    } else if ((text.starts_with("COM") && text.size() > 3 && IsDigit(text[3])) || (text.starts_with("/dev/") && text.size() > 5)) {
        id = DEVICE_ID_COM_PORT;
    } else {
        const char* p = own;
        const bool negative = *p == '-';
        if (negative) ++p;
        int64_t value = 0;
        const char* digits = p;
        while (IsDigit(*p)) {
            if (value < INT32_MAX) value = value * 10 + (*p - '0');
            ++p;
        }
        // "2- USB Audio CODEC": digits directly followed by '-' are part of the name.
        if (p > digits && *p != '-') {
            if (value > INT32_MAX) value = INT32_MAX;
            id = static_cast<int32_t>(negative ? -value : value);
            while (*p == ' ') ++p;
            own = p;
        }
    }
    if (identifier != nullptr) *identifier = id;
    return own;
}
