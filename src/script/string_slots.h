// The string pool of the interpreter: a fixed number of slots of 1023 characters. Every
// string value holds at most one slot; nothing is taken from the heap while scripts run.
#pragma once

#include <cstdint>

#include "script/interpreter_types.h"

// Clears every slot (part of CLI_Init).
void CLI_InitStringSlots();

// Gives the value a slot that holds at least n characters. A value that already has one just
// becomes a string. n of 1024 or more fails. A new slot takes the value's old text (at most
// 1022 characters) when it was a string, else starts empty. Returns 1, or 0 when n is too
// large, the value is null or every slot is taken.
int CLI_AllocString(int32_t n, T_CLI_Value* value);

// Gives the value's slot back to the pool and clears its text pointer and capacity; the type
// stays as it is. A text that is not a pool slot is only forgotten.
void CLI_FreeStringSlot(T_CLI_Value* value);

// Number of free slots.
int CLI_CountFreeStrings();
