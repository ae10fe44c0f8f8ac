// The script's settings object: "cfg.Name" reads a setting of the settings table,
// "cfg.Name=value" assigns it, "cfg.Name[i]" reaches element i of an array setting, and
// "cfg.load(file)" loads the user sections of a settings file. The interpreter hands it the
// commands that begin with "cfg." and the expression operands that begin with "cfg." or
// "config.".
#pragma once

#include "script/interpreter_types.h"

// The handler, with the context positioned after the prefix; result null = used as a command
// (nothing is read then). Returns 0 or an interpreter error code: -1 a read in a command, a
// read of a name without a field, or "load" without "("; -4 an unknown name; -6 no name;
// -9 "load(" without ")"; -10 an index without "]"; -11 an index outside 0..100 or beyond an
// array; -16 a text setting assigned, or a setting that can be neither read nor written;
// -28 an assignment or a load asked for by a remote caller; or the error of an expression.
// Assignments write the field only, clamped to its type; the components that read it take
// the new value over.
int CLI_Config(T_CLI_Context* context, T_CLI_Value* result);

// Registers CLI_Config as the handler of "cfg." and "config."; its command use counts as
// changing settings. The program calls it once at start-up, before scripts run. Returns 0.
int CFG_RegisterScriptHandler();
