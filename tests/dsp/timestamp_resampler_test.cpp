// The timestamp-synchronised resampler. Streams of tones are entered and read chunk by chunk
// as the processing chain does; every output value is compared with the input signal at the
// time its chunk info gives it, so the tests check values and time stamps together: tones
// keep frequency and amplitude, aliases and images are measured in dB, output times lie on
// the grid and advance by count / rate, jumps and midnight are handled. Then the lifecycle:
// re-initialisation, refused rates, overwritten output, the hand-over to a re-initialising
// thread, and the debug lines.
#include "dsp/timestamp_resampler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "resampling_test_support.h"
#include "util/date_time.h"

namespace timestamp_resampler_test {

using resampling_test::Db;
using resampling_test::FitTone;
using resampling_test::kPi;

namespace {

constexpr long double kDay = 86400.0L;
constexpr double kGainToleranceDb = 0.15;
constexpr double kMaxValueError = 0.008;  // for tones of amplitude 0.5
constexpr uint32_t kAllTimeFlags = CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_SAMPLE_RATE_OK |
                                   CHUNK_INFO_VALID_DATE | CHUNK_INFO_TIME_OK;

// The resampler record is large (about 200 kB); tests keep it on the heap.
std::unique_ptr<T_Resampler> NewResampler() {
    return std::make_unique<T_Resampler>();
}

void DrainDebugLines() {
    while (RESAMPLER_GetDebugMessage() != nullptr) {
    }
}

std::vector<std::string> TakeDebugLines() {
    std::vector<std::string> lines;
    for (const char* line = RESAMPLER_GetDebugMessage(); line != nullptr;
         line = RESAMPLER_GetDebugMessage())
        lines.emplace_back(line);
    return lines;
}

// What came out of a stream: values with their times (seconds after the stream's epoch, as
// the chunk infos give them), and the chunk infos of the reads.
struct Output {
    std::vector<float> Left;
    std::vector<float> Right;
    std::vector<double> Times;
    std::vector<long double> ChunkTimes;  // Unix times of the reads that returned samples
    std::vector<int> ChunkCounts;
};

// Feeds a signal to the resampler chunk by chunk and reads back as the chain does. The
// signal is a function of the time (seconds after the epoch) that the input's time stamps
// give each sample; a stamp offset can be applied from a given chunk on (a jump).
class Stream {
  public:
    Stream(T_Resampler* resampler, double inputRate, double outputRate, long double start)
        : m_Resampler(resampler),
          m_InputRate(inputRate),
          m_OutputRate(outputRate),
          m_Start(start),
          m_Epoch(std::floor(start)) {}

    std::function<double(double)> Left = [](double) { return 0.0; };
    std::function<double(double)> Right;
    uint32_t Flags = CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_VALID_DATE;
    int ChunkSize = 1024;
    bool Read = true;

    // From chunk number `chunk` on, the stamps (and the signal, which follows them) move by offset.
    void JumpAt(int chunk, long double offset) {
        m_JumpChunk = chunk;
        m_JumpOffset = offset;
    }

    // The stamp of chunk k: start + samples so far / rate, plus a jump and a per-chunk error.
    std::function<long double(int)> StampError = [](int) { return 0.0L; };

    void Run(int chunks, Output* out) {
        std::vector<float> l(static_cast<size_t>(ChunkSize));
        std::vector<float> r(static_cast<size_t>(ChunkSize));
        const int capacity = 4 * ChunkSize;
        std::vector<float> ol(static_cast<size_t>(capacity));
        std::vector<float> orr(static_cast<size_t>(capacity));
        for (int k = 0; k < chunks; ++k, ++m_Chunk) {
            long double stamp =
                m_Start + static_cast<long double>(m_Samples) / m_InputRate + StampError(m_Chunk);
            if (m_JumpChunk >= 0 && m_Chunk >= m_JumpChunk) stamp += m_JumpOffset;
            for (int i = 0; i < ChunkSize; ++i) {
                const double t = static_cast<double>(stamp - m_Epoch) + i / m_InputRate;
                l[static_cast<size_t>(i)] = static_cast<float>(Left(t));
                if (Right) r[static_cast<size_t>(i)] = static_cast<float>(Right(t));
            }
            m_Samples += ChunkSize;
            T_ChunkInfo ci;
            ChunkInfo_Init(&ci);
            ci.PrecSamplingRate = m_InputRate;
            ci.NrOfSamplePoints = ChunkSize;
            ci.UnixTime = stamp;
            ci.ValidityFlags = Flags;
            ci.SampleCapacity = capacity;
            const int entered =
                RESAMPLER_EnterSamples(m_Resampler, l.data(), Right ? r.data() : nullptr, &ci);
            ASSERT_EQ(entered, 1);
            if (!Read) continue;
            // The chain's read count: a little more than the entered count scaled to the output.
            int maxCount = ChunkSize;
            if (m_InputRate > 1.0 && m_InputRate < m_OutputRate) {
                maxCount = static_cast<int>(ChunkSize * m_OutputRate / std::trunc(m_InputRate));
                maxCount += maxCount / 8;
            }
            maxCount = std::min(maxCount, capacity);
            const int n = RESAMPLER_ReadSamples(m_Resampler, ol.data(),
                                                Right ? orr.data() : nullptr, maxCount, &ci);
            ASSERT_GE(n, 0);
            Collect(ci, n, ol, orr, out);
        }
    }

    // Reads what is left, as often as needed.
    void Drain(Output* out) {
        std::vector<float> ol(8192);
        std::vector<float> orr(8192);
        for (;;) {
            T_ChunkInfo ci;
            ChunkInfo_Init(&ci);
            ci.SampleCapacity = 8192;
            const int n = RESAMPLER_ReadSamples(m_Resampler, ol.data(), orr.data(), 8192, &ci);
            if (n <= 0) return;
            Collect(ci, n, ol, orr, out);
        }
    }

  private:
    void Collect(const T_ChunkInfo& ci, int n, const std::vector<float>& ol,
                 const std::vector<float>& orr, Output* out) const {
        if (n <= 0) return;
        const long double t0 = ci.UnixTime;
        out->ChunkTimes.push_back(t0);
        out->ChunkCounts.push_back(n);
        for (int i = 0; i < n; ++i) {
            out->Left.push_back(ol[static_cast<size_t>(i)]);
            if (Right) out->Right.push_back(orr[static_cast<size_t>(i)]);
            out->Times.push_back(
                static_cast<double>(t0 - m_Epoch + static_cast<long double>(i) / m_OutputRate));
        }
    }

    T_Resampler* m_Resampler;
    double m_InputRate;
    double m_OutputRate;
    long double m_Start;
    long double m_Epoch;
    int64_t m_Samples = 0;
    int m_Chunk = 0;
    int m_JumpChunk = -1;
    long double m_JumpOffset = 0.0L;
};

std::function<double(double)> Tone(double f, double amplitude) {
    return [f, amplitude](double t) { return amplitude * std::cos(2.0 * kPi * f * t); };
}

// Least-squares fit of a tone over values with explicit times.
std::complex<double> FitAtTimes(const std::vector<float>& y, const std::vector<double>& t,
                                size_t first, size_t count, double f) {
    double cc = 0.0, ss = 0.0, cs = 0.0, yc = 0.0, ys = 0.0;
    for (size_t i = first; i < first + count && i < y.size(); ++i) {
        const double c = std::cos(2.0 * kPi * f * t[i]);
        const double s = std::sin(2.0 * kPi * f * t[i]);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        yc += y[i] * c;
        ys += y[i] * s;
    }
    const double det = cc * ss - cs * cs;
    return {(yc * ss - ys * cs) / det, -(ys * cc - yc * cs) / det};
}

// Largest difference between the output and the signal at the output's own times.
double MaxError(const Output& out, const std::function<double(double)>& signal, size_t first,
                size_t last) {
    double worst = 0.0;
    for (size_t i = first; i < last && i < out.Left.size(); ++i)
        worst = std::max(worst, std::fabs(out.Left[i] - signal(out.Times[i])));
    return worst;
}

// Time of day of a Unix time, in output periods: an integer on the grid. (An 80-bit Unix time
// of today resolves about 1e-10 s, a few millionths of an output period; 1e-4 leaves room.)
constexpr double kGridTolerance = 1e-4;

long double GridPosition(long double unixTime, double rate) {
    long double day = std::fmod(unixTime, kDay);
    if (day < 0) day += kDay;
    return day * rate;
}

void ExpectOnGrid(const Output& out, double rate) {
    for (size_t k = 0; k < out.ChunkTimes.size(); ++k) {
        const long double g = GridPosition(out.ChunkTimes[k], rate);
        EXPECT_NEAR(static_cast<double>(g - std::round(g)), 0.0, kGridTolerance) << "read " << k;
    }
}

// Consecutive reads begin exactly count / rate apart, from `from` on.
void ExpectContiguous(const Output& out, double rate, size_t from = 0) {
    for (size_t k = from + 1; k < out.ChunkTimes.size(); ++k) {
        const long double step = out.ChunkTimes[k] - out.ChunkTimes[k - 1];
        EXPECT_NEAR(static_cast<double>(step * rate), out.ChunkCounts[k - 1], kGridTolerance)
            << "read " << k;
    }
}

T_ChunkInfo BlankChunk(double rate, int n, long double time, int capacity = 8192) {
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.PrecSamplingRate = rate;
    ci.NrOfSamplePoints = n;
    ci.UnixTime = time;
    ci.SampleCapacity = capacity;
    return ci;
}

}  // namespace

TEST(TimestampResamplerTest, InvalidUntilInitialisedWithARing) {
    auto r = NewResampler();
    EXPECT_FALSE(RESAMPLER_IsValid(nullptr));
    EXPECT_FALSE(RESAMPLER_IsValid(r.get()));
    EXPECT_EQ(RESAMPLER_GetRatio(r.get()), 0.0L);
    std::vector<float> v(100);
    T_ChunkInfo ci = BlankChunk(48000.0, 100, 1.7e9L);
    EXPECT_EQ(RESAMPLER_EnterSamples(r.get(), v.data(), nullptr, &ci), 0);
    EXPECT_EQ(RESAMPLER_ReadSamples(r.get(), v.data(), nullptr, 100, &ci), 0);

    RESAMPLER_Init(r.get(), 48000.0, 1, 0);
    EXPECT_FALSE(RESAMPLER_IsValid(r.get()));
    EXPECT_EQ(RESAMPLER_EnterSamples(r.get(), v.data(), nullptr, &ci), 0);

    RESAMPLER_Init(r.get(), 48000.0, 1, 4096);
    EXPECT_TRUE(RESAMPLER_IsValid(r.get()));
    EXPECT_EQ(r->RingSize, 2 * 4096 + 8192);
    EXPECT_EQ(RESAMPLER_ReadSamples(r.get(), v.data(), nullptr, 100, nullptr), 0);
    EXPECT_EQ(RESAMPLER_EnterSamples(r.get(), v.data(), nullptr, nullptr), 0);
    // Two channels need both arrays.
    RESAMPLER_Init(r.get(), 48000.0, 2, 4096);
    EXPECT_EQ(RESAMPLER_EnterSamples(r.get(), v.data(), nullptr, &ci), 0);
    RESAMPLER_Free(r.get());
    EXPECT_FALSE(RESAMPLER_IsValid(r.get()));
}

TEST(TimestampResamplerTest, RatioIsInputRateOverOutputRate) {
    auto r = NewResampler();
    RESAMPLER_Init(r.get(), 48000.0, 1, 4096);
    std::vector<float> v(10);
    T_ChunkInfo ci = BlankChunk(44100.0, 10, 1.7e9L);
    ASSERT_EQ(RESAMPLER_EnterSamples(r.get(), v.data(), nullptr, &ci), 1);
    EXPECT_NEAR(static_cast<double>(RESAMPLER_GetRatio(r.get())), 44100.0 / 48000.0, 1e-15);
}

TEST(TimestampResamplerTest, NothingBeforeTheFirstBlockThenOneHopPerBlock) {
    auto r = NewResampler();
    RESAMPLER_Init(r.get(), 48000.0, 1, 4096);
    std::vector<float> in(4096, 0.25f);
    std::vector<float> out(8192);
    long double t = 1.7e9L;
    auto enterAndRead = [&](int n) {
        T_ChunkInfo ci = BlankChunk(48000.0, n, t);
        t += n / 48000.0L;
        EXPECT_EQ(RESAMPLER_EnterSamples(r.get(), in.data(), nullptr, &ci), 1);
        return RESAMPLER_ReadSamples(r.get(), out.data(), nullptr, 8192, &ci);
    };
    EXPECT_EQ(enterAndRead(4095), 0);
    const int first = enterAndRead(1);
    EXPECT_NEAR(first, 2048, 1);
    EXPECT_EQ(enterAndRead(2047), 0);
    for (int block = 0; block < 4; ++block) EXPECT_EQ(enterAndRead(2048), 2048);
}

// Tones through the resampler: the output, taken at the times its chunk infos give it, is
// the input signal at those times. The interpolation kernel is a plain truncated sinc (24
// zero crossings a side, no window): its gain depends on the position between two values
// by up to about 1.3 % (0.11 dB), which bounds both the amplitude error and, where that
// position wanders, the error of single values.
struct ResamplerToneCase {
    double InputRate;
    double OutputRate;
    double Frequency;
    double MaxResidualDb;  // what is left after removing the tone, relative to it
};

void PrintTo(const ResamplerToneCase& c, std::ostream* os) {
    *os << c.InputRate << " -> " << c.OutputRate << " S/s, " << c.Frequency << " Hz";
}

class TimestampResamplerToneTest : public ::testing::TestWithParam<ResamplerToneCase> {};

TEST_P(TimestampResamplerToneTest, FrequencyAmplitudeAndTimesAreKept) {
    const ResamplerToneCase c = GetParam();
    auto r = NewResampler();
    RESAMPLER_Init(r.get(), c.OutputRate, 2, 4096);
    Stream stream(r.get(), c.InputRate, c.OutputRate, 1.7e9L + 0.123456789L);
    stream.Left = Tone(c.Frequency, 0.5);
    stream.Right = Tone(c.Frequency * 0.5, 0.25);
    stream.ChunkSize = 4096;
    Output out;
    stream.Run(static_cast<int>(std::ceil(3.0 * c.InputRate / 4096)), &out);  // three seconds

    // The first blocks start from silence.
    const size_t skip = static_cast<size_t>(3 * RESAMPLER_HOP * c.OutputRate / c.InputRate) + 64;
    ASSERT_GT(out.Left.size(), skip + static_cast<size_t>(c.OutputRate));
    const size_t count = out.Left.size() - skip;
    const std::complex<double> a = FitAtTimes(out.Left, out.Times, skip, count, c.Frequency);
    EXPECT_NEAR(Db(std::abs(a) / 0.5), 0.0, kGainToleranceDb);
    // The phase against the input's own timeline: the output is locked to the time stamps.
    // (Sinc phases are taken at the nearest lower of 128 steps per up-sampled period, a
    // delay of 1/512 input period on average.)
    const double allowedDelay = 1.0 / (256.0 * c.InputRate);
    EXPECT_LT(std::fabs(std::arg(a)), 2.0 * kPi * c.Frequency * allowedDelay);
    const std::complex<double> b = FitAtTimes(out.Right, out.Times, skip, count, c.Frequency * 0.5);
    EXPECT_NEAR(Db(std::abs(b) / 0.25), 0.0, kGainToleranceDb);

    EXPECT_NEAR(resampling_test::MeasureFrequency(out.Left, skip, count, c.Frequency, c.OutputRate),
                c.Frequency, 1e-7 * c.Frequency);
    EXPECT_LT(resampling_test::ResidualDb(out.Left, skip, count, c.Frequency, c.OutputRate,
                                          out.Times[skip] - skip / c.OutputRate),
              c.MaxResidualDb);
    ExpectOnGrid(out, c.OutputRate);
    ExpectContiguous(out, c.OutputRate);
}

INSTANTIATE_TEST_SUITE_P(Rates, TimestampResamplerToneTest,
                         ::testing::Values(ResamplerToneCase{48000.0, 48000.0, 1000.0, -100.0},
                                           ResamplerToneCase{44100.0, 48000.0, 5000.0, -50.0},
                                           ResamplerToneCase{48000.0, 44100.0, 5000.0, -50.0},
                                           ResamplerToneCase{
                                               47999.7, 48000.0, 12000.0,
                                               -45.0},  // a card running slightly slow
                                           ResamplerToneCase{96000.0, 48000.0, 3000.0, -100.0},
                                           ResamplerToneCase{8000.0, 11025.0, 1500.0, -45.0},
                                           ResamplerToneCase{192000.0, 8000.0, 1000.0, -100.0}));

// Content above the output's Nyquist frequency must not fold back (aliases); content that
// up-sampling mirrors about the input's Nyquist frequency must not appear (images).
struct ResamplerRejectionCase {
    double InputRate;
    double OutputRate;
    double Frequency;      // input tone
    double Unwanted;       // where its alias or image would appear in the output
    double MaxUnwantedDb;  // relative to the input tone
};

void PrintTo(const ResamplerRejectionCase& c, std::ostream* os) {
    *os << c.InputRate << " -> " << c.OutputRate << " S/s, " << c.Frequency << " Hz (unwanted at "
        << c.Unwanted << " Hz)";
}

class TimestampResamplerRejectionTest : public ::testing::TestWithParam<ResamplerRejectionCase> {};

TEST_P(TimestampResamplerRejectionTest, UnwantedToneStaysBelowLimit) {
    const ResamplerRejectionCase c = GetParam();
    auto r = NewResampler();
    RESAMPLER_Init(r.get(), c.OutputRate, 1, 4096);
    Stream stream(r.get(), c.InputRate, c.OutputRate, 1.7e9L + 0.5L);
    stream.Left = Tone(c.Frequency, 0.5);
    Output out;
    stream.Run(100, &out);
    const size_t skip = 8192;
    const std::complex<double> u =
        FitAtTimes(out.Left, out.Times, skip, out.Left.size() - skip, c.Unwanted);
    EXPECT_LT(Db(std::abs(u) / 0.5), c.MaxUnwantedDb);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimestampResamplerRejectionTest,
    ::testing::Values(
        ResamplerRejectionCase{48000.0, 32000.0, 20000.0, 12000.0, -100.0},  // alias
        ResamplerRejectionCase{48000.0, 32000.0, 17000.0, 15000.0, -100.0},  // alias near the edge
        ResamplerRejectionCase{96000.0, 44100.0, 30000.0, 14100.0, -100.0},  // alias
        ResamplerRejectionCase{32000.0, 48000.0, 10000.0, 22000.0, -50.0},   // image
        ResamplerRejectionCase{24000.0, 44100.0, 7000.0, 17000.0, -50.0},    // image
        ResamplerRejectionCase{24000.0, 48000.0, 5000.0, 19000.0, -50.0}));  // image, ratio 2

TEST(TimestampResamplerTest, JumpInTimeStampsRelocksToTheGrid) {
    const double rate = 48000.0;
    auto r = NewResampler();
    RESAMPLER_Init(r.get(), rate, 1, 4096);
    Stream stream(r.get(), rate, rate, 1.7e9L + 0.25L);
    stream.Left = Tone(700.0, 0.5);
    stream.JumpAt(40, 0.3L + 0.37L / rate);  // the clock is set forward by a bit over 0.3 s
    Output out;
    stream.Run(80, &out);

    ExpectOnGrid(out, rate);
    // Before the jump and well after it the output is the signal at the output's own times.
    size_t firstAfter = 0;
    while (firstAfter < out.Times.size() &&
           out.Times[firstAfter] < static_cast<double>(0.25L + 0.3L) + 40.0 * 1024 / rate + 0.2)
        ++firstAfter;
    ASSERT_LT(firstAfter + 10000, out.Left.size());
    const std::function<double(double)> signal = Tone(700.0, 0.5);
    EXPECT_LT(MaxError(out, signal, 8192, 30000), kMaxValueError);
    EXPECT_LT(MaxError(out, signal, firstAfter, out.Left.size()), kMaxValueError);
    // The reads' times jump once by about 0.3 s and are contiguous on both sides of it.
    int jumps = 0;
    for (size_t k = 1; k < out.ChunkTimes.size(); ++k) {
        const double gap = static_cast<double>(out.ChunkTimes[k] - out.ChunkTimes[k - 1]) -
                           out.ChunkCounts[k - 1] / rate;
        if (std::fabs(gap) > 1e-9) {
            ++jumps;
            EXPECT_NEAR(gap, 0.3, 0.05);
        }
    }
    EXPECT_EQ(jumps, 1);
}

// Across 00:00 UTC the time of day falls back by a whole day; with a whole number of output
// periods per day the output must run on without repeating or skipping a sample.
class TimestampResamplerMidnightTest : public ::testing::TestWithParam<double> {};

TEST_P(TimestampResamplerMidnightTest, OutputRunsOnUnbroken) {
    const double inputRate = 44100.0;
    const double outputRate = 48000.0;
    auto r = NewResampler();
    RESAMPLER_Init(r.get(), outputRate, 1, 4096);
    const long double midnight = 19700.0L * kDay;
    Stream stream(r.get(), inputRate, outputRate, midnight - 1.0L + GetParam() / inputRate);
    stream.Left = Tone(440.0, 0.5);
    Output out;
    stream.Run(100, &out);
    ASSERT_GT(out.ChunkTimes.back(), midnight + 0.5L);
    ExpectOnGrid(out, outputRate);
    ExpectContiguous(out, outputRate);
    EXPECT_LT(MaxError(out, Tone(440.0, 0.5), 8192, out.Left.size()), kMaxValueError);
}

INSTANTIATE_TEST_SUITE_P(StartOffsets, TimestampResamplerMidnightTest,
                         ::testing::Values(0.0, 0.3, 0.55, 0.8));

TEST(TimestampResamplerTest, ReinitialisingNeverHandsOutTheOldBacklog) {
    auto r = NewResampler();
    RESAMPLER_Init(r.get(), 48000.0, 1, 4096);
    Stream stream(r.get(), 48000.0, 48000.0, 1.7e9L);
    stream.Left = Tone(1000.0, 0.5);
    stream.Read = false;
    Output none;
    stream.Run(12, &none);  // a backlog of about 8000 values, never read
    ASSERT_NE(r->WritePosition, r->ReadPosition);

    RESAMPLER_Init(r.get(), 48000.0, 1, 4096);
    std::vector<float> out(8192);
    T_ChunkInfo ci = BlankChunk(48000.0, 0, 0.0L);
    EXPECT_EQ(RESAMPLER_ReadSamples(r.get(), out.data(), nullptr, 8192, &ci), 0);
    EXPECT_EQ(r->WritePosition, 0);
    EXPECT_EQ(r->ReadPosition, 0);

    // A smaller ring than the old positions, and a new rate: still nothing old comes out,
    // and the new stream starts its own count.
    RESAMPLER_Init(r.get(), 32000.0, 1, 100);
    EXPECT_EQ(RESAMPLER_ReadSamples(r.get(), out.data(), nullptr, 8192, &ci), 0);
    Stream fresh(r.get(), 48000.0, 32000.0, 1.8e9L);
    fresh.Left = Tone(1000.0, 0.5);
    fresh.ChunkSize = 100;
    Output after;
    fresh.Run(120, &after);
    ASSERT_FALSE(after.ChunkTimes.empty());
    EXPECT_GT(after.ChunkTimes.front(), 1.8e9L - 0.01L);
    ExpectOnGrid(after, 32000.0);
    ExpectContiguous(after, 32000.0);
}

// The output rate must lie between 1/64 and 2 times the input rate.
struct ResamplerRateCase {
    double InputRate;
    int Expected;
};

class TimestampResamplerRateTest : public ::testing::TestWithParam<ResamplerRateCase> {};

TEST_P(TimestampResamplerRateTest, RatesOutsideTheRangeAreRefused) {
    const ResamplerRateCase c = GetParam();
    auto r = NewResampler();
    RESAMPLER_Init(r.get(), 48000.0, 1, 4096);
    DrainDebugLines();
    std::vector<float> v(4096, 0.1f);
    T_ChunkInfo ci = BlankChunk(c.InputRate, 4096, 1.7e9L);
    EXPECT_EQ(RESAMPLER_EnterSamples(r.get(), v.data(), nullptr, &ci), c.Expected);
    EXPECT_EQ(RESAMPLER_EnterSamples(r.get(), v.data(), nullptr, &ci), c.Expected);
    const std::vector<std::string> lines = TakeDebugLines();
    if (c.Expected == 1) {
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(r->InputFill, 2048);  // two chunks of 4096: one block processed
    } else {
        EXPECT_EQ(r->InputFill, 0);  // nothing entered
        ASSERT_EQ(lines.size(), 1u) << "reported once per episode";
        EXPECT_NE(lines[0].find("Resampler: cannot resample"), std::string::npos) << lines[0];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, TimestampResamplerRateTest,
    ::testing::Values(ResamplerRateCase{24000.0, 1},         // output twice the input
                      ResamplerRateCase{48000.0 * 64.0, 1},  // output 1/64 of the input
                      ResamplerRateCase{23999.0, RESAMPLER_ERROR_RATE_OUT_OF_RANGE},
                      ResamplerRateCase{48000.0 * 64.5, RESAMPLER_ERROR_RATE_OUT_OF_RANGE},
                      ResamplerRateCase{8000.0, RESAMPLER_ERROR_RATE_OUT_OF_RANGE},
                      ResamplerRateCase{0.0, RESAMPLER_ERROR_RATE_OUT_OF_RANGE},
                      ResamplerRateCase{-48000.0, RESAMPLER_ERROR_RATE_OUT_OF_RANGE},
                      ResamplerRateCase{std::nan(""), RESAMPLER_ERROR_RATE_OUT_OF_RANGE}));

TEST(TimestampResamplerTest, OverwrittenOutputIsCountedAndReportedAndTheRestKeepsItsTimes) {
    const double rate = 48000.0;
    auto r = NewResampler();
    RESAMPLER_Init(r.get(), rate, 1, 1024);  // a ring of 10240 values: 10239 samples
    DrainDebugLines();
    Stream stream(r.get(), rate, rate, 1.7e9L + 0.75L);
    stream.Left = Tone(900.0, 0.5);
    stream.Read = false;
    Output unused;
    stream.Run(24, &unused);  // 24576 inputs: about 20480 outputs, never read
    const uint64_t lost = r->OverwrittenSamples.load();
    EXPECT_GT(lost, 9000u);
    const std::vector<std::string> lines = TakeDebugLines();
    ASSERT_EQ(lines.size(), 1u) << "one line per episode";
    EXPECT_NE(lines[0].find("samples overwritten"), std::string::npos) << lines[0];

    Output out;
    stream.Drain(&out);
    EXPECT_EQ(out.Left.size(), 10239u);
    // What is left is the newest output, stamped right: it ends just before the next grid time.
    const long double lastTime =
        out.ChunkTimes.front() + (out.Left.size() - 1) / static_cast<long double>(rate);
    EXPECT_NEAR(static_cast<double>(std::fmod(lastTime, kDay) - r->NextOutputTime), -1.0 / rate,
                1e-9);
    EXPECT_LT(MaxError(out, Tone(900.0, 0.5), 0, out.Left.size()), kMaxValueError);
}

// The old hand-over gave up after 200 ms and freed the ring under a call still inside.
TEST(TimestampResamplerTest, FreeWaitsForACallInsideHoweverLongItTakes) {
    auto r = NewResampler();
    RESAMPLER_Init(r.get(), 48000.0, 1, 4096);
    r->ReadBusy.store(1);  // a read is inside
    std::atomic<bool> freed{false};
    std::thread other([&] {
        RESAMPLER_Free(r.get());
        freed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(freed.load());
    EXPECT_TRUE(RESAMPLER_IsValid(r.get()));
    EXPECT_EQ(r->Running.load(), 0);  // but it was told to stop
    r->ReadBusy.store(0);
    r->ReadBusy.notify_all();
    other.join();
    EXPECT_TRUE(freed.load());
    EXPECT_FALSE(RESAMPLER_IsValid(r.get()));
    EXPECT_EQ(r->OutputRing, nullptr);
}

TEST(TimestampResamplerTest, ReinitialisingWhileAnotherThreadEntersAndReadsIsSafe) {
    auto r = NewResampler();
    RESAMPLER_Init(r.get(), 48000.0, 2, 2048);
    std::atomic<bool> stop{false};
    std::thread sound([&] {
        std::vector<float> in(2048, 0.1f);
        std::vector<float> out(8192);
        long double t = 1.7e9L;
        while (!stop) {
            T_ChunkInfo ci = BlankChunk(44100.0, 2048, t, 8192);
            t += 2048 / 44100.0L;
            if (RESAMPLER_EnterSamples(r.get(), in.data(), in.data(), &ci) == 1)
                RESAMPLER_ReadSamples(r.get(), out.data(), out.data() + 4096, 4096, &ci);
        }
    });
    for (int i = 0; i < 100; ++i) {
        RESAMPLER_Init(r.get(), i % 2 == 0 ? 48000.0 : 32000.0, 1 + i % 2, 1024 + 512 * (i % 3));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop = true;
    sound.join();
    EXPECT_TRUE(RESAMPLER_IsValid(r.get()));
    RESAMPLER_Free(r.get());
}

TEST(TimestampResamplerTest, BadStampsAreReportedFromTheTenthSecondOfAnEpisode) {
    const double rate = 1000.0;
    auto r = NewResampler();
    RESAMPLER_Init(r.get(), rate, 1, 4096);
    DrainDebugLines();
    Stream stream(r.get(), rate, rate, 1.7e9L);
    stream.ChunkSize = 1000;  // one second per chunk
    stream.Flags = kAllTimeFlags;
    // Every stamp is half a sample early or late: each chunk deviates by one sample.
    stream.StampError = [rate](int k) { return (k % 2 == 0 ? 0.5L : -0.5L) / rate; };
    Output out;
    std::vector<int> reportedAt;
    for (int k = 0; k < 16; ++k) {
        stream.Run(1, &out);
        for (const std::string& line : TakeDebugLines()) {
            EXPECT_NE(line.find("Resampler: bad TS, d="), std::string::npos) << line;
            reportedAt.push_back(k);
        }
    }
    // Chunk 0 has no expected time; the episode starts with chunk 1, so chunk 11 is the first
    // one 10 s into it.
    ASSERT_FALSE(reportedAt.empty());
    EXPECT_EQ(reportedAt.front(), 11);
    EXPECT_EQ(reportedAt.size(), 5u);

    // Without the four flags of a precise, calibrated time the check is skipped.
    RESAMPLER_Init(r.get(), rate, 1, 4096);
    Stream quiet(r.get(), rate, rate, 1.7e9L);
    quiet.ChunkSize = 1000;
    quiet.Flags = kAllTimeFlags & ~CHUNK_INFO_TIME_OK;
    quiet.StampError = stream.StampError;
    quiet.Run(16, &out);
    EXPECT_TRUE(TakeDebugLines().empty());
}

TEST(TimestampResamplerTest, DebugLinesWaitingAreNeverLostToNewerOnes) {
    DrainDebugLines();
    for (int i = 0; i < 20; ++i) RESAMPLER_AddDebugMessage(1.7e9 + i, "line %d", i);
    const std::vector<std::string> lines = TakeDebugLines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(RESAMPLER_DEBUG_LINES - 1));
    char expectedTime[40];
    UTL_FormatDateTime("YYYY-MM-DD hh:mm:ss.ss ", 1.7e9, expectedTime, sizeof expectedTime);
    EXPECT_EQ(lines[0], std::string(expectedTime) + "line 0");
    EXPECT_EQ(lines.back().substr(lines.back().size() - 7), "line 14");
    EXPECT_EQ(RESAMPLER_GetDebugMessage(), nullptr);
    // Room again after reading.
    RESAMPLER_AddDebugMessage(1.7e9, "again");
    EXPECT_EQ(TakeDebugLines().size(), 1u);
}

TEST(TimestampResamplerTest, SincInterpolationAtTheTablePhases) {
    RESAMPLER_InitSincTable();
    EXPECT_EQ(RESAMPLER_SincTable[0], 1.0);
    EXPECT_NEAR(RESAMPLER_SincTable[128], 0.0, 1e-15);
    EXPECT_NEAR(RESAMPLER_SincTable[64], std::sin(kPi / 2) / (kPi / 2), 1e-15);

    // A slow cosine sampled at x[-23] .. x[24].
    std::vector<float> samples(48);
    const double nu = 0.05;
    for (int i = 0; i < 48; ++i)
        samples[static_cast<size_t>(i)] = static_cast<float>(std::cos(2.0 * kPi * nu * (i - 23)));
    const float* x = samples.data() + 23;
    EXPECT_FLOAT_EQ(RESAMPLER_InterpolateSinc(x, 0.0), x[0]);
    EXPECT_FLOAT_EQ(RESAMPLER_InterpolateSinc(x, 1.0), x[1]);
    EXPECT_FLOAT_EQ(RESAMPLER_InterpolateSinc(x, -3.0), x[0]);
    EXPECT_FLOAT_EQ(RESAMPLER_InterpolateSinc(x, 7.0), x[1]);
    EXPECT_FLOAT_EQ(RESAMPLER_InterpolateSinc(x, std::nan("")), x[0]);
    // Positions are taken at the nearest lower of 128 phases.
    EXPECT_EQ(RESAMPLER_InterpolateSinc(x, 0.25), RESAMPLER_InterpolateSinc(x, 0.2578));
    for (double pos : {0.25, 0.5, 0.75}) {
        EXPECT_NEAR(RESAMPLER_InterpolateSinc(x, pos), std::cos(2.0 * kPi * nu * pos), 0.01) << pos;
    }
}

}  // namespace timestamp_resampler_test
