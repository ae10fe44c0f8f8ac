// Small text helpers: wildcard names, system error texts, shortened captions, bounded
// lengths, and the clamp for doubles.
#pragma once

#include <cstdint>

// 1 when the name matches the pattern, else 0. Letters compare without regard to case;
// '?' matches any one character (not the end). There is no '*'.
int UTL_MatchWildcard(const char* name, const char* pattern);

// The system's text for an errno value, at most 99 bytes, without a trailing line end;
// empty when the system has no text for it. The text lives in one static buffer that the
// next call overwrites: main thread only.
const char* UTL_GetSystemErrorText(int code);

// Copies source to destination (room for maxLength + 1 bytes). A source longer than
// maxLength is cut at the first blank after minChars characters, or where only room for
// ".." is left, and ".." is appended; the result never exceeds maxLength characters and
// never ends inside a UTF-8 character.
void UTL_ShortenText(char* destination, const char* source, int32_t maxLength,
                     int32_t minChars);

// Length of the text, but at most maxLength; 0 for a null text. Reads no further.
int32_t UTL_StrLenMax(const char* text, int32_t maxLength);

// Limits *value to minimum..maximum (a NaN becomes the minimum). 1 when it changed it.
int UTL_LimitDouble(double* value, double minimum, double maximum);
