// The interpreter's contexts and entry points: every subsystem takes the context of its
// caller kind, sets what it needs, evaluates or executes text, and releases the context. All
// interpreter state is static and belongs to the main thread.
#pragma once

#include <cstdint>

#include "script/interpreter_types.h"

struct T_SPECTRUM;

// Evaluation nesting counter, checked by the entry points that say so.
extern int CLI_NestingDepth;

// --- Context ---

// The record of the kind (kind 0 for a kind outside 0..29), reset: cursor = text, preview
// off, string mode 2, last keyword 0, line indices and result unit -1, "now" and x/y/z 0.
// The other fields keep their values. Never null.
T_CLI_Context* CLI_GetContext(int kind, const char* text);

// Ends a use of a context (the partner of CLI_GetContext); does nothing.
void CLI_ReleaseContext(T_CLI_Context* context);

// --- Statements ---

// Sets string mode 2 and the preset arguments, then CLI_ExecuteLine.
int CLI_RunWithXYZ(T_CLI_Context* context, double x, double y, double z);

// --- Expressions: each evaluates one expression at the cursor and leaves the cursor behind
// it ---

// Compile and evaluate into the value; no nesting check.
int CLI_EvalExpression(T_CLI_Context* context, T_CLI_Value* value);

// The same with the nesting check.
int CLI_EvalValue(T_CLI_Context* context, T_CLI_Value* value);

// A number: an int result is converted, a string or void result gives -16. On any error the
// double is 0.
int CLI_EvalDouble(T_CLI_Context* context, double* value);

// An int: a double is truncated toward zero. On error -2147483647 and the code in *error
// (error may be null); a string or void result also gives -2147483647, with error 0.
int32_t CLI_EvalInt(T_CLI_Context* context, int* error);

// Any type as text (as CLI_ValueToText writes it) into buffer of `size` bytes; on an error
// the buffer is emptied. No nesting check.
int CLI_EvalToString(T_CLI_Context* context, char* buffer, int size);

// Sets the preset arguments and returns CLI_EvalDouble's value, or 1e300 on any error.
double CLI_EvalDoubleXYZ(T_CLI_Context* context, double x, double y, double z);

// --- One-shot helpers ---

// Evaluates the text in the context of the kind with x = default; kind 8 reads unit suffixes
// and skips "[...]" after numbers. An empty text yields 0.0; an error yields the default.
double CLI_EvalNumericText(int kind, const char* text, double defaultValue);

// The text of a numeric edit field (at most 80 characters): an empty text or one beginning
// with a byte of 128 or above yields the default; otherwise CLI_EvalNumericText of kind 8.
double CLI_EvalEditText(const char* text, double defaultValue);

// Evaluates any type in kind 15 for inter-program requests and writes the result as text
// into output (`size` bytes): "ERROR: ..." on error, "<VOID result>", "%.12lg" numbers, a
// string as it is. Returns the error code.
int CLI_EvaluateToText(const char* expression, char* output, int size);

// --- Spectrum references ---

// The spectra that the spectrum functions and "time" read: each a pointer to the caller's
// spectrum pointer; null restores the default (the latest spectrum of analyser channel 1 or
// 2). Returns the previous first reference.
T_SPECTRUM** CLI_SetSpectrumRefs(T_SPECTRUM** reference1, T_SPECTRUM** reference2);

// The spectrum that reference 1 or 2 currently points to (null when there is none).
T_SPECTRUM* CLI_GetReferencedSpectrum(int index);

// --- Life ---

// Clears the interpreter's state at start-up: nesting, variables, string slots, the error
// text, the "debug" values, the timers, events and queued events, the spectrum references
// and the random generator.
void CLI_Init();

// At shutdown: also frees the accumulators of the analyser channels' long-term averages.
void CLI_Exit();

// --- State shared by the built-in commands and functions ---

// The ten "debug" values that other code writes for diagnosis.
extern double CLI_DebugValues[10];

// Duration of the next "sound" statement's tone, whole milliseconds.
extern int32_t CLI_SoundDurationMs;

// Beeps asked for by "click"; the main window beeps and lowers the count.
extern int32_t CLI_BeepRequests;

// The interpreter's own pseudo-random generator (15 bits, 0..32767), so that scripts repeat
// their sequences from start-up on.
int CLI_Random();
