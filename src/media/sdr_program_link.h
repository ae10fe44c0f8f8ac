// The link to an external SDR receiver program (SpectraVue) on the same desktop: scripts set
// its frequencies and gains and start, pause or stop it through the "svc" object; its
// notifications store the values it reports. Both sides exchange one message, a local message
// with the code "WMSG" whose data are the message name "SpectraVueExtMsg", NUL, wParam
// (u32 little-endian) and lParam (i32 little-endian), sent to every program of the run-time
// folder that listens as "Telvoro<n>" or under the message name. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "script/interpreter_types.h"

constexpr int SVC_CODE_STATE = 16;
constexpr int SVC_CODE_START = 32;
constexpr int SVC_CODE_PAUSE = 48;
constexpr int SVC_CODE_STOP = 64;
constexpr int SVC_CODE_FC = 80;
constexpr int SVC_CODE_FS = 96;
constexpr int SVC_CODE_FDEMOD1 = 112;
constexpr int SVC_CODE_FDEMOD2 = 113;
constexpr int SVC_CODE_DEMOD_MODE = 128;
constexpr int SVC_CODE_FCAPTURE = 136;
constexpr int SVC_CODE_RFGAIN = 144;
constexpr int SVC_CODE_IFGAIN = 152;
constexpr uint32_t SVC_NOTIFICATION = 0x80000000u;

constexpr char SVC_MESSAGE_NAME[] = "SpectraVueExtMsg";
constexpr char SVC_MESSAGE_CODE[4] = {'W', 'M', 'S', 'G'};

// The eight values: fc, fs, fdemod1, fdemod2, demod_mode, fcapture, rfgain, ifgain.
constexpr int SVC_NUM_VALUES = 8;
extern int32_t SVC_Values[SVC_NUM_VALUES];

// Keeps the message name and clears the values.
void SVC_Init();
// Sends the message to every listening program; returns how many took it.
int SVC_PostMessage(uint32_t wParam, int32_t lParam);
// A received notification (bit 31 of wParam set) stores what the table says; returns 0.
int SVC_OnMessage(uint32_t wParam, int32_t lParam);
// A local message: when it is the link's message ("WMSG" with the link's name), handles it and
// returns true; a message under another name is dropped (true as well, it is not a command).
bool SVC_OnLocalMessage(const char code[4], const char* data, int length);
// The "svc" object of the interpreter.
int SVC_Interpret(T_CLI_Context* context, T_CLI_Value* result);
// Keeps the message name (SVC_Init) and registers the "svc" object.
int SVC_RegisterScriptHandler();
// An assigned value as the link's i32: towards zero, clamped to the i32 range, NaN gives 0.
int32_t SVC_ToInt32(double value);
