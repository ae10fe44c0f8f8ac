// The delay-line noise blanker: its ring, the pre-trigger clearing and post-trigger hold, and
// the blanked share. The ring remembers which input box wrote each entry, so that two real
// channels sharing it never blank each other's samples.
#include "dsp/delay_line_blanker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

T_DelayLineBlankerParams ENB_Params;

namespace {

constexpr int32_t kMask = ENB_RING_SIZE - 1;
static_assert((ENB_RING_SIZE & kMask) == 0, "the ring's size must be a power of two");

struct Ring {
    T_ComplexFloat Values[ENB_RING_SIZE];
    uint8_t Owner[ENB_RING_SIZE];  // the input box (0 or 1) that wrote the entry
    uint16_t WriteIndex;
    int32_t Hold[2];               // post-trigger samples still to blank, per input box
    int64_t Blanked;
    int64_t Processed;
};
Ring g_ring{};

int32_t Wrap(int64_t index)
{
    return static_cast<int32_t>(index & kMask);
}

// Samples of `seconds` at the rate, rounded up as the settings are meant (0.99), within
// 0..limit; not-a-number gives 0.
int32_t SamplesFor(double seconds, double rate, int32_t limit)
{
    const double n = std::trunc(rate * seconds + 0.99);
    if (!(n > 0.0)) return 0;
    return n >= limit ? limit : static_cast<int32_t>(n);
}

void ZeroEntry(int32_t k)
{
    T_ComplexFloat& v = g_ring.Values[k];
    if (v.re != 0.0F || v.im != 0.0F) ++g_ring.Blanked;
    v.re = 0.0F;
    v.im = 0.0F;
}

// Clears entries from..to-1; with owner 0 or 1 only those that box wrote.
void ClearRange(int64_t from, int64_t to, int owner)
{
    if (to - from > ENB_RING_SIZE) from = to - ENB_RING_SIZE;
    for (int64_t i = from; i < to; ++i) {
        const int32_t k = Wrap(i);
        if (owner < 0 || g_ring.Owner[k] == owner) ZeroEntry(k);
    }
}

}  // namespace

void ENB_ClearRange(int from, int to)
{
    ClearRange(from, to, -1);
}

void ENB_Reset()
{
    std::memset(static_cast<void*>(&g_ring), 0, sizeof g_ring);
    ENB_Params.BlankedPercent.store(0.0);
}

void DSP_DelayLine(int mode, double sampleRate, const float* input, float* output, int count, int channel)
{
    if (input == nullptr || output == nullptr || count <= 0) return;
    if (mode != ENB_MODE_IN_PHASE && mode != ENB_MODE_QUADRATURE) mode = ENB_MODE_REAL;
    const uint8_t owner = channel == 1 ? 1 : 0;
    const int64_t n = count;
    const int64_t f = g_ring.WriteIndex;
    const int64_t g = f - 2 * n;

    // Store first, then read: the caller may hand the same array for input and output.
    for (int64_t i = 0; i < n; ++i) {
        T_ComplexFloat& v = g_ring.Values[Wrap(f + i)];
        if (mode == ENB_MODE_QUADRATURE) {
            v.im = input[i];
        } else {
            v.re = input[i];
            if (mode == ENB_MODE_REAL) v.im = 0.0F;
            g_ring.Owner[Wrap(f + i)] = owner;
        }
    }
    for (int64_t i = 0; i < n; ++i) {
        const T_ComplexFloat& v = g_ring.Values[Wrap(g + i)];
        output[i] = mode == ENB_MODE_QUADRATURE ? v.im : v.re;
    }
    if (mode == ENB_MODE_IN_PHASE) return;  // the quadrature call of this chunk follows

    const double level = ENB_Params.TriggerLevel.load();
    const int32_t pre = SamplesFor(ENB_Params.PreTriggerTime.load(), sampleRate, ENB_RING_SIZE);
    const int32_t post = SamplesFor(ENB_Params.PostTriggerTime.load(), sampleRate, INT32_MAX);
    // Two real channels share the ring: each clears only its own entries. A complex pair is
    // one channel.
    const int clearOwner = mode == ENB_MODE_REAL ? owner : -1;
    int32_t& hold = g_ring.Hold[owner];
    for (int64_t i = 0; i < n; ++i) {
        const int64_t k = f + i;
        const T_ComplexFloat& v = g_ring.Values[Wrap(k)];
        const double m = mode == ENB_MODE_REAL ? std::fabs(v.re) : std::hypot(v.re, v.im);
        if (m > level) {
            ClearRange(k - pre, k, clearOwner);
            hold = post;
        }
        if (hold > 0) {
            ZeroEntry(Wrap(k));
            --hold;
        }
    }
    g_ring.WriteIndex = static_cast<uint16_t>(Wrap(f + n));

    g_ring.Processed += n;
    if (static_cast<double>(g_ring.Processed) > sampleRate) {
        ENB_Params.BlankedPercent.store(static_cast<double>(g_ring.Blanked) * 100.0 /
                                        static_cast<double>(g_ring.Processed));
        g_ring.Blanked = 0;
        g_ring.Processed = 0;
    }
}
