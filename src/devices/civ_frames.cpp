// CI-V number and mode encodings.
#include "devices/civ_frames.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

int64_t RigCtrl_BcdToInt(const uint8_t* bytes, int digits)
{
    if (bytes == nullptr || digits < 1 || digits > CIV_MAX_VALUE_DIGITS) return -1;
    int64_t value = 0;
    for (int i = 0; i < digits; ++i) {
        const uint8_t b = bytes[i / 2];
        const int digit = (i % 2) == 0 ? (b >> 4) & 0x0F : b & 0x0F;
        value = value * 10 + digit;
    }
    return value;
}

int64_t RigCtrl_BcdLsbFirstToInt(const uint8_t* bytes, int digits)
{
    if (bytes == nullptr || digits < 1 || digits > CIV_MAX_FREQUENCY_DIGITS) return -1;
    int64_t value = 0;
    int64_t weight = 1;
    for (int i = 0; i < digits; ++i) {
        const uint8_t b = bytes[i / 2];
        const int digit = (i % 2) == 0 ? b & 0x0F : (b >> 4) & 0x0F;
        value += digit * weight;
        weight *= 10;
    }
    return value;
}

int RigCtrl_EncodeFrequency(double hertz, int modelId, uint8_t* out5)
{
    // Ten digits, rounded to whole Hz; anything outside that range (or not a number) is
    // clamped rather than printed into an overlong text.
    if (!(hertz >= 0.0)) hertz = 0.0;
    if (hertz > 9999999999.0) hertz = 9999999999.0;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010.0f", hertz);
    const int count = (modelId == 0x04 || modelId == 0x1C || modelId == 0x28) ? 4 : 5;
    for (int i = 0; i < count; ++i) {
        const int low = digits[9 - 2 * i] - '0';
        const int high = digits[8 - 2 * i] - '0';
        out5[i] = static_cast<uint8_t>((high << 4) | low);
    }
    return count;
}

int RigCtrl_ResponseCode(const uint8_t* frame, int length)
{
    if (frame == nullptr || length <= 5) return -2;
    const int command = frame[4];
    if (length == 6) return command;
    switch (command) {
        case 0x07: case 0x0E: case 0x10: case 0x13: case 0x14: case 0x15: case 0x16: case 0x19:
        case 0x1A: case 0x1B: case 0x1C: case 0x1E: case 0x21: case 0x25: case 0x26: case 0x27:
            return (command << 8) | frame[5];
        default:
            return command;
    }
}

void RigCtrl_FlagsToCivMode(int flags, uint8_t* mode, uint8_t* filter)
{
    const bool reversed = (flags & RIGCTRL_MODE_REVERSED) != 0;
    uint8_t m = 0x03;
    uint8_t f = 1;
    switch (flags & RIGCTRL_MODE_MASK) {
        case RIGCTRL_MODE_CW:
            m = reversed ? 0x07 : 0x03;
            f = (flags & RIGCTRL_MODE_VERY_NARROW) != 0 ? 3 : ((flags & RIGCTRL_MODE_NARROW) != 0 ? 2 : 1);
            break;
        case RIGCTRL_MODE_LSB: m = 0x00; break;
        case RIGCTRL_MODE_USB: m = 0x01; break;
        case RIGCTRL_MODE_AM: m = 0x02; break;
        case RIGCTRL_MODE_FM: m = 0x05; break;
        case RIGCTRL_MODE_FMW: m = 0x06; break;
        case RIGCTRL_MODE_RTTY: m = reversed ? 0x08 : 0x04; break;
        case RIGCTRL_MODE_PSK: m = reversed ? 0x13 : 0x12; break;
        default: break;
    }
    *mode = m;
    *filter = f;
}

int RigCtrl_CivModeToFlags(int mode, int filter)
{
    int flags = 0;
    switch (mode) {
        case 0x00: flags = RIGCTRL_MODE_LSB; break;
        case 0x01: flags = RIGCTRL_MODE_USB; break;
        case 0x02: flags = RIGCTRL_MODE_AM; break;
        case 0x03: flags = RIGCTRL_MODE_CW; break;
        case 0x04: flags = RIGCTRL_MODE_RTTY; break;
        case 0x05: flags = RIGCTRL_MODE_FM; break;
        case 0x06: flags = RIGCTRL_MODE_FMW; break;
        case 0x07: flags = RIGCTRL_MODE_CW | RIGCTRL_MODE_REVERSED; break;
        case 0x08: flags = RIGCTRL_MODE_RTTY | RIGCTRL_MODE_REVERSED; break;
        case 0x0C: flags = RIGCTRL_MODE_PSK; break;
        case 0x0D: flags = RIGCTRL_MODE_PSK | RIGCTRL_MODE_REVERSED; break;
        default: return 0;
    }
    if (filter == 2) flags |= RIGCTRL_MODE_NARROW;
    if (filter == 3) flags |= RIGCTRL_MODE_VERY_NARROW;
    return flags;
}

const char* RigCtrl_ModeName(int flags)
{
    static thread_local char text[16];
    const char* name = "???";
    switch (flags & RIGCTRL_MODE_MASK) {
        case RIGCTRL_MODE_CW:
            name = (flags & RIGCTRL_MODE_VERY_NARROW) != 0 ? "CWNN" : ((flags & RIGCTRL_MODE_NARROW) != 0 ? "CWN" : "CW");
            break;
        case RIGCTRL_MODE_LSB: name = "LSB"; break;
        case RIGCTRL_MODE_USB: name = "USB"; break;
        case RIGCTRL_MODE_AM: name = "AM"; break;
        case RIGCTRL_MODE_FM: name = "FM"; break;
        case RIGCTRL_MODE_FMW: name = "FMW"; break;
        case RIGCTRL_MODE_RTTY: name = "RTTY"; break;
        case RIGCTRL_MODE_PSK: name = "PSK"; break;
        default: break;
    }
    // The names are at most four letters: the "R" always has room.
    const size_t n = std::strlen(name);
    std::memcpy(text, name, n);
    if ((flags & RIGCTRL_MODE_REVERSED) != 0) text[n] = 'R';
    text[(flags & RIGCTRL_MODE_REVERSED) != 0 ? n + 1 : n] = '\0';
    return text;
}

int RigCtrl_BuildCivFrame(uint8_t* out9, int to, int from, int command, int sub, int b1, int b2)
{
    int n = 0;
    out9[n++] = CIV_PREAMBLE;
    out9[n++] = CIV_PREAMBLE;
    out9[n++] = static_cast<uint8_t>(to);
    out9[n++] = static_cast<uint8_t>(from);
    for (const int b : {command, sub, b1, b2}) {
        if (b >= 0) out9[n++] = static_cast<uint8_t>(b);
    }
    out9[n++] = CIV_END_OF_MESSAGE;
    return n;
}
