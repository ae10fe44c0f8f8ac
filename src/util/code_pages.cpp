// Code page tables and the conversion of code points into the encodings of the quoted-string
// values.
#include "util/code_pages.h"

#include "util/text_decoding.h"

const uint32_t STR_Cp437UpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80..87
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88..8F
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90..97
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98..9F
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0..A7
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8..AF
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0..B7
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8..BF
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0..C7
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8..CF
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0..D7
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8..DF
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0..E7
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8..EF
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0..F7
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8..FF
};

const uint32_t STR_Windows1252UpperHalf[128] = {
    0x20AC, 0x25AF, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x808D, 0x017D, 0x808F,  // 88..8F
    0x8090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x809D, 0x017E, 0x0178,  // 98..9F
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0..A7
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8..AF
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0..B7
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8..BF
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0..C7
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8..CF
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0..D7
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // D8..DF
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0..E7
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8..EF
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0..F7
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // F8..FF
};

namespace {

// Byte of a code point in a one-byte code page.
uint8_t CodePointToByte(uint32_t codePoint, const uint32_t* upperHalf) {
    if (codePoint < 128) return static_cast<uint8_t>(codePoint);
    for (int i = 0; i < 128; ++i) {
        if (upperHalf[i] == codePoint) return static_cast<uint8_t>(128 + i);
    }
    return static_cast<uint8_t>(codePoint & 0xFF);
}

int32_t WriteOneByteCodePage(const uint32_t* codePoints, int32_t count, const uint32_t* upperHalf,
                             char* destination, int32_t size) {
    int32_t written = 0;
    for (int32_t i = 0; i < count && written < size; ++i) {
        destination[written++] = static_cast<char>(CodePointToByte(codePoints[i], upperHalf));
    }
    return written;
}

int32_t WriteUtf8(const uint32_t* codePoints, int32_t count, char* destination, int32_t size) {
    int32_t written = 0;
    for (int32_t i = 0; i < count && size - written >= 4; ++i) {
        uint32_t cp = codePoints[i];
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;  // EF BF BD
        written += TEXT_EncodeUtf8(cp, reinterpret_cast<uint8_t*>(destination + written));
    }
    return written;
}

int32_t WriteUtf32(const uint32_t* codePoints, int32_t count, char* destination, int32_t size) {
    int32_t written = 0;
    for (int32_t i = 0; i < count && size - written >= 4; ++i) {
        for (int k = 0; k < 4; ++k) {
            destination[written++] = static_cast<char>((codePoints[i] >> (8 * k)) & 0xFF);
        }
    }
    return written;
}

}  // namespace

int32_t STR_CodePointsToText(const uint32_t* codePoints, int32_t count, int32_t encoding,
                             char* destination, int32_t size) {
    if (destination == nullptr || size <= 0) return 0;
    if (codePoints == nullptr || count < 0) count = 0;
    int32_t written = 0;
    switch (encoding) {
        case STR_ENCODING_CP437:
        case STR_ENCODING_CP437_ALT:
            written =
                WriteOneByteCodePage(codePoints, count, STR_Cp437UpperHalf, destination, size);
            break;
        case STR_ENCODING_WINDOWS1252:
            written = WriteOneByteCodePage(codePoints, count, STR_Windows1252UpperHalf, destination,
                                           size);
            break;
        case STR_ENCODING_UTF8:
            written = WriteUtf8(codePoints, count, destination, size);
            break;
        case STR_ENCODING_UTF32LE:
            written = WriteUtf32(codePoints, count, destination, size);
            // A 32-bit terminator where it fits, at least one zero byte where room is left.
            for (int32_t k = written; k < size && k < written + 4; ++k) destination[k] = 0;
            return written;
        default:
            break;
    }
    if (written < size) destination[written] = 0;
    return written;
}

int32_t STR_Utf8ByteLength(const char* text, int32_t n) {
    if (text == nullptr) return 0;
    int32_t i = 0;
    for (int32_t chars = 0; chars < n && text[i] != 0; ++chars) {
        ++i;
        while ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}
