// The FFT filter in the running processing chain: a bandpass set in the settings filters the
// chain's samples as its curve says, a decimating filter hands on fewer samples at the lower
// rate, and the first filter's plug-in sees the left-channel tap points under their own codes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/fft_filter_setup.h"
#include "engine/processing_chain.h"
#include "engine_test_support.h"

namespace fft_filter_chain_test {

namespace {

using engine_test::EngineTest;

constexpr int kN = 1024;
constexpr double kRate = 48000.0;

class FftFilterInChain : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        UConfig.ChainBothChannels = 0;
        UConfig.ADC_Channels = 1;
        UConfig.StartDigitalFilter = 1;
        UConfig.DigitalFilterBypass = 0;
        UConfig.SrCalEnabled = 0;
        UConfig.FoCalEnabled = 0;
        T_FftFilterConfig& f = UConfig.FftFilters.Filter[0];
        f.FftSame4All = 0;
        f.FftFilterResponse[0] = '\0';
        f.FftFilterPlugin[0] = '\0';
        f.FilterFftSize = 4096;
        f.FftFilterType = 3;  // bandpass
        f.FftFilterFC = 3000.0;
        f.FftFilterBW = 2000.0;
        f.FftFilterSW = 200.0;
        f.FftFilterOptions = 0;
        f.DecimateOutputSRateBy = 1;
    }
    void TearDown() override
    {
        FFTFILT_CloseAll();
        EngineTest::TearDown();
    }
    // Runs `chunks` chunks of the signal through the chain; returns what came out at L4.
    std::vector<float> RunTones(int chunks, const std::vector<double>& tones)
    {
        std::vector<float> out;
        for (int c = 0; c < chunks; ++c) {
            for (int i = 0; i < kN; ++i) {
                const double t = (static_cast<double>(c) * kN + i) / kRate;
                double v = 0.0;
                for (double hz : tones) v += 0.1 * std::cos(2.0 * M_PI * hz * t);
                SndChunks[SND_L0][i] = static_cast<float>(v);
            }
            T_ChunkInfo ci = engine_test::Chunk(kN, kRate, 1.7e9L + static_cast<long double>(c) * kN / kRate);
            ci.TotalSampleCounter = static_cast<int64_t>(c) * kN;
            EXPECT_EQ(SOUND_RunProcessingChain(kN, &ci), 1);
            out.insert(out.end(), SndChunks[SND_L4], SndChunks[SND_L4] + ci.NrOfSamplePoints);
            lastChunk = ci;
        }
        return out;
    }
    static double Amplitude(const std::vector<float>& x, int start, int n, double hz, double rate)
    {
        std::complex<double> sum = 0.0;
        for (int j = 0; j < n; ++j) sum += static_cast<double>(x[start + j]) * std::polar(1.0, -2.0 * M_PI * hz * j / rate);
        return 2.0 * std::abs(sum) / n;
    }
    T_ChunkInfo lastChunk{};
};

TEST_F(FftFilterInChain, ABandpassFromTheSettingsFiltersTheChain)
{
    FFTFILT_ApplyConfig();
    ASSERT_EQ(FftFilters[0].IsReady(), 1);
    ASSERT_EQ(FftFilters[0].GetFftSize(), 4096);
    // Whole cycles in 4096 samples: 11.71875 Hz per bin.
    const double pass = 256 * 11.71875, below = 64 * 11.71875, above = 512 * 11.71875;
    const std::vector<float> out = RunTones(24, {pass, below, above});
    const int start = 16 * kN;
    EXPECT_NEAR(Amplitude(out, start, 4096, pass, kRate), 0.1, 0.002);
    EXPECT_LT(Amplitude(out, start, 4096, below, kRate), 1e-4);
    EXPECT_LT(Amplitude(out, start, 4096, above, kRate), 1e-4);
    // The chunk's time is that of the output: the input time less N / rate.
    EXPECT_NEAR(static_cast<double>(lastChunk.UnixTime), 1.7e9 + (23.0 * kN - 4096) / kRate, 1e-6);
}

TEST_F(FftFilterInChain, ADecimatingFilterHandsOnFewerSamplesAtTheLowerRate)
{
    UConfig.FftFilters.Filter[0].DecimateOutputSRateBy = 4;
    FFTFILT_ApplyConfig();
    ASSERT_EQ(FftFilters[0].Decimation, 4);
    const double pass = 256 * 11.71875;
    const std::vector<float> out = RunTones(24, {pass});
    EXPECT_EQ(lastChunk.NrOfSamplePoints, kN / 4);
    EXPECT_DOUBLE_EQ(lastChunk.PrecSamplingRate, kRate / 4);
    EXPECT_EQ(out.size(), static_cast<size_t>(24 * kN / 4));
    EXPECT_NEAR(Amplitude(out, 4 * kN, 1024, pass, kRate / 4), 0.1, 0.002);
}

// The first filter's plug-in gets every chunk of the left-channel tap points L1 to L5, each under
// its own position code (11 to 15), in the order the chain passes them.
TEST_F(FftFilterInChain, ThePluginSeesEachLeftTapPointUnderItsOwnCode)
{
    const std::string plugin = std::string(TELVORO_BINARY_DIR) + "/tests/fftf_plugins/libfftf_plugin_good.so";
    T_FftFilterConfig& f = UConfig.FftFilters.Filter[0];
    std::snprintf(f.FftFilterPlugin, sizeof f.FftFilterPlugin, "%s", plugin.c_str());
    FFTFILT_ApplyConfig();
    ASSERT_EQ(FftFilters[0].IsPluginLoaded(), 1);
    void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto log = reinterpret_cast<const char* (*)()>(dlsym(library, "FFPTest_Log"));
    auto clear = reinterpret_cast<void (*)()>(dlsym(library, "FFPTest_ClearLog"));
    ASSERT_NE(log, nullptr);
    ASSERT_NE(clear, nullptr);
    clear();
    RunTones(1, {1000.0});
    // The log also holds the filter's own block calls; the tap points' calls are those with a
    // two-digit code.
    std::string taps;
    const std::string seen = log();
    dlclose(library);
    for (size_t at = seen.find("td2(1"); at != std::string::npos; at = seen.find("td2(1", at + 1)) {
        if (seen[at + 5] != ',') taps += seen.substr(at, seen.find(' ', at) + 1 - at);
    }
    EXPECT_EQ(taps, "td2(11,1024) td2(12,1024) td2(13,1024) td2(14,1024) td2(15,1024) ") << seen;
}

}  // namespace

}  // namespace fft_filter_chain_test
