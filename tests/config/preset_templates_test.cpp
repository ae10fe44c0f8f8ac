// The records that presets copy whole: four FFT-filter templates and the black-box template.
#include "config/preset_templates.h"

#include <gtest/gtest.h>

#include <cstring>

namespace preset_templates_test {

namespace {

// Each template is copied over a record filled with a junk pattern and then compared field by
// field, so a field that the copy leaves out fails as well as one with a wrong value. The template
// number is streamed into every check, because all four templates run through the same lines.
TEST(PresetTemplates, FilterTemplates)
{
    // The position in this table is the template number passed to the copy. The array has its size
    // from the constant: with a larger constant the added rows would be all zeros and fail on fc
    // or bw if their template has any, and with a smaller one the table no longer compiles.
    const struct {
        int32_t options;
        double fc, bw, sw, shift;
    } rows[CFG_NUM_FFT_FILTER_TEMPLATES] = {
        {2, 5500, 10000, 500, 40000},
        {0x8100, 1500, 3000, 20, 0},
        {0x8100, 650, 100, 20, 0},
        {0x2002, 7400, 14000, 1000, 0},
    };
    for (int t = 0; t < CFG_NUM_FFT_FILTER_TEMPLATES; ++t) {
        T_FftFilterConfig f;
        // With every byte 0x5A, a skipped 32-bit field reads 0x5A5A5A5A and a skipped double is
        // far from 0. A zero fill would hide omissions in the fields that are expected to be 0.
        std::memset(&f, 0x5A, sizeof f);
        CFG_CopyFftFilterTemplate(t, &f);
        EXPECT_EQ(f.FftFilterOptions, rows[t].options) << t;
        EXPECT_EQ(f.FftFilterFC, rows[t].fc) << t;
        EXPECT_EQ(f.FftFilterBW, rows[t].bw) << t;
        EXPECT_EQ(f.FftFilterSW, rows[t].sw) << t;
        EXPECT_EQ(f.FftFreqShift, rows[t].shift) << t;
        // The same in all four.
        EXPECT_EQ(f.FilterFftSize, 65536) << t;
        EXPECT_EQ(f.FftSame4All, 1) << t;
        EXPECT_EQ(f.FftFilterType, 3) << t;
        // Exact comparison of doubles works because both sides come from the same decimal value.
        // It also pins the field's width: 0.05 stored in a float and widened again would not be
        // equal.
        EXPECT_EQ(f.FftANotchSpeed, 0.05) << t;
        EXPECT_EQ(f.FftANotchWidth, 5.0) << t;
        EXPECT_EQ(f.FftANRegionWidth, 20.0) << t;
        EXPECT_EQ(f.FftANotchThrsh, 4.0) << t;
        EXPECT_EQ(f.FftANotchBurstReject, 3.0) << t;
        EXPECT_EQ(f.FftANotchCombSpacing, 50.0) << t;
        EXPECT_EQ(f.FftDenoiserLvl, -100.0) << t;
        EXPECT_EQ(f.DecimateOutputSRateBy, 1) << t;
        EXPECT_EQ(f.GraphMinLevel, -130.0) << t;
        EXPECT_EQ(f.PluginWinWidth, 128) << t;
        EXPECT_EQ(f.PluginWinHeight, 128) << t;
        // Everything else 0 or empty.
        EXPECT_EQ(f.FftInvertFrom, 0.0) << t;
        EXPECT_EQ(f.FftANotchRangeFlags1, 0) << t;
        EXPECT_EQ(f.FftANotchFreqRangeEnd5, 0.0) << t;
        EXPECT_EQ(f.GraphMaxLevel, 0.0) << t;
        EXPECT_EQ(f.When2CallPlugin, 0) << t;
        EXPECT_EQ(f.PluginWinX, 0) << t;
        // Only the terminator in the first byte is tested here; the bytes behind it are covered by
        // the comparison of whole records in CopiesReplaceWholeRecords.
        EXPECT_STREQ(f.FftFilterResponse, "") << t;
        EXPECT_STREQ(f.FftFilterPlugin, "") << t;
        for (double p : f.FFPluginParam) EXPECT_EQ(p, 0.0) << t;
        for (const T_FftFilterSpecialRange& r : f.SpecialRange) {
            EXPECT_EQ(r.SpecialRangeType, 0) << t;
        }
    }
}

TEST(PresetTemplates, BlackboxTemplate)
{
    T_BlackboxConfig b;
    std::memset(&b, 0x5A, sizeof b);
    CFG_CopyBlackboxTemplate(&b);
    // The table takes the field values when it is built, so it has to follow the copy. Integer
    // fields are cast because braces do not allow a narrowing conversion, and a double holds every
    // 32-bit integer exactly.
    const struct {
        const char* name;
        double value;
        double expected;
    } fields[] = {
        {"CompType", static_cast<double>(b.CompType), 0},
        {"BandpassFC", b.BandpassFC, 1500},
        {"BandpassBW", b.BandpassBW, 1400},
        {"AdderInputGainA", b.AdderInputGainA, 1},
        {"AdderInputGainB", b.AdderInputGainB, 1},
        {"DCRejectTimeConst", b.DCRejectTimeConst, 10},
        {"DelaySeconds", b.DelaySeconds, 1},
        {"InputGain", b.InputGain, 1},
        {"BypassGain", b.BypassGain, 1},
        {"DeModFact", b.DeModFact, 1},
        {"DeModCarr", b.DeModCarr, 1},
        {"DeemphTimeConst", b.DeemphTimeConst, 0.00005},
        {"ChirpRate", b.ChirpRate, 2000},
        {"ChirpStartFreq", b.ChirpStartFreq, 500},
        {"ChirpLength", b.ChirpLength, 1},
        {"Limiter_dB_above_FS", b.Limiter_dB_above_FS, 6},
        {"Limiter_dB_above_AVRG", b.Limiter_dB_above_AVRG, 10},
        {"NbRampTime", b.NbRampTime, 0.01},
        {"NbTrigLevel", b.NbTrigLevel, 20},
        {"NbAvrgDetTimeConst", b.NbAvrgDetTimeConst, 5},
        {"NbPreTriggerTime", b.NbPreTriggerTime, 0.0005},
        {"NbPostTriggerTime", b.NbPostTriggerTime, 0.0005},
        {"EVE_NB_TrigLevel", b.EVE_NB_TrigLevel, 1500},
        {"HumFiltFC", b.HumFiltFC, 50},
        {"HumFiltEndStop", b.HumFiltEndStop, 0.5},
        {"HumFiltSlewRate", b.HumFiltSlewRate, 0.01},
        {"HumFiltTrkCycle", b.HumFiltTrkCycle, 0.5},
        {"HumFiltStages", static_cast<double>(b.HumFiltStages), 4},
        {"HumFiltTrackAlgo", static_cast<double>(b.HumFiltTrackAlgo), 12},
        {"AGCMode", static_cast<double>(b.AGCMode), 3},
        {"AGCFlags", static_cast<double>(b.AGCFlags), 1},
        {"AGCTargetLevel", b.AGCTargetLevel, -3},
        {"AGCMinGain", b.AGCMinGain, -20},
        {"AGCMaxGain", b.AGCMaxGain, 70},
        {"AGCCustomAttack", b.AGCCustomAttack, 0.1},
        {"AGCCustomDecay", b.AGCCustomDecay, 0.1},
        // the others 0
        {"BandpassRespType", static_cast<double>(b.BandpassRespType), 0},
        {"AdderMultiplierMode", static_cast<double>(b.AdderMultiplierMode), 0},
        {"AdderGain", b.AdderGain, 0},
        {"FeedbackGain", b.FeedbackGain, 0},
        {"SignalSource", static_cast<double>(b.SignalSource), 0},
        {"DeModType", static_cast<double>(b.DeModType), 0},
        {"DeModFC", b.DeModFC, 0},
        {"DeModBW", b.DeModBW, 0},
        {"ChirpFilterOpt", static_cast<double>(b.ChirpFilterOpt), 0},
        {"NbAvrgDetFallTimeConst", b.NbAvrgDetFallTimeConst, 0},
        {"HumFiltFlags", static_cast<double>(b.HumFiltFlags), 0},
    };
    for (const auto& f : fields) EXPECT_EQ(f.value, f.expected) << f.name;
    EXPECT_STREQ(b.HumFreqExpr, "peak_f(#1,49.8,50.2)");
}

// A copy replaces the whole record, padding included: two copies over different contents
// are equal byte for byte.
TEST(PresetTemplates, CopiesReplaceWholeRecords)
{
    // The two fills differ in every bit, so any bit that a copy leaves alone differs between a and
    // b, even in padding that no field check can reach.
    for (int t = 0; t < CFG_NUM_FFT_FILTER_TEMPLATES; ++t) {
        T_FftFilterConfig a;
        T_FftFilterConfig b;
        std::memset(&a, 0x00, sizeof a);
        std::memset(&b, 0xFF, sizeof b);
        CFG_CopyFftFilterTemplate(t, &a);
        CFG_CopyFftFilterTemplate(t, &b);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << t;
    }
    T_BlackboxConfig a;
    T_BlackboxConfig b;
    std::memset(&a, 0x00, sizeof a);
    std::memset(&b, 0xFF, sizeof b);
    CFG_CopyBlackboxTemplate(&a);
    CFG_CopyBlackboxTemplate(&b);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);

    // Another index leaves the record alone.
    T_FftFilterConfig untouched;
    std::memset(&untouched, 0x33, sizeof untouched);
    T_FftFilterConfig before;
    std::memcpy(&before, &untouched, sizeof before);
    // Valid indexes are 0 to 3, so 4 and -1 are the nearest ones outside on either side. Adding a
    // fifth template makes 4 valid, and this call then has to move up.
    CFG_CopyFftFilterTemplate(4, &untouched);
    CFG_CopyFftFilterTemplate(-1, &untouched);
    EXPECT_EQ(std::memcmp(&before, &untouched, sizeof untouched), 0);
}

}  // namespace

}  // namespace preset_templates_test
