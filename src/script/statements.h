// The statement executor: a script line is a list of statements separated by ":". Statement
// keywords, command keywords that lead to the components' handlers, the built-in commands,
// and the assignment of user variables.
#pragma once

#include <cstdint>

#include "script/interpreter_types.h"

// Statement-keyword codes (also met as operands).
constexpr int CLI_KW_NONE = 0;
constexpr int CLI_KW_ENB = 1;
constexpr int CLI_KW_EVENT = 2;
constexpr int CLI_KW_INC = 3;
constexpr int CLI_KW_DEC = 4;
constexpr int CLI_KW_REM = 5;
constexpr int CLI_KW_TIMER = 6;
constexpr int CLI_KW_LINE = 7;
constexpr int CLI_KW_MODULE = 8;

// Set by the script's "terminate"; the main timer then closes the program.
extern int32_t MainWindowTerminateRequest;

// Runs the statement list at the cursor. A failure is reported in CLI_ErrorText and, when
// errors are shown (MsgDisplay bits 0 or 1), in the message list. Returns 0 or the error of
// the first failing statement.
int CLI_ExecuteLine(T_CLI_Context* context);

// Runs one statement at the cursor.
int CLI_ExecuteCommand(T_CLI_Context* context);

// The statement keyword at the cursor (after blanks and tabs), consumed; CLI_KW_NONE when
// none stands there (nothing consumed). "timer" leaves its digits for the handler.
int CLI_CheckStatementKeyword(T_CLI_Context* context);

// Runs a statement keyword; result null for statement use.
int CLI_HandleStatementKeyword(int code, T_CLI_Context* context, T_CLI_Value* result);

// "(" name ")": adds step to an int or double variable (created as a double 0).
int CLI_HandleIncDec(T_CLI_Context* context, int step);
