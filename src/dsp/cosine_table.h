// The cosine table that every oscillator of the program reads instead of calling the
// trigonometric functions: one full cycle in 32,768 steps. An oscillator keeps its phase in
// table steps; its quadrature value is read a quarter or three quarters of a cycle further on.
#pragma once

#include <cstdint>

inline constexpr int32_t DEC_COS_TABLE_SIZE = 32768;  // table steps per cycle
inline constexpr int32_t DEC_COS_TABLE_MASK = DEC_COS_TABLE_SIZE - 1;
inline constexpr int32_t DEC_QUARTER_CYCLE = 0x2000;        // 8192 steps
inline constexpr int32_t DEC_THREE_QUARTER_CYCLE = 0x6000;  // 24576 steps

// Entry i = cos(2 pi i / 32768).
extern float DEC_CosTable[DEC_COS_TABLE_SIZE];

// Fills DEC_CosTable (computed in extended precision). Later calls do nothing, so every
// owner of an oscillator may call it while it is set up.
void DEC_InitCosTable();

// Oscillator parameters for the normalised frequency f / rate: increment = |f / rate| x 32768
// table steps per sample; quadrature offset 24576 when f / rate is above 0, else 8192.
void DEC_GetNcoIncrement(double normalisedFrequency, int32_t* quadratureOffset, double* increment);
