// Telling the kind of an input device from its name.
#include "config/input_devices.h"

#include <string_view>

namespace {

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

// True when the name is longer than the affix and begins (or ends) with it.
bool StartsWithIgnoringCase(std::string_view name, std::string_view prefix)
{
    return name.size() > prefix.size() && EqualsIgnoringCase(name.substr(0, prefix.size()), prefix);
}

bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix)
{
    return name.size() > suffix.size() &&
           EqualsIgnoringCase(name.substr(name.size() - suffix.size()), suffix);
}

bool StartsWith(std::string_view name, std::string_view prefix)
{
    return name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix;
}

}  // namespace

int32_t CFG_GetInputDeviceType(const char* deviceName)
{
    const std::string_view name = deviceName != nullptr ? deviceName : "";
    if (name == "SDR-IQ / SDR-14") return CFG_INPUT_SDR_IQ;
    if (name == "Perseus") return CFG_INPUT_PERSEUS;
    // Settings written on Windows name the plug-in ".dll"; the library tried is the ".so".
    if (EndsWithIgnoringCase(name, ".dll") || EndsWithIgnoringCase(name, ".so")) {
        return CFG_INPUT_DLL;
    }
    if (StartsWith(name, "COM") || StartsWith(name, "/dev/")) return CFG_INPUT_SERIAL_PORT;
    if (StartsWithIgnoringCase(name, "http://") || StartsWithIgnoringCase(name, "rawtcp://") ||
        StartsWithIgnoringCase(name, "tcp://")) {
        return CFG_INPUT_STREAM;
    }
    if (StartsWithIgnoringCase(name, "None (")) return CFG_INPUT_NONE;
    return CFG_INPUT_SOUNDCARD;
}

std::string CFG_InputDeviceTypeToString(int32_t kind)
{
    switch (kind) {
        case CFG_INPUT_SOUNDCARD: return "Soundcard";
        case CFG_INPUT_SDR_IQ: return "SDR-IQ";
        case CFG_INPUT_PERSEUS: return "Perseus";
        case CFG_INPUT_DLL: return "Audio- or ExtIO-DLL";
        case CFG_INPUT_STREAM: return "Stream via TCP/IP";
        case CFG_INPUT_SERIAL_PORT: return "Serial Port";
        case CFG_INPUT_NAMED_PIPE: return "Named Pipe";
        case CFG_INPUT_NONE: return "None (off)";
        default: return "unknown(" + std::to_string(kind) + ")";
    }
}

bool CFG_IsIQInputDeviceType(int32_t kind)
{
    return kind == CFG_INPUT_DLL || kind == CFG_INPUT_PERSEUS || kind == CFG_INPUT_SDR_IQ;
}
