// Code pages of the quoted-string values: the upper halves of code page 437 and of the
// Windows-1252 table as the program has always used it, and the conversion of code points
// into those, UTF-8 or 32-bit code points.
#pragma once

#include <cstdint>

// Encodings of STR_CodePointsToText and STR_ReadStringValue.
constexpr int32_t STR_ENCODING_CP437 = 0;
constexpr int32_t STR_ENCODING_CP437_ALT = 1;  // same table as 0
constexpr int32_t STR_ENCODING_WINDOWS1252 = 2;
constexpr int32_t STR_ENCODING_UTF8 = 3;
constexpr int32_t STR_ENCODING_UTF32LE = 4;  // 32-bit code points, little-endian

// Code points of the bytes 128..255 of code page 437 (IBM PC).
extern const uint32_t STR_Cp437UpperHalf[128];

// Code points of the bytes 128..255 of Windows-1252 as the program's files use them: byte 81
// is U+25AF and the undefined bytes 8D, 8F, 90, 9D are the values 808D, 808F, 8090, 809D.
extern const uint32_t STR_Windows1252UpperHalf[128];

// Encodes count code points. Encodings 0-2: one byte each (ASCII as itself, others through the
// table, or their low eight bits when the table lacks them) until size bytes are written.
// UTF-8: the standard form while at least four bytes of room remain; surrogates and values
// above U+10FFFF become EF BF BD. Encoding 4: four bytes each while four bytes of room remain,
// then up to four zero bytes. Otherwise a zero byte follows when fewer than size bytes were
// written. Returns the number of bytes written (terminators not counted).
int32_t STR_CodePointsToText(const uint32_t* codePoints, int32_t count, int32_t encoding,
                             char* destination, int32_t size);

// Number of bytes of the first n characters of a UTF-8 text; a character is a byte that is
// not a continuation byte plus the continuation bytes behind it.
int32_t STR_Utf8ByteLength(const char* text, int32_t n);
