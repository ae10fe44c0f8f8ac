// The interpreter's side of the macro buttons: the colour each button is asked to show
// (button[n].color), the button whose commands run now, and the command "button" itself.
#pragma once

#include <cstdint>

#include "script/interpreter_types.h"

constexpr int CLI_NUM_MACRO_BUTTONS = 16;

// Colour asked for by button[n].color, 0xRRGGBB; negative = the standard button face.
extern int32_t MacroButtonColorRequest[CLI_NUM_MACRO_BUTTONS];
// Index 0..15 of the button whose commands run now; -1 while none runs.
extern int32_t CurrentMacroButton;

// button[n].color = value (commands only): n 1..16, or none or 0 for the running button.
// -10 missing ']', -11 bad index or no running button, -6 missing '.'; other methods do
// nothing.
int CLI_HandleButton(T_CLI_Context* context, T_CLI_Value* result);
// Every button back to the standard face, no running button, and "button" registered.
int CLI_RegisterButtonHandler();
