// The telegram translator: values that a digimode channel receives, in long frames of IEC
// 60870-5 FT1.2 (0x68, L, L, 0x68, ...), become one text line for the terminal; a time
// telegram is shown as weekday, date and time.
#include <cstdio>
#include <cstring>

#include "references/time_signal_decoder.h"

namespace {

// Collects received values into a frame, turns the finished frame into one line of text and hands
// that out character by character. The receiving call fills Values and, at the frame's end, has
// the line built and the read position set to its start; the reading call then moves on from
// there. All state is shared at file level, so there is one frame and one line at a time, and a
// new line replaces whatever was still unread.
int32_t Values[32];
int ReceiveIndex = 0;
int FrameLength = 0;
char Line[256];
// Starts behind the text, so nothing can be read until the first line is built.
int ReadPosition = 256;

void Append(const char* text)
{
    const size_t used = std::strlen(Line);
    std::snprintf(Line + used, sizeof Line - used, "%s", text);
}

void BuildLine(int count)
{
    Line[0] = '\0';
    // Drops the marks above bit 7, and gives 0 behind the frame's end rather than values left from
    // an earlier frame.
    const auto byte = [&](int i) { return i < count ? (Values[i] & 0xFF) : 0; };
    char part[16];
    if (byte(5) == 0 && byte(6) == 0 && count == 16) {
        // Byte 11 carries two fields: 0x6F has 3 in its top three bits and 15 below, which prints
        // as We and day 15.
        static const char* const kDays[8] = {"??", "Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
        std::snprintf(Line, sizeof Line, "%s %04d-%02d-%02d %02d:%02d:%02d\r", kDays[(byte(11) >> 5) & 7],
                      (byte(13) & 0x7F) + 2000, byte(12) & 0x1F, byte(11) & 0x1F, byte(10) & 0x1F, byte(9) & 0x3F,
                      (byte(8) >> 2) & 0x3F);
    } else if (byte(5) == 0xFF && byte(6) == 0xFF && count > 10) {
        bool inText = false;
        for (int i = 0; i < count; ++i) {
            const int b = byte(i);
            // The first seven and the last two bytes stay hex even if printable. A space (32) is
            // hex too: A, B, space gives "AB" 20.
            const bool hex = i <= 6 || i >= count - 2 || b < 33 || b > 126;
            if (hex) {
                if (inText) Append("\" ");
                inText = false;
                std::snprintf(part, sizeof part, "%02X ", b);
            } else {
                std::snprintf(part, sizeof part, inText ? "%c" : "\"%c", b);
                inText = true;
            }
            Append(part);
        }
        if (inText) Append("\"");
        Append("\r");
    } else {
        for (int i = 0; i < count; ++i) {
            std::snprintf(part, sizeof part, "%02X ", byte(i));
            Append(part);
        }
        Append("\r");
    }
    ReadPosition = 0;
}

}  // namespace

void DCF77_TranslateTelegramByte(int value, int /*unused1*/, int /*unused2*/)
{
    if (ReceiveIndex == 0 && (value & 0xFF) != 0x68) return;
    // Six bytes surround the counted ones: four at the start and two at the end. A length of 10
    // gives 16, the size of a time telegram.
    if (ReceiveIndex == 1) FrameLength = (value & 0x1F) + 6;
    if (ReceiveIndex == 2) {
        const int length = (value & 0xFF) + 6;
        // The second length byte wins only if the first is marked by bit 13 or 14, or if the first
        // gives an oversized frame and the second is below 32.
        if (length != FrameLength &&
            (((Values[1] & (1 << 14)) != 0 || (Values[1] & (1 << 13)) != 0) || (FrameLength > 32 && value < 32))) {
            FrameLength = length;
            Values[1] |= 1 << 13;
        }
    }
    if (ReceiveIndex == 3 && value != 0x68) value |= 1 << 13;
    if (ReceiveIndex < 32) Values[ReceiveIndex] = value;
    ++ReceiveIndex;
    // The test for 3 matters because FrameLength is 0 at first, or left from the last frame, and
    // would end a new frame at its first byte.
    if (ReceiveIndex >= 32 || (ReceiveIndex >= 3 && ReceiveIndex >= FrameLength)) {
        BuildLine(ReceiveIndex < 32 ? ReceiveIndex : 32);
        ReceiveIndex = 0;
    }
}

int DCF77_ReadTranslatedChar()
{
    // Stays on the terminator once there, so further calls give -1 until a new line is built.
    if (ReadPosition < 255 && Line[ReadPosition] > 0) return static_cast<unsigned char>(Line[ReadPosition++]);
    return -1;
}
