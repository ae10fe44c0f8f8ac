// The script objects that reach outside the analyser: starting programs ("exec"), the modal
// input dialog for a variable ("edit"), the rig control ("rct"), the SDR front end ("sdr"),
// the PTT port's lines ("ptt_port"), the phase and amplitude meters ("pam"), the frequency
// counter ("counter."), the stream input ("stream") and program information ("system"), with
// the short names of the processing circuit's tap points that several handlers read.
#pragma once

#include <cstdint>

#include "script/interpreter_types.h"

// Lines of the PTT port as the hooks number them.
constexpr int CLI_PTT_LINE_CTS = 0;
constexpr int CLI_PTT_LINE_DCD = 1;
constexpr int CLI_PTT_LINE_DSR = 2;
constexpr int CLI_PTT_LINE_RI = 3;
constexpr int CLI_PTT_LINE_DTR = 4;
constexpr int CLI_PTT_LINE_RTS = 5;
constexpr int CLI_PTT_LINE_TXD = 6;

// The short name of a tap point ("L1", "FFT-in", "L2R2", ...; "??" for an unknown id). A
// stereo pair is the left point's id plus 0x100.
const char* CLI_GetNodeShortName(int id);

// The tap point a name gives, or -1 (also for a null text).
int CLI_ParseNodeName(const char* text);

int CLI_HandleExec(T_CLI_Context* context, T_CLI_Value* result);
int CLI_HandleEdit(T_CLI_Context* context, T_CLI_Value* result);
int CLI_HandleRct(T_CLI_Context* context, T_CLI_Value* result);
int CLI_HandleSdr(T_CLI_Context* context, T_CLI_Value* result);
int CLI_HandlePttPort(T_CLI_Context* context, T_CLI_Value* result);
int CLI_HandlePam(T_CLI_Context* context, T_CLI_Value* result);
int CLI_HandleCounter(T_CLI_Context* context, T_CLI_Value* result);
int CLI_HandleStream(T_CLI_Context* context, T_CLI_Value* result);
int CLI_HandleSystem(T_CLI_Context* context, T_CLI_Value* result);

// Registers the handlers above with their side effects.
void CLI_RegisterSystemHandlers();

// 1 while an "edit" dialog is open anywhere in the program.
extern int32_t CLI_EditDialogOpen;

// The SDR frequency last set through "sdr.freq", whole Hz.
extern double CLI_SdrFrequency;

// The output lines of the PTT port as last set (DTR, RTS, TXD).
extern int32_t CLI_PttPortOutputs[3];
