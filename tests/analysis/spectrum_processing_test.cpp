// FFT timing, Gaussian smoothing, channel ratios, level ranges and the correlogram.
#include "analysis/spectrum_processing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/display_test_support.h"
#include "dsp/cross_correlator.h"
#include "dsp/fft_wrappers.h"

namespace spectrum_processing_test {

namespace {

using display_test::SetPlainDisplay;

// These tests feed small hand-computed inputs to the spectrum helpers and compare exact or
// near-exact results. The settings live in the global UConfig, which D() exposes by reference, so
// SetUp prepares the display again before each test. The correlator is global too, and its buffers
// are released after each test.
class SpectrumProcessing : public testing::Test {
  protected:
    void SetUp() override { SetPlainDisplay(); }
    void TearDown() override { Correlator.FreeBuffers(); }
    T_DisplayConfig& D() { return UConfig.Display[0]; }
};

TEST_F(SpectrumProcessing, FftTiming)
{
    struct Case {
        double interval;
        int autoSpeed, overlap, averaging, window, complex;
        double wantLine;
        int32_t wantFfts, wantHop;
    };
    // 8192 points at 8000 Hz: one FFT lasts 1.024 s.
    const Case cases[] = {
        {0.1, 0, 0, 0, 0, 0, 0.1, 1, 800},
        {0.0, 0, 0, 0, 0, 0, 0.001, 1, 8},           // at least 1 ms
        {0.1, 1, 2, 0, 0, 0, 1.024 * 0.25, 1, 2048},  // automatic, 75 % overlap
        {4.096, 0, 0, 1, 1, 0, 4.096, 8, 4096},       // 2 x 4.096 / 1.024 = 8 FFTs per line
        {4.096, 0, 0, 1, 0, 1, 4.096, 4, 8192},       // no window: halved; complex doubles values
    };
    // Each case sets all six inputs, so none inherits a value from the case before. The FFT size
    // and sample rate are not set here and come from SetUp.
    for (const Case& c : cases) {
        D().WaterScrollInterval = c.interval;
        D().AutoScrollSpeed = c.autoSpeed;
        D().AutoScrollOverlap = c.overlap;
        D().WaterfallAveraging = c.averaging;
        UConfig.Analyser[0].Channel[0].WindowFunc = c.window;
        UConfig.Analyser[0].Channel[0].ComplexFFT = c.complex;
        T_SPECDISP_FFT_TIMING t;
        SPECDISP_CalcFftTiming(&UConfig.Analyser[0], &D(), &t);
        EXPECT_NEAR(t.LineInterval, c.wantLine, 1e-12) << c.interval;
        EXPECT_EQ(t.FftsPerLine, c.wantFfts) << c.interval;
        EXPECT_EQ(t.SamplesPerHop, c.wantHop) << c.interval;
        // A complex sample is two values: the last case hops 32768 / 4 = 8192 samples, which is
        // 16384 input values.
        EXPECT_EQ(t.InputValuesPerHop, c.wantHop * (c.complex ? 2 : 1));
        EXPECT_EQ(t.ActiveChannels, 1);
        EXPECT_DOUBLE_EQ(t.FftDuration, 1.024);
    }
}

TEST_F(SpectrumProcessing, GaussianSmoothingAndRatios)
{
    std::vector<float> v = {0, 0, 10, 0, 0};
    SPECDISP_GaussSmooth(v.data(), 5, 1);
    // With width 1 each neighbour weighs exp(-4), about 0.0183. Dividing by the sum 1.0366
    // preserves the total: the 10 becomes about 9.647 with 0.177 on either side.
    const double side = std::exp(-4.0), sum = 1.0 + 2.0 * side;
    EXPECT_NEAR(v[2], 10.0 / sum, 1e-5);
    EXPECT_NEAR(v[1], 10.0 * side / sum, 1e-5);
    EXPECT_NEAR(v[0], 0.0, 1e-7);
    std::vector<float> same = {1, 2, 3};
    SPECDISP_GaussSmooth(same.data(), 3, 3);  // w >= count: unchanged
    EXPECT_EQ(same[1], 2.0f);

    std::vector<float> a = {4, 6, 1}, b = {2, 0, 4};
    SPECDISP_DivideArrays(1, a.data(), b.data(), 3);
    EXPECT_EQ(a[0], 2.0f);
    // 6 / 0 gives the fixed value 1e10 instead of infinity.
    EXPECT_EQ(a[1], 1e10f);
    EXPECT_EQ(a[2], 0.25f);
    double lo = 0, hi = 0;
    const float levels[] = {-16384, 8192, 100};
    // The extremes are divided by the given full scale: -16384 / 32768 = -0.5 and 8192 / 32768 =
    // 0.25.
    SPECDISP_GetMinMax(levels, 3, 32768.0, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, -0.5);
    EXPECT_DOUBLE_EQ(hi, 0.25);
}

TEST_F(SpectrumProcessing, CorrelogramOfIdenticalChannelsPeaksAtLagZero)
{
    // The analyser hands over complex bins: those of 256 samples' real FFT, bins 0..127.
    std::vector<float> re(256), im(256, 0.0f);
    // The quadratic phase spreads the energy over many bins. A steady sine would correlate again
    // at every period, leaving no single clear peak.
    for (size_t i = 0; i < re.size(); ++i) re[i] = static_cast<float>(1000.0 * std::sin(0.37 * i * i));
    DSP_RealFFT(256, re.data(), im.data());
    std::vector<float> x;
    for (size_t k = 0; k < 128; ++k) {
        x.push_back(re[k]);
        x.push_back(im[k]);
    }
    T_ChunkInfo info{};
    info.PrecSamplingRate = 8000.0;
    // The 16 bins differ from the result's 257 on purpose: the call has to resize the spectrum, so
    // c is read only afterwards.
    CorrelogramSpectrum = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 16);
    ASSERT_TRUE(SPECDISP_ComputeCorrelogram(x.data(), x.data(), &info, 128, &CorrelogramSpectrum));
    const T_SPECTRUM* c = CorrelogramSpectrum;
    ASSERT_EQ(c->iNrOfBins, 257);  // lags -128..128
    // The frequency fields hold seconds here: bin j is lag (j - 128) / 8000 s, starting at -16 ms.
    EXPECT_DOUBLE_EQ(c->dblBinWidth_Hz, 1.0 / 8000.0);
    EXPECT_DOUBLE_EQ(c->dblFreqOffset_Hz, -128.0 / 8000.0);
    const float* v = SpectrumFloats(c);
    int best = 0;
    for (int j = 1; j < c->iNrOfBins; ++j) best = v[j] > v[best] ? j : best;
    EXPECT_EQ(best, 128);  // bin -min = lag 0
    EXPECT_EQ(v[256], 0.0f);  // the highest lag lies beyond the transform's values
    EXPECT_FALSE(SPECDISP_ComputeCorrelogram(x.data(), nullptr, &info, 32, &CorrelogramSpectrum));
    DeleteSpectrum(&CorrelogramSpectrum);
}

}  // namespace

}  // namespace spectrum_processing_test
