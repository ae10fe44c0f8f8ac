// Every test program names the seed of its shuffled order at the start, also in the brief
// output that CI asks for: a failure that depends on the order can then be replayed with
// --gtest_random_seed.
#include <gtest/gtest.h>

#include <cstdio>

namespace {

class ShuffleSeedPrinter : public ::testing::EmptyTestEventListener {
    void OnTestIterationStart(const ::testing::UnitTest& unitTest, int iteration) override
    {
        // The full output names the seed itself.
        if (!GTEST_FLAG_GET(shuffle) || !GTEST_FLAG_GET(brief)) return;
        std::printf("Shuffle seed %d (iteration %d): replay with --gtest_shuffle --gtest_random_seed=%d\n",
                    unitTest.random_seed(), iteration, unitTest.random_seed());
        std::fflush(stdout);
    }
};

// Installed before main() runs: the test programs use GoogleTest's own main.
const bool kInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ShuffleSeedPrinter);
    return true;
}();

}  // namespace
