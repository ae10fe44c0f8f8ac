// The rig control's and the PTT port's script objects, registered by the serial module that
// owns them: "rct" reads and tunes the transceiver's frequency, sends text to its port and
// reads its mode; "ptt_port" reads the PTT port's input lines and sets its output lines.
#pragma once

#include <cstdint>

#include "script/interpreter_types.h"

// Lines of the PTT port, numbered as SERIAL_GetPttPortLine numbers them.
constexpr int CLI_PTT_LINE_CTS = 0;
constexpr int CLI_PTT_LINE_DCD = 1;
constexpr int CLI_PTT_LINE_DSR = 2;
constexpr int CLI_PTT_LINE_RI = 3;
constexpr int CLI_PTT_LINE_DTR = 4;
constexpr int CLI_PTT_LINE_RTS = 5;
constexpr int CLI_PTT_LINE_TXD = 6;

int CLI_HandleRct(T_CLI_Context* context, T_CLI_Value* result);
int CLI_HandlePttPort(T_CLI_Context* context, T_CLI_Value* result);

// Registers "rct" and "ptt_port" with their side effects; 0 or the registry's error.
int SERIAL_RegisterScriptHandlers();

// The output lines of the PTT port as last set (DTR, RTS, TXD).
extern int32_t CLI_PttPortOutputs[3];
