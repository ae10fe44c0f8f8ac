// The process-wide table of FFTW plans. Plans are planned with FFTW_ESTIMATE: measuring
// would run trial transforms for up to seconds on the thread that first needs a size (the
// sound thread or the main loop). Plans are made on scratch arrays, so no caller's data is
// touched while planning.
#include "dsp/fft_plan_cache.h"

#include <atomic>
#include <mutex>

namespace {

constexpr int kKinds = 5;
constexpr int kSizes = FFTPLAN_MAX_LOG2_SIZE + 1;

template <typename Plan>
struct PlanTable {
    std::atomic<Plan> plans[kKinds][kSizes]{};
};

std::mutex g_plannerLock;
PlanTable<fftwf_plan> g_floatPlans;
PlanTable<fftw_plan> g_doublePlans;

// Precision-specific FFTW calls, so that planning is written once.
struct FloatApi {
    using Real = float;
    using Complex = fftwf_complex;
    using Plan = fftwf_plan;
    static void* Malloc(size_t bytes) { return fftwf_malloc(bytes); }
    static void Free(void* p) { fftwf_free(p); }
    static Plan Dft(int n, Complex* in, Complex* out) { return fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_ESTIMATE); }
    static Plan R2c(int n, Real* in, Complex* out) { return fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE); }
    static Plan C2r(int n, Complex* in, Real* out) { return fftwf_plan_dft_c2r_1d(n, in, out, FFTW_ESTIMATE); }
};

struct DoubleApi {
    using Real = double;
    using Complex = fftw_complex;
    using Plan = fftw_plan;
    static void* Malloc(size_t bytes) { return fftw_malloc(bytes); }
    static void Free(void* p) { fftw_free(p); }
    static Plan Dft(int n, Complex* in, Complex* out) { return fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_ESTIMATE); }
    static Plan R2c(int n, Real* in, Complex* out) { return fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE); }
    static Plan C2r(int n, Complex* in, Real* out) { return fftw_plan_dft_c2r_1d(n, in, out, FFTW_ESTIMATE); }
};

// Makes a plan on scratch arrays of n complex values each (room for every kind). Called
// with the planner lock held.
template <typename Api>
typename Api::Plan MakePlan(T_FftPlanKind kind, int n)
{
    using Real = typename Api::Real;
    using Complex = typename Api::Complex;
    const size_t bytes = 2 * static_cast<size_t>(n + 1) * sizeof(Real);
    auto* first = static_cast<Complex*>(Api::Malloc(bytes));
    auto* second = static_cast<Complex*>(Api::Malloc(bytes));
    typename Api::Plan plan = nullptr;
    if (first != nullptr && second != nullptr) {
        switch (kind) {
        case T_FftPlanKind::ComplexInPlace: plan = Api::Dft(n, first, first); break;
        case T_FftPlanKind::RealInPlace: plan = Api::R2c(n, reinterpret_cast<Real*>(first), first); break;
        case T_FftPlanKind::RealInverseInPlace: plan = Api::C2r(n, first, reinterpret_cast<Real*>(first)); break;
        case T_FftPlanKind::Complex: plan = Api::Dft(n, first, second); break;
        case T_FftPlanKind::Real: plan = Api::R2c(n, reinterpret_cast<Real*>(first), second); break;
        }
    }
    Api::Free(first);
    Api::Free(second);
    return plan;
}

template <typename Api>
typename Api::Plan GetPlan(PlanTable<typename Api::Plan>& table, T_FftPlanKind kind, int log2Size)
{
    const int k = static_cast<int>(kind);
    if (k < 0 || k >= kKinds || log2Size < 0 || log2Size >= kSizes) return nullptr;
    std::atomic<typename Api::Plan>& slot = table.plans[k][log2Size];
    typename Api::Plan plan = slot.load(std::memory_order_acquire);
    if (plan != nullptr) return plan;
    std::lock_guard<std::mutex> guard(g_plannerLock);
    plan = slot.load(std::memory_order_relaxed);
    if (plan == nullptr) {
        plan = MakePlan<Api>(kind, 1 << log2Size);
        slot.store(plan, std::memory_order_release);
    }
    return plan;
}

}  // namespace

fftwf_plan FFTPLAN_GetFloatPlan(T_FftPlanKind kind, int log2Size)
{
    return GetPlan<FloatApi>(g_floatPlans, kind, log2Size);
}

fftw_plan FFTPLAN_GetDoublePlan(T_FftPlanKind kind, int log2Size)
{
    return GetPlan<DoubleApi>(g_doublePlans, kind, log2Size);
}

int FFTPLAN_Log2OfPowerOfTwo(int n)
{
    if (n < 1 || (n & (n - 1)) != 0) return -1;
    int log2 = 0;
    while ((1 << log2) < n) ++log2;
    return log2 <= FFTPLAN_MAX_LOG2_SIZE ? log2 : -1;
}
