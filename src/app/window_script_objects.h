// Interpreter objects of the main window and its audio files: "rec" (the recorder's file,
// index and trigger), "wave" (analysing and recording audio files, the ".aux" texts),
// "window" (the main window's place, size and caption) and "application" (its title).
// Everything that changes settings or files is refused to remote callers (kind 16). The main
// window registers them itself, as it owns what they reach: its place and captions, the file
// analysis and the recorder.
#pragma once

#include "script/interpreter_types.h"

int SPECDISP_HandleRec(T_CLI_Context* context, T_CLI_Value* result);
int SPECDISP_HandleWave(T_CLI_Context* context, T_CLI_Value* result);
int SPECDISP_HandleWindow(T_CLI_Context* context, T_CLI_Value* result);
int SPECDISP_HandleApplication(T_CLI_Context* context, T_CLI_Value* result);

// The optional "( name [, q | p | 1 | 2 ]... )" behind "play" and "record": the name into
// `name` (512 bytes; left as it is without a parenthesis) and the play mode (1 "q" analyse
// only, 3 "p" analyse and play back); 1 and 2 choose the recorder's source (input, output).
int SPECDISP_ParseFileArgs(T_CLI_Context* context, char* name, int* playMode);

// Registers "rec", "wave", "window" and "application" with the interpreter; 0 or its error.
int APP_RegisterWindowScriptObjects();
