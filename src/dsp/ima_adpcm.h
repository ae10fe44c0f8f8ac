// The IMA (DVI) ADPCM coder with which the web receiver compresses audio and FFT data for its
// clients: 4-bit codes, one state per client and stream.
#pragma once

#include <cstdint>

struct T_AdpcmState {
    int32_t index;      // step index 0..88
    int32_t predictor;  // -32768..32767
};

void ADPCM_Init(T_AdpcmState* state);
// Applies a 4-bit code (only its low four bits count) and returns the new predictor.
int32_t ADPCM_DecodeNibble(T_AdpcmState* state, int code);
// Returns the 4-bit code for a sample and advances the state exactly as the decoder will.
int ADPCM_EncodeSample(T_AdpcmState* state, int16_t sample);
