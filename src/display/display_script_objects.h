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
// "sref": the reference spectrum's file (load, save), copying a spectrum into it (pick) and
// whether the graph shows it (visible).
int SPECDISP_HandleSref(T_CLI_Context* context, T_CLI_Value* result);

// "(" [ "#" channel "," ] file name ")": the channel's index (channel - 1; a channel outside
// 0..8 gives -11 with "Error: illegal analyser channel") and the name. -9 without a
// parenthesis, -5 without the comma behind the channel.
int SPECDISP_ParseChannelAndFile(T_CLI_Context* context, int* channel, char* name, int size);

// Registers these objects and "sp" with their side-effect flags. 0 or an error.
int SPECDISP_RegisterScriptObjects();
