// The interpreter's "capture" ("cap") object: captures of the display into named or numbered
// image files, the capture macros that run after each capture, and the queries of the last
// capture's file name.
#pragma once

#include <string>

#include "script/interpreter_types.h"

// The name of the last capture file (at most 511 characters); empty until the first capture.
// The main window's "Capture screen as .." sets it too.
extern std::string CaptureFileName;

// Above 0 while the capture macros run; a capture started by one of them is refused.
extern int CaptureNestingCount;

// The capture proper: a parenthesised file name and optional JPEG quality, or the next name of
// the capture sequence; then the display is written into the file. Nothing is written and the
// sequence does not advance in preview mode. -3 without a main window.
int SPECDISP_HandleCapture(T_CLI_Context* context, T_CLI_Value* result);

// The object as the dispatchers reach it: "tfn", "fname", or a capture followed by the
// capture macros.
int CLI_HandleCapture(T_CLI_Context* context, T_CLI_Value* result);

// Registers the object with the interpreter. 0 or an error.
int SPECDISP_RegisterCaptureHandler();
