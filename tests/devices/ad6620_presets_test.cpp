// The down-converter's filter presets: each preset's decimations, scales and taps, the tables'
// symmetry, DC sums and known taps, the scale rule, out-of-range filter indices and the
// register writes that load a preset.
#include "devices/ad6620_presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include "devices/receiver_rates.h"

namespace ad6620_presets_test {

namespace {

// Expected values of one preset: the three decimations and their product, the tap count, the two
// CIC scales and the output rate in samples per second.
struct PresetRow {
    int preset;
    int bandwidth, cic2, cic5, rcf, total, taps, cic2Scale, cic5Scale;
    double outputRate;
};

// In each row total is cic2 * cic5 * rcf and taps is the smaller of total and 256. Preset 7 has 5
// * 11 * 4 = 220 and 220 taps; preset 13 has 10 * 17 * 2 = 340 but stops at 256. Rows follow the
// preset number, so the 190000 bandwidth comes last.
const PresetRow kRows[] = {
    {1, 5000, 16, 32, 16, 8192, 256, 6, 20, 8138.0},
    {2, 10000, 8, 32, 16, 4096, 256, 4, 20, 16276.0},
    {3, 25000, 7, 21, 12, 1764, 256, 4, 17, 37792.9},
    {4, 50000, 8, 30, 5, 1200, 256, 4, 20, 55555.6},
    {5, 100000, 5, 30, 4, 600, 256, 3, 20, 111111.1},
    {6, 150000, 5, 28, 3, 420, 256, 3, 20, 158730.2},
    {7, 250000, 5, 11, 4, 220, 220, 3, 13, 303030.3},
    {8, 500000, 2, 29, 2, 116, 116, 0, 20, 574712.6},
    {9, 1000000, 2, 13, 2, 52, 52, 0, 14, 1282051.3},
    {10, 1500000, 2, 8, 2, 32, 32, 0, 10, 2083333.3},
    {11, 2000000, 2, 5, 2, 20, 20, 0, 7, 3333333.4},
    {12, 4000000, 2, 4, 2, 16, 16, 0, 5, 4166666.7},
    {13, 190000, 10, 17, 2, 340, 256, 5, 16, 196078.4},
};

class AD6620Preset : public testing::TestWithParam<PresetRow> {};

TEST_P(AD6620Preset, ChainTapsAndTable)
{
    const PresetRow& r = GetParam();
    C6620Params p;
    p.SetPreset(r.preset);
    EXPECT_EQ(p.BandWidth, r.bandwidth);
    EXPECT_EQ(p.CIC2Rate, r.cic2);
    EXPECT_EQ(p.CIC5Rate, r.cic5);
    EXPECT_EQ(p.RCFRate, r.rcf);
    EXPECT_EQ(p.TotalDecimationRate, r.total);
    EXPECT_EQ(p.RCFTaps, static_cast<uint32_t>(r.taps));
    EXPECT_EQ(p.CIC2Scale, static_cast<uint32_t>(r.cic2Scale));
    EXPECT_EQ(p.CIC5Scale, static_cast<uint32_t>(r.cic5Scale));
    // The rates above are rounded to one decimal and can be off by 0.05: preset 11 gives 66666667
    // / 20 = 3333333.35 against 3333333.4.
    EXPECT_NEAR(66666667.0 / p.TotalDecimationRate, r.outputRate, 0.06);
    // The receiver's rate table agrees with the preset of the same index.
    EXPECT_EQ(SDRIQ_DecimationForRateIndex(r.preset - 1), p.TotalDecimationRate);

    const int n = static_cast<int>(p.RCFTaps);
    for (int i = 0; i < n; ++i) EXPECT_EQ(p.FirCoef[i], p.FirCoef[n - 1 - i]) << "tap " << i;
    for (int i = n; i < AD6620_MAX_TAPS; ++i) EXPECT_EQ(p.FirCoef[i], 0);
    // A tap has to fit a signed 20-bit number, so its magnitude stays below 2^19 = 524288.
    for (int i = 0; i < n; ++i) EXPECT_LT(std::abs(p.FirCoef[i]), 1 << 19);
    const int64_t sum = std::accumulate(p.FirCoef, p.FirCoef + n, int64_t{0});
    // The taps add up to 2^19, give or take a few units for rounding to integers. Preset 13 has
    // its own sum, about 0.945 of that.
    EXPECT_NEAR(static_cast<double>(sum), r.preset == 13 ? 495600.0 : 524288.0, 6.0);
}

INSTANTIATE_TEST_SUITE_P(Table, AD6620Preset, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<PresetRow>& info) {
                             return "preset" + std::to_string(info.param.preset);
                         });

struct KnownRow {
    int preset;
    int32_t first[4];
    int32_t peak;
};

// Symmetry and sums alone would accept a wrong but balanced table, so these rows pin actual values
// at the edge and in the middle.
TEST(AD6620Preset, KnownTapsAndPeaks)
{
    const KnownRow rows[] = {
        {1, {672, -502, 442, -232}, 26359},
        {2, {672, -502, 442, -232}, 26359},
        {5, {111, 108, 197, 150}, 126224},
        {12, {-30, -9364, 2158, 31085}, 292332},
        {13, {3447, -2833, -1187, -2836}, 263870},
    };
    for (const KnownRow& r : rows) {
        C6620Params p;
        p.SetPreset(r.preset);
        const int n = static_cast<int>(p.RCFTaps);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p.FirCoef[i], r.first[i]) << "preset " << r.preset << " tap " << i;
        // The tap count is even, so the peak sits on two equal middle taps: 127 and 128 of 256, or
        // 7 and 8 of 16.
        EXPECT_EQ(p.FirCoef[n / 2 - 1], r.peak) << "preset " << r.preset;
        EXPECT_EQ(p.FirCoef[n / 2], r.peak) << "preset " << r.preset;
        EXPECT_EQ(*std::max_element(p.FirCoef, p.FirCoef + n), r.peak) << "preset " << r.preset;
    }
}

TEST(AD6620Preset, DefaultsAndIgnoredPresetNumbers)
{
    C6620Params p;
    EXPECT_EQ(p.UsePhaseDither, 1u);
    EXPECT_EQ(p.UseAmpDither, 1u);
    EXPECT_EQ(p.BandWidth, 100000);
    // Numbers just outside 1 to 13 leave the parameters as they were, here the decimation of 600
    // that preset 5 also has.
    p.SetPreset(0);
    p.SetPreset(14);
    EXPECT_EQ(p.TotalDecimationRate, 600);
}

TEST(AD6620Preset, ScaleTablesFollowTheRule)
{
    for (int m = 0; m <= 16; ++m) {
        // The rule is ceil(log2(m^2)) - 2. For m = 7, log2(49) = 5.61 rounds up to 6 and gives 4,
        // as in preset 3.
        const int expected = m < 2 ? 0 : static_cast<int>(std::ceil(std::log2(double(m) * m))) - 2;
        EXPECT_EQ(AD6620_Cic2Scale(m), static_cast<uint32_t>(std::max(expected, 0))) << m;
    }
    for (int m = 0; m <= 32; ++m) {
        // The fifth-order rule is ceil(5 * log2(m)) - 5: m = 21 gives 21.96, then 22, then 17. The
        // 1e-9 keeps a power of two from being rounded up a whole step by floating-point error.
        const int expected = m < 2 ? 0 : static_cast<int>(std::ceil(5 * std::log2(double(m)) - 1e-9)) - 5;
        EXPECT_EQ(AD6620_Cic5Scale(m), static_cast<uint32_t>(std::max(expected, 0))) << m;
    }
    EXPECT_EQ(AD6620_Cic2Scale(17), 0u);
    EXPECT_EQ(AD6620_Cic5Scale(-1), 0u);
}

TEST(AD6620Preset, FilterIndexOutsideTheTableActsAsZero)
{
    const std::pair<int, int> cases[] = {{-1, 0}, {0, 0}, {7, 7}, {12, 12}, {13, 0}, {100000, 0}, {-2147483647, 0}};
    for (const auto& [in, out] : cases) EXPECT_EQ(AD6620_ValidFilterIndex(in), out) << in;
}

TEST(AD6620Preset, RegisterWritesOfTheHalfMegahertzPreset)
{
    C6620Params p;
    p.SetPreset(8);
    std::vector<std::pair<uint16_t, uint32_t>> writes;
    // The lambda captures nothing, so it converts to a plain function pointer; the vector reaches
    // it through the context argument.
    AD6620_WritePreset(
        p, [](void* c, uint16_t a, uint32_t v) { static_cast<decltype(writes)*>(c)->emplace_back(a, v); }, &writes);
    // Decimations and tap count appear less one: 2, 29, 2 and 116 become 1, 28, 1 and 115. The
    // scales 0 and 20 go in unchanged.
    const std::vector<std::pair<uint16_t, uint32_t>> head = {
        {0x300, 9}, {0x301, 6}, {0x305, 0}, {0x306, 1}, {0x307, 20}, {0x308, 28}, {0x30A, 1}, {0x30B, 0}, {0x30C, 115}};
    ASSERT_EQ(writes.size(), head.size() + 116 + 1);
    EXPECT_EQ(std::vector(writes.begin(), writes.begin() + 9), head);
    for (int i = 0; i < 116; ++i) {
        EXPECT_EQ(writes[9 + i].first, i);
        // Negative taps travel as unsigned words, so the cast back restores their sign.
        EXPECT_EQ(static_cast<int32_t>(writes[9 + i].second), p.FirCoef[i]);
    }
    // Register 0x300 gets 9 first and 8 last, so its lowest bit is cleared only after all the taps
    // are loaded.
    EXPECT_EQ(writes.back(), std::make_pair(uint16_t{0x300}, uint32_t{8}));
}

}  // namespace

}  // namespace ad6620_presets_test
