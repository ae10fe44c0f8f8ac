// The Goertzel recurrence over filter entries and the cosine-table block window.
#include "dsp/goertzel_update.h"

#include "dsp/cosine_table.h"

void GoertzelUpdateBank(double* entries, int count, double a, double b)
{
    if (entries == nullptr) return;
    for (int k = 0; k < count; ++k, entries += GOERTZEL_ENTRY_STRIDE) {
        const double c = entries[0];
        const double s = c * entries[1] - entries[2] + a;
        entries[2] = entries[1];
        entries[1] = s;
        const double t = c * entries[3] - entries[4] + b;
        entries[4] = entries[3];
        entries[3] = t;
    }
}

double CosineTaperWindow(uint8_t flags, float x)
{
    if (!(x > 0.0f)) x = 0.0f;  // also NaN
    if (x > 1.0f) x = 1.0f;
    if ((flags & 1) != 0) {
        const int i = static_cast<int>(x * 32767.0f);
        return (1.0 - DEC_CosTable[i & DEC_COS_TABLE_MASK]) * 0.5;
    }
    if ((flags & 2) != 0) {
        const float y = x < 0.75f ? x : 1.0f - x;
        if (y <= 0.25f) return (1.0 - DEC_CosTable[static_cast<int>(y * 65535.0f) & DEC_COS_TABLE_MASK]) * 0.5;
        return 1.0;
    }
    return 1.0;
}
