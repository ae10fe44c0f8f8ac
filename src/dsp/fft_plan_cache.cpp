// The process-wide table of FFTW plans, its planner thread and FFTW's wisdom file. A new size
// gets its plan from the wisdom when that holds one, else an FFTW_ESTIMATE plan; either costs
// milliseconds at most. Measuring runs trial transforms for seconds, so the planner thread
// does it, one plan at a time: first every plan with the measure flags, then each again with
// the upgrade flags (FFTW_PATIENT). The trials run in one child process that the planner
// thread makes as it starts and keeps until it stops, and which hands back its wisdom over a
// socket: FFTW's planner is not thread-safe, and a measurement inside this process would hold
// the planner lock against everyone who needs a new plan meanwhile; a child holds nothing,
// and stopping simply ends it. The child is made once, early, rather than for each
// measurement: a child made while the analysis runs shares the analysis's memory, and each
// page the analysis writes would be copied first. The plan is then made here from that
// wisdom. A child that ends without answering is replaced once; where no child can be made,
// the thread measures itself under the lock, with FFTW's time limit. A replaced plan is kept
// until the process ends: a block may still be running it, and Cfft keeps the pointer it ran
// last. Plans are made on scratch arrays, so no caller's data is touched while planning.
#include "dsp/fft_plan_cache.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "dsp/fft_measuring_child.h"
#include "platform/atomic_file.h"
#include "platform/instance_info.h"
#include "util/debug_log.h"
#include "util/error_history.h"

namespace {

constexpr int kKinds = 7;
constexpr int kSizes = FFTPLAN_MAX_LOG2_SIZE + 1;

// How far a slot's plan has come. Done: upgraded, or as good as it gets (a size FFTW cannot
// measure, or one above the largest measured size).
enum : int { kEstimated = 0, kMeasured = 1, kDone = 2 };

template <typename Plan>
struct PlanTable {
    std::atomic<Plan> plans[kKinds][kSizes]{};
    std::atomic<int> level[kKinds][kSizes]{};
    std::atomic<bool> upgraded[kKinds][kSizes]{};  // made with the upgrade flags
    // Under g_plannerLock. Never freed: the plans stay valid while static objects are
    // destroyed at exit, and stay reachable for the leak checker.
    std::vector<Plan>* replaced = new std::vector<Plan>;
};

// Guards every call into FFTW's planner and wisdom, and the planner thread's state below.
std::mutex g_plannerLock;
PlanTable<fftwf_plan> g_floatPlans;
PlanTable<fftw_plan> g_doublePlans;
unsigned g_measureFlags = FFTW_MEASURE;
unsigned g_upgradeFlags = 0;  // FFTW_PATIENT from the program's start-up on
std::atomic<bool> g_measureAtInit{true};
int g_largestMeasuredLog2 = FFTPLAN_MAX_LOG2_SIZE;
// FFTW's time limits (seconds) for one measurement and for one upgrade; the planner returns
// the best plan it found when time runs out.
double g_measureSeconds = FFTPLAN_MEASURE_SECONDS;
double g_upgradeSeconds = FFTPLAN_UPGRADE_SECONDS;
// Where the planner thread writes the wisdom after each plan it measured (empty: nowhere).
std::string g_wisdomPath;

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
    static void SetTimeLimit(double seconds) { fftwf_set_timelimit(seconds); }
    static char* ExportWisdom() { return fftwf_export_wisdom_to_string(); }
    static int ImportWisdom(const char* text) { return fftwf_import_wisdom_from_string(text); }
    static void ForgetWisdom() { fftwf_forget_wisdom(); }
    static constexpr bool kDouble = false;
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
    static void SetTimeLimit(double seconds) { fftw_set_timelimit(seconds); }
    static char* ExportWisdom() { return fftw_export_wisdom_to_string(); }
    static int ImportWisdom(const char* text) { return fftw_import_wisdom_from_string(text); }
    static void ForgetWisdom() { fftw_forget_wisdom(); }
    static constexpr bool kDouble = true;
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

std::string TakeFftwString(char* s)
{
    std::string text = s != nullptr ? s : "";
    std::free(s);
    return text;
}

// ---------------------------------------------------------------------------------------------
// The planner thread

struct PlannerThread {
    std::thread thread;
    std::condition_variable wake;     // new work or stop
    std::condition_variable idle;     // nothing left to measure
    bool running = false;
    bool stop = false;
    bool started = false;             // the thread has tried to make its measuring child
    // No upgrade begins before this time (the clock's zero: none held back).
    std::chrono::steady_clock::time_point upgradesFrom{};
    pid_t child = 0;                  // the measuring child process, 0 when none runs
    CFftMeasuringChild measurer;      // used by the planner thread alone
};

// Never destroyed: a planner thread still running while static objects are destroyed at
// exit must find its state intact.
PlannerThread& Planner()
{
    static auto* planner = new PlannerThread;
    return *planner;
}

// The next job, smallest size first (wanted soonest, measured fastest): an estimated plan
// to measure, or, once none is left, a measured one to upgrade. Called with the lock held.
template <typename Api>
bool FindWork(int level, T_FftPlanKind* kind, int* log2Size)
{
    auto& table = Api::Table();
    for (int s = 0; s < kSizes; ++s) {
        for (int k = 0; k < kKinds; ++k) {
            if (table.plans[k][s].load(std::memory_order_relaxed) != nullptr &&
                table.level[k][s].load(std::memory_order_relaxed) == level) {
                *kind = static_cast<T_FftPlanKind>(k);
                *log2Size = s;
                return true;
            }
        }
    }
    return false;
}

bool FindAnyWork(int level)
{
    T_FftPlanKind kind{};
    int log2Size = 0;
    return FindWork<FloatApi>(level, &kind, &log2Size) || FindWork<DoubleApi>(level, &kind, &log2Size);
}

enum class T_ChildResult { NoChild, Delivered, Failed };

// In the measuring child, for each request: FFTW starts from the asking process's wisdom
// alone, so the child plans exactly as the process would.
template <typename Api>
bool MeasureFromWisdom(const T_FftMeasureRequest& request, const std::string& wisdom, std::string* after)
{
    Api::ForgetWisdom();
    if (!wisdom.empty()) Api::ImportWisdom(wisdom.c_str());
    Api::SetTimeLimit(request.seconds);
    const typename Api::Plan plan =
        MakePlan<Api>(static_cast<T_FftPlanKind>(request.kind), static_cast<int>(request.size), request.flags);
    if (plan == nullptr) return false;
    *after = TakeFftwString(Api::ExportWisdom());
    Api::Destroy(plan);
    return true;
}

bool MeasureInChildProcess(const T_FftMeasureRequest& request, const std::string& wisdom, std::string* after)
{
    const int log2Size = FFTPLAN_Log2OfPowerOfTwo(static_cast<int>(request.size));
    if (log2Size < 0 || !ValidSlot(static_cast<T_FftPlanKind>(request.kind), log2Size)) return false;
    return request.doublePrecision != 0 ? MeasureFromWisdom<DoubleApi>(request, wisdom, after)
                                        : MeasureFromWisdom<FloatApi>(request, wisdom, after);
}

// Makes the measuring child unless it exists; with the lock held, so that FFTW's state is
// whole when it is copied. False when no child can be made.
bool StartChild(PlannerThread& p)
{
    if (p.measurer.IsRunning()) return true;
    if (!p.measurer.Start(&MeasureInChildProcess)) return false;
    p.child = p.measurer.Pid();
    return true;
}

// Ends the measuring child; with the lock held, which is released while it is reaped. Its id
// is withdrawn first, so that nobody kills a reaped (and perhaps reused) process id.
void EndChild(std::unique_lock<std::mutex>& lock, PlannerThread& p)
{
    p.child = 0;
    lock.unlock();
    p.measurer.End();
    lock.lock();
}

// Measures the plan in the measuring child and takes over the wisdom it found. Called with
// the lock held; the lock is released while the child measures. A child that ended before it
// answered (killed, or crashed) is replaced once and the measurement asked again.
template <typename Api>
T_ChildResult MeasureInChild(std::unique_lock<std::mutex>& lock, T_FftPlanKind kind, int n, unsigned flags, double seconds)
{
    PlannerThread& p = Planner();
    const T_FftMeasureRequest request{Api::kDouble ? 1u : 0u, static_cast<uint32_t>(kind), static_cast<uint32_t>(n),
                                      flags, seconds, 0, 0};
    for (int attempt = 0; attempt < 2 && !p.stop; ++attempt) {
        if (!StartChild(p)) return T_ChildResult::NoChild;
        const std::string wisdom = TakeFftwString(Api::ExportWisdom());
        std::string answer;
        lock.unlock();
        const T_FftMeasureOutcome outcome = p.measurer.Measure(request, wisdom, &answer);
        lock.lock();
        if (outcome == T_FftMeasureOutcome::Gone) {
            EndChild(lock, p);
            continue;
        }
        const bool delivered = outcome == T_FftMeasureOutcome::Planned && !answer.empty();
        return delivered && Api::ImportWisdom(answer.c_str()) != 0 ? T_ChildResult::Delivered : T_ChildResult::Failed;
    }
    return T_ChildResult::Failed;
}

// Makes the slot's next plan (measured, or upgraded) and swaps it in; with the lock held,
// which is released while a child process measures.
template <typename Api>
void ImproveOne(std::unique_lock<std::mutex>& lock, T_FftPlanKind kind, int log2Size, int level)
{
    auto& table = Api::Table();
    const int k = static_cast<int>(kind);
    const int n = 1 << log2Size;
    const bool upgrade = level == kMeasured;
    const unsigned flags = upgrade ? g_upgradeFlags : g_measureFlags;
    typename Api::Plan better = nullptr;
    if (log2Size <= g_largestMeasuredLog2 && (!upgrade || g_upgradeFlags != 0)) {
        const double seconds = upgrade ? g_upgradeSeconds : g_measureSeconds;
        better = MakePlan<Api>(kind, n, flags | FFTW_WISDOM_ONLY);
        T_ChildResult child = T_ChildResult::NoChild;
        if (better == nullptr && (flags & FFTW_ESTIMATE) != 0) {
            better = MakePlan<Api>(kind, n, flags);  // nothing to measure
        } else if (better == nullptr) {
            child = MeasureInChild<Api>(lock, kind, n, flags, seconds);
            // When the child's time ran out its wisdom has no plan of these flags: the slot
            // keeps what it has.
            if (child == T_ChildResult::Delivered) better = MakePlan<Api>(kind, n, flags | FFTW_WISDOM_ONLY);
        }
        if (better == nullptr && child == T_ChildResult::NoChild && !Planner().stop) {
            // No child process: measured here, within the time limit (FFTW keeps the best plan
            // it found by then).
            Api::SetTimeLimit(seconds);
            better = MakePlan<Api>(kind, n, flags);
            Api::SetTimeLimit(FFTW_NO_TIMELIMIT);
        }
    } else if (!upgrade) {
        // Above the largest measured size: planned again, estimated.
        better = MakePlan<Api>(kind, n, FFTW_ESTIMATE);
    }
    if (Planner().stop && better == nullptr) return;  // stopped meanwhile: stays as it was
    if (better != nullptr) {
        typename Api::Plan old = table.plans[k][log2Size].exchange(better, std::memory_order_acq_rel);
        if (old != nullptr) table.replaced->push_back(old);
        if (upgrade) table.upgraded[k][log2Size].store(true, std::memory_order_release);
    }
    // A size FFTW cannot measure keeps the plan it has; it is not tried again.
    const bool more = !upgrade && g_upgradeFlags != 0 && log2Size <= g_largestMeasuredLog2 && better != nullptr;
    table.level[k][log2Size].store(more ? kMeasured : kDone, std::memory_order_release);
}

// Writes the wisdom gathered so far to the start-up's file, so that a later start has it
// even when this process does not end normally. Called with the lock held.
void KeepWisdom(std::unique_lock<std::mutex>& lock)
{
    if (g_wisdomPath.empty()) return;
    std::string text = TakeFftwString(fftwf_export_wisdom_to_string());
    text += TakeFftwString(fftw_export_wisdom_to_string());
    const std::string path = g_wisdomPath;
    lock.unlock();
    PLAT_ReplaceFile(path, text);
    lock.lock();
}

// With nothing left to measure and upgrades to make but held back: waits until they may
// begin, or until new work, a waiter for upgrades or stopping wakes the thread, and returns
// true (the caller looks for work again). False when upgrades may begin now, or none waits.
bool UpgradesHeldBack(std::unique_lock<std::mutex>& lock, PlannerThread& p)
{
    if (std::chrono::steady_clock::now() >= p.upgradesFrom || !FindAnyWork(kMeasured)) return false;
    p.idle.notify_all();
    p.wake.wait_until(lock, p.upgradesFrom);
    return true;
}

void PlannerLoop()
{
    PlannerThread& p = Planner();
    std::unique_lock<std::mutex> lock(g_plannerLock);
    // The child is made now, while the program has not yet made its large buffers; where it
    // cannot be made, measurements run here.
    StartChild(p);
    p.started = true;
    p.idle.notify_all();
    while (!p.stop) {
        T_FftPlanKind kind{};
        int log2Size = 0;
        bool improved = true;
        if (FindWork<FloatApi>(kEstimated, &kind, &log2Size)) {
            ImproveOne<FloatApi>(lock, kind, log2Size, kEstimated);
        } else if (FindWork<DoubleApi>(kEstimated, &kind, &log2Size)) {
            ImproveOne<DoubleApi>(lock, kind, log2Size, kEstimated);
        } else if (UpgradesHeldBack(lock, p)) {
            continue;
        } else if (FindWork<FloatApi>(kMeasured, &kind, &log2Size)) {
            ImproveOne<FloatApi>(lock, kind, log2Size, kMeasured);
        } else if (FindWork<DoubleApi>(kMeasured, &kind, &log2Size)) {
            ImproveOne<DoubleApi>(lock, kind, log2Size, kMeasured);
        } else {
            improved = false;
        }
        if (!improved) {
            p.idle.notify_all();
            p.wake.wait(lock);
            continue;
        }
        if (!p.stop) KeepWisdom(lock);
        p.idle.notify_all();
        // Lets a caller that waits for an estimated plan of a new size in before the next
        // measurement.
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
    }
    EndChild(lock, p);
    p.idle.notify_all();
}

// A new slot's first plan: from the wisdom when it holds the upgraded or the measured plan
// (then the slot needs no more work of that kind), else estimated. With the lock held.
template <typename Api>
typename Api::Plan FirstPlan(T_FftPlanKind kind, int log2Size)
{
    auto& table = Api::Table();
    const int k = static_cast<int>(kind);
    const int n = 1 << log2Size;
    if (log2Size <= g_largestMeasuredLog2 && (g_measureFlags & FFTW_ESTIMATE) == 0) {
        if (g_upgradeFlags != 0) {
            if (typename Api::Plan plan = MakePlan<Api>(kind, n, g_upgradeFlags | FFTW_WISDOM_ONLY)) {
                table.upgraded[k][log2Size].store(true, std::memory_order_relaxed);
                table.level[k][log2Size].store(kDone, std::memory_order_relaxed);
                return plan;
            }
        }
        if (typename Api::Plan plan = MakePlan<Api>(kind, n, g_measureFlags | FFTW_WISDOM_ONLY)) {
            table.level[k][log2Size].store(g_upgradeFlags != 0 ? kMeasured : kDone, std::memory_order_relaxed);
            return plan;
        }
    }
    typename Api::Plan plan = MakePlan<Api>(kind, n, FFTW_ESTIMATE);
    // A size FFTW cannot plan is not queued for measuring.
    table.level[k][log2Size].store(plan != nullptr ? kEstimated : kDone, std::memory_order_relaxed);
    return plan;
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
        plan = FirstPlan<Api>(kind, log2Size);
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
    return Api::Table().level[k][log2Size].load(std::memory_order_acquire) != kEstimated &&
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

bool FFTPLAN_IsFloatPlanUpgraded(T_FftPlanKind kind, int log2Size)
{
    if (!ValidSlot(kind, log2Size)) return false;
    return g_floatPlans.upgraded[static_cast<int>(kind)][log2Size].load(std::memory_order_acquire);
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
    std::unique_lock<std::mutex> lock(g_plannerLock);
    if (p.running) return;
    p.stop = false;
    p.started = false;
    p.running = true;
    p.thread = std::thread(PlannerLoop);
    // Returns once the measuring child exists (or cannot be made), so that it is made before
    // the caller goes on to make its large buffers.
    p.idle.wait(lock, [&p] { return p.started; });
}

pid_t FFTPLAN_MeasuringProcess()
{
    std::lock_guard<std::mutex> guard(g_plannerLock);
    return Planner().child;
}

void FFTPLAN_SetMeasuringAtInit(bool measure)
{
    g_measureAtInit.store(measure);
}

void FFTPLAN_StopMeasuring()
{
    PlannerThread& p = Planner();
    {
        std::lock_guard<std::mutex> guard(g_plannerLock);
        if (!p.running) return;
        p.stop = true;
        // A measurement cannot be interrupted, but its process can be ended; an idle child is
        // ended the same way.
        if (p.child > 0) kill(p.child, SIGKILL);
        p.wake.notify_all();
    }
    p.thread.join();
    std::lock_guard<std::mutex> guard(g_plannerLock);
    p.running = false;
}

namespace {
void WaitWhileWork(bool upgrades)
{
    PlannerThread& p = Planner();
    std::unique_lock<std::mutex> lock(g_plannerLock);
    if (upgrades) p.upgradesFrom = {};
    while (p.running && !p.stop && (FindAnyWork(kEstimated) || (upgrades && FindAnyWork(kMeasured)))) {
        p.wake.notify_all();
        p.idle.wait(lock);
    }
}
}  // namespace

void FFTPLAN_WaitUntilMeasured()
{
    WaitWhileWork(false);
}

void FFTPLAN_WaitUntilUpgraded()
{
    WaitWhileWork(true);
}

void FFTPLAN_HoldUpgradesFor(double seconds)
{
    PlannerThread& p = Planner();
    std::lock_guard<std::mutex> guard(g_plannerLock);
    p.upgradesFrom = seconds > 0.0 ? std::chrono::steady_clock::now() +
                                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(seconds))
                                   : std::chrono::steady_clock::time_point{};
    p.wake.notify_all();
}

void FFTPLAN_SetUpgradeFlags(unsigned flags)
{
    std::lock_guard<std::mutex> guard(g_plannerLock);
    g_upgradeFlags = flags;
}

void FFTPLAN_ForgetPlans()
{
    std::lock_guard<std::mutex> guard(g_plannerLock);
    for (int k = 0; k < kKinds; ++k) {
        for (int s = 0; s < kSizes; ++s) {
            if (fftwf_plan plan = g_floatPlans.plans[k][s].exchange(nullptr)) g_floatPlans.replaced->push_back(plan);
            if (fftw_plan plan = g_doublePlans.plans[k][s].exchange(nullptr)) g_doublePlans.replaced->push_back(plan);
            g_floatPlans.level[k][s].store(kEstimated);
            g_doublePlans.level[k][s].store(kEstimated);
            g_floatPlans.upgraded[k][s].store(false);
            g_doublePlans.upgraded[k][s].store(false);
        }
    }
}

void FFTPLAN_SetMeasureFlags(unsigned flags, int largestMeasuredLog2Size)
{
    std::lock_guard<std::mutex> guard(g_plannerLock);
    g_measureFlags = flags;
    g_largestMeasuredLog2 = largestMeasuredLog2Size;
}

void FFTPLAN_SetTimeLimits(double measureSeconds, double upgradeSeconds)
{
    std::lock_guard<std::mutex> guard(g_plannerLock);
    g_measureSeconds = measureSeconds;
    g_upgradeSeconds = upgradeSeconds;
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
    const std::string path = WisdomPath();
    PLAT_RemoveStaleTemporaryFiles(path);
    FFTPLAN_LoadWisdom(path);
    {
        std::lock_guard<std::mutex> guard(g_plannerLock);
        g_wisdomPath = path;
        g_upgradeFlags = FFTW_PATIENT;
    }
    FFTPLAN_HoldUpgradesFor(FFTPLAN_UPGRADE_HOLD_SECONDS);
    if (g_measureAtInit.load()) FFTPLAN_StartMeasuring();
}

// Does not wait for a measurement: its child process is ended, and what it would have found
// is measured again at a later start.
void FFTPLAN_Exit()
{
    FFTPLAN_StopMeasuring();
    FFTPLAN_HoldUpgradesFor(0.0);
    std::string path;
    {
        std::lock_guard<std::mutex> guard(g_plannerLock);
        path.swap(g_wisdomPath);
        g_upgradeFlags = 0;
    }
    FFTPLAN_SaveWisdom(path.empty() ? WisdomPath() : path);
}
