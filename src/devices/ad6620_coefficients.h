// The RCF coefficient tables of the SDR-IQ / SDR-14 filter presets, one per preset number
// (presets 1 and 2 share the first). Made by scripts/design_ad6620_filters.py.
#pragma once

#include <cstdint>

extern const int32_t AD6620_Coefficients1[256];
extern const int32_t AD6620_Coefficients3[256];
extern const int32_t AD6620_Coefficients4[256];
extern const int32_t AD6620_Coefficients5[256];
extern const int32_t AD6620_Coefficients6[256];
extern const int32_t AD6620_Coefficients7[220];
extern const int32_t AD6620_Coefficients8[116];
extern const int32_t AD6620_Coefficients9[52];
extern const int32_t AD6620_Coefficients10[32];
extern const int32_t AD6620_Coefficients11[20];
extern const int32_t AD6620_Coefficients12[16];
extern const int32_t AD6620_Coefficients13[256];
