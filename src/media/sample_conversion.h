// Conversion between the sample formats stored in audio files (8, 16, 24, 32 and 64-bit
// integers, signed or unsigned, either byte order for 8 and 16 bits, IEEE single and double)
// and the float samples of the processing chain, where 1.0 is full scale.
//
// Integers of n bits read as x / 2^(n-1) (unsigned ones after subtracting 2^(n-1)), so a
// full-scale signal reads as full scale and silence as 0. The writers store 8-bit samples
// rounded and the wider ones truncated toward zero, limited to the symmetric range.
#pragma once

#include <cstdint>

struct T_SampleLayout {
    int32_t bytesPerSample;  // 1, 2, 3, 4 or 8
    int32_t dataTypeFlags;   // AUDIO_DATA_UNSIGNED, AUDIO_DATA_FLOAT, AUDIO_DATA_BIG_ENDIAN
    int32_t blockAlign;      // bytes per frame
};

// True when samples of that width and flags can be converted (both directions). The
// unsigned and big-endian flags only apply to 1- and 2-byte samples and the floating-point
// flag only to 4- and 8-byte samples; elsewhere they are ignored.
bool SAMPLES_IsSupported(int32_t bytesPerSample, int32_t dataTypeFlags);

// Converts the sample at byte offset `offset` of each of nFrames frames and stores it at
// out[0], out[stride], out[2 * stride], ... Floating-point samples are multiplied by
// fullScale. Does nothing for an unsupported layout.
void SAMPLES_DecodeChannel(const uint8_t* frames, int32_t nFrames, const T_SampleLayout& layout,
                           int32_t offset, double fullScale, float* out, int32_t stride);

// Converts nFrames frames of `components` floats each into frames of `channels` samples: the
// first min(components, channels) values of a frame are stored, channels the input lacks
// are stored as 0 and components beyond the channels are dropped. Values are divided by
// valueRange first (by 1 when it is not above 0); a NaN is stored as 0. Does nothing for an
// unsupported layout.
void SAMPLES_EncodeFrames(const float* in, int32_t nFrames, int32_t components, int32_t channels,
                          const T_SampleLayout& layout, double valueRange, uint8_t* out);
