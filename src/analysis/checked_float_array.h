// The checked float array: a float buffer with its element count between two guard words, so
// that a record damaged by an overwrite is recognised before it is used. The analysers keep
// their input blocks and FFT outputs in such arrays.
#pragma once

#include <cstdint>

inline constexpr uint32_t TFLOATAR_GUARD1 = 0x27182818;
inline constexpr uint32_t TFLOATAR_GUARD2 = 0x31415926;

// Must start zeroed (TFloatAr array{} or a cleared record).
struct TFloatAr {
    float* pfltData;    // tracked block under the name "TFloatAr"
    uint32_t dwGuard1;  // TFLOATAR_GUARD1
    uint32_t dwCount;   // elements
    uint32_t dwGuard2;  // TFLOATAR_GUARD2
};

// Data, count and both guards in place.
bool TFloatAr_IsValid(const TFloatAr* array);

// Element count of a valid array, else 0.
uint32_t TFloatAr_GetSize(const TFloatAr* array);

// Makes the array hold n zeroed elements (n = 0 empties it). A valid array of another size
// is freed first; an array that already has n elements keeps them. True when the array holds
// at least n elements; a failed allocation leaves it empty.
bool TFloatAr_SetSize(TFloatAr* array, uint32_t n);
