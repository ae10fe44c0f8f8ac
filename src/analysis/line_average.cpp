// The line average of an analyser channel.
#include "analysis/line_average.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "util/memory.h"

namespace {

// The most values one line average keeps.
constexpr int32_t kMaxLineAverage = 0x400000;

}  // namespace

void AccumulateLineAverage(const float* values, T_LINE_AVERAGE* buffer, int n)
{
    n = std::min(n, kMaxLineAverage);
    if (n <= 0) return;
    // Growing drops the sums gathered so far, because the new block starts with Count 0: after
    // 1024 values, an FFT with 2048 begins the line again. A smaller n keeps the block and adds to
    // its first n sums.
    if (buffer->Values != nullptr && buffer->Capacity < static_cast<uint32_t>(n)) {
        UTL_free(buffer->Values);
        buffer->Values = nullptr;
        buffer->Capacity = 0;
    }
    if (buffer->Values == nullptr) {
        buffer->Values = static_cast<float*>(UTL_NamedMalloc("AvrgBuf", n * static_cast<int32_t>(sizeof(float))));
        buffer->Capacity = buffer->Values != nullptr ? static_cast<uint32_t>(n) : 0;
        buffer->Count = 0;
    }
    // Without memory Count stays 0, and TakeLineAverage then leaves the caller's values as they
    // are.
    if (buffer->Values == nullptr) return;
    if (buffer->Count > 0) {
        for (int i = 0; i < n; ++i) buffer->Values[i] += values[i] * values[i];
    } else {
        for (int i = 0; i < n; ++i) buffer->Values[i] = values[i] * values[i];
    }
    ++buffer->Count;
}

void TakeLineAverage(T_LINE_AVERAGE* buffer, float* values, int n)
{
    if (buffer->Values != nullptr) {
        n = std::min({n, kMaxLineAverage, static_cast<int>(buffer->Capacity)});
        if (buffer->Count > 0) {
            const float scale = 1.0f / static_cast<float>(buffer->Count);
            for (int i = 0; i < n; ++i) {
                const float power = buffer->Values[i] * scale;
                // Squares of 9 and 16 from two FFTs give a power of 12.5 and a magnitude of about
                // 3.54.
                values[i] = buffer->Values[i] > 0.0f ? std::sqrt(power) : 0.0f;
            }
        }
    }
    // The block is kept; Count 0 makes the next FFT overwrite the old sums.
    buffer->Count = 0;
}
