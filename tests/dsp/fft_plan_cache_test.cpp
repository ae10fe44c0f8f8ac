// The FFT plan table: estimated plans swapped for measured ones while another thread keeps
// transforming, the same results from both, the analyser FFT taking the new plan, and FFTW's
// wisdom written, read back after it was forgotten, and a damaged wisdom file ignored.
#include "dsp/fft_plan_cache.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dsp/analyser_fft.h"
#include "dsp/fft_measuring_child.h"
#include "platform/instance_info.h"
#include "support/test_support.h"
#include "util/error_history.h"

namespace fft_plan_cache_test {

namespace {

// Measuring is on for one test only and always ends with the flags the program uses. It
// measures every plan made so far, also other tests' large ones: those are only estimated
// again, so that no test spends seconds measuring. The time limits are lifted: the measuring
// child runs at the lowest priority, and on a loaded machine a limit in wall-clock time would
// run out before the child had the processor, leaving the plan unmeasured.
constexpr int kLargestMeasuredLog2 = 11;
constexpr double kUnhurriedSeconds = 3600.0;

class MeasuringScope {
public:
    explicit MeasuringScope(unsigned flags)
    {
        FFTPLAN_SetMeasureFlags(flags, kLargestMeasuredLog2);
        FFTPLAN_SetTimeLimits(kUnhurriedSeconds, kUnhurriedSeconds);
        FFTPLAN_StartMeasuring();
    }
    ~MeasuringScope()
    {
        FFTPLAN_StopMeasuring();
        FFTPLAN_SetMeasureFlags(FFTW_MEASURE);
        FFTPLAN_SetTimeLimits();
    }
    MeasuringScope(const MeasuringScope&) = delete;
    MeasuringScope& operator=(const MeasuringScope&) = delete;
};

void DrainErrorHistory(std::vector<std::string>* texts = nullptr)
{
    T_ErrorHistoryEntry e;
    while (DEBUG_ReadErrorHistory(&e) != 0) {
        if (texts != nullptr) texts->push_back(e.sz511Text);
    }
}

// The double precision transforms with separate arrays are used by nothing else in the
// program, so their slots are fresh here whatever ran before.
TEST(FftPlanCache, ABlockRunningWhileThePlanIsSwappedSeesAWholePlanAndTheRightResult)
{
    const int log2n = 11;
    const int n = 1 << log2n;
    const fftw_plan estimated = FFTPLAN_GetDoublePlan(T_FftPlanKind::Complex, log2n);
    ASSERT_NE(estimated, nullptr);
    ASSERT_FALSE(FFTPLAN_IsDoublePlanMeasured(T_FftPlanKind::Complex, log2n));

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<int> wrong{0};
    std::set<fftw_plan> seen;  // written by the worker only, read after the join
    std::thread worker([&] {
        auto* in = fftw_alloc_complex(n);
        auto* out = fftw_alloc_complex(n);
        while (!stop.load()) {
            for (int j = 0; j < n; ++j) in[j][0] = in[j][1] = 0.0;
            const int at = blocks.load() % 7 + 1;
            in[at][0] = 1.0;  // an impulse at `at`: X[k] = e^(-2 pi i k at / n)
            const fftw_plan plan = FFTPLAN_GetDoublePlan(T_FftPlanKind::Complex, log2n);
            seen.insert(plan);
            fftw_execute_dft(plan, in, out);
            for (int k = 0; k < n; k += 13) {
                const double angle = -2.0 * M_PI * k * at / n;
                if (std::fabs(out[k][0] - std::cos(angle)) > 1e-12 || std::fabs(out[k][1] - std::sin(angle)) > 1e-12) {
                    wrong.fetch_add(1);
                }
            }
            blocks.fetch_add(1);
        }
        fftw_free(in);
        fftw_free(out);
    });
    while (blocks.load() < 3) std::this_thread::yield();
    {
        // Estimated "measured" plans keep this test short; the swap is the same.
        MeasuringScope measuring(FFTW_ESTIMATE);
        FFTPLAN_WaitUntilMeasured();
        EXPECT_TRUE(FFTPLAN_IsDoublePlanMeasured(T_FftPlanKind::Complex, log2n));
        const int after = blocks.load();
        while (blocks.load() < after + 3) std::this_thread::yield();
    }
    stop.store(true);
    worker.join();

    const fftw_plan measured = FFTPLAN_GetDoublePlan(T_FftPlanKind::Complex, log2n);
    EXPECT_NE(measured, estimated);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(seen.count(estimated) == 1 && seen.count(measured) == 1) << seen.size() << " plans seen";
}

// Each kind with separate arrays, estimated and then really measured: the transforms agree.
TEST(FftPlanCache, EstimatedAndMeasuredPlansGiveTheSameResults)
{
    const int log2n = 9;
    const int n = 1 << log2n;
    const T_FftPlanKind kinds[] = {T_FftPlanKind::Real, T_FftPlanKind::RealInverse};
    auto* real = fftw_alloc_real(n);
    auto* bins = fftw_alloc_complex(n / 2 + 1);
    auto Run = [&](T_FftPlanKind kind, std::vector<double>* result) {
        const fftw_plan plan = FFTPLAN_GetDoublePlan(kind, log2n);
        ASSERT_NE(plan, nullptr);
        result->clear();
        if (kind == T_FftPlanKind::Real) {
            for (int j = 0; j < n; ++j) real[j] = std::sin(0.37 * j) + 0.25 * std::cos(1.9 * j * j / n);
            fftw_execute_dft_r2c(plan, real, bins);
            for (int k = 0; k <= n / 2; ++k) result->insert(result->end(), {bins[k][0], bins[k][1]});
        } else {
            for (int k = 0; k <= n / 2; ++k) {
                bins[k][0] = std::cos(0.1 * k);
                bins[k][1] = k == 0 || k == n / 2 ? 0.0 : std::sin(0.3 * k);
            }
            fftw_execute_dft_c2r(plan, bins, real);
            result->assign(real, real + n);
        }
    };
    std::vector<double> before[2], after[2];
    for (int i = 0; i < 2; ++i) Run(kinds[i], &before[i]);
    {
        MeasuringScope measuring(FFTW_MEASURE);
        FFTPLAN_WaitUntilMeasured();
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(FFTPLAN_IsDoublePlanMeasured(kinds[i], log2n));
        Run(kinds[i], &after[i]);
        ASSERT_EQ(before[i].size(), after[i].size());
        for (size_t j = 0; j < before[i].size(); ++j) ASSERT_NEAR(before[i][j], after[i][j], 1e-11) << i << " " << j;
    }
    fftw_free(real);
    fftw_free(bins);
}

TEST(FftPlanCache, TheAnalyserFftTakesTheMeasuredPlanAndKeepsItsResults)
{
    const int n = 256;
    Cfft fft(n, true, true, DSP_WINDOW_HANN, 1);
    ASSERT_TRUE(fft.IsValid());
    std::vector<float> input(2 * n), first(2 * n), second(2 * n);
    for (int j = 0; j < n; ++j) {
        input[2 * j] = static_cast<float>(std::cos(0.3 * j));
        input[2 * j + 1] = static_cast<float>(std::sin(0.3 * j));
    }
    ASSERT_TRUE(fft.CalcSpectrum(input.data(), 1, 0, 1.0F, first.data(), n));
    {
        MeasuringScope measuring(FFTW_MEASURE);
        FFTPLAN_WaitUntilMeasured();
    }
    ASSERT_TRUE(fft.CalcSpectrum(input.data(), 1, 0, 1.0F, second.data(), n));
    EXPECT_TRUE(FFTPLAN_IsFloatPlanMeasured(T_FftPlanKind::Complex, 8));
    EXPECT_EQ(fft.Plan, FFTPLAN_GetFloatPlan(T_FftPlanKind::Complex, 8));
    for (int j = 0; j < 2 * n; ++j) ASSERT_NEAR(first[j], second[j], 1e-6F) << j;
}

// What FFTW learnt by measuring survives in the file: once the wisdom is forgotten, the plan
// cannot be made without measuring again until the file is read.
TEST(FftPlanCache, WisdomIsWrittenAndReadBack)
{
    test_support::TempDir dir;
    const std::string path = dir.file(FFTPLAN_WISDOM_FILE_NAME);
    FFTPLAN_ForgetWisdom();
    EXPECT_FALSE(FFTPLAN_HasFloatWisdom(T_FftPlanKind::Real, 10));
    {
        // Measures one single precision plan (the planner thread is not running, so this
        // thread is the only caller of FFTW's planner).
        auto* in = fftwf_alloc_real(1024);
        auto* out = fftwf_alloc_complex(513);
        fftwf_destroy_plan(fftwf_plan_dft_r2c_1d(1024, in, out, FFTW_MEASURE));
        fftwf_free(in);
        fftwf_free(out);
    }
    ASSERT_TRUE(FFTPLAN_HasFloatWisdom(T_FftPlanKind::Real, 10));
    ASSERT_TRUE(FFTPLAN_SaveWisdom(path));
    const std::string text = test_support::ReadFile(path);
    EXPECT_NE(text.find("fftwf_wisdom"), std::string::npos) << text;
    EXPECT_NE(text.find("fftw_wisdom"), std::string::npos) << text;

    FFTPLAN_ForgetWisdom();
    EXPECT_FALSE(FFTPLAN_HasFloatWisdom(T_FftPlanKind::Real, 10));
    DrainErrorHistory();
    EXPECT_TRUE(FFTPLAN_LoadWisdom(path));
    EXPECT_TRUE(FFTPLAN_HasFloatWisdom(T_FftPlanKind::Real, 10));
    std::vector<std::string> logged;
    DrainErrorHistory(&logged);
    EXPECT_TRUE(logged.empty());

    // A missing file is a first start, not a fault.
    EXPECT_TRUE(FFTPLAN_LoadWisdom(dir.file("none.txt")));
}

TEST(FftPlanCache, ADamagedWisdomFileIsIgnoredWithALogLine)
{
    test_support::TempDir dir;
    const std::string path = dir.file(FFTPLAN_WISDOM_FILE_NAME);
    {
        auto* in = fftwf_alloc_real(2048);
        auto* out = fftwf_alloc_complex(1025);
        fftwf_destroy_plan(fftwf_plan_dft_r2c_1d(2048, in, out, FFTW_MEASURE));
        fftwf_free(in);
        fftwf_free(out);
    }
    ASSERT_TRUE(FFTPLAN_SaveWisdom(path));
    const std::string good = test_support::ReadFile(path);
    const std::string damaged[] = {
        good.substr(0, good.size() / 2),          // cut short
        "(fftw-3.3 fftwf_wisdom #x1 #x2 #x3 #x4\n  (fftwf_nonsense 0 #x40 #x40 #x0 #x1 #x2 #x3 #x4)\n)\n",
        std::string("\x00\xff garbage", 10),
    };
    for (const std::string& contents : damaged) {
        FFTPLAN_ForgetWisdom();
        test_support::WriteFile(path, contents);
        DrainErrorHistory();
        EXPECT_FALSE(FFTPLAN_LoadWisdom(path));
        std::vector<std::string> logged;
        DrainErrorHistory(&logged);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find("FFT wisdom file"), std::string::npos) << logged[0];
        EXPECT_NE(logged[0].find(path), std::string::npos) << logged[0];
        // Nothing of the damaged file is kept, and plans are still made.
        EXPECT_FALSE(FFTPLAN_HasFloatWisdom(T_FftPlanKind::Real, 11));
        EXPECT_NE(FFTPLAN_GetFloatPlan(T_FftPlanKind::Real, 11), nullptr);
    }
}

// Start-up reads the data-files folder's wisdom and starts measuring; shut-down stops and
// writes the file there.
TEST(FftPlanCache, StartAndExitKeepTheWisdomInTheDataFilesFolder)
{
    test_support::TempDir dir;
    const std::string previous = APP_DataFilesDirectory();
    APP_SetDataFilesDirectory(dir.path());
    FFTPLAN_SetMeasureFlags(FFTW_ESTIMATE, kLargestMeasuredLog2);
    FFTPLAN_Init();
    FFTPLAN_Exit();
    FFTPLAN_SetMeasureFlags(FFTW_MEASURE);
    APP_SetDataFilesDirectory(previous);
    const std::string text = test_support::ReadFile(dir.file("fftw_wisdom.txt"));
    EXPECT_NE(text.find("fftwf_wisdom"), std::string::npos) << text;
}

}  // namespace

namespace {

// A run that measured and upgraded a size leaves that in the data-files folder's wisdom; the
// next run reads it at start-up and has the upgraded plan as the size's first plan, with
// nothing left to measure, and FFTW makes the patient plan from the wisdom alone.
TEST(FftPlanCache, TheNextRunStartsWithThePlanThisRunUpgraded)
{
    test_support::TempDir dir;
    const std::string previous = APP_DataFilesDirectory();
    APP_SetDataFilesDirectory(dir.path());
    constexpr int kLog2 = 10;
    FFTPLAN_SetMeasureFlags(FFTW_MEASURE, kLargestMeasuredLog2);
    FFTPLAN_SetTimeLimits(kUnhurriedSeconds, kUnhurriedSeconds);
    FFTPLAN_ForgetWisdom();
    FFTPLAN_ForgetPlans();
    FFTPLAN_Init();
    ASSERT_NE(FFTPLAN_GetFloatPlan(T_FftPlanKind::Real, kLog2), nullptr);
    FFTPLAN_WaitUntilUpgraded();
    EXPECT_TRUE(FFTPLAN_IsFloatPlanMeasured(T_FftPlanKind::Real, kLog2));
    EXPECT_TRUE(FFTPLAN_IsFloatPlanUpgraded(T_FftPlanKind::Real, kLog2));
    FFTPLAN_Exit();

    FFTPLAN_ForgetWisdom();
    FFTPLAN_ForgetPlans();
    EXPECT_FALSE(FFTPLAN_HasFloatWisdom(T_FftPlanKind::Real, kLog2));
    FFTPLAN_Init();
    EXPECT_NE(FFTPLAN_GetFloatPlan(T_FftPlanKind::Real, kLog2), nullptr);
    EXPECT_TRUE(FFTPLAN_IsFloatPlanUpgraded(T_FftPlanKind::Real, kLog2));
    FFTPLAN_Exit();
    {
        // The planner thread has stopped, so this thread may call FFTW's planner.
        auto* in = fftwf_alloc_real(1 << kLog2);
        auto* out = fftwf_alloc_complex((1 << kLog2) / 2 + 1);
        const fftwf_plan patient = fftwf_plan_dft_r2c_1d(1 << kLog2, in, out, FFTW_PATIENT | FFTW_WISDOM_ONLY);
        EXPECT_NE(patient, nullptr);
        if (patient != nullptr) fftwf_destroy_plan(patient);
        fftwf_free(in);
        fftwf_free(out);
    }
    FFTPLAN_SetMeasureFlags(FFTW_MEASURE);
    FFTPLAN_SetTimeLimits();
    APP_SetDataFilesDirectory(previous);
}

// While a size far too large to measure quickly is being measured, a new size gets its plan
// without waiting for the planner, and stopping (as closing does) ends the measurement rather
// than waiting for it. The bounds are generous: waiting would take the measurement's
// time limit, tens of seconds.
// A program start measures new sizes at once but holds their upgrades back, so that a short
// run spends nothing on trials it would not live to finish; waiting for the upgrades, or the
// hold running out, lets them begin.
TEST(FftPlanCache, AProgramStartMeasuresAtOnceAndHoldsUpgradesBack)
{
    test_support::TempDir dir;
    const std::string previous = APP_DataFilesDirectory();
    APP_SetDataFilesDirectory(dir.path());
    FFTPLAN_SetMeasureFlags(FFTW_MEASURE, kLargestMeasuredLog2);
    FFTPLAN_SetTimeLimits(kUnhurriedSeconds, kUnhurriedSeconds);
    struct Case {
        int log2Size;
        bool waitForUpgrades;  // else the hold is shortened and runs out by itself
    };
    for (const Case c : {Case{7, true}, Case{8, false}}) {
        SCOPED_TRACE(c.log2Size);
        FFTPLAN_ForgetWisdom();
        FFTPLAN_ForgetPlans();
        FFTPLAN_Init();
        ASSERT_NE(FFTPLAN_GetFloatPlan(T_FftPlanKind::Real, c.log2Size), nullptr);
        FFTPLAN_WaitUntilMeasured();
        EXPECT_TRUE(FFTPLAN_IsFloatPlanMeasured(T_FftPlanKind::Real, c.log2Size));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(FFTPLAN_IsFloatPlanUpgraded(T_FftPlanKind::Real, c.log2Size));
        if (c.waitForUpgrades) {
            FFTPLAN_WaitUntilUpgraded();
        } else {
            FFTPLAN_HoldUpgradesFor(0.1);
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (!FFTPLAN_IsFloatPlanUpgraded(T_FftPlanKind::Real, c.log2Size) &&
                   std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        EXPECT_TRUE(FFTPLAN_IsFloatPlanUpgraded(T_FftPlanKind::Real, c.log2Size));
        FFTPLAN_Exit();
    }
    FFTPLAN_SetMeasureFlags(FFTW_MEASURE);
    FFTPLAN_SetTimeLimits();
    APP_SetDataFilesDirectory(previous);
}

TEST(FftPlanCache, NeitherANewSizeNorStoppingWaitsForARunningMeasurement)
{
    using Clock = std::chrono::steady_clock;
    constexpr int kLog2 = 20;
    FFTPLAN_ForgetPlans();
    FFTPLAN_SetMeasureFlags(FFTW_PATIENT, kLog2);
    FFTPLAN_StartMeasuring();
    ASSERT_NE(FFTPLAN_GetDoublePlan(T_FftPlanKind::ComplexInPlace, kLog2), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the measurement is under way
    auto start = Clock::now();
    EXPECT_NE(FFTPLAN_GetDoublePlan(T_FftPlanKind::ComplexInverseInPlace, 12), nullptr);
    const double planSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    FFTPLAN_StopMeasuring();
    const double stopSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    FFTPLAN_SetMeasureFlags(FFTW_MEASURE);
    EXPECT_LT(planSeconds, 5.0);
    EXPECT_LT(stopSeconds, 5.0);
    EXPECT_FALSE(FFTPLAN_IsDoublePlanMeasured(T_FftPlanKind::ComplexInPlace, kLog2));
    EXPECT_NE(FFTPLAN_GetDoublePlan(T_FftPlanKind::ComplexInPlace, kLog2), nullptr);
    FFTPLAN_ForgetPlans();
}

}  // namespace

namespace {

bool ProcessIsGone(pid_t pid)
{
    return kill(pid, 0) != 0 && errno == ESRCH;
}

// Waits (up to a generous bound) for the planner to have a measuring child other than
// `previous`.
pid_t WaitForMeasuringProcessOtherThan(pid_t previous)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const pid_t now = FFTPLAN_MeasuringProcess();
        if ((now > 0 && now != previous) || std::chrono::steady_clock::now() > deadline) return now;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// One child measures for the planner from its start to its stop: killed in the middle of a
// long trial it is replaced, stopping during a trial ends the child at once, and nothing of
// it is left after the stop.
TEST(FftPlanCache, TheMeasuringChildIsReplacedWhenKilledAndGoneAfterTheStop)
{
    using Clock = std::chrono::steady_clock;
    constexpr int kLog2 = 20;
    FFTPLAN_ForgetPlans();
    FFTPLAN_SetMeasureFlags(FFTW_PATIENT, kLog2);
    FFTPLAN_StartMeasuring();
    const pid_t first = FFTPLAN_MeasuringProcess();
    ASSERT_GT(first, 0);
    ASSERT_NE(FFTPLAN_GetDoublePlan(T_FftPlanKind::ComplexInPlace, kLog2), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // most likely in the trial by now
    ASSERT_EQ(kill(first, SIGKILL), 0);
    const pid_t second = WaitForMeasuringProcessOtherThan(first);
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    EXPECT_TRUE(ProcessIsGone(first));

    const auto start = Clock::now();
    FFTPLAN_StopMeasuring();
    const double stopSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    FFTPLAN_SetMeasureFlags(FFTW_MEASURE);
    EXPECT_LT(stopSeconds, 5.0);  // the trial's time limit is 20 s
    EXPECT_EQ(FFTPLAN_MeasuringProcess(), 0);
    if (second > 0) {
        EXPECT_TRUE(ProcessIsGone(second));
    }
    EXPECT_FALSE(FFTPLAN_IsDoublePlanMeasured(T_FftPlanKind::ComplexInPlace, kLog2));
    FFTPLAN_ForgetPlans();
}

// The trials run at the lowest priority: on a fresh data folder they take a core for a minute
// or more, which the analysis they serve must not lose to them.
TEST(FftPlanCache, TheMeasuringChildRunsAtTheLowestPriority)
{
    FFTPLAN_ForgetPlans();
    FFTPLAN_StartMeasuring();
    const pid_t child = FFTPLAN_MeasuringProcess();
    ASSERT_GT(child, 0);
    // The child lowers its own priority first thing: wait for it (a loaded machine is slow).
    int niceness = 0;
    for (int i = 0; i < 400; ++i) {
        errno = 0;
        niceness = getpriority(PRIO_PROCESS, static_cast<id_t>(child));
        if (niceness == kMeasuringNiceness) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(niceness, 19);
    FFTPLAN_StopMeasuring();
    FFTPLAN_ForgetPlans();
}

// A child killed before it answers costs nothing but the time: a new one measures the plan.
TEST(FftPlanCache, PlanningCompletesWhenTheMeasuringChildIsKilled)
{
    constexpr int kLog2 = 10;
    FFTPLAN_ForgetPlans();
    FFTPLAN_ForgetWisdom();
    {
        MeasuringScope measuring(FFTW_MEASURE);
        const pid_t first = FFTPLAN_MeasuringProcess();
        ASSERT_GT(first, 0);
        ASSERT_EQ(kill(first, SIGKILL), 0);
        ASSERT_NE(FFTPLAN_GetDoublePlan(T_FftPlanKind::Complex, kLog2), nullptr);
        FFTPLAN_WaitUntilMeasured();
        EXPECT_TRUE(FFTPLAN_IsDoublePlanMeasured(T_FftPlanKind::Complex, kLog2));
        const pid_t now = FFTPLAN_MeasuringProcess();
        EXPECT_GT(now, 0);
        EXPECT_NE(now, first);
        EXPECT_TRUE(ProcessIsGone(first));
    }
    EXPECT_EQ(FFTPLAN_MeasuringProcess(), 0);
    FFTPLAN_ForgetPlans();
}

}  // namespace

}  // namespace fft_plan_cache_test
