// Byte-level pieces of the text decoder that the line reader uses: recognising well-formed
// UTF-8, taking stray bytes as Windows-1252, and writing code points as UTF-8.
#pragma once

#include <cstdint>

// Number of bytes of the UTF-8 sequence that begins with `lead`: 1 for ASCII, 2..4 for a
// lead byte that can begin a well-formed sequence, 0 for a byte that cannot begin one
// (continuation bytes, C0, C1 and F5..FF).
inline int32_t TEXT_Utf8SequenceLength(uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xC2) return 0;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF5) return 4;
    return 0;
}

// True when `byte` may stand at `position` (1..3) of a well-formed sequence that begins with
// `lead`. The second byte is limited further after E0, ED, F0 and F4, which excludes overlong
// forms, surrogates and code points above U+10FFFF.
inline bool TEXT_IsUtf8Continuation(uint8_t lead, int32_t position, uint8_t byte) {
    if ((byte & 0xC0) != 0x80) return false;
    if (position != 1) return true;
    switch (lead) {
        case 0xE0:
            return byte >= 0xA0;  // shorter forms would be overlong
        case 0xED:
            return byte < 0xA0;  // D800..DFFF are surrogates, not characters
        case 0xF0:
            return byte >= 0x90;  // overlong
        case 0xF4:
            return byte < 0x90;  // above U+10FFFF
        default:
            return true;
    }
}

// Code point of a byte in Windows-1252. The five bytes the code page leaves undefined (81,
// 8D, 8F, 90, 9D) map to the C1 control of the same value, as Windows converts them.
uint32_t TEXT_Windows1252ToCodePoint(uint8_t byte);

// Writes the UTF-8 form of a code point (at most U+10FFFF) to out (room for 4 bytes) and
// returns its length.
int32_t TEXT_EncodeUtf8(uint32_t codePoint, uint8_t* out);
