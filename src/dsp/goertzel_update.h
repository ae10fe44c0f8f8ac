// Two small routines beside the Goertzel bank that the calibrators use: one recurrence step of
// a run of Goertzel filter entries for two inputs at once, and the block window by position.
#pragma once

#include <cstdint>

// A Goertzel filter entry as GoertzelUpdateBank walks them: the coefficient 2 cos w, the two
// states of the first input, the two states of the second input, then sin w, cos w and the
// bin number (eight doubles in all, the stride from one entry to the next).
inline constexpr int GOERTZEL_ENTRY_STRIDE = 8;

// One step s = c s1 - s2 + x for count consecutive entries: a on the first state pair, b on
// the second.
void GoertzelUpdateBank(double* entries, int count, double a, double b);

// Window weight at relative position x (clamped to 0..1). Flag bit 0: raised cosine over the
// whole block from the shared cosine table; else bit 1: a quarter-length raised-cosine ramp at
// each end and 1 between; without either bit 1.
double CosineTaperWindow(uint8_t flags, float x);
