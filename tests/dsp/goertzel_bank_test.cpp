// The Goertzel filter bank: bins against a plain DFT for real and complex input, with and
// without windows, bin placement and rounding, the half-block offset of the second bank,
// independence of chunk sizes, and the refused settings.
#include "dsp/goertzel_bank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "dsp/cosine_table.h"
#include "dsp/dft_reference.h"
#include "dsp/goertzel_update.h"

namespace goertzel_bank_test {

namespace {

using Complex = std::complex<double>;

// Widens a float result to double so that it can be compared with the reference without further
// rounding.
Complex AsComplex(const T_ComplexFloat& c)
{
    return {c.re, c.im};
}

// The bank's result for bin k is the DFT bin turned back by one bin step: S1 - S2 e^(-jw)
// after N samples equals X[k] e^(-jw).
Complex ExpectedBin(const std::vector<dft_reference::Complex>& x, int k)
{
    const dft_reference::Complex X = dft_reference::Bin(x, k);
    const double w = 2.0 * std::numbers::pi * k / static_cast<double>(x.size());
    // Multiplying by e^(-jw) turns the bin by one sample's phase step. For N = 64 and k = 16, w is
    // pi / 2 and the bin is multiplied by -j.
    return Complex(static_cast<double>(X.real()), static_cast<double>(X.imag())) * std::polar(1.0, -w);
}

struct DftCase {
    const char* name;
    int n;
    bool complexInput;
    // Zero means no window; otherwise the window bits go to both the bank and the expected values.
    int32_t options;
};

class GoertzelAgainstDft : public ::testing::TestWithParam<DftCase> {};

// Places one filter on each chosen bin, feeds exactly one block and compares the results with the
// DFT of the same samples, windowed by hand.
TEST_P(GoertzelAgainstDft, EachFilterGivesItsDftBin)
{
    const DftCase& c = GetParam();
    const double rate = 8000.0;
    DEC_InitCosTable();  // the expected windows below read the table before the bank sets it up
    std::vector<int> bins = dft_reference::BinsToCheck(c.n);
    // Sixty-four bins are enough here; the limit on the number of filters has its own test.
    if (bins.size() > 64) bins.resize(64);
    const std::vector<double> re = dft_reference::Noise(c.n, 7);
    const std::vector<double> im = dft_reference::Noise(c.n, 99);
    // The noise is narrowed to float once, and both the bank and the reference work from these
    // values, so this rounding cannot appear as a difference.
    std::vector<float> xi(re.begin(), re.end());
    std::vector<float> xq(im.begin(), im.end());
    std::vector<dft_reference::Complex> windowed(static_cast<size_t>(c.n));
    for (int j = 0; j < c.n; ++j) {
        // The position runs from 0 up to but not including 1. The weights come from the function
        // the bank itself uses, so this test cannot notice a wrong window shape; GoertzelWindow
        // checks the shapes.
        const double w = c.options != 0 ? CosineTaperWindow(static_cast<uint8_t>(c.options),
                                                            static_cast<float>(j) / static_cast<float>(c.n))
                                        : 1.0;
        windowed[static_cast<size_t>(j)] = {static_cast<long double>(w * xi[static_cast<size_t>(j)]),
                                            c.complexInput ? static_cast<long double>(w * xq[static_cast<size_t>(j)]) : 0.0L};
    }
    auto bank = std::make_unique<CGoertzel>();
    // Start and step of zero put all filters on bin 0 for the moment; the loop below moves each
    // one to its own bin.
    ASSERT_EQ(bank->Init(c.n, static_cast<int32_t>(bins.size()), c.options, rate, 0.0, 0.0), 1);
    for (size_t f = 0; f < bins.size(); ++f) {
        // Bins are rate / n apart, 8 Hz for n = 1000, so bin 5 is asked for as 40 Hz.
        ASSERT_EQ(bank->SetFilterFrequency(static_cast<int32_t>(f), bins[f] * rate / c.n), 1);
    }
    // The return value counts completed blocks. n samples end exactly one, so the results are
    // ready to read.
    EXPECT_EQ(bank->ProcessSamples(xi.data(), c.complexInput ? xq.data() : nullptr, c.n, nullptr, nullptr), 1);
    const T_ComplexFloat* results = bank->GetResults(0);
    // Float results of sums of N values of size 1: a few float steps of sqrt(N).
    const double tolerance = 1e-5 * std::sqrt(static_cast<double>(c.n)) + 1e-4;
    for (size_t f = 0; f < bins.size(); ++f) {
        const Complex want = ExpectedBin(windowed, bins[f]);
        const Complex got = AsComplex(results[f]);
        EXPECT_NEAR(got.real(), want.real(), tolerance) << "bin " << bins[f];
        EXPECT_NEAR(got.imag(), want.imag(), tolerance) << "bin " << bins[f];
    }
}

// Lengths 100 and 1000 are included because the filters, unlike a radix-2 FFT, do not need a power
// of two.
const DftCase kDftCases[] = {
    {"Real64", 64, false, 0},
    {"Real100", 100, false, 0},
    {"Real1000", 1000, false, 0},
    {"Real4096", 4096, false, 0},
    {"Complex64", 64, true, 0},
    {"Complex1000", 1000, true, 0},
    {"Complex4096", 4096, true, 0},
    {"RealRaisedCosine", 1000, false, GOERTZEL_OPT_RAISED_COSINE},
    {"ComplexRaisedCosine", 512, true, GOERTZEL_OPT_RAISED_COSINE},
    {"RealTaper", 1000, false, GOERTZEL_OPT_COSINE_TAPER},
    {"ComplexTaper", 512, true, GOERTZEL_OPT_COSINE_TAPER},
    {"BothWindowBitsRaisedCosineWins", 256, false, GOERTZEL_OPT_RAISED_COSINE | GOERTZEL_OPT_COSINE_TAPER},
};
INSTANTIATE_TEST_SUITE_P(Table, GoertzelAgainstDft, ::testing::ValuesIn(kDftCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The bank weighs each sample by CosineTaperWindow of its place in the block: a raised cosine
// over the block, or a raised-cosine ramp over each outer quarter, read from the shared cosine
// table (its 32768 steps per cycle make the values exact to about 1e-4).
TEST(GoertzelWindow, ShapesOfTheTwoWindows)
{
    // The window reads the shared cosine table, which must be filled before the first lookup.
    DEC_InitCosTable();
    struct Row {
        int32_t options;
        float x;
        double value;
    };
    // At 0.25 the raised cosine is 0.5 * (1 - cos(pi / 2)) = 0.5. The taper gets there at 0.125,
    // halfway up its first quarter, and is already 1 at 0.25. The last row sets both bits and
    // expects 0.5, so the raised cosine takes precedence.
    const Row rows[] = {
        {0, 0.0f, 1.0},
        {0, 0.3f, 1.0},
        {GOERTZEL_OPT_RAISED_COSINE, 0.0f, 0.0},
        {GOERTZEL_OPT_RAISED_COSINE, 0.25f, 0.5},
        {GOERTZEL_OPT_RAISED_COSINE, 0.5f, 1.0},
        {GOERTZEL_OPT_COSINE_TAPER, 0.0f, 0.0},
        {GOERTZEL_OPT_COSINE_TAPER, 0.125f, 0.5},
        {GOERTZEL_OPT_COSINE_TAPER, 0.25f, 1.0},
        {GOERTZEL_OPT_COSINE_TAPER, 0.5f, 1.0},
        {GOERTZEL_OPT_COSINE_TAPER, 0.75f, 1.0},
        {GOERTZEL_OPT_COSINE_TAPER, 0.875f, 0.5},
        {GOERTZEL_OPT_RAISED_COSINE | GOERTZEL_OPT_COSINE_TAPER, 0.25f, 0.5},
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(CosineTaperWindow(static_cast<uint8_t>(row.options), row.x), row.value, 2e-4)
            << row.options << " " << row.x;
    }
}

TEST(GoertzelTone, AToneOnABinGivesHalfTheBlockTimesItsAmplitude)
{
    struct Row {
        int n;
        int bin;
        double amplitude;
        double phase;
    };
    // The expected magnitudes are 500, 125 and 384.
    for (const Row& row : {Row{1000, 125, 1.0, 0.0}, Row{1000, 37, 0.25, 1.0}, Row{256, 100, 3.0, -2.0}}) {
        const double rate = 8000.0;
        std::vector<float> x(static_cast<size_t>(row.n));
        for (int j = 0; j < row.n; ++j) {
            x[static_cast<size_t>(j)] = static_cast<float>(
                row.amplitude * std::cos(2.0 * std::numbers::pi * row.bin * j / row.n + row.phase));
        }
        auto bank = std::make_unique<CGoertzel>();
        // With a single filter the step does not matter; the start frequency lies exactly on the
        // tone's bin.
        ASSERT_EQ(bank->Init(row.n, 1, 0, rate, row.bin * rate / row.n, 0.0), 1);
        ASSERT_EQ(bank->ProcessSamples(x.data(), nullptr, row.n, nullptr, nullptr), 1);
        const Complex r = AsComplex(bank->GetResults(0)[0]);
        // The allowed error grows with amplitude and length and is 2e-4 of the expected magnitude
        // for each row.
        EXPECT_NEAR(std::abs(r), row.amplitude * row.n / 2.0, 1e-4 * row.amplitude * row.n) << row.bin;
        // X[k] of the cosine is A N/2 e^(j phase); the bank turns it back by w.
        const double w = 2.0 * std::numbers::pi * row.bin / row.n;
        // Phases are equal up to whole turns, and std::remainder removes these. In the last row
        // phase - w is about -4.45 while std::arg gives 1.83, one turn apart.
        EXPECT_NEAR(std::remainder(std::arg(r) - (row.phase - w), 2.0 * std::numbers::pi), 0.0, 1e-4) << row.bin;
    }
}

TEST(GoertzelBins, FiltersSitOnTheRoundedBins)
{
    auto bank = std::make_unique<CGoertzel>();
    // Bins are 8000 / 1000 = 8 Hz apart, so the step of 8 Hz puts the three filters on
    // neighbouring bins.
    ASSERT_EQ(bank->Init(1000, 3, 0, 8000.0, 1000.0, 8.0), 1);
    EXPECT_DOUBLE_EQ(bank->GetFilterFrequency(0), 1000.0);  // bin 125
    EXPECT_DOUBLE_EQ(bank->GetFilterFrequency(1), 1008.0);  // bin 126
    EXPECT_DOUBLE_EQ(bank->GetFilterFrequency(2), 1016.0);  // bin 127
    // An index outside the bank gives 0.0, the same value as a filter on bin 0, so callers cannot
    // tell the two apart by the result.
    EXPECT_EQ(bank->GetFilterFrequency(3), 0.0);
    EXPECT_EQ(bank->GetFilterFrequency(-1), 0.0);
    EXPECT_EQ(bank->GetBlockLength(), 1000);
    EXPECT_EQ(bank->GetNumFilters(), 3);

    // An exact half bin: Init rounds it down, SetFilterFrequency up.
    ASSERT_EQ(bank->Init(100, 1, 0, 100.0, 10.5, 0.0), 1);
    // Bins are 1 Hz apart here, so 10.5 Hz lies midway between two of them. The two calls round
    // differently, and sharing one rounding rule between them would change where such filters sit.
    EXPECT_DOUBLE_EQ(bank->GetFilterFrequency(0), 10.0);
    ASSERT_EQ(bank->SetFilterFrequency(0, 10.5), 1);
    EXPECT_DOUBLE_EQ(bank->GetFilterFrequency(0), 11.0);
    EXPECT_EQ(bank->SetFilterFrequency(1, 10.0), 0);
    EXPECT_EQ(bank->SetFilterFrequency(-1, 10.0), 0);
}

TEST(GoertzelInit, RefusesBadCountsAndRatesAndChangesNothing)
{
    auto bank = std::make_unique<CGoertzel>();
    EXPECT_EQ(bank->GetBlockLength(), 0);
    EXPECT_EQ(bank->GetNumFilters(), 0);
    EXPECT_EQ(bank->SetFilterFrequency(0, 100.0), 0);  // never set up
    // The largest permitted bank is accepted, and it is the state that the refused calls below
    // must leave in place.
    EXPECT_EQ(bank->Init(4096, GOERTZEL_MAX_FILTERS, 0, 48000.0, 0.0, 1.0), 1);
    EXPECT_EQ(bank->GetNumFilters(), 4096);
    struct Row {
        int32_t filters;
        double rate;
    };
    // The limits are tried from both sides: one filter too many, none, a negative count, and rates
    // that are zero, negative or not a number.
    const Row refused[] = {{4097, 48000.0},
                           {0, 48000.0},
                           {-1, 48000.0},
                           {10, 0.0},
                           {10, -8000.0},
                           {10, std::numeric_limits<double>::quiet_NaN()}};
    for (const Row& row : refused) {
        EXPECT_EQ(bank->Init(100, row.filters, 0, row.rate, 0.0, 1.0), 0) << row.filters << " " << row.rate;
        // Both values still come from the earlier successful Init, so a refused call must check
        // its arguments before storing them.
        EXPECT_EQ(bank->GetNumFilters(), 4096);
        EXPECT_EQ(bank->GetBlockLength(), 4096);
    }
    EXPECT_EQ(bank->GetResults(2), nullptr);
    EXPECT_EQ(bank->GetResults(-1), nullptr);
}

// One callback: how many samples had been fed by then, and which bank finished.
struct Completion {
    int64_t sample;
    int bank;
};

// Travels through the bank's user pointer so that the callback can reach the test's state. sample
// has to be up to date before each ProcessSamples call.
struct Recorder {
    const CGoertzel* bank = nullptr;
    int64_t sample = 0;
    std::vector<Completion> seen;
};

void Record(void* user, const T_ComplexFloat* results, int32_t numFilters)
{
    auto* r = static_cast<Recorder*>(user);
    EXPECT_EQ(numFilters, r->bank->GetNumFilters());
    // The callback is not told which bank finished, so the bank is recognised by comparing the
    // results pointer with that of bank 0.
    r->seen.push_back({r->sample, results == r->bank->GetResults(0) ? 0 : 1});
}

TEST(GoertzelSecondBank, CompletesHalfABlockAfterTheFirst)
{
    auto bank = std::make_unique<CGoertzel>();
    ASSERT_EQ(bank->Init(100, 2, GOERTZEL_OPT_TWO_BANKS, 1000.0, 10.0, 10.0), 1);
    Recorder rec;
    rec.bank = bank.get();
    const float one = 1.0f;
    // Samples go in one at a time, so the counter equals the number of samples fed when a callback
    // arrives. Larger chunks would give all callbacks of a call the same number.
    for (rec.sample = 1; rec.sample <= 300; ++rec.sample) {
        bank->ProcessSamples(&one, nullptr, 1, Record, &rec);
    }
    // Bank 1 ends its first block after only 50 samples and from then on every 100, always midway
    // between two ends of bank 0.
    const std::vector<std::pair<int64_t, int>> want = {{50, 1}, {100, 0}, {150, 1}, {200, 0}, {250, 1}, {300, 0}};
    ASSERT_EQ(rec.seen.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(rec.seen[i].sample, want[i].first) << i;
        EXPECT_EQ(rec.seen[i].bank, want[i].second) << i;
    }
    std::vector<float> block(100, 0.5f);
    for (int call = 0; call < 3; ++call) {
        // After 300 samples bank 0 stands at a block start, so each 100 samples finish bank 1 at
        // 50 and bank 0 at 100.
        EXPECT_EQ(bank->ProcessSamples(block.data(), nullptr, 100, nullptr, nullptr), 2) << call;
    }
    // The remaining length refers to bank 0, which has just started a new block; bank 1 would have
    // 50 left.
    EXPECT_EQ(bank->GetSamplesToBlockEnd(), 100);
}

TEST(GoertzelSecondBank, OneBankWithoutTheOption)
{
    auto bank = std::make_unique<CGoertzel>();
    ASSERT_EQ(bank->Init(100, 1, 0, 1000.0, 10.0, 0.0), 1);
    std::vector<float> block(250, 0.5f);
    // Only bank 0 runs: 250 samples finish blocks at 100 and 200 and leave the third half full.
    EXPECT_EQ(bank->ProcessSamples(block.data(), nullptr, 250, nullptr, nullptr), 2);
    EXPECT_EQ(bank->GetSamplesToBlockEnd(), 50);
}

TEST(GoertzelChunks, ResultsDoNotDependOnHowTheSamplesAreSplit)
{
    const int n = 1000;
    // The extra 123 samples leave a block unfinished at the end, so the input is not a whole
    // number of blocks.
    const int total = 3 * n + 123;
    const std::vector<double> noise = dft_reference::Noise(total, 3);
    const std::vector<float> xi(noise.begin(), noise.end());
    // The reversed noise gives the second input different values at nearly all positions without
    // another generator call.
    const std::vector<float> xq(noise.rbegin(), noise.rend());
    // Feeds the whole input in the given chunk sizes, repeated in turn, and returns both banks'
    // results for comparison.
    auto run = [&](const std::vector<int>& chunks) {
        auto bank = std::make_unique<CGoertzel>();
        EXPECT_EQ(bank->Init(n, 40, GOERTZEL_OPT_TWO_BANKS | GOERTZEL_OPT_COSINE_TAPER, 8000.0, 100.0, 77.0), 1);
        int pos = 0;
        int blocks = 0;
        for (size_t c = 0; pos < total; ++c) {
            // The last chunk is shortened so that the sizes need not add up to the input length.
            const int len = std::min(chunks[c % chunks.size()], total - pos);
            blocks += bank->ProcessSamples(xi.data() + pos, xq.data() + pos, len, nullptr, nullptr);
            pos += len;
        }
        std::vector<float> out;
        for (int b = 0; b < 2; ++b) {
            for (int f = 0; f < 40; ++f) {
                out.push_back(bank->GetResults(b)[f].re);
                out.push_back(bank->GetResults(b)[f].im);
            }
        }
        // The block count is appended so that a single vector comparison covers it together with
        // the results.
        out.push_back(static_cast<float>(blocks));
        return out;
    };
    const std::vector<float> whole = run({total});
    EXPECT_EQ(whole.back(), 6.0f);  // bank 0 three times, bank 1 at 500, 1500, 2500
    for (const std::vector<int>& chunks : {std::vector<int>{1}, {7, 300}, {256}, {257, 1}, {999}}) {
        // The comparison is exact, so the arithmetic itself must not depend on where a chunk ends.
        // A faster path that sums in another order for some lengths would fail here.
        EXPECT_EQ(run(chunks), whole) << chunks[0];
    }
}

TEST(GoertzelRate, SameRateKeepsTheBlockAndANewRateRestartsIt)
{
    auto bank = std::make_unique<CGoertzel>();
    ASSERT_EQ(bank->Init(1000, 1, GOERTZEL_OPT_TWO_BANKS, 8000.0, 1000.0, 0.0), 1);
    std::vector<float> x(300, 1.0f);
    bank->ProcessSamples(x.data(), nullptr, 300, nullptr, nullptr);
    bank->SetSampleRate(8000.0);
    // 300 of 1000 samples are in; setting the rate already in use must not discard them.
    EXPECT_EQ(bank->GetSamplesToBlockEnd(), 700);
    bank->SetSampleRate(16000.0);
    EXPECT_EQ(bank->GetSamplesToBlockEnd(), 1000);
    // 1000 Hz is bin 62.5 now; Init rounds the half down.
    EXPECT_DOUBLE_EQ(bank->GetFilterFrequency(0), 992.0);
    // Had bank 1 kept its 300 earlier samples, it would finish after 200 of these; a result of 0
    // shows that the restart covers both banks.
    EXPECT_EQ(bank->ProcessSamples(x.data(), nullptr, 300, nullptr, nullptr), 0);
    EXPECT_EQ(bank->ProcessSamples(x.data(), nullptr, 200, nullptr, nullptr), 1);  // bank 1 at 500
}

}  // namespace

}  // namespace goertzel_bank_test
