// The integrity check: each kind of damage is counted and the first of the run reported with the
// letter and line of the check that saw it, guard words are repaired; and the floating-point
// signal, which ends a process that divides an integer by zero instead of hanging it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/main_graph.h"
#include "app/integrity_check.h"
#include "app_test_support.h"
#include "config/user_config.h"
#include "dsp/spectrum_record.h"

namespace integrity_check_test {

namespace {

using app_test::DrainErrorHistory;

std::vector<std::string> PanicLines()
{
    std::vector<std::string> panics;
    for (const std::string& line : DrainErrorHistory()) {
        if (line.find("PANIC: Integrity check failed") != std::string::npos) panics.push_back(line);
    }
    return panics;
}

class IntegrityCheck : public testing::Test {
protected:
    void SetUp() override
    {
        savedCount_ = IntegrityErrorCount;
        savedScroll_ = UConfig.Display[0].AutoScrollSpeed;
        savedSpectrum_ = CurrentSpectra[0];
        IntegrityErrorCount = 0;
        UConfig.Display[0].AutoScrollSpeed = 1;
        CurrentSpectra[0] = nullptr;
        UConfig.GuardFirst = CFG_UCONFIG_GUARD_FIRST;  // as the records are once set up
        UConfig.GuardLast = CFG_UCONFIG_GUARD_LAST;
        DrainErrorHistory();
    }
    void TearDown() override
    {
        IntegrityErrorCount = savedCount_;
        UConfig.Display[0].AutoScrollSpeed = savedScroll_;
        UConfig.GuardFirst = CFG_UCONFIG_GUARD_FIRST;
        UConfig.GuardLast = CFG_UCONFIG_GUARD_LAST;
        CurrentSpectra[0] = savedSpectrum_;
    }
    int32_t savedCount_ = 0;
    int32_t savedScroll_ = 0;
    T_SPECTRUM* savedSpectrum_ = nullptr;
};

struct Damage {
    const char* name;
    void (*apply)();
};

class IntegrityDamage : public IntegrityCheck, public testing::WithParamInterface<Damage> {};

TEST_P(IntegrityDamage, TheFirstIsReportedOnceWithItsPlace)
{
    EXPECT_EQ(APP_CheckIntegrity('m', 100), 1);
    EXPECT_TRUE(PanicLines().empty());
    GetParam().apply();
    EXPECT_EQ(APP_CheckIntegrity('c', 345), 0);
    const std::vector<std::string> panics = PanicLines();
    ASSERT_EQ(panics.size(), 1u);
    EXPECT_NE(panics[0].find("PANIC: Integrity check failed, module 'c', line 345 !"), std::string::npos) << panics[0];
    EXPECT_EQ(IntegrityErrorCount, 1);
    EXPECT_EQ(UConfig.GuardFirst, CFG_UCONFIG_GUARD_FIRST);  // guards are written back
    EXPECT_EQ(UConfig.GuardLast, CFG_UCONFIG_GUARD_LAST);

    // A later, independent damage is counted without a second report.
    UConfig.GuardFirst = 77;
    APP_CheckIntegrity('s', 12);
    EXPECT_TRUE(PanicLines().empty());
    EXPECT_GE(IntegrityErrorCount, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, IntegrityDamage,
    testing::Values(Damage{"FirstGuard", [] { UConfig.GuardFirst = 0; }},
                    Damage{"LastGuard", [] { UConfig.GuardLast = -1; }},
                    Damage{"AutoScrollSpeed", [] { UConfig.Display[0].AutoScrollSpeed = 2; }}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST_F(IntegrityCheck, ARepairedGuardIsNotCountedAgain)
{
    UConfig.GuardLast = 0;
    EXPECT_EQ(APP_CheckIntegrity('m', 1), 0);
    EXPECT_EQ(APP_CheckIntegrity('m', 2), 1);
    EXPECT_EQ(IntegrityErrorCount, 1);
}

TEST_F(IntegrityCheck, TheCurrentSpectrumIsCheckedWhenThereIsOne)
{
    EXPECT_EQ(APP_CheckIntegrity('m', 1), 1);  // no current spectrum: nothing to check
    T_SPECTRUM* spectrum = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 64);
    ASSERT_NE(spectrum, nullptr);
    CurrentSpectra[0] = spectrum;
    EXPECT_EQ(APP_CheckIntegrity('m', 2), 1);
    spectrum->iNrOfBins = 1 << 20;  // claims more bins than its block holds
    EXPECT_EQ(APP_CheckIntegrity('m', 3), 0);
    EXPECT_EQ(PanicLines().size(), 1u);
    spectrum->iNrOfBins = 64;
    CurrentSpectra[0] = nullptr;
    DeleteSpectrum(&spectrum);
}

// Divides by a zero the compiler cannot see; the sanitizer would report the division instead of
// letting the processor raise the signal.
__attribute__((no_sanitize("undefined"), noinline)) int DivideByZero(int numerator)
{
    volatile int zero = 0;
    volatile int value = numerator;
    return value / zero;
}

TEST(FloatingPointSignal, AnIntegerDivisionByZeroEndsTheProcess)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        APP_InstallFloatingPointHandler();
        const int result = DivideByZero(7);
        _exit(result == 12345 ? 3 : 4);  // never reached
    }
    close(pipeEnds[1]);
    int status = 0;
    pid_t ended = 0;
    for (int waited = 0; waited < 300 && ended == 0; ++waited) {
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        close(pipeEnds[0]);
        FAIL() << "the process hung in its floating-point signal";
    }
    std::string text;
    char buffer[512];
    fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << ": " << text;
    EXPECT_EQ(WTERMSIG(status), SIGFPE) << text;
    EXPECT_NE(text.find("floating-point signal (SIGFPE)"), std::string::npos) << text;
}

}  // namespace

}  // namespace integrity_check_test
