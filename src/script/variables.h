// User variables of the script language: a fixed table of 100 entries, filled in order and
// kept until CLI_Init. Names are case-sensitive identifiers of up to 32 characters.
#pragma once

#include "script/interpreter_types.h"

struct T_CLI_Variable {
    char szName[40];    // empty = free entry
    T_CLI_Value value;  // takes the type of every assignment
};

// Clears every entry (part of CLI_Init).
void CLI_InitVariables();

// The variable whose name stands at the start of text (followed by a character that is not
// a letter, digit or underscore), or null. *length receives the name's length (0 when none
// was found); length may be null.
T_CLI_Variable* CLI_FindVariable(const char* text, int* length);

// The variable of that name, created with the given type (numbers 0, no string) when it does
// not exist. Null when the name does not begin with a letter or every entry is taken.
T_CLI_Variable* CLI_FindOrCreateVariable(const char* name, uint32_t type);

// Reads a name at the cursor and finds or creates it as a double; null when no name stands
// there or no entry is free.
T_CLI_Variable* CLI_ParseVariable(T_CLI_Context* context);

// Number of free entries.
int CLI_CountFreeVariables();
