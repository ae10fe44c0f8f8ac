// One stage of a decimator chain (a 25-tap FIR that keeps every 2nd or 3rd point), the two
// filter tables, and the planner that splits a decimation ratio into at most 12 such stages.
// Shared by the sample rings and the decimating buffer.
#pragma once

#include <cstdint>

inline constexpr int32_t DEC_FIR_TAPS = 25;
inline constexpr int32_t DEC_MAX_STAGES = 12;
inline constexpr int32_t DEC_MAX_RATIO = 531441;  // 3 to the 12th: the largest 12-stage ratio

// Coefficients of the stages of ratio 2 and ratio 3 (symmetric; DC gains about 1.0111 and
// 0.9976, left uncorrected).
extern const float DEC_FirHalf[DEC_FIR_TAPS];
extern const float DEC_FirThird[DEC_FIR_TAPS];

struct T_DecimatorStage {
    int32_t Ratio;       // 1 (pass-through), 2 or 3
    int32_t PhaseCount;  // inputs since the last output, 0..Ratio-1
    // The delay line of 25 complex entries ([entry][0] real lane, [entry][1] imaginary lane).
    // Each entry is kept twice, at i and i + 25, so the newest 25 always lie side by side from
    // WritePos on and the filter runs as one straight loop.
    float Delay[2 * DEC_FIR_TAPS][2];
    int32_t WritePos;           // entry that holds the newest input, 0..24
    const float* Coefficients;  // DEC_FirHalf or DEC_FirThird
};

// Clears the delay line; ratio 1; coefficients DEC_FirThird for kind 3, else DEC_FirHalf.
void DEC_ResetStage(T_DecimatorStage* stage, int32_t kind);

// The product 2^i x 3^j with i + j <= n that is nearest to ratio (ties keep fewer factors of 2,
// then fewer factors of 3).
int32_t DEC_GetNearestRatio(int32_t ratio, int32_t n);

// Resets n stages (at most DEC_MAX_STAGES) and gives the first i stages ratio 2 and the next
// j ratio 3 for the nearest ratio 2^i x 3^j. Returns that ratio; *activeCount = i + j.
int32_t DEC_PlanStages(T_DecimatorStage* stages, int32_t n, int32_t ratio, int32_t* activeCount);

// The filter over 25 entries from d on, one lane: sum of d[k] x c[k]. Both tables are
// symmetric, so pairs of entries share a multiplication; four partial sums keep the
// additions from waiting on each other. They are four variables rather than an array so that
// they stay in registers in the debug and sanitized builds too, where the tests run this
// filter over hundreds of millions of points.
inline float DEC_FirLane(const float (*d)[2], const float* c, int lane)
{
    float acc0 = c[12] * d[12][lane];
    float acc1 = 0.0f;
    float acc2 = 0.0f;
    float acc3 = 0.0f;
    for (int k = 0; k < 12; k += 4) {
        acc0 += c[k] * (d[k][lane] + d[DEC_FIR_TAPS - 1 - k][lane]);
        acc1 += c[k + 1] * (d[k + 1][lane] + d[DEC_FIR_TAPS - 2 - k][lane]);
        acc2 += c[k + 2] * (d[k + 2][lane] + d[DEC_FIR_TAPS - 3 - k][lane]);
        acc3 += c[k + 3] * (d[k + 3][lane] + d[DEC_FIR_TAPS - 4 - k][lane]);
    }
    return (acc0 + acc1) + (acc2 + acc3);
}

// Stores an input as the newest entry (WritePos moves back by one, wrapping).
inline int32_t DEC_PushEntry(T_DecimatorStage& stage)
{
    int32_t pos = stage.WritePos - 1;
    if (pos < 0) pos = DEC_FIR_TAPS - 1;
    stage.WritePos = pos;
    return pos;
}

// Feeds one complex point into a stage. Returns true when the stage emits a point, which
// then replaces (re, im); false when the input was absorbed.
inline bool DEC_RunStage(T_DecimatorStage& stage, float& re, float& im)
{
    if (stage.Ratio <= 1) return true;
    const int32_t pos = DEC_PushEntry(stage);
    stage.Delay[pos][0] = stage.Delay[pos + DEC_FIR_TAPS][0] = re;
    stage.Delay[pos][1] = stage.Delay[pos + DEC_FIR_TAPS][1] = im;
    if (++stage.PhaseCount < stage.Ratio) return false;
    stage.PhaseCount = 0;
    re = DEC_FirLane(&stage.Delay[pos], stage.Coefficients, 0);
    im = DEC_FirLane(&stage.Delay[pos], stage.Coefficients, 1);
    return true;
}

// The same on the real lane only (the imaginary lane is left alone).
inline bool DEC_RunStageReal(T_DecimatorStage& stage, float& x)
{
    if (stage.Ratio <= 1) return true;
    const int32_t pos = DEC_PushEntry(stage);
    stage.Delay[pos][0] = stage.Delay[pos + DEC_FIR_TAPS][0] = x;
    if (++stage.PhaseCount < stage.Ratio) return false;
    stage.PhaseCount = 0;
    x = DEC_FirLane(&stage.Delay[pos], stage.Coefficients, 0);
    return true;
}

// Runs a point through the first `count` stages; true when it leaves the last one.
inline bool DEC_RunChain(T_DecimatorStage* stages, int32_t count, float& re, float& im)
{
    for (int32_t i = 0; i < count; ++i) {
        if (!DEC_RunStage(stages[i], re, im)) return false;
    }
    return true;
}

inline bool DEC_RunChainReal(T_DecimatorStage* stages, int32_t count, float& x)
{
    for (int32_t i = 0; i < count; ++i) {
        if (!DEC_RunStageReal(stages[i], x)) return false;
    }
    return true;
}
