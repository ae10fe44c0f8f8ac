// The biquad cascade as a pipeline across the sections: four sections share one vector, and
// at step t section k works on sample t - k, so all sections advance together and one step
// costs about what one section's recurrence costs. Run sample by sample, the sections of a
// narrow band-pass take several times longer: each waits for the one before it.
//
// Every lane performs exactly the float operations of the single-sample form, in the same
// order, so the results are the same. Steps in which a section has no sample yet (filling
// the pipeline) or no sample any more (draining it) leave that section's state alone.
#include "dsp/biquad_cascade.h"

#include <array>
#include <cstdint>
#include <utility>

namespace {

using V4 = float __attribute__((vector_size(16)));
using M4 = int32_t __attribute__((vector_size(16)));

constexpr int kLanes = 4;
constexpr int kMaxSections = (DSP_FILTER_MAX_COEFFS + 1) / 3;
constexpr int kMaxGroups = (kMaxSections + kLanes - 1) / kLanes;
constexpr float kOutputLimit = 1e20F;

// mask ? a : b, lane by lane.
V4 Select(M4 mask, V4 a, V4 b)
{
    return reinterpret_cast<V4>((reinterpret_cast<M4>(a) & mask) | (reinterpret_cast<M4>(b) & ~mask));
}

// min(v, limit) as std::min forms it: the limit only where it is below v (a NaN stays).
V4 Limit(V4 v)
{
    const V4 limit = {kOutputLimit, kOutputLimit, kOutputLimit, kOutputLimit};
    return Select(limit < v, limit, v);
}

template <int G>
struct Pipeline {
    V4 b0[G], b1[G], b2[G], a1[G], a2[G];
    V4 s0[G], s1[G];
    V4 y[G];  // each section's latest output, the next section's next input
};

// Sections beyond the filter's own pass their input through and are never read back.
template <int G>
void Load(Pipeline<G>& p, const T_DigitalFilter& f, int sections)
{
    for (int g = 0; g < G; ++g) {
        for (int l = 0; l < kLanes; ++l) {
            const int k = g * kLanes + l;
            const bool real = k < sections;
            p.b0[g][l] = real ? f.B[3 * k] : 1.0F;
            p.b1[g][l] = real ? f.B[3 * k + 1] : 0.0F;
            p.b2[g][l] = real ? f.B[3 * k + 2] : 0.0F;
            p.a1[g][l] = real ? f.A[3 * k + 1] : 0.0F;
            p.a2[g][l] = real ? f.A[3 * k + 2] : 0.0F;
            p.s0[g][l] = real ? f.State[3 * k] : 0.0F;
            p.s1[g][l] = real ? f.State[3 * k + 1] : 0.0F;
            p.y[g][l] = 0.0F;
        }
    }
}

template <int G>
void Store(const Pipeline<G>& p, T_DigitalFilter& f, int sections)
{
    for (int k = 0; k < sections; ++k) {
        f.State[3 * k] = p.s0[k / kLanes][k % kLanes];
        f.State[3 * k + 1] = p.s1[k / kLanes][k % kLanes];
    }
}

// One step: x enters the first section, every other section takes the output its
// predecessor made in the step before. With `valid`, only the lanes it marks keep their new
// state. The groups are done from the last to the first, so each reads its predecessor's
// output of the previous step.
template <int G, bool Masked>
inline void Step(Pipeline<G>& p, float x, const M4* valid)
{
    for (int g = G - 1; g >= 0; --g) {
        V4 in;
        if (g == 0) {
            const V4 first = {x, x, x, x};
            in = __builtin_shufflevector(first, p.y[0], 0, 4, 5, 6);
        } else {
            in = __builtin_shufflevector(p.y[g - 1], p.y[g], 3, 4, 5, 6);
        }
        const V4 y = Limit(p.b0[g] * in + p.s0[g]);
        const V4 s0 = p.b1[g] * in + p.s1[g] - p.a1[g] * y;
        const V4 s1 = p.b2[g] * in - p.a2[g] * y;
        if constexpr (Masked) {
            p.s0[g] = Select(valid[g], s0, p.s0[g]);
            p.s1[g] = Select(valid[g], s1, p.s1[g]);
        } else {
            p.s0[g] = s0;
            p.s1[g] = s1;
        }
        p.y[g] = y;
    }
}

template <int G>
void RunPipeline(const float* input, float* output, int count, T_DigitalFilter* filter, int sections)
{
    Pipeline<G> p;
    Load(p, *filter, sections);
    const int last = sections - 1;  // the output leaves the last section `last` steps late
    const int outGroup = last / kLanes;
    const int outLane = last % kLanes;
    const int steps = count + last;

    // A partial step: section k works on sample t - k only while that lies in 0..count-1.
    auto partialStep = [&](int t) {
        M4 valid[G];
        for (int g = 0; g < G; ++g) {
            const M4 lane = {g * kLanes, g * kLanes + 1, g * kLanes + 2, g * kLanes + 3};
            const M4 newest = {t, t, t, t};
            const M4 oldest = newest - count;
            valid[g] = (lane <= newest) & (lane > oldest);
        }
        Step<G, true>(p, t < count ? input[t] : 0.0F, valid);
        if (t >= last) output[t - last] = p.y[outGroup][outLane];
    };
    int t = 0;
    for (; t < last; ++t) partialStep(t);
    for (; t < count; ++t) {
        Step<G, false>(p, input[t], nullptr);
        output[t - last] = p.y[outGroup][outLane];
    }
    for (; t < steps; ++t) partialStep(t);
    Store(p, *filter, sections);
}

using Runner = void (*)(const float*, float*, int, T_DigitalFilter*, int);

template <int... G>
constexpr auto MakeRunners(std::integer_sequence<int, G...>)
{
    return std::array<Runner, sizeof...(G)>{&RunPipeline<G + 1>...};
}

constexpr auto kRunners = MakeRunners(std::make_integer_sequence<int, kMaxGroups>{});

}  // namespace

void DSP_RunBiquadCascade(const float* input, float* output, int count, T_DigitalFilter* filter, int sections)
{
    if (input == nullptr || output == nullptr || filter == nullptr || count < 1) return;
    if (sections < 1 || sections > kMaxSections) return;
    kRunners[static_cast<size_t>((sections - 1) / kLanes)](input, output, count, filter, sections);
}
