// The script objects that reach outside the analyser: starting programs ("exec"), the modal
// input dialog for a variable ("edit") and program information ("system"), with the short
// names of the processing circuit's tap points that several handlers read. The rig control,
// the PTT port, the SDR front end, the meters and the stream input register their objects
// themselves (devices/rig_script.h, display/sdr_script.h, engine/meter_script.h,
// media/webstream_script.h).
#pragma once

#include <cstdint>

#include "script/interpreter_types.h"

// The short name of a tap point ("L1", "FFT-in", "L2R2", ...; "??" for an unknown id). A
// stereo pair is the left point's id plus 0x100.
const char* CLI_GetNodeShortName(int id);

// The tap point a name gives, or -1 (also for a null text).
int CLI_ParseNodeName(const char* text);

int CLI_HandleExec(T_CLI_Context* context, T_CLI_Value* result);
int CLI_HandleEdit(T_CLI_Context* context, T_CLI_Value* result);
int CLI_HandleSystem(T_CLI_Context* context, T_CLI_Value* result);

// Registers the handlers above with their side effects.
void CLI_RegisterSystemHandlers();

// 1 while an "edit" dialog is open anywhere in the program.
extern int32_t CLI_EditDialogOpen;
