// The program's own functions on zero-terminated 8-bit texts: bounded copies that always
// terminate, path joining, searching, number and address parsing at a text cursor, and
// quoted string values with escapes. Nothing here allocates; sizes always include the
// terminator.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/code_pages.h"

// One entry of a name table; a table ends with a null name.
struct T_NameAndValue {
    const char* name;
    int32_t value;
};

// --- Bounded copies and trimming ---

// Length of text, at most n; n itself when n <= 0.
int32_t STR_strnlen(const char* text, int32_t n);

// Copies source with its terminator when it is shorter than size, else its first size - 1
// characters and a terminator. size <= 0 copies nothing.
void STR_SafeStrncpy(char* destination, const char* source, int32_t size);

// Copies text into a field of size bytes: at most size - 1 bytes, never ending in the middle
// of a UTF-8 character (a cut character would make the whole text read as Windows-1252),
// always terminated. size <= 0 copies nothing.
void STR_CopyUtf8(char* field, int32_t size, std::string_view text);

// Appends source as far as it fits before position size - 1 and terminates; nothing when the
// destination already fills size.
void STR_SafeStrncat(char* destination, const char* source, int32_t size);

// Removes trailing occurrences of character, never the first character of the text. Returns
// the index of the last character left (0 for a text of at most one character).
int32_t STR_TrimTrailingChar(char* text, char character);

// Removes a leading and a trailing double quote in place when the text (counted up to size)
// has both; returns 1 then, else 0.
int32_t STR_Unquote(char* text, int32_t size);

// --- Paths and searching ---

// Joins directory and name with exactly one '/' (an empty directory gives "/name") and writes
// every '\' as '/'. Returns the number of characters written, negated when the result was cut
// at size - 2; 0 when size <= 2.
int32_t STR_JoinPath(const char* directory, const char* name, char* destination, int32_t size);

// Flags of STR_FindSubstring.
constexpr int32_t STR_FIND_IGNORE_CASE = 1;      // fold A..Z
constexpr int32_t STR_FIND_LIMIT_TO_LENGTH = 2;  // first limit maxLength to the text's length

// First occurrence of pattern that lies entirely within the first maxLength characters of
// text, or null. With STR_FIND_LIMIT_TO_LENGTH a maxLength <= 0 stands for 255. An empty
// pattern is never found.
const char* STR_FindSubstring(const char* text, const char* pattern, int32_t maxLength,
                              int32_t flags);

// As STR_FindSubstring without STR_FIND_LIMIT_TO_LENGTH; returns the position behind the match.
const char* STR_FindSubstringEnd(const char* text, const char* pattern, int32_t maxLength,
                                 int32_t flags);

// Compares with a..z folded to A..Z (other bytes as signed characters); stops at the first
// difference, at the end of either text or after n characters when n > 0. Returns the
// difference of the folded characters where it stopped (0 = equal).
int32_t STR_CompareNoCase(const char* a, const char* b, int32_t n);

// Name of the first entry with that value, or null.
const char* STR_NameOfValue(const T_NameAndValue* table, int32_t value);

// --- Numbers and addresses ---

// Skips spaces (not tabs), an optional sign and decimal digits; stores the value (0 without a
// digit) when value is not null. Returns the number of characters consumed.
int32_t STR_ParseDecimal(const char* text, int32_t* value);

// The value read by STR_ParseDecimal, 0 when there is none.
int32_t STR_AtoI(const char* text);

// STR_ParseDecimal at the cursor; when it consumed nothing, returns the default and leaves the
// cursor.
int32_t STR_ParseIntAt(const char** cursor, int32_t defaultValue);

// Reads up to four decimal numbers separated by '.', storing the low eight bits of each in
// bytes; a '.' behind a number is consumed. Returns how many numbers were read.
int32_t STR_ParseIPv4(const char** cursor, uint8_t bytes[4]);

// Reads at most maxDigits hexadecimal digits and returns their value; the cursor ends at the
// first other character.
uint32_t STR_ParseHex(const char** cursor, int32_t maxDigits);

// Two upper-case hexadecimal digits and a terminator (destination needs 3 bytes).
void STR_ByteToHex(char* destination, uint8_t byte);

// --- Cursor operations ---

// Skips spaces, tabs, LF and CR; returns the character reached (0 at the end).
char STR_SkipWhiteSpace(const char** cursor);

// When the cursor is at character (no skipping), consumes it and returns 1; else 0.
int32_t STR_TakeChar(const char** cursor, char character);

// Consumes consecutive occurrences of character; returns how many.
int32_t STR_SkipRun(const char** cursor, char character);

// Moves the cursor behind the next occurrence of character and returns the number of
// characters passed, the character included. Returns 0 and leaves the cursor when a NUL, LF,
// CR or tab that is not the character sought comes first.
int32_t STR_SkipPastChar(const char** cursor, char character);

// Moves the cursor to the terminator; returns the number of characters passed.
int32_t STR_SkipToEnd(const char** cursor);

// Skips spaces and tabs; when text follows (same case), consumes blanks and text and returns
// the number of characters consumed. Otherwise returns 0 and leaves the cursor.
int32_t STR_SkipText(const char** cursor, const char* text);

// When the cursor is at a letter or '_', consumes letters, digits and '_' and returns their
// number; otherwise 0.
int32_t STR_IdentifierLength(const char** cursor);

// --- Quoted string values ---

// Writes text as a double-quoted string with the escapes \t \n \r \" \\ at *writeCursor, never
// at or past end; needs at least three bytes. The cursor ends behind the closing quote; a
// terminator follows when room is left.
void STR_WriteQuotedString(char** writeCursor, char* end, const char* text);

// Reads a quoted string with escapes (\" \\ \/ \b \f \n \r \t \uXXXX) or a bare identifier at
// the cursor into destination in the given encoding (STR_ENCODING_...), terminated. Returns
// the number of bytes stored.
int32_t STR_ReadStringValue(const char** cursor, char* destination, int32_t size, int32_t encoding);
