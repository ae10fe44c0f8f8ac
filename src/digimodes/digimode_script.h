// The script objects of the digital modes: "digimode" (short "di") for channel 0 and "dgps"
// for the corrections each channel's RTCM decoder holds.
#pragma once

#include <string>

#include "script/interpreter_types.h"

int DIGIMODE_InterpretObject(T_CLI_Context* context, T_CLI_Value* result);
int DIGIMODE_InterpretDecoderObject(T_CLI_Context* context, T_CLI_Value* result);
int DIGIMODE_InterpretDgpsObject(T_CLI_Context* context, T_CLI_Value* result);

// Registers the three with the interpreter: writes of "digimode" key the transmitter, so its
// command use counts as a side effect; "dgps" only reads.
void DIGIMODE_RegisterScriptHandlers();

// Script text (UTF-8) into ring characters (Windows-1252) and back.
std::string DIGIMODE_Utf8ToRingText(const std::string& utf8);
std::string DIGIMODE_RingTextToUtf8(const std::string& ringText);
