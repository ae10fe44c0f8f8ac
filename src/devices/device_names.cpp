// Parsing a configured device name into its identifier and the device's own name.
#include "devices/device_names.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "platform/alsa_pcm.h"
#include "util/debug_log.h"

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

std::atomic<bool> SOUND_VerboseDeviceLookup{false};

namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) return false;
    }
    return true;
}

bool IsNetworkStreamName(std::string_view name)
{
    for (const char* prefix : {"http://", "tcp://", "udp://", "raw://"}) {
        if (StartsWithIgnoringCase(name, prefix)) return true;
    }
    return false;
}

}  // namespace

int32_t DeviceNameToDeviceID(const char* name, const std::vector<std::string>& devices, bool input)
{
    const bool verbose = SOUND_VerboseDeviceLookup.exchange(false);
    const char* function = input ? "InputDeviceNameToDeviceID" : "OutputDeviceNameToDeviceID";
    int32_t parsedId = 0;
    const std::string_view parsed = ParseDeviceName(name, &parsedId);
    if (parsedId == DEVICE_ID_ASIO || parsedId == DEVICE_ID_SDR_IQ || parsedId == DEVICE_ID_PERSEUS ||
        parsedId == DEVICE_ID_AUDIO_IO_DLL) {
        return parsedId;
    }
    if (verbose) {
        UTL_WriteLog("%s('%s') enumerating %d %s devices:", function, name != nullptr ? name : "",
                     static_cast<int>(devices.size()), input ? "wave-input" : "wave-output");
    }
    int32_t exact = -1;
    int32_t best = -1;
    bool perfect = false;
    for (size_t i = 0; i < devices.size(); ++i) {
        const int32_t number = static_cast<int32_t>(i);
        const std::string_view device = devices[i];
        if (verbose) UTL_WriteLog("  Device #%d is '%s', formats=0x%08lX, ok", number, devices[i].c_str(), 0xFFFFFUL);
        if (device == parsed) {
            if (number == parsedId) {
                exact = number;
                perfect = true;
            } else if (!perfect) {
                exact = number;
            }
            continue;
        }
        if (!input) continue;
        if (!perfect) {
            std::string_view trimmed = device;
            while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
            if (!parsed.empty() && StartsWithIgnoringCase(trimmed, parsed)) {
                const char next = trimmed.size() > parsed.size() ? trimmed[parsed.size()] : '\0';
                if (next == '\0' || next == '(' || next == ' ') best = number;
            }
        }
        const size_t open = device.find('(');
        if (open == std::string_view::npos || parsed.empty()) continue;
        const size_t close = device.find(')', open + 1);
        const std::string_view inside = device.substr(open + 1);
        if (close != std::string_view::npos) {
            if (inside.starts_with(parsed)) {
                const char next = inside.size() > parsed.size() ? inside[parsed.size()] : '\0';
                if ((next == '\0' || next == ' ' || next == ')') && !perfect) exact = number;
            }
        } else if (!inside.empty() && parsed.starts_with(inside)) {
            // A name the system cut short: what is left of it must begin the configured one.
            best = number;
        }
    }
    if (exact < 0 && input && IsNetworkStreamName(name != nullptr ? name : "")) return DEVICE_ID_NETWORK_STREAM;
    const int32_t result = exact >= 0 ? exact : best;
    if (verbose && result >= 0) {
        if (perfect) {
            UTL_WriteLog("%s: Perfect match for device #%d = '%s' .", function, result, devices[static_cast<size_t>(result)].c_str());
        } else {
            UTL_WriteLog("%s: No perfect match; best bet is device #%d = '%s' .", function, result,
                         devices[static_cast<size_t>(result)].c_str());
        }
    }
    return result;
}

namespace {

// The kinds told by the name alone need no device list (ALSA's hints take a while).
int32_t LookUp(const char* name, bool input)
{
    int32_t id = 0;
    ParseDeviceName(name, &id);
    if (id == DEVICE_ID_ASIO || id == DEVICE_ID_SDR_IQ || id == DEVICE_ID_PERSEUS || id == DEVICE_ID_AUDIO_IO_DLL) {
        SOUND_VerboseDeviceLookup.store(false);
        return id;
    }
    return DeviceNameToDeviceID(name, PLAT_ListAlsaPcms(input), input);
}

}  // namespace

int32_t InputDeviceNameToDeviceID(const char* name)
{
    return LookUp(name, true);
}

int32_t OutputDeviceNameToDeviceID(const char* name)
{
    return LookUp(name, false);
}
