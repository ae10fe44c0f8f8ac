// An FFT filter block configured by its owner from settings, a response record and an input rate
// handed to it, with nothing of the program around it: its built-in responses filter tones as
// designed, and the record holds the curve it was built from.
#include "dsp/fft_filter_configure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

namespace fft_filter_configure_test {

namespace {

constexpr double kRate = 48000.0;
constexpr int kFftSize = 4096;
constexpr int kChunk = 1024;
constexpr double kBinHz = kRate / kFftSize;  // 11.71875 Hz: tones on bins fill whole cycles

struct Block {
    Block()
    {
        std::memset(all.get(), 0, sizeof *all);
        T_FftFilterConfig& s = all->Filter[0];
        s.FilterFftSize = kFftSize;
        s.DecimateOutputSRateBy = 1;
        FFTFILT_InitResponse(response.get(), 0, *all);
    }
    ~Block() { filter.Close(); }
    // The built-in response of `type` at fc / bw / sw (Hz), as the owner hands it over.
    void Configure(int32_t type, double fc, double bw, double sw, double shift = 0.0)
    {
        T_FftFilterConfig& s = all->Filter[0];
        s.FftFilterType = type;
        s.FftFilterFC = fc;
        s.FftFilterBW = bw;
        s.FftFilterSW = sw;
        s.FftFreqShift = shift;
        T_FftFilterResponse& r = *response;
        r.FftSize = kFftSize;
        r.NumPoints = kFftSize / 2 + 1;
        r.Options = 0;
        r.CenterFreq = fc;
        r.Bandwidth = bw;
        r.SlopeWidth = sw;
        r.FreqShift = shift;
        FFTFILT_ConfigureBlock(filter, 0, s, r, kRate);
    }
    // The filter's output for the sum of the tones (amplitude 0.1 each), `chunks` chunks long.
    std::vector<float> Run(const std::vector<double>& tones, int chunks)
    {
        std::vector<float> in(kChunk), out(kChunk), result;
        for (int c = 0; c < chunks; ++c) {
            for (int i = 0; i < kChunk; ++i) {
                const double t = (static_cast<double>(c) * kChunk + i) / kRate;
                double v = 0.0;
                for (double hz : tones) v += 0.1 * std::cos(2.0 * M_PI * hz * t);
                in[i] = static_cast<float>(v);
            }
            T_ChunkInfo ci;
            ChunkInfo_Init(&ci);
            ci.NrOfSamplePoints = kChunk;
            ci.TotalSampleCounter = static_cast<int64_t>(c) * kChunk;
            ci.PrecSamplingRate = kRate;
            ci.ValidityFlags = CHUNK_INFO_VALID_SAMPLE_RATE;
            EXPECT_EQ(filter.ProcessSamples(in.data(), nullptr, out.data(), nullptr, &ci), 1);
            result.insert(result.end(), out.begin(), out.begin() + ci.NrOfSamplePoints);
        }
        return result;
    }

    CFftFilter filter;
    // Both too large for the stack.
    std::unique_ptr<T_FftFiltersConfig> all = std::make_unique<T_FftFiltersConfig>();
    std::unique_ptr<T_FftFilterResponse> response = std::make_unique<T_FftFilterResponse>();
};

double Amplitude(const std::vector<float>& x, int start, int n, double hz)
{
    std::complex<double> sum = 0.0;
    for (int j = 0; j < n; ++j) sum += static_cast<double>(x[start + j]) * std::polar(1.0, -2.0 * M_PI * hz * j / kRate);
    return 2.0 * std::abs(sum) / n;
}

TEST(FftFilterConfiguredByOwner, BuiltInResponsesPassAndStopTonesAtTheHandedRate)
{
    struct Case {
        const char* name;
        int32_t type;
        double fc, bw;
        int passBin, stopBin;
    };
    const Case cases[] = {
        {"lowpass", CFG_FFTF_TYPE_LOWPASS, 3000.0, 0.0, 128, 512},
        {"highpass", CFG_FFTF_TYPE_HIGHPASS, 3000.0, 0.0, 512, 128},
        {"bandpass", CFG_FFTF_TYPE_BANDPASS, 3000.0, 2000.0, 256, 64},
        {"band reject", CFG_FFTF_TYPE_BANDREJECT, 3000.0, 2000.0, 64, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block b;
        b.Configure(c.type, c.fc, c.bw, 200.0);
        ASSERT_EQ(b.filter.IsReady(), 1);
        EXPECT_EQ(b.filter.GetFftSize(), kFftSize);
        EXPECT_DOUBLE_EQ(b.filter.SampleRate, kRate);
        // The record holds the curve the block filters with.
        EXPECT_EQ(b.response->FilterType, c.type);
        EXPECT_EQ(b.response->ResponseRe[c.passBin], 1.0f);
        EXPECT_EQ(b.response->ResponseRe[c.stopBin], 0.0f);

        const double pass = c.passBin * kBinHz, stop = c.stopBin * kBinHz;
        const std::vector<float> out = b.Run({pass, stop}, 24);
        const int start = 16 * kChunk;
        EXPECT_NEAR(Amplitude(out, start, kFftSize, pass), 0.1, 0.002);
        EXPECT_LT(Amplitude(out, start, kFftSize, stop), 1e-4);
    }
}

TEST(FftFilterConfiguredByOwner, TheHandedShiftMovesTheTone)
{
    // Shifted before filtering (the default), the input moves down by the shift; both the tone
    // and where it lands lie in the passband.
    Block b;
    b.Configure(CFG_FFTF_TYPE_BANDPASS, 3000.0, 2000.0, 200.0, 40 * kBinHz);
    const double tone = 270 * kBinHz;
    const std::vector<float> out = b.Run({tone}, 24);
    const int start = 16 * kChunk;
    EXPECT_NEAR(Amplitude(out, start, kFftSize, tone - 40 * kBinHz), 0.1, 0.002);
    EXPECT_LT(Amplitude(out, start, kFftSize, tone), 1e-4);
}

TEST(FftFilterConfiguredByOwner, AnUnknownRateStillBuildsTheCurveAtFixedFractions)
{
    Block b;
    b.Configure(CFG_FFTF_TYPE_LOWPASS, 3000.0, 0.0, 200.0);
    FFTFILT_ConfigureBlock(b.filter, 0, b.all->Filter[0], *b.response, 0.0);
    // A quarter of the points pass, past a slope of a 64th on either side of the edge.
    const int points = kFftSize / 2 + 1, c = points / 4, s = points / 64;
    EXPECT_EQ(b.response->ResponseRe[c - s - 1], 1.0f);
    EXPECT_EQ(b.response->ResponseRe[c + s + 1], 0.0f);
}

}  // namespace

}  // namespace fft_filter_configure_test
