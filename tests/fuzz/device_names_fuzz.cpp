// Fuzz target of the device names that the settings keep (and the script and the dialogs set):
// arbitrary text as a configured input or output device. The device's own name is always the
// end of the text, the identifier follows the grammar's first matching rule, the kind told
// from the name agrees with the identifier where the two grammars say the same, and every kind
// has a display name.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "config/input_devices.h"
#include "devices/device_names.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // As the settings hold it: a terminated text of up to 255 characters.
    const std::string name(reinterpret_cast<const char*>(data), std::min<size_t>(size, 255));
    const char* text = name.c_str();
    const size_t length = std::strlen(text);

    int32_t id = 12345;
    const char* own = ParseDeviceName(text, &id);
    Check(own >= text && own <= text + length);
    Check(std::strlen(own) == length - static_cast<size_t>(own - text));
    Check(ParseDeviceName(text, nullptr) == own);

    const int32_t kind = CFG_GetInputDeviceType(text);
    const std::string_view view(text, length);
    const auto endsWith = [&](std::string_view suffix) {
        if (view.size() <= suffix.size()) return false;  // a bare affix names no file
        for (size_t i = 0; i < suffix.size(); ++i) {
            const char c = view[view.size() - suffix.size() + i];
            if ((c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) != suffix[i]) return false;
        }
        return true;
    };
    if (endsWith(".dll") || endsWith(".so")) {
        Check(id == DEVICE_ID_AUDIO_IO_DLL && own == text && kind == CFG_INPUT_DLL);
    } else if (view.starts_with("A: ")) {
        Check(id == DEVICE_ID_ASIO && own == text + 3);
    } else if (view == "SDR-IQ / SDR-14") {
        Check(id == DEVICE_ID_SDR_IQ && own == text && kind == CFG_INPUT_SDR_IQ);
    } else if (view == "Perseus") {
        Check(id == DEVICE_ID_PERSEUS && own == text && kind == CFG_INPUT_PERSEUS);
    } else if ((view.starts_with("COM") && length > 3 && text[3] >= '0' && text[3] <= '9') ||
               (view.starts_with("/dev/") && length > 5)) {
        Check(id == DEVICE_ID_COM_PORT && own == text && kind == CFG_INPUT_SERIAL_PORT);
    } else {
        // A sound card's number, or none: only a sign, digits and the blanks after them are
        // skipped, and the number is the digits' value (held at the 32-bit limit).
        Check(kind != CFG_INPUT_DLL && kind != CFG_INPUT_SDR_IQ && kind != CFG_INPUT_PERSEUS);
        const char* p = text;
        const bool negative = *p == '-';
        if (negative) ++p;
        int64_t value = 0;
        const char* digits = p;
        while (*p >= '0' && *p <= '9') {
            value = std::min<int64_t>(value * 10 + (*p - '0'), INT32_MAX);
            ++p;
        }
        if (p > digits && *p != '-') {
            Check(id == static_cast<int32_t>(negative ? -value : value));
            while (*p == ' ') ++p;
            Check(own == p);
        } else {
            Check(id == 0 && own == text);
        }
    }
    Check(!CFG_InputDeviceTypeToString(kind).empty());
    Check(CFG_IsIQInputDeviceType(kind) ==
          (kind == CFG_INPUT_DLL || kind == CFG_INPUT_PERSEUS || kind == CFG_INPUT_SDR_IQ));
    return 0;
}
