// The scanner helpers of the interpreter and the literal syntax. There is no tokenizer: every
// reader, the handlers of all components included, works directly on the context's cursor.
// "Consumes" means the cursor moves behind what matched; on failure it stays, except where
// blanks are said to be skipped. Character classes are ASCII and case-sensitive.
#pragma once

#include <cstdint>

#include "script/interpreter_types.h"

// --- Cursor helpers ---

// Skips spaces and the byte 0xA0; returns the next character.
char CLI_SkipSpaces(T_CLI_Context* context);

// Skips spaces; consumes the character when it is next. Returns 1 or 0.
int CLI_SkipChar(T_CLI_Context* context, char character);

// As CLI_SkipChar without moving the cursor at all.
int CLI_PeekChar(T_CLI_Context* context, char character);

// Spaces, a ",", spaces; without a comma only the spaces before it are skipped. 1 or 0.
int CLI_SkipComma(T_CLI_Context* context);

// The keyword (its text ends at NUL or ",") exactly at the cursor, followed by a character
// that is not a letter, digit or underscore; consumed. 1 or 0.
int CLI_CheckKeyword(T_CLI_Context* context, const char* keyword);

// Index of the first word of a comma-separated list that CLI_CheckKeyword accepts, or -1.
int CLI_CheckKeywordList(T_CLI_Context* context, const char* list);

// Skips spaces and 0xA0, then compares the leading characters only; consumes them. 1 or 0.
int CLI_CheckPrefix(T_CLI_Context* context, const char* text);

// CLI_CheckPrefix (context, "rf:").
int CLI_CheckRfPrefix(T_CLI_Context* context);

// Skips spaces; consumes "=" (not followed by a second "=") or ":=". 1 or 0.
int CLI_CheckAssignment(T_CLI_Context* context);

// Copies a letter followed by letters, digits and underscores (at most n characters; the
// buffer holds n + 1) and terminates it. No blank skipping. Returns the length, 0 when no
// letter stands at the cursor.
int CLI_ParseIdentifier(T_CLI_Context* context, char* buffer, int n);

// As CLI_ParseIdentifier with letters and digits in any position and no underscore.
int CLI_ParseAlnumWord(T_CLI_Context* context, char* buffer, int n);

// After CLI_SkipSpaces: a string literal when a double quote stands there, else an
// identifier. Returns the length or -17.
int CLI_ParseStringOrIdentifier(T_CLI_Context* context, char* buffer, int n);

// *index = min; with "[" an integer expression, range-checked, and "]". Returns 0, the
// expression's error, or -11 for a value outside min..max or a missing "]".
int CLI_ParseIndex(T_CLI_Context* context, int* index, int min, int max);

// ":" and one of "int", "float", "string" give type 1, 2, 3; otherwise the cursor is
// restored and the default returned.
uint32_t CLI_ParseTypeSuffix(T_CLI_Context* context, uint32_t defaultType);

// Skips spaces and tabs; at a "[" moves the cursor by CLI_ScanBalancedLength. 1 when it
// skipped a group, else 0.
int CLI_SkipBracketGroup(T_CLI_Context* context);

// Characters up to the first NUL, byte of 128 or above, or ")" / "]" that closes more than
// was opened; brackets between double quotes are not counted.
int CLI_ScanBalancedLength(const char* text);

// 1 when the character is not a letter, digit or underscore.
int CLI_IsNotIdentChar(char character);

// Tab, CR and LF become spaces in the first n characters (stops at NUL).
void CLI_BlankControlChars(char* text, int n);

// Length of the text, at most n; 0 for a null text.
int CLI_StrLenN(const char* text, int n);

// --- Literals ---

// A number literal at the cursor: "$" or "0x" hexadecimal, "#" decimal, "%" binary, a "-"
// directly before it, a fraction and an exponent. Returns 0, or -5 for a null value.
int CLI_ParseNumber(T_CLI_Context* context, T_CLI_Value* value);

// The same prefixes and sign, integer digits only, into 32 and 64 bits. Return 0.
int CLI_ParseInt(const char** cursor, int32_t* value);
int CLI_ParseInt64(const char** cursor, int64_t* value);

// CLI_ParseNumber as a double; 0 on error.
double CLI_ParseDouble(T_CLI_Context* context);

// Reads a number (null, empty or numeric format) or a date and time (format beginning with
// Y, M, D, h, m or s) as Unix seconds. The double is 0 first. Returns 0 or -21.
int CLI_ParseValueByFormat(const char** cursor, const char* format, double* value);

// After blanks, an SI multiplier (T G M k m u n p, every letter after it skipped) or a unit
// (A, V, W, Hz, dB, s, sec; followed by a non-letter). Returns 1 with the cursor behind it,
// else 0 with the cursor unchanged, factor 1 and unit -1. Either pointer may be null.
int CLI_ParseUnitSuffix(T_CLI_Context* context, double* factor, int32_t* unitCode);

// A double-quoted string literal with the escapes that the context's iStringMode allows; at
// most n characters are stored (the buffer holds n + 1). Returns the length or -17.
int CLI_ParseStringLiteral(T_CLI_Context* context, char* buffer, int n);
