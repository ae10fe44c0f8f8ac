// Interpreter objects of the spectrum display: "water" (the main waterfall's ranges, offsets,
// contrast, counters and strips), "fmarker" (the frequency markers), "spa" (analyser
// properties of the FFT-input rings and the display's amplitude range) and "cursor" (the
// display cursor). Assignments change settings: remote callers (kind 16) may only read.
#pragma once

#include "script/interpreter_types.h"

int SPECDISP_HandleWater(T_CLI_Context* context, T_CLI_Value* result);
int SPECDISP_HandleFmarker(T_CLI_Context* context, T_CLI_Value* result);
int SPECDISP_HandleSpa(T_CLI_Context* context, T_CLI_Value* result);
int SPECDISP_HandleCursor(T_CLI_Context* context, T_CLI_Value* result);

// Registers the objects with their side-effect flags. 0 or an error.
int SPECDISP_RegisterScriptObjects();
