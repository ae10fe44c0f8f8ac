// The script's FFT filter object: "filter[k].fft.bw", ".fc", ".fs", ".in1", ".in2",
// ".options", ".type", "filter[k].f_cut[n]", "filter[k].param[n]" and
// "filter[k].slope_width" read the two filters' main settings as functions and set them as
// commands ("filter[1].fft.bw=2500").
#pragma once

#include "script/interpreter_types.h"

// The handler, with the context behind "filter" and its optional dot; result null = command
// use (an assignment). Returns 0 or an interpreter error code: -1 no name or no assignment,
// -3 without the filter control window, -4 an unknown name, -5 "fft" without ".", -8 a filter
// type outside 0..4, -11 a bad filter or parameter index, or the error of an expression.
int FFTFILT_InterpreterFunc(T_CLI_Context* context, T_CLI_Value* result);

// Registers the handler of "filter"; its command use counts as changing settings (remote
// callers are refused). Returns 0.
int FFTFILT_RegisterScriptHandler();
