// The script's ten numbered file slots: "fopen", "fclose", fwrite and fprint, fread and
// freadln, and "FileExists". Scripts write logs and read data files through them; relative
// names are taken from the data-files directory.
#pragma once

#include "script/interpreter_types.h"

constexpr int CLI_NUM_FILE_SLOTS = 10;

// Closes and clears every slot and registers the file handlers (part of CLI_Init).
void CLI_InitFileSlots();
// Closes every slot (part of CLI_Exit).
void CLI_CloseFileSlots();

int CLI_HandleFopen(T_CLI_Context* context);
int CLI_HandleFclose(T_CLI_Context* context);
// line mode 1 = freadln.
int CLI_HandleFread(T_CLI_Context* context, T_CLI_Value* result, int lineMode);
// line end flag 1 = fprint (every line ends with CR LF).
int CLI_HandleFwrite(int lineEnd, T_CLI_Context* context);
int CLI_HandleFileExists(T_CLI_Context* context, T_CLI_Value* result);

// The name last opened in a slot ("" for none).
const char* CLI_GetFileSlotName(int slot);
