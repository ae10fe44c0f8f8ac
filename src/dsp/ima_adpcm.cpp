// IMA ADPCM: the standard's 89-step table and index adjustments, with the decoder's
// shift-and-add difference so that every standard decoder rebuilds our predictor exactly.
#include "dsp/ima_adpcm.h"

#include <algorithm>

namespace {

constexpr int16_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr int kIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

int32_t ClampIndex(int32_t index)
{
    return std::clamp(index, 0, 88);
}

}  // namespace

void ADPCM_Init(T_AdpcmState* state)
{
    state->index = 0;
    state->predictor = 0;
}

int32_t ADPCM_DecodeNibble(T_AdpcmState* state, int code)
{
    state->index = ClampIndex(state->index);
    const int32_t step = kStepTable[state->index];
    int32_t d = step >> 3;
    if ((code & 1) != 0) d += step >> 2;
    if ((code & 2) != 0) d += step >> 1;
    if ((code & 4) != 0) d += step;
    const int32_t moved = (code & 8) != 0 ? state->predictor - d : state->predictor + d;
    state->predictor = std::clamp(moved, -32768, 32767);
    state->index = ClampIndex(state->index + kIndexAdjust[code & 7]);
    return state->predictor;
}

int ADPCM_EncodeSample(T_AdpcmState* state, int16_t sample)
{
    state->index = ClampIndex(state->index);
    const int32_t step = kStepTable[state->index];
    int32_t diff = static_cast<int32_t>(sample) - state->predictor;
    int code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    if (diff >= step) {
        code |= 4;
        diff -= step;
    }
    if (diff >= (step >> 1)) {
        code |= 2;
        diff -= step >> 1;
    }
    if (diff >= (step >> 2)) code |= 1;
    ADPCM_DecodeNibble(state, code);
    return code;
}
