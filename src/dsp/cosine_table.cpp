// The shared cosine table of the oscillators.
#include "dsp/cosine_table.h"

#include <cmath>
#include <mutex>

float DEC_CosTable[DEC_COS_TABLE_SIZE];

void DEC_InitCosTable()
{
    // Set-up code of several owners may meet here; the table is written exactly once and
    // every caller returns only after it is complete.
    static std::once_flag filled;
    std::call_once(filled, [] {
        const long double pi = 3.141592653589793238462643383279502884L;
        for (int32_t i = 0; i < DEC_COS_TABLE_SIZE; ++i) {
            const long double angle = 2.0L * pi * static_cast<long double>(i) / DEC_COS_TABLE_SIZE;
            DEC_CosTable[i] = static_cast<float>(std::cos(angle));
        }
    });
}

void DEC_GetNcoIncrement(double normalisedFrequency, int32_t* quadratureOffset, double* increment)
{
    if (quadratureOffset != nullptr) {
        *quadratureOffset = normalisedFrequency > 0.0 ? DEC_THREE_QUARTER_CYCLE : DEC_QUARTER_CYCLE;
    }
    if (increment != nullptr) *increment = std::fabs(normalisedFrequency) * DEC_COS_TABLE_SIZE;
}
