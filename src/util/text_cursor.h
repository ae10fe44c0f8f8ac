// Text cursors: a cursor is the address of a character pointer into a zero-terminated
// text; each operation moves it past what it consumed. Blanks are spaces and tabs.
#pragma once

#include <cstdint>

// Skips blanks; returns the character then under the cursor (0 at the end or for a null
// cursor).
char UTL_SkipSpaces(const char** cursor);

// Skips blanks; when the text at the cursor begins with `text` (same case), moves past it
// and returns 1. Otherwise returns 0 and leaves the cursor where it was, blanks included.
int UTL_CheckAndSkipText(const char** cursor, const char* text);

// Skips blanks, an optional '-' or '+', then reads a hexadecimal number after "0x" or a
// decimal number of at most maxDigits digits. Returns the signed value (wrapping to 32
// bits); no digit gives 0 with the cursor behind the sign or "0x".
int32_t UTL_ParseInt(const char** cursor, int32_t maxDigits);

// Copies the characters up to the first CR, LF or terminator, at most size - 1 of them,
// and terminates the copy when size > 0. Returns the number of characters taken from the
// source (the line end is not taken).
int32_t UTL_CopyLine(const char* source, char* destination, int32_t size);

// Moves the cursor to the terminating zero of its text.
void UTL_SkipToEndOfString(const char** cursor);
