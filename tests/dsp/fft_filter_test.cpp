// The FFT filter's block processing: measured responses of running filters, the all-pass
// delay, real and complex input and output, output decimation, time stamps, pass-through, and
// rebuilding while the sound thread filters.
#include "dsp/fft_filter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <functional>
#include <thread>
#include <vector>

#include "util/error_history.h"

namespace fft_filter_test {

namespace {

constexpr double kRate = 48000.0;
// A present-day Unix time. A double resolves about 2.4e-7 s at this size, which is why most time
// checks below allow 1e-6.
constexpr double kStartTime = 1.7e9;

using Signal = std::function<std::complex<double>(int64_t)>;

// `chunks` holds each chunk's info as the filter left it, so its sample count is that of the
// output, which is smaller than the input's when decimating.
struct Output {
    std::vector<float> re, im;
    std::vector<T_ChunkInfo> chunks;
};

// The time is worked out from counter and rate, so consecutive chunks of one rate join without a
// gap. The rate is a parameter so that a test can pass a wrong or an unusable one.
T_ChunkInfo MakeChunk(int64_t counter, int n, double rate)
{
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.NrOfSamplePoints = n;
    ci.TotalSampleCounter = counter;
    ci.PrecSamplingRate = rate;
    ci.UnixTime = kStartTime + static_cast<double>(counter) / rate;
    ci.ValidityFlags = CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_VALID_DATE | CHUNK_INFO_TIME_OK;
    return ci;
}

// Feeds `total` samples of the signal in chunks of `chunk` samples.
Output Filter(CFftFilter& f, const Signal& s, int total, bool complexIn, bool complexOut, int chunk = 512)
{
    Output out;
    // Output buffers of the input's size suffice, since decimation can only lower the number of
    // values.
    std::vector<float> re(chunk), im(chunk), ore(chunk), oim(chunk);
    // Whole chunks are fed, so more than `total` samples can go in: 8192 in chunks of 300 become
    // 28 chunks, or 8400 samples.
    for (int64_t pos = 0; pos < total; pos += chunk) {
        for (int i = 0; i < chunk; ++i) {
            const std::complex<double> v = s(pos + i);
            re[i] = static_cast<float>(v.real());
            im[i] = static_cast<float>(v.imag());
        }
        T_ChunkInfo ci = MakeChunk(pos, chunk, kRate);
        // Null Q pointers tell the filter that input or output is real. The call also rewrites
        // `ci`, whose sample count is then the number of output values to keep.
        EXPECT_EQ(f.ProcessSamples(re.data(), complexIn ? im.data() : nullptr, ore.data(),
                                   complexOut ? oim.data() : nullptr, &ci),
                  1);
        out.re.insert(out.re.end(), ore.begin(), ore.begin() + ci.NrOfSamplePoints);
        if (complexOut) out.im.insert(out.im.end(), oim.begin(), oim.begin() + ci.NrOfSamplePoints);
        out.chunks.push_back(ci);
    }
    return out;
}

// Amplitude of the component at frequency hz in n samples from `start` (real or complex).
std::complex<double> Dft(const std::vector<float>& re, const std::vector<float>* im, int start, int n, double hz,
                         double rate)
{
    std::complex<double> sum = 0.0;
    for (int j = 0; j < n; ++j) {
        const std::complex<double> x(re[start + j], im != nullptr ? (*im)[start + j] : 0.0);
        // The phase counts from sample 0 of the whole output, not from the window's start, so
        // results can be compared with the input's phase. A real cosine of amplitude A gives A /
        // 2, as its other half lies at -hz.
        sum += x * std::polar(1.0, -2.0 * M_PI * hz * (start + j) / rate);
    }
    return sum / static_cast<double>(n);
}

// With n = 4096 a bin is 11.71875 Hz wide. Tones placed on bin centres complete whole cycles in n
// samples, so the Dft over n samples separates them without leakage.
double BinHz(int bin, int n)
{
    return bin * kRate / n;
}

// Each test starts with a filter that knows its sample rate but has no response yet, and is
// therefore not ready.
class FftFilterBlocks : public testing::Test {
  protected:
    void SetUp() override
    {
        filter_ = std::make_unique<CFftFilter>();
        filter_->SetSampleRate(kRate);
    }
    std::unique_ptr<CFftFilter> filter_;
};

// A curve of `points` values: 1 on [passFrom, passTo), else 0, with a linear slope of
// `slope` points at each edge.
std::vector<float> Curve(int points, int passFrom, int passTo, int slope, bool reject = false)
{
    std::vector<float> c(points);
    for (int i = 0; i < points; ++i) {
        double v = (i >= passFrom && i < passTo) ? 1.0 : 0.0;
        // The slope is centred on the edge, which has the value 0.5. With passFrom 200 and slope
        // 20, point 190 is 0.25 and point 210 is 0.75. An edge at 0 gets a slope as well: point 0
        // is 0.5 and full gain starts at 20.
        if (std::abs(i - passFrom) < slope) v = 0.5 + 0.5 * (i - passFrom) / slope;
        if (std::abs(i - passTo) < slope) v = 0.5 - 0.5 * (i - passTo) / slope;
        c[i] = static_cast<float>(reject ? 1.0 - v : v);
    }
    return c;
}

TEST_F(FftFilterBlocks, MeasuredResponseOfRunningFiltersMatchesTheCurve)
{
    constexpr int N = 4096;
    struct Case {
        const char* name;
        std::vector<float> curve;
    };
    const Case cases[] = {
        {"lowpass", Curve(N / 2 + 1, 0, 300, 20)},
        {"bandpass", Curve(N / 2 + 1, 200, 500, 20)},
        {"band reject", Curve(N / 2 + 1, 200, 500, 20, true)},
    };
    // Tones in the passband, in the stopband and on the slopes: for the bandpass, bins 195, 200
    // and 205 expect 0.375, 0.5 and 0.625.
    const int tones[] = {50, 150, 195, 200, 205, 260, 300, 350, 450, 495, 500, 505, 700, 1500};
    const Signal signal = [&](int64_t t) {
        double v = 0.0;
        // The phase of k radians differs from tone to tone, so the peaks do not coincide. Fourteen
        // tones of 0.05 stay within 0.7.
        for (int k : tones) v += 0.05 * std::cos(2.0 * M_PI * BinHz(k, N) * t / kRate + k);
        return std::complex<double>(v, 0.0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filter_ = std::make_unique<CFftFilter>();
        filter_->SetSampleRate(kRate);
        ASSERT_EQ(filter_->SetResponse(c.curve.data(), N / 2 + 1), 1);
        ASSERT_EQ(filter_->GetFftSize(), N);
        const Output out = Filter(*filter_, signal, 6 * N, false, false);
        for (int k : tones) {
            // The output lags by N samples: compare with the input N samples earlier.
            const std::complex<double> y = Dft(out.re, nullptr, 4 * N, N, BinHz(k, N), kRate);
            // 0.025 is half the tone's amplitude, as Dft sees one side of a real signal. The
            // second factor is the phase lag of N samples.
            const std::complex<double> x = 0.025 * std::polar(1.0, static_cast<double>(k)) *
                                           std::polar(1.0, -2.0 * M_PI * BinHz(k, N) * N / kRate);
            const double expected = c.curve[k];
            EXPECT_NEAR(std::abs(y) / 0.025, expected, 0.02) << "bin " << k;
            // The phase is checked where enough signal passes; at a gain near 0 the angle would be
            // that of rounding noise.
            if (expected > 0.5) {
                EXPECT_NEAR(std::arg(y / x), 0.0, 0.02) << "bin " << k;
            }
        }
    }
}

TEST_F(FftFilterBlocks, AllOnesReturnsTheInputDelayedByN)
{
    constexpr int N = 1024;
    struct Case {
        bool complexIn, complexOut;
    };
    const Case cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "complex in " << c.complexIn << " out " << c.complexOut);
        filter_ = std::make_unique<CFftFilter>();
        filter_->SetSampleRate(kRate);
        uint32_t options = (c.complexIn ? FFTF_OPT_IQ_INPUT : 0u) | (c.complexOut ? FFTF_OPT_IQ_OUTPUT : 0u);
        filter_->SetOptions(options);
        // The response spans negative and positive frequencies, N points, as soon as either side
        // is complex. A purely real filter needs N/2 + 1.
        const int points = (c.complexIn || c.complexOut) ? N : N / 2 + 1;
        const std::vector<float> ones(points, 1.0f);
        ASSERT_EQ(filter_->SetResponse(ones.data(), points), 1);
        ASSERT_EQ(filter_->GetFftSize(), N);
        // Noise-like input: the sum of many incommensurate tones.
        const Signal s = [&](int64_t t) {
            std::complex<double> v = 0.0;
            // Frequencies from about -5689 to 6141 Hz, off the bin centres, so errors at block
            // joints or on the negative side cannot cancel out. The real case uses just the real
            // part.
            for (int k = 1; k < 40; ++k) v += std::polar(0.02, 0.37 * k * k + 2.0 * M_PI * (k * 311.3 - 6000.0) * t / kRate);
            return c.complexIn ? v : std::complex<double>(v.real(), 0.0);
        };
        // 300 does not divide N, so blocks begin and end inside chunks and the buffering between
        // calls is tested too.
        const Output out = Filter(*filter_, s, 8 * N, c.complexIn, c.complexOut, 300);
        for (int i = 0; i < N; ++i) {
            ASSERT_NEAR(out.re[i], 0.0f, 1e-6) << i;  // the first N values: nothing yet
            if (c.complexOut) {
                ASSERT_NEAR(out.im[i], 0.0f, 1e-6) << i;
            }
        }
        for (int i = N; i < 8 * N - 300; ++i) {
            const std::complex<double> x = s(i - N);
            ASSERT_NEAR(out.re[i], x.real(), 5e-5) << i;
            if (c.complexOut) {
                ASSERT_NEAR(out.im[i], x.imag(), 5e-5) << i;
            }
        }
    }
}

TEST_F(FftFilterBlocks, RealInputWithComplexOutputIsOneSided)
{
    constexpr int N = 2048;
    filter_->SetOptions(FFTF_OPT_IQ_OUTPUT);
    const std::vector<float> ones(N, 1.0f);
    ASSERT_EQ(filter_->SetResponse(ones.data(), N), 1);
    // Bin 100 of 2048 is 2343.75 Hz, a period of 20.48 samples.
    const double hz = BinHz(100, N);
    const Output out = Filter(*filter_, [&](int64_t t) { return std::complex<double>(std::cos(2 * M_PI * hz * t / kRate), 0); },
                           6 * N, false, true);
    const double positive = std::abs(Dft(out.re, &out.im, 3 * N, N, hz, kRate));
    const double negative = std::abs(Dft(out.re, &out.im, 3 * N, N, -hz, kRate));
    // A real cosine has 0.5 at each of +hz and -hz. The filter drops the negative half and doubles
    // the positive one, so the real output keeps the input's amplitude.
    EXPECT_NEAR(positive, 1.0, 0.01);
    EXPECT_LT(negative, 1e-4);
    // In phase: the input delayed by N, and its quarter-period-late partner.
    for (int i = 2 * N; i < 6 * N - 512; i += 37) {
        ASSERT_NEAR(out.re[i], std::cos(2 * M_PI * hz * (i - N) / kRate), 1e-4) << i;
        ASSERT_NEAR(out.im[i], std::sin(2 * M_PI * hz * (i - N) / kRate), 1e-4) << i;
    }
    // The chunk is marked I/Q.
    EXPECT_NE(out.chunks.back().InfoFlags & CHUNK_INFO_IQ_SAMPLES, 0u);
}

TEST_F(FftFilterBlocks, RejectingNegativeFrequenciesOfAComplexInput)
{
    constexpr int N = 1024;
    filter_->SetOptions(FFTF_OPT_IQ_INPUT | FFTF_OPT_IQ_OUTPUT | FFTF_OPT_REJECT_NEGATIVE);
    const std::vector<float> ones(N, 1.0f);
    ASSERT_EQ(filter_->SetResponse(ones.data(), N), 1);
    // The two tones lie at different distances from 0 Hz, so an image of one cannot be mistaken
    // for the other.
    const double up = BinHz(60, N), down = -BinHz(130, N);
    const Output out = Filter(*filter_, [&](int64_t t) {
        return std::polar(0.5, 2 * M_PI * up * t / kRate) + std::polar(0.5, 2 * M_PI * down * t / kRate);
    }, 6 * N, true, true);
    // With complex input the positive side is not doubled: 0.5 goes in and 0.5 comes out.
    EXPECT_NEAR(std::abs(Dft(out.re, &out.im, 3 * N, N, up, kRate)), 0.5, 0.005);
    EXPECT_LT(std::abs(Dft(out.re, &out.im, 3 * N, N, down, kRate)), 1e-4);
}

TEST_F(FftFilterBlocks, AShortResponseLeavesTheBinsAboveItUnfiltered)
{
    constexpr int N = 1024;
    // A real filter: the 64 zeros cover bins 0..63 only.
    std::vector<float> curve(N, 1.0f);
    ASSERT_EQ(filter_->SetResponse(curve.data(), N / 2 + 1), 1);
    // Shortened by hand after SetResponse, because passing 64 points there would also choose a
    // smaller FFT. Bin 20 is then inside the zeros and bin 200 beyond them.
    filter_->RespLen = 64;
    for (int i = 0; i < 64; ++i) filter_->RespRe[i] = 0.0f;
    const double low = BinHz(20, N), high = BinHz(200, N);
    Output out = Filter(*filter_, [&](int64_t t) {
        return std::complex<double>(0.6 * std::cos(2 * M_PI * low * t / kRate) + 0.6 * std::cos(2 * M_PI * high * t / kRate), 0);
    }, 6 * N, false, false);
    EXPECT_LT(std::abs(Dft(out.re, nullptr, 3 * N, N, low, kRate)), 1e-4);
    EXPECT_NEAR(std::abs(Dft(out.re, nullptr, 3 * N, N, high, kRate)), 0.3, 0.003);

    // With I/Q output it is applied from the middle bin (0 Hz) upward.
    CFftFilter iq;
    iq.SetSampleRate(kRate);
    iq.SetOptions(FFTF_OPT_IQ_INPUT | FFTF_OPT_IQ_OUTPUT);
    ASSERT_EQ(iq.SetResponse(curve.data(), N), 1);
    // The 64 zeros now cover bins 512..575, that is 0 Hz to just below 3000 Hz. The tone at bin
    // -20 lies below them and must pass as freely as the one at 200.
    iq.RespLen = 64;
    for (int i = 0; i < 64; ++i) iq.RespRe[i] = 0.0f;
    const double inside = BinHz(20, N), below = -BinHz(20, N), above = BinHz(200, N);
    out = Filter(iq, [&](int64_t t) {
        return std::polar(0.3, 2 * M_PI * inside * t / kRate) + std::polar(0.3, 2 * M_PI * below * t / kRate) +
               std::polar(0.3, 2 * M_PI * above * t / kRate);
    }, 6 * N, true, true);
    EXPECT_LT(std::abs(Dft(out.re, &out.im, 3 * N, N, inside, kRate)), 1e-4);
    EXPECT_NEAR(std::abs(Dft(out.re, &out.im, 3 * N, N, below, kRate)), 0.3, 0.003);
    EXPECT_NEAR(std::abs(Dft(out.re, &out.im, 3 * N, N, above, kRate)), 0.3, 0.003);
}

TEST_F(FftFilterBlocks, DecimationGivesOneValueInDAtTheLowerRate)
{
    constexpr int N = 4096;
    // The slope ends at bin 216, about 2531 Hz, well under the 6000 Hz that a rate of 12000 Hz can
    // carry, so nothing folds back.
    const std::vector<float> curve = Curve(N / 2 + 1, 0, 200, 16);  // below rate/8
    ASSERT_EQ(filter_->SetDecimation(4), 4);
    // A factor of 3 is not accepted and puts the filter back to 1, so 4 has to be set again
    // afterwards.
    EXPECT_EQ(filter_->SetDecimation(3), 1);
    ASSERT_EQ(filter_->SetDecimation(4), 4);
    EXPECT_DOUBLE_EQ(filter_->GetOutputSampleRate(), kRate / 4);
    ASSERT_EQ(filter_->SetResponse(curve.data(), N / 2 + 1), 1);
    const double hz = BinHz(100, N);
    const Output out = Filter(*filter_, [&](int64_t t) { return std::complex<double>(0.5 * std::cos(2 * M_PI * hz * t / kRate), 0); },
                           8 * N, false, false, 500);
    int64_t delivered = 0;
    for (const T_ChunkInfo& ci : out.chunks) {
        EXPECT_DOUBLE_EQ(ci.PrecSamplingRate, kRate / 4);
        EXPECT_EQ(ci.NrOfSamplePoints, 125);  // 500 in, one in four out
        // The counter counts output samples, so each chunk begins where the one before ended.
        EXPECT_EQ(ci.TotalSampleCounter, delivered);
        delivered += ci.NrOfSamplePoints;
    }
    ASSERT_EQ(static_cast<int64_t>(out.re.size()), delivered);
    // The tone at the lower rate, delayed by N input samples (N/4 output samples).
    const int start = 3 * N / 4;
    const std::complex<double> y = Dft(out.re, nullptr, start, N / 4, hz, kRate / 4);
    EXPECT_NEAR(std::abs(y), 0.25, 0.005);
    // Output value j is the input at 4j - N.
    // (from the first block on that never saw the tone's onset)
    for (int j = N / 2; j < static_cast<int>(out.re.size()); j += 97) {
        ASSERT_NEAR(out.re[j], 0.5 * std::cos(2 * M_PI * hz * (4.0 * j - N) / kRate), 2e-3) << j;
    }
    // Each chunk's time is that of its first output value: input sample 4j - N.
    int64_t j = 0;
    for (const T_ChunkInfo& ci : out.chunks) {
        // The second chunk starts at output value 125, input sample 500 - 4096 = -3596, which is
        // 74.9 ms before the start time.
        EXPECT_NEAR(static_cast<double>(ci.UnixTime), kStartTime + (4.0 * j - N) / kRate, 1e-6);
        j += ci.NrOfSamplePoints;
    }
}

TEST_F(FftFilterBlocks, OutputTimeIsTheInputTimeMinusTheDelay)
{
    constexpr int N = 2048;
    const std::vector<float> ones(N / 2 + 1, 1.0f);
    ASSERT_EQ(filter_->SetResponse(ones.data(), N / 2 + 1), 1);
    // Silence is enough here, since just the chunk infos are examined.
    const Output out = Filter(*filter_, [](int64_t) { return std::complex<double>(0, 0); }, 10 * N, false, false, 256);
    for (size_t c = 0; c < out.chunks.size(); ++c) {
        const T_ChunkInfo& ci = out.chunks[c];
        // The first chunk is stamped 2048 / 48000 = 42.7 ms before its input. This also has to
        // hold for the first 8 chunks, when no input as old as the delay has been seen.
        ASSERT_NEAR(static_cast<double>(ci.UnixTime), kStartTime + (256.0 * c - N) / kRate, 1e-6) << c;
        ASSERT_EQ(ci.NrOfSamplePoints, 256);
        ASSERT_DOUBLE_EQ(ci.PrecSamplingRate, kRate);
    }
    EXPECT_DOUBLE_EQ(filter_->FftDelay, N / kRate);
}

// The output chunk carries the record of the input sample N samples back, as the input chunks
// said it: a jump of the input's times (a gap in the source) reaches the output N samples
// later, and so do the other fields of the older record.
TEST_F(FftFilterBlocks, OutputCarriesTheRecordOfTheDelayedInput)
{
    constexpr int N = 2048;
    constexpr int kChunk = 256;
    constexpr int kJumpChunk = 20;
    const std::vector<float> ones(N / 2 + 1, 1.0f);
    ASSERT_EQ(filter_->SetResponse(ones.data(), N / 2 + 1), 1);
    // From chunk 20 on the times are 100 s later. N is exactly 8 chunks, so the output must show
    // the jump at chunk 28; merely subtracting the delay from the current time would show it at
    // 20.
    auto inputTime = [](int c) { return kStartTime + c * kChunk / kRate + (c >= kJumpChunk ? 100.0 : 0.0); };
    std::vector<float> buf(kChunk, 0.0f);
    for (int c = 0; c < 40; ++c) {
        T_ChunkInfo ci = MakeChunk(static_cast<int64_t>(c) * kChunk, kChunk, kRate);
        ci.UnixTime = inputTime(c);
        // A different value in each chunk marks which input record the output took over.
        ci.RadioFrequency = 1000.0 + c;
        // Input and output share one buffer, so the filter must have taken in its samples before
        // it writes over them.
        ASSERT_EQ(filter_->ProcessSamples(buf.data(), nullptr, buf.data(), nullptr, &ci), 1);
        const int delayedChunk = c - N / kChunk;
        if (delayedChunk < 0) continue;  // nothing that old was recorded yet
        ASSERT_NEAR(static_cast<double>(ci.UnixTime), inputTime(delayedChunk), 1e-6) << c;
        ASSERT_EQ(ci.RadioFrequency, 1000.0 + delayedChunk) << c;
        ASSERT_EQ(ci.TotalSampleCounter, static_cast<int64_t>(delayedChunk) * kChunk) << c;
        ASSERT_EQ(ci.NrOfSamplePoints, kChunk) << c;
    }
}

TEST_F(FftFilterBlocks, AHistoryEntryOfAnotherRateIsNotUsedForAPreciseTime)
{
    constexpr int N = 1024;
    const std::vector<float> ones(N / 2 + 1, 1.0f);
    ASSERT_EQ(filter_->SetResponse(ones.data(), N / 2 + 1), 1);
    std::vector<float> buf(512, 0.0f);
    // Earlier chunks at a rate 20 % off, then one at the real rate.
    for (int c = 0; c < 8; ++c) {
        // The times in these infos follow the wrong rate of 57600 Hz, so the record N samples back
        // does not fit the last chunk.
        T_ChunkInfo ci = MakeChunk(c * 512, 512, kRate * 1.2);
        filter_->ProcessSamples(buf.data(), nullptr, buf.data(), nullptr, &ci);
    }
    T_ChunkInfo ci = MakeChunk(8 * 512, 512, kRate);
    const double t0 = static_cast<double>(ci.UnixTime);
    ASSERT_EQ(filter_->ProcessSamples(buf.data(), nullptr, buf.data(), nullptr, &ci), 1);
    EXPECT_DOUBLE_EQ(ci.PrecSamplingRate, kRate);
    // The filter must fall back to the current chunk's own time minus the delay, 1024 / 48000 =
    // 21.3 ms.
    EXPECT_NEAR(static_cast<double>(ci.UnixTime), t0 - N / kRate, 1e-9);
}

TEST_F(FftFilterBlocks, BadChunksAndANotReadyFilter)
{
    std::vector<float> in(64, 0.5f), out(64, -7.0f), q(64, -7.0f);
    EXPECT_EQ(filter_->ProcessSamples(in.data(), nullptr, out.data(), nullptr, nullptr), 0);
    T_ChunkInfo ci = MakeChunk(0, 64, 0.5);
    EXPECT_EQ(filter_->ProcessSamples(in.data(), nullptr, out.data(), nullptr, &ci), 0);
    // Every ordered comparison with NaN is false, so a plain test for "too low" would let it
    // through; it needs its own case.
    ci.PrecSamplingRate = std::nan("");
    EXPECT_EQ(filter_->ProcessSamples(in.data(), nullptr, out.data(), nullptr, &ci), 0);
    // A refused chunk leaves the output as it was, unlike the case below, which also returns 0 but
    // delivers samples.
    for (float v : out) ASSERT_EQ(v, -7.0f);
    // Not ready: the input is copied and the Q output zero-filled.
    ci = MakeChunk(0, 64, kRate);
    EXPECT_EQ(filter_->ProcessSamples(in.data(), nullptr, out.data(), q.data(), &ci), 0);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(out[i], 0.5f);
        ASSERT_EQ(q[i], 0.0f);
    }
}

TEST_F(FftFilterBlocks, BinsAndFrequencies)
{
    const std::vector<float> ones(1024, 1.0f);
    filter_->SetOptions(FFTF_OPT_IQ_OUTPUT);
    ASSERT_EQ(filter_->SetResponse(ones.data(), 1024), 1);
    std::vector<float> buf(16, 0.0f), q(16, 0.0f);
    T_ChunkInfo ci = MakeChunk(0, 16, kRate);
    filter_->ProcessSamples(buf.data(), nullptr, buf.data(), q.data(), &ci);  // now a complex filter
    EXPECT_EQ(filter_->GetBinCount(), 1024);
    // Frequencies below the spectrum are held at bin 0.
    EXPECT_EQ(filter_->FreqToBin(-5.0 - kRate), 0);
    // Half the sample rate gives 1024, one past the last of the 1024 bins. A caller that indexes
    // with the result has to allow for this.
    EXPECT_EQ(filter_->FreqToBin(kRate / 2), 1024);
    EXPECT_EQ(filter_->FreqToBin(0.0), 512);
    EXPECT_DOUBLE_EQ(filter_->GetBinWidth(), kRate / 1024);
    CFftFilter real;
    real.SetSampleRate(kRate);
    ASSERT_EQ(real.SetResponse(ones.data(), 513), 1);
    EXPECT_EQ(real.GetBinCount(), 513);
    EXPECT_EQ(real.FreqToBin(-5.0), 0);
    EXPECT_EQ(real.FreqToBin(kRate / 4), 256);
    // A difference keeps its sign and is not held at 0: -6000 Hz at 46.875 Hz per bin are -128.
    EXPECT_EQ(real.FreqDiffToBins(-kRate / 8), -128);
    // The chirp multiplies the response by a quadratic phase.
    CFftFilter chirp;
    chirp.SetSampleRate(kRate);
    chirp.SetOptions(FFTF_OPT_CHIRP);
    ASSERT_EQ(chirp.SetResponse(ones.data(), 513), 1);
    // Point j is turned by 2 * pi * j * j / N, so point 3 gets 9 / 1024 of a full turn.
    const float phi = 2.0f * static_cast<float>(M_PI) * 9.0f / 1024.0f;
    EXPECT_FLOAT_EQ(chirp.RespRe[3], std::cos(phi));
    EXPECT_FLOAT_EQ(chirp.RespIm[3], std::sin(phi));
}

TEST_F(FftFilterBlocks, CorruptedGuardIsReportedWhenTheBuffersAreFreed)
{
    // 129 points give an FFT size of 256, so index 256 is the guard element directly behind the
    // block's values.
    const std::vector<float> ones(129, 1.0f);
    ASSERT_EQ(filter_->SetResponse(ones.data(), 129), 1);
    T_ErrorHistoryEntry e;
    // Empties the error history first, so that the messages collected below come from KillBuffers
    // and not from earlier tests.
    while (DEBUG_ReadErrorHistory(&e) != 0) {
    }
    filter_->BlockRe[256] = 0.0f;
    filter_->BlockIm[256] = 0.0f;
    filter_->KillBuffers();
    EXPECT_EQ(filter_->BlockRe, nullptr);
    EXPECT_EQ(filter_->IsReady(), 0);
    std::vector<std::string> texts;
    while (DEBUG_ReadErrorHistory(&e) != 0) texts.push_back(e.sz511Text);
    bool a = false, b = false;
    for (const std::string& t : texts) {
        a |= t.find("CFftFilter::KillBuffers : Memory corruption [A]") != std::string::npos;
        b |= t.find("CFftFilter::KillBuffers : Memory corruption [B]") != std::string::npos;
    }
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
}

TEST_F(FftFilterBlocks, HooksAreSetOnceAndClearedOnlyByTheirOwner)
{
    const T_FftFilterSpectrumHook one = [](const float*, const float*, int, float) {};
    // Both hooks do nothing and differ just in identity, which is what the filter must compare.
    const T_FftFilterSpectrumHook two = [](const float*, const float*, int, float) {};
    EXPECT_EQ(filter_->SetInputSpectrumHook(one, true), 1);
    // An occupied hook is not replaced: the second owner gets 0 and the first one stays, as its
    // successful removal below shows.
    EXPECT_EQ(filter_->SetInputSpectrumHook(two, true), 0);
    EXPECT_EQ(filter_->SetInputSpectrumHook(two, false), 0);
    EXPECT_EQ(filter_->SetInputSpectrumHook(one, false), 1);
    EXPECT_EQ(filter_->SetOutputSpectrumHook(nullptr, true), 0);
    EXPECT_EQ(filter_->SetOutputSpectrumHook(two, true), 1);
}

// The sound thread filters without pause while the main thread rebuilds the filter with
// other sizes: no block may ever see its buffers freed or resized (AddressSanitizer watches).
TEST_F(FftFilterBlocks, RebuildingWhileTheSoundThreadFilters)
{
    // The longest curve used below; shorter responses take its first points.
    const std::vector<float> ones(4097, 1.0f);
    ASSERT_EQ(filter_->SetResponse(ones.data(), 513), 1);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread sound([&] {
        std::vector<float> buf(256, 0.25f), q(256);
        int64_t counter = 0;
        while (!stop.load()) {
            T_ChunkInfo ci = MakeChunk(counter, 256, kRate);
            counter += 256;
            // Counts just the calls that were really filtered; those that merely copied the input
            // return 0 and do not help the main thread's wait along.
            if (filter_->ProcessSamples(buf.data(), nullptr, buf.data(), q.data(), &ci) == 1) blocks.fetch_add(1);
        }
    });
    for (int round = 0; round < 60; ++round) {
        // Changes between FFT sizes of 8192, 256 and 2048, so the buffers both grow and shrink.
        // Together with the options, limiter and decimation this touches each setting while blocks
        // are running. The wait at the end of a round makes sure that the sound thread has kept
        // filtering in between.
        const int points = (round % 3 == 0) ? 4097 : (round % 3 == 1 ? 129 : 1025);
        ASSERT_EQ(filter_->SetResponse(ones.data(), points), 1);
        filter_->SetOptions(round % 2 == 0 ? FFTF_OPT_AUTO_NOTCH | FFTF_OPT_DENOISER : 0u);
        filter_->SetLimiterCurve(ones.data(), points);
        filter_->SetDecimation(round % 4 == 0 ? 2 : 1);
        while (blocks.load() < round * 4) std::this_thread::yield();
    }
    // Freed while the sound thread is still calling, so the change to a filter that is not ready
    // is tested under load as well.
    filter_->KillBuffers();
    stop.store(true);
    // The thread uses this function's local variables by reference, so it has to end before they
    // go out of scope.
    sound.join();
    EXPECT_GT(blocks.load(), 0);
}

}  // namespace

}  // namespace fft_filter_test
