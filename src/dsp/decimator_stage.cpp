// Decimator stages: filter tables, stage reset and the stage planner.
#include "dsp/decimator_stage.h"

#include <cstdlib>
#include <cstring>

const float DEC_FirHalf[DEC_FIR_TAPS] = {
    -0.0010868816f, -0.0036779735f, -0.004792041f, 0.0012937075f,  0.014524511f,
    0.021145599f,   0.0027634115f,  -0.036972653f, -0.056773223f,  -0.004161517f,
    0.12836787f,    0.27516282f,    0.33956116f,   0.27516282f,    0.12836787f,
    -0.004161517f,  -0.056773223f,  -0.036972653f, 0.0027634115f,  0.021145599f,
    0.014524511f,   0.0012937075f,  -0.004792041f, -0.0036779735f, -0.0010868816f,
};

const float DEC_FirThird[DEC_FIR_TAPS] = {
    -0.00028644057f, -0.0018836694f, -0.005066203f, -0.009748173f,  -0.013940747f,
    -0.01392108f,    -0.0050263447f, 0.016346812f,  0.05046947f,    0.092864275f,
    0.13477169f,     0.16568874f,    0.17710662f,   0.16568874f,    0.13477169f,
    0.092864275f,    0.05046947f,    0.016346812f,  -0.0050263447f, -0.01392108f,
    -0.013940747f,   -0.009748173f,  -0.005066203f, -0.0018836694f, -0.00028644057f,
};

void DEC_ResetStage(T_DecimatorStage* stage, int32_t kind)
{
    if (stage == nullptr) return;
    std::memset(stage->Delay, 0, sizeof stage->Delay);
    stage->Ratio = 1;
    stage->PhaseCount = 0;
    stage->WritePos = 0;
    stage->Coefficients = kind == 3 ? DEC_FirThird : DEC_FirHalf;
}

namespace {

// Factors of the product 2^i x 3^j nearest to ratio with i + j <= n.
struct T_RatioFactors {
    int32_t Twos;
    int32_t Threes;
    int64_t Product;
};

T_RatioFactors NearestFactors(int32_t ratio, int32_t n)
{
    T_RatioFactors best{0, 0, 1};
    int64_t twos = 1;
    for (int32_t i = 0; i <= n; ++i, twos *= 2) {
        int64_t candidate = twos;
        for (int32_t j = 0; i + j <= n; ++j, candidate *= 3) {
            if (std::llabs(candidate - ratio) < std::llabs(best.Product - ratio)) {
                best = T_RatioFactors{i, j, candidate};
            }
        }
    }
    return best;
}

}  // namespace

int32_t DEC_GetNearestRatio(int32_t ratio, int32_t n)
{
    return static_cast<int32_t>(NearestFactors(ratio, n).Product);
}

int32_t DEC_PlanStages(T_DecimatorStage* stages, int32_t n, int32_t ratio, int32_t* activeCount)
{
    if (n > DEC_MAX_STAGES) n = DEC_MAX_STAGES;
    if (n < 0) n = 0;
    for (int32_t k = 0; k < n; ++k) DEC_ResetStage(&stages[k], 2);

    const T_RatioFactors f = NearestFactors(ratio, n);
    int32_t k = 0;
    for (int32_t i = 0; i < f.Twos; ++i, ++k) stages[k].Ratio = 2;
    for (int32_t j = 0; j < f.Threes && k < n; ++j, ++k) {
        stages[k].Ratio = 3;
        stages[k].Coefficients = DEC_FirThird;
    }
    if (activeCount != nullptr) *activeCount = f.Twos + f.Threes;
    return static_cast<int32_t>(f.Product);
}
