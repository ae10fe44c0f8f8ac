// Numbers and times as text: numeric pictures ("#0.0"-style), date/time patterns
// ("YYYY-MM-DD hh:mm:ss"), values as text, and date/time tags in file-name patterns. The
// decimal separator is always '.', whatever the locale.
#pragma once

#include <cstdint>

#include "script/interpreter_types.h"

// Kinds of display formats.
constexpr int CLI_FORMAT_NONE = 0;
constexpr int CLI_FORMAT_NUMERIC = 1;   // begins with a digit, '#', '+' or '.'
constexpr int CLI_FORMAT_DATETIME = 2;  // begins with D, M, Y, h, m or s
constexpr int CLI_FORMAT_STRING = 3;    // begins with "str("

int CLI_GetFormatKind(const char* format);

// Formats x by a numeric picture (a leading '+' shows the sign of values of 0 and above) or,
// for a date/time pattern, as Unix seconds; other formats use "##0.#". At most n characters
// and a terminator are written (the buffer holds n + 1). Returns the length, or -18 for
// n of 1 or less.
int CLI_FormatNumber(const char* format, double x, char* buffer, int n);

// CLI_FormatNumber, then CLI_ReplaceDecimalChar with the character.
int CLI_FormatNumberDecimalChar(const char* format, char decimalChar, double x, char* buffer,
                                int n);

// Scans the leading digits; the first '.' or ',' met there becomes the character. Any other
// character ends the scan.
void CLI_ReplaceDecimalChar(char* text, char character);

// The value as text: an int "%ld", a double "####0.###", a string up to n characters (the
// buffer holds n + 1), void or a string without slot an empty text, null "NULL". n of 7 or
// less writes nothing. Returns the length.
int CLI_ValueToText(const T_CLI_Value* value, char* buffer, int n);

// Appends at most n characters of text to the terminated buffer of `size` bytes.
void CLI_AppendString(char* buffer, const char* text, int n, int size);

// Copies the pattern, each "<...>" replaced by the time formatted with the tag as date/time
// pattern; a "<" without ">" is copied as it is. A pattern not shorter than size is copied
// cut, without expansion. Never more than size - 1 characters.
void CLI_ExpandDateTimeTags(const char* pattern, char* buffer, int size, double unixTime);
