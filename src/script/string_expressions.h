// Texts entering and leaving the interpreter: string operands and string expressions
// (operands joined by "+"), lists of expressions turned into one line ("print", the file
// commands, "send"), and a line of data read back into variables ("fread").
#pragma once

#include "script/interpreter_types.h"

// One string operand: an optional "@", a string literal, str( [format,] number ), or any
// operand whose value is a string. At most n characters are stored (the buffer holds n + 1).
// Returns the length or an error (-17 for an operand that is not a string).
int CLI_EvalStringOperand(T_CLI_Context* context, char* buffer, int n);

// A string expression into a buffer of n bytes (at most n - 1 characters usable). Returns
// the length, -18 when the room was used up completely, or an error.
int CLI_EvalString(T_CLI_Context* context, char* buffer, int n);

// A list of expressions of any type: "," writes a blank between items, ";" none. At most n
// characters are stored (the buffer holds n + 1). Returns the length or the first error.
int CLI_EvalListToText(T_CLI_Context* context, char* buffer, int n);

// Reads values from the data line into the variables named at the cursor (a quoted format
// sets how following doubles are read; "," in the list also passes a separator in the data).
// Returns the number of data characters used, or an error.
int CLI_ScanVariables(T_CLI_Context* context, const char* dataLine);
