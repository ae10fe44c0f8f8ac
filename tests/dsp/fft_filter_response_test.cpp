// The reset of an FFT filter's response record to its default pass response.
#include "dsp/fft_filter_response.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "config/user_config.h"

namespace fft_filter_response_test {

namespace {

constexpr int kMaxPoints = FFTFILT_MAX_RESPONSE_POINTS;

// Clears the user configuration before and after each test, so that a filter size set in one test
// does not reach the next.
class FftFilterResponseReset : public testing::Test {
  protected:
    void SetUp() override
    {
        CFG_ClearUserConfig();
        // Leftovers everywhere, so that the reset must clear them.
        std::memset(record_.get(), 0x5A, sizeof *record_);
    }
    void TearDown() override { CFG_ClearUserConfig(); }

    // Too large for the stack.
    std::unique_ptr<T_FftFilterResponse> record_ = std::make_unique<T_FftFilterResponse>();
};

TEST_F(FftFilterResponseReset, PassesTheLowestEighthForTheFiltersFftSize)
{
    // The two filters get different sizes, so a reset that read the settings of the wrong filter
    // would give 64 instead of 1024.
    UConfig.FftFilters.Filter[1].FilterFftSize = 1024;
    UConfig.FftFilters.Filter[0].FilterFftSize = 64;
    FFTFILT_InitResponse(record_.get(), 1, UConfig.FftFilters);
    const T_FftFilterResponse& r = *record_;
    EXPECT_EQ(r.FftSize, 1024);
    // The count is the FFT size plus one, not half of it plus one.
    EXPECT_EQ(r.NumPoints, 1025);
    EXPECT_EQ(r.ChangeCount, 0);
    EXPECT_EQ(r.FilterType, 0);
    EXPECT_EQ(r.Options, 0u);
    EXPECT_EQ(r.CenterFreq, 0.0);
    EXPECT_EQ(r.InvertTo, 0.0);
    // 1025 / 8 = 128 points pass.
    for (int i = 0; i < kMaxPoints; ++i) {
        ASSERT_EQ(r.ResponseRe[i], i < 128 ? 1.0f : 0.0f) << i;
        ASSERT_EQ(r.ResponseIm[i], 0.0f) << i;
        ASSERT_EQ(r.LimiterThrsh[i], 1.0f) << i;
    }
}

// The count is FFT size + 1, kept between 0 and the curve length: 131072 just fits with 131073,
// and -7 gives 0 instead of -6. The largest 32-bit value is included because adding one to it
// would overflow.
TEST_F(FftFilterResponseReset, PointCountStaysWithinTheCurves)
{
    struct Case {
        int32_t fftSize;
        int32_t points;
    };
    const Case cases[] = {
        {131072, kMaxPoints}, {262144, kMaxPoints}, {2147483647, kMaxPoints}, {0, 1}, {-7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fftSize);
        UConfig.FftFilters.Filter[0].FilterFftSize = c.fftSize;
        FFTFILT_InitResponse(record_.get(), 0, UConfig.FftFilters);
        EXPECT_EQ(record_->FftSize, c.fftSize);
        EXPECT_EQ(record_->NumPoints, c.points);
        // The first point after the passed eighth must be 0. For 1 or 0 points the index is 0, so
        // nothing passes at all.
        EXPECT_EQ(record_->ResponseRe[c.points / 8], 0.0f);
    }
}

TEST_F(FftFilterResponseReset, OtherFilterIndexesChangeNothing)
{
    // Filter 0 has a valid size, so an index wrongly mapped to it would alter the record and show
    // in the comparison.
    UConfig.FftFilters.Filter[0].FilterFftSize = 1024;
    const auto before = std::make_unique<T_FftFilterResponse>(*record_);
    for (int k : {-1, 2, 100}) {
        FFTFILT_InitResponse(record_.get(), k, UConfig.FftFilters);
        EXPECT_EQ(std::memcmp(before.get(), record_.get(), sizeof *record_), 0) << k;
    }
    FFTFILT_InitResponse(nullptr, 0, UConfig.FftFilters);  // no record, no crash
}

}  // namespace

}  // namespace fft_filter_response_test
