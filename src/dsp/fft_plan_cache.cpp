// The process-wide table of FFTW plans, its planner thread and FFTW's wisdom file. A new size
// gets an FFTW_ESTIMATE plan on the spot, which costs microseconds; measuring runs trial
// transforms for up to seconds, so it is done by the planner thread, one plan at a time (the
// planner lock is held for one plan, not for the whole list). A replaced plan is kept until
// the process ends: a block may still be running it, and Cfft keeps the pointer it ran last.
// Plans are made on scratch arrays, so no caller's data is touched while planning.
#include "dsp/fft_plan_cache.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/instance_info.h"
#include "util/debug_log.h"
#include "util/error_history.h"

namespace {

constexpr int kKinds = 7;
constexpr int kSizes = FFTPLAN_MAX_LOG2_SIZE + 1;

template <typename Plan>
struct PlanTable {
    std::atomic<Plan> plans[kKinds][kSizes]{};
    std::atomic<bool> measured[kKinds][kSizes]{};
    // Under g_plannerLock. Never freed: the plans stay valid while static objects are
    // destroyed at exit, and stay reachable for the leak checker.
    std::vector<Plan>* replaced = new std::vector<Plan>;
};

// Guards every call into FFTW's planner and wisdom, and the planner thread's state below.
std::mutex g_plannerLock;
PlanTable<fftwf_plan> g_floatPlans;
PlanTable<fftw_plan> g_doublePlans;
unsigned g_measureFlags = FFTW_MEASURE;
int g_largestMeasuredLog2 = FFTPLAN_MAX_LOG2_SIZE;

// Precision-specific FFTW calls, so that planning is written once.
struct FloatApi {
    using Real = float;
    using Complex = fftwf_complex;
    using Plan = fftwf_plan;
    static PlanTable<Plan>& Table() { return g_floatPlans; }
    static void* Malloc(size_t bytes) { return fftwf_malloc(bytes); }
    static void Free(void* p) { fftwf_free(p); }
    static Plan Dft(int n, Complex* in, Complex* out, int sign, unsigned f) { return fftwf_plan_dft_1d(n, in, out, sign, f); }
    static Plan R2c(int n, Real* in, Complex* out, unsigned f) { return fftwf_plan_dft_r2c_1d(n, in, out, f); }
    static Plan C2r(int n, Complex* in, Real* out, unsigned f) { return fftwf_plan_dft_c2r_1d(n, in, out, f); }
    static void Destroy(Plan p) { fftwf_destroy_plan(p); }
};

struct DoubleApi {
    using Real = double;
    using Complex = fftw_complex;
    using Plan = fftw_plan;
    static PlanTable<Plan>& Table() { return g_doublePlans; }
    static void* Malloc(size_t bytes) { return fftw_malloc(bytes); }
    static void Free(void* p) { fftw_free(p); }
    static Plan Dft(int n, Complex* in, Complex* out, int sign, unsigned f) { return fftw_plan_dft_1d(n, in, out, sign, f); }
    static Plan R2c(int n, Real* in, Complex* out, unsigned f) { return fftw_plan_dft_r2c_1d(n, in, out, f); }
    static Plan C2r(int n, Complex* in, Real* out, unsigned f) { return fftw_plan_dft_c2r_1d(n, in, out, f); }
    static void Destroy(Plan p) { fftw_destroy_plan(p); }
};

// Makes a plan on scratch arrays of n + 1 complex values each (room for every kind). Called
// with the planner lock held.
template <typename Api>
typename Api::Plan MakePlan(T_FftPlanKind kind, int n, unsigned flags)
{
    using Real = typename Api::Real;
    using Complex = typename Api::Complex;
    const size_t bytes = 2 * static_cast<size_t>(n + 1) * sizeof(Real);
    auto* first = static_cast<Complex*>(Api::Malloc(bytes));
    auto* second = static_cast<Complex*>(Api::Malloc(bytes));
    typename Api::Plan plan = nullptr;
    if (first != nullptr && second != nullptr) {
        auto* firstReal = reinterpret_cast<Real*>(first);
        auto* secondReal = reinterpret_cast<Real*>(second);
        switch (kind) {
        case T_FftPlanKind::ComplexInPlace: plan = Api::Dft(n, first, first, FFTW_FORWARD, flags); break;
        case T_FftPlanKind::ComplexInverseInPlace: plan = Api::Dft(n, first, first, FFTW_BACKWARD, flags); break;
        case T_FftPlanKind::RealInPlace: plan = Api::R2c(n, firstReal, first, flags); break;
        case T_FftPlanKind::RealInverseInPlace: plan = Api::C2r(n, first, firstReal, flags); break;
        case T_FftPlanKind::Complex: plan = Api::Dft(n, first, second, FFTW_FORWARD, flags); break;
        case T_FftPlanKind::Real: plan = Api::R2c(n, firstReal, second, flags); break;
        case T_FftPlanKind::RealInverse: plan = Api::C2r(n, first, secondReal, flags); break;
        }
    }
    Api::Free(first);
    Api::Free(second);
    return plan;
}

bool ValidSlot(T_FftPlanKind kind, int log2Size)
{
    const int k = static_cast<int>(kind);
    return k >= 0 && k < kKinds && log2Size >= 0 && log2Size < kSizes;
}

// ---------------------------------------------------------------------------------------------
// The planner thread

struct PlannerThread {
    std::thread thread;
    std::condition_variable wake;     // new work or stop
    std::condition_variable idle;     // nothing left to measure
    bool running = false;
    bool stop = false;

    ~PlannerThread() { FFTPLAN_StopMeasuring(); }
};

PlannerThread& Planner()
{
    static PlannerThread planner;
    return planner;
}

// An estimated plan waiting for its measured one, smallest first (they are wanted soonest and
// measured fastest). Called with the lock held.
template <typename Api>
bool FindUnmeasured(T_FftPlanKind* kind, int* log2Size)
{
    auto& table = Api::Table();
    for (int s = 0; s < kSizes; ++s) {
        for (int k = 0; k < kKinds; ++k) {
            if (table.plans[k][s].load(std::memory_order_relaxed) != nullptr &&
                !table.measured[k][s].load(std::memory_order_relaxed)) {
                *kind = static_cast<T_FftPlanKind>(k);
                *log2Size = s;
                return true;
            }
        }
    }
    return false;
}

// Measures one plan and swaps it in; with the lock held.
template <typename Api>
void MeasureOne(T_FftPlanKind kind, int log2Size)
{
    auto& table = Api::Table();
    const int k = static_cast<int>(kind);
    typename Api::Plan measured = MakePlan<Api>(kind, 1 << log2Size, log2Size <= g_largestMeasuredLog2 ? g_measureFlags : FFTW_ESTIMATE);
    if (measured != nullptr) {
        typename Api::Plan old = table.plans[k][log2Size].exchange(measured, std::memory_order_acq_rel);
        if (old != nullptr) table.replaced->push_back(old);
    }
    // A size FFTW cannot measure keeps its estimated plan; it is not tried again.
    table.measured[k][log2Size].store(true, std::memory_order_release);
}

void PlannerLoop()
{
    PlannerThread& p = Planner();
    std::unique_lock<std::mutex> lock(g_plannerLock);
    while (!p.stop) {
        T_FftPlanKind kind{};
        int log2Size = 0;
        if (FindUnmeasured<FloatApi>(&kind, &log2Size)) {
            MeasureOne<FloatApi>(kind, log2Size);
        } else if (FindUnmeasured<DoubleApi>(&kind, &log2Size)) {
            MeasureOne<DoubleApi>(kind, log2Size);
        } else {
            p.idle.notify_all();
            p.wake.wait(lock);
            continue;
        }
        // Lets a caller that waits for an estimated plan of a new size in before the next
        // measurement.
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
    }
    p.idle.notify_all();
}

template <typename Api>
typename Api::Plan GetPlan(T_FftPlanKind kind, int log2Size)
{
    if (!ValidSlot(kind, log2Size)) return nullptr;
    auto& table = Api::Table();
    const int k = static_cast<int>(kind);
    std::atomic<typename Api::Plan>& slot = table.plans[k][log2Size];
    typename Api::Plan plan = slot.load(std::memory_order_acquire);
    if (plan != nullptr) return plan;
    std::lock_guard<std::mutex> guard(g_plannerLock);
    plan = slot.load(std::memory_order_relaxed);
    if (plan == nullptr) {
        plan = MakePlan<Api>(kind, 1 << log2Size, FFTW_ESTIMATE);
        // A size FFTW cannot plan is not queued for measuring.
        if (plan == nullptr) table.measured[k][log2Size].store(true, std::memory_order_relaxed);
        slot.store(plan, std::memory_order_release);
        if (plan != nullptr) Planner().wake.notify_all();
    }
    return plan;
}

template <typename Api>
bool IsMeasured(T_FftPlanKind kind, int log2Size)
{
    if (!ValidSlot(kind, log2Size)) return false;
    const int k = static_cast<int>(kind);
    return Api::Table().measured[k][log2Size].load(std::memory_order_acquire) &&
           Api::Table().plans[k][log2Size].load(std::memory_order_acquire) != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Wisdom

// FFTW's wisdom text is one parenthesised list per precision; the file holds the single
// precision list, then the double precision one. Splits the text at the end of the first.
bool SplitWisdom(const std::string& text, std::string* first, std::string* second)
{
    int depth = 0;
    size_t start = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(') {
            if (depth == 0 && start == std::string::npos) start = i;
            ++depth;
        } else if (text[i] == ')') {
            if (--depth < 0) return false;
            if (depth == 0) {
                *first = text.substr(start, i + 1 - start);
                *second = text.substr(i + 1);
                return true;
            }
        }
    }
    return false;
}

std::string TakeFftwString(char* s)
{
    std::string text = s != nullptr ? s : "";
    std::free(s);
    return text;
}

}  // namespace

fftwf_plan FFTPLAN_GetFloatPlan(T_FftPlanKind kind, int log2Size)
{
    return GetPlan<FloatApi>(kind, log2Size);
}

fftw_plan FFTPLAN_GetDoublePlan(T_FftPlanKind kind, int log2Size)
{
    return GetPlan<DoubleApi>(kind, log2Size);
}

bool FFTPLAN_IsFloatPlanMeasured(T_FftPlanKind kind, int log2Size)
{
    return IsMeasured<FloatApi>(kind, log2Size);
}

bool FFTPLAN_IsDoublePlanMeasured(T_FftPlanKind kind, int log2Size)
{
    return IsMeasured<DoubleApi>(kind, log2Size);
}

int FFTPLAN_Log2OfPowerOfTwo(int n)
{
    if (n < 1 || (n & (n - 1)) != 0) return -1;
    int log2 = 0;
    while ((1 << log2) < n) ++log2;
    return log2 <= FFTPLAN_MAX_LOG2_SIZE ? log2 : -1;
}

void FFTPLAN_StartMeasuring()
{
    PlannerThread& p = Planner();
    std::lock_guard<std::mutex> guard(g_plannerLock);
    if (p.running) return;
    p.stop = false;
    p.running = true;
    p.thread = std::thread(PlannerLoop);
}

void FFTPLAN_StopMeasuring()
{
    PlannerThread& p = Planner();
    {
        std::lock_guard<std::mutex> guard(g_plannerLock);
        if (!p.running) return;
        p.stop = true;
        p.wake.notify_all();
    }
    p.thread.join();
    std::lock_guard<std::mutex> guard(g_plannerLock);
    p.running = false;
}

void FFTPLAN_WaitUntilMeasured()
{
    PlannerThread& p = Planner();
    std::unique_lock<std::mutex> lock(g_plannerLock);
    T_FftPlanKind kind{};
    int log2Size = 0;
    while (p.running && !p.stop &&
           (FindUnmeasured<FloatApi>(&kind, &log2Size) || FindUnmeasured<DoubleApi>(&kind, &log2Size))) {
        p.wake.notify_all();
        p.idle.wait(lock);
    }
}

void FFTPLAN_SetMeasureFlags(unsigned flags, int largestMeasuredLog2Size)
{
    std::lock_guard<std::mutex> guard(g_plannerLock);
    g_measureFlags = flags;
    g_largestMeasuredLog2 = largestMeasuredLog2Size;
}

bool FFTPLAN_LoadWisdom(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return true;
    std::stringstream contents;
    contents << file.rdbuf();
    std::string single, dual;
    bool ok = SplitWisdom(contents.str(), &single, &dual);
    std::lock_guard<std::mutex> guard(g_plannerLock);
    if (ok) ok = fftwf_import_wisdom_from_string(single.c_str()) != 0;
    if (ok) ok = fftw_import_wisdom_from_string(dual.c_str()) != 0;
    if (!ok) {
        // What a damaged file gave up to its damage is not trusted either.
        fftwf_forget_wisdom();
        fftw_forget_wisdom();
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_WARNING, 0, -1.0, "FFT wisdom file %s is damaged and was ignored",
                                path.c_str());
        if (UTL_IsLogOpen()) UTL_WriteLog("FFT wisdom file %s is damaged and was ignored", path.c_str());
    }
    return ok;
}

bool FFTPLAN_SaveWisdom(const std::string& path)
{
    std::string text;
    {
        std::lock_guard<std::mutex> guard(g_plannerLock);
        text = TakeFftwString(fftwf_export_wisdom_to_string());
        text += TakeFftwString(fftw_export_wisdom_to_string());
    }
    if (PLAT_ReplaceFile(path, text)) return true;
    if (UTL_IsLogOpen()) UTL_WriteLog("Could not write FFT wisdom file %s : %s", path.c_str(), std::strerror(errno));
    return false;
}

void FFTPLAN_ForgetWisdom()
{
    std::lock_guard<std::mutex> guard(g_plannerLock);
    fftwf_forget_wisdom();
    fftw_forget_wisdom();
}

bool FFTPLAN_HasFloatWisdom(T_FftPlanKind kind, int log2Size)
{
    if (!ValidSlot(kind, log2Size)) return false;
    std::lock_guard<std::mutex> guard(g_plannerLock);
    fftwf_plan plan = MakePlan<FloatApi>(kind, 1 << log2Size, g_measureFlags | FFTW_WISDOM_ONLY);
    if (plan == nullptr) return false;
    fftwf_destroy_plan(plan);
    return true;
}

namespace {
std::string WisdomPath()
{
    std::string folder = APP_DataFilesDirectory();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + FFTPLAN_WISDOM_FILE_NAME;
}
}  // namespace

void FFTPLAN_Init()
{
    PLAT_RemoveStaleTemporaryFiles(WisdomPath());
    FFTPLAN_LoadWisdom(WisdomPath());
    FFTPLAN_StartMeasuring();
}

void FFTPLAN_Exit()
{
    FFTPLAN_StopMeasuring();
    FFTPLAN_SaveWisdom(WisdomPath());
}
