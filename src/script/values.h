// Building, copying, converting and freeing value records, and the typed-element helpers
// through which the settings table reads and writes configuration fields. A null value
// pointer makes each of these do nothing (and return 0).
#pragma once

#include <cstdint>

#include "script/interpreter_types.h"

// Type set, numbers 0, no slot; a string takes a slot at once.
void CLI_InitValue(T_CLI_Value* value, uint32_t type);

// Frees the slot, then type void and both numbers 0.
void CLI_FreeValue(T_CLI_Value* value);

// Frees the slots of n consecutive values.
void CLI_FreeValueArray(T_CLI_Value* values, int n);

// Number setters; each gives a slot back first. Return 1.
int CLI_SetDouble(T_CLI_Value* value, double x);
int CLI_SetInt(T_CLI_Value* value, int32_t n);

// Copies the text into the value's slot (taking one when needed). Returns 0 when no slot is
// free; a null text leaves the value as it is; the text is cut at the slot's capacity.
int CLI_SetString(T_CLI_Value* value, const char* text);

// Copies source into destination: numbers by field, strings into a slot of the destination's
// own (-13 when none is free). The destination takes the source's type.
int CLI_CopyValue(T_CLI_Context* context, const T_CLI_Value* source, T_CLI_Value* destination);

// Converts toward a larger type code: void to anything, int to double or string ("%ld"),
// double to int (truncation) or string (picture "####0.###"). Returns 1, or 0 when the
// conversion is not possible or no slot is free.
int CLI_ConvertValue(T_CLI_Value* value, uint32_t type);

// Storage types of typed elements.
constexpr int CLI_ELEM_INT8 = 1;
constexpr int CLI_ELEM_INT16 = 2;
constexpr int CLI_ELEM_INT32 = 3;
constexpr int CLI_ELEM_INT64 = 4;
constexpr int CLI_ELEM_FLOAT = 5;
constexpr int CLI_ELEM_DOUBLE = 6;
constexpr int CLI_ELEM_TEXT = 7;

// Element `index` of the typed array `data` into the value: numbers as doubles (8-bit
// elements read unsigned), text into a string slot. Returns 0, -13 or -16.
int CLI_ReadTypedElement(T_CLI_Context* context, const void* data, int type, int index,
                         T_CLI_Value* value);

// Stores x into element `index`, clamped to the integer types' ranges and truncated.
// Returns 0, or -16 for a type that takes no number.
int CLI_WriteTypedElement(T_CLI_Context* context, double x, void* data, int type, int index);

// Truncation toward zero into 32 bits; values beyond the range saturate, NaN gives 0.
int32_t CLI_TruncToInt32(double x);

// The same into 64 bits.
int64_t CLI_TruncToInt64(double x);
