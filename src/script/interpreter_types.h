// The records every part of the script interpreter shares: the value record (also the token
// of compiled expressions), the per-caller context, the handler signature, the caller kinds,
// the error codes and the fixed limits of the language.
#pragma once

#include <cstdint>

// --- Value types ---
constexpr uint32_t CLI_TYPE_VOID = 0;
constexpr uint32_t CLI_TYPE_INT = 1;
constexpr uint32_t CLI_TYPE_DOUBLE = 2;
constexpr uint32_t CLI_TYPE_STRING = 3;
constexpr uint32_t CLI_TYPE_OPERATOR = 255;  // token of a compiled expression

// The one value record of the language. A string value owns one slot of the string pool
// until it is freed; copying the record bitwise would share the slot, so copies go through
// CLI_CopyValue.
struct T_CLI_Value {
    uint32_t iType;      // CLI_TYPE_...
    double dblValue;     // value of a double (and of an int set by CLI_SetInt)
    int32_t iValue;      // value of an int; opcode of an operator token
    char* pszString;     // text of a string (a pool slot) or null
    int32_t iStrCapacity;  // characters the slot can hold (1023), 0 without a slot
};

// --- Caller kinds: the first argument of CLI_GetContext ---
constexpr int CLI_NUM_CONTEXTS = 30;
constexpr int CLI_KIND_TIME_DOMAIN_SCOPE = 0;
constexpr int CLI_KIND_MACRO = 1;            // macro buttons, hot keys, user menus
constexpr int CLI_KIND_CURSOR_READOUT = 2;
constexpr int CLI_KIND_COMMAND_WINDOW = 3;   // also time and event automation
constexpr int CLI_KIND_CONDITION_PREVIEW = 4;
constexpr int CLI_KIND_EXPORT = 5;
constexpr int CLI_KIND_DISPLAY = 6;
constexpr int CLI_KIND_WATERFALL_LABEL = 7;
constexpr int CLI_KIND_EDIT_FIELD = 8;
constexpr int CLI_KIND_BITMAP_TEXT = 9;
constexpr int CLI_KIND_TERMINAL = 10;
constexpr int CLI_KIND_FREQ_MARKER = 11;
constexpr int CLI_KIND_WATCH = 12;
constexpr int CLI_KIND_INTER_PROGRAM = 15;
constexpr int CLI_KIND_REMOTE = 16;          // anonymous callers of the HTTP server

// iStringMode bits: the escapes a string literal may hold.
constexpr int32_t CLI_STRING_C_ESCAPES = 0x1;
constexpr int32_t CLI_STRING_QUOTE_ESCAPES = 0x2;  // only \" and \\ (the default)
constexpr int32_t CLI_STRING_RAW_ON_ERROR = 0x4;   // take the raw quoted text after a string error

// The state of one evaluation. One record per caller kind, reset by CLI_GetContext.
struct T_CLI_Context {
    const char* pszCursor;       // current position in the source text
    int32_t iPreview;            // 1 = evaluate without side effects
    int32_t iCallerKind;         // 0..29
    int32_t iStringMode;         // CLI_STRING_... bits
    double dblX, dblY, dblZ;     // preset arguments "x", "y", "z"
    int32_t iLastKeyword;        // statement keyword last met; 5 (REM) ends the line
    const char* pszTokenStart;   // start of the statement or operand being worked on
    char szUnknownName[40];      // the unknown word of error -2
    int32_t iNextLine;           // command window: line to run next, -1 otherwise
    int32_t iWaitingInDialog;    // 1 while a modal dialog opened from here shows
    uint32_t iCondNesting;       // bit stack of pending "?" per parenthesis level
    int32_t iSkipIndexAfterNumber;  // 1 = "[...]" right after a number literal is skipped
    int32_t iUnitSuffixes;       // 1 = number literals may carry SI multipliers and units
    int32_t iCondActionLine;     // conditional-action line being run, -1 none
    int32_t iCmdWindowLine;      // command-window line being run, -1 none
    long double ldblNow;         // "now" returns this instead of the clock when above 0
    int32_t iResultUnit;         // unit code of the last result when known, -1 none
};

// Every interpreter object or function that a component offers. result null = command use
// (a statement); otherwise function use. Returns 0 or a negative CLI_ERR_... code.
using T_CLI_Handler = int (*)(T_CLI_Context* context, T_CLI_Value* result);

// --- Error codes (texts: CLI_ErrorCodeToString) ---
constexpr int CLI_ERR_NONE = 0;
constexpr int CLI_ERR_SYNTAX = -1;
constexpr int CLI_ERR_UNKNOWN_NAME = -2;
constexpr int CLI_ERR_FUNCTION_FAILED = -3;
constexpr int CLI_ERR_COMMAND_UNKNOWN = -4;
constexpr int CLI_ERR_ARGUMENT_MISSING = -5;
constexpr int CLI_ERR_COMPONENT_MISSING = -6;
constexpr int CLI_ERR_COMPONENT_UNKNOWN = -7;
constexpr int CLI_ERR_ILLEGAL_VALUE = -8;
constexpr int CLI_ERR_PARENTHESIS = -9;
constexpr int CLI_ERR_BRACKET = -10;
constexpr int CLI_ERR_BAD_INDEX = -11;
constexpr int CLI_ERR_VARIABLE_NOT_FOUND = -12;
constexpr int CLI_ERR_OUT_OF_MEMORY = -13;
constexpr int CLI_ERR_DIVISION_BY_ZERO = -14;
constexpr int CLI_ERR_OVERFLOW = -15;
constexpr int CLI_ERR_TYPE_CONFLICT = -16;
constexpr int CLI_ERR_STRING_EXPECTED = -17;
constexpr int CLI_ERR_STRING_TOO_LONG = -18;
constexpr int CLI_ERR_EXEC_FAILED = -19;
constexpr int CLI_ERR_STACK_DEPTH = -20;
constexpr int CLI_ERR_BAD_FORMAT = -21;
constexpr int CLI_ERR_BAD_FREQ_RANGE = -22;
constexpr int CLI_ERR_FILE_NOT_OPEN = -23;
constexpr int CLI_ERR_NO_DESTINATION = -24;
constexpr int CLI_ERR_COMMUNICATION = -25;
constexpr int CLI_ERR_RECURSIVE_CALL = -26;
constexpr int CLI_ERR_READ_ONLY = -27;
constexpr int CLI_ERR_REMOTE_DENIED = -28;
constexpr int CLI_ERR_EXPRESSION_INTERNAL = -31;  // too many steps, missing operands, bad opcode

// --- Limits ---
constexpr int CLI_MAX_VARIABLES = 100;
constexpr int CLI_MAX_VARIABLE_NAME = 32;
constexpr int CLI_NUM_STRING_SLOTS = 1000;
constexpr int CLI_STRING_CAPACITY = 1023;  // characters of one pool slot
constexpr int CLI_ERROR_TEXT_SIZE = 256;
constexpr int CLI_MAX_NESTING = 20;        // nesting counter of the evaluation entry points
constexpr int CLI_MAX_STRING_NESTING = 5;  // the same counter, in string expressions
constexpr int CLI_UNKNOWN_NAME_MAX = 39;

// Result of CLI_EvalInt on failure or for a non-numeric result.
constexpr int32_t CLI_INVALID_INT = -2147483647;
