// The FFT filter sections: harness tables for [FILTER], [FILTER0] and [FILTER1], and the rules
// beyond one key per field: the response curves (whole 131,073-point curves, the conditional
// keys, the point count), the derived read defaults of the notch keys, the plug-in parameters
// without keys, the key names and order.
#include "config/fft_filter_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/section_harness.h"
#include "config/user_config.h"
#include "dsp/fft_filter_response.h"
#include "platform/ini_file.h"
#include "support/test_support.h"

namespace fft_filter_settings_test {

using section_harness::Constant;
using section_harness::Current;
using section_harness::Double12;
using section_harness::Integer;
using section_harness::ReadDefault;
using section_harness::SectionTable;
using section_harness::String;
using section_harness::Text;
using section_harness::Use;
using section_harness::ValueForm;
using test_support::TempDir;

namespace {

// Checks how the settings of both FFT filters and their response curves are saved and loaded. The
// tables cover the plain keys through the shared harness; the fixture tests cover what depends on
// other state, such as curves written only for some filter types and read defaults computed from
// other keys. Settings live in UConfig.FftFilters and curves in the separate global
// FftFilterResponses, and a save or load works on both. Loading first resets a curve from the FFT
// size then in memory and afterwards reads the section's keys, so many tests set that size
// beforehand.
constexpr uint8_t kUser = CFG_USER_SECTIONS;
// A curve has one point more than the FFT size, so the largest size used here, 131072, gives
// 131073.
constexpr int kMaxPoints = FFTFILT_MAX_RESPONSE_POINTS;

// Keeps run-time key names alive until the program ends, so pointers to them stay valid after the
// temporary string is gone. The deque matters because adding to its end leaves the earlier strings
// in place.
const char* Name(const std::string& text)
{
    static std::deque<std::string> names;  // never moves its elements
    names.push_back(text);
    return names.back().c_str();
}

// The notch width and the first limit that the derived read defaults are computed from.
constexpr double kNotchWidth = 7.0;

// Puts both filters into the state that the computed read defaults in the tables rely on. A change
// to these values has to be matched in the rows for FftANRegionWidth and FftANotchRangeFlags1.
void FilterRowState()
{
    for (T_FftFilterConfig& f : UConfig.FftFilters.Filter) {
        // The value 7 differs from the default width of 5, so a region computed from the width,
        // 28, can be told from the default region of 20.
        f.FftANotchWidth = kNotchWidth;
        f.FftANotchFreqRangeStart = 1000.0;
        f.FftANotchFreqRangeEnd = 1500.0;
        f.FilterFftSize = 1024;  // small default curves
        // A bandpass stores no response curve, which keeps the row files to plain keys.
        f.FftFilterType = CFG_FFTF_TYPE_BANDPASS;
    }
}

SectionTable DisplayTable()
{
    SectionTable t;
    t.rows = {{"FILTER", "DisplayOptions", &UConfig.FftFilters.DisplayOptions, Integer(), Current(),
               kUser}};
    return t;
}

// Every key of one filter section; of the numbered plug-in parameters and special ranges the
// first and the last (the loops between them are checked by a test of their own).
SectionTable FilterTable(int n)
{
    SectionTable t;
    t.reset = FilterRowState;
    const char* s = Name("FILTER" + std::to_string(n));
    T_FftFiltersConfig& filters = UConfig.FftFilters;
    T_FftFilterConfig& f = filters.Filter[n];
    // Adds a row with the harness's usual test values. The filter type needs values of its own and
    // is therefore pushed directly.
    const auto row = [&](const char* key, section_harness::FieldRef field, ValueForm form,
                         ReadDefault def) {
        t.rows.push_back({s, key, field, form, def, kUser});
    };
    // The three design file names read as "default" names when their keys are missing, while the
    // defaults of a fresh record leave CoeffFile empty.
    row("CoeffFile", Text(filters.CoeffFile[n]), String(255), Constant("default.flt"));
    row("IIR2DesignFile", Text(filters.IIR2DesignFile[n]), String(255), Constant("default.flc"));
    row("FIR2DesignFile", Text(filters.FIR2DesignFile[n]), String(255), Constant("default.fir"));
    row("FilterFftSize", &f.FilterFftSize, Integer(), Current());
    row("FftSame4All", &f.FftSame4All, Integer(), Constant(0));
    row("FftANotchSpeed", &f.FftANotchSpeed, Double12(), Current());
    row("FftANotchWidth", &f.FftANotchWidth, Double12(), Current());
    // A missing region width is four times the notch width: 4 * 7 = 28 in the row state.
    row("FftANRegionWidth", &f.FftANRegionWidth, Double12(), Constant(4 * kNotchWidth));
    row("FftANotchTransitionWidth", &f.FftANotchTransitionWidth, Integer(), Current());
    row("FftANotchThrsh", &f.FftANotchThrsh, Double12(), Current());
    row("FftANotchBurstReject", &f.FftANotchBurstReject, Double12(), Current());
    row("FftANotchNumCombLines", &f.FftANotchNumCombLines, Integer(), Current());
    row("FftANotchCombSpacing", &f.FftANotchCombSpacing, Double12(), Current());
    // Start and end of limit 1 differ in the row state, so a missing flags key switches it on.
    row("FftANotchRangeFlags1", &f.FftANotchRangeFlags1, Integer(), Constant(1));
    row("FftANotchFreqRangeStart", &f.FftANotchFreqRangeStart, Double12(), Current());
    row("FftANotchFreqRangeEnd", &f.FftANotchFreqRangeEnd, Double12(), Current());
    row("FftANotchRangeFlags2", &f.FftANotchRangeFlags2, Integer(), Constant(0));
    row("FftANotchFreqRangeStart2", &f.FftANotchFreqRangeStart2, Double12(), Current());
    row("FftANotchFreqRangeEnd2", &f.FftANotchFreqRangeEnd2, Double12(), Current());
    row("FftANotchRangeFlags3", &f.FftANotchRangeFlags3, Integer(), Constant(0));
    row("FftANotchFreqRangeStart3", &f.FftANotchFreqRangeStart3, Double12(), Current());
    row("FftANotchFreqRangeEnd3", &f.FftANotchFreqRangeEnd3, Double12(), Current());
    row("FftANotchRangeFlags4", &f.FftANotchRangeFlags4, Integer(), Constant(0));
    row("FftANotchFreqRangeStart4", &f.FftANotchFreqRangeStart4, Double12(), Current());
    row("FftANotchFreqRangeEnd4", &f.FftANotchFreqRangeEnd4, Double12(), Current());
    row("FftANotchRangeFlags5", &f.FftANotchRangeFlags5, Integer(), Constant(0));
    row("FftANotchFreqRangeStart5", &f.FftANotchFreqRangeStart5, Double12(), Current());
    row("FftANotchFreqRangeEnd5", &f.FftANotchFreqRangeEnd5, Double12(), Current());
    row("FftDenoiserLvl", &f.FftDenoiserLvl, Double12(), Current());
    row("ChirpRate", &f.ChirpRate, Double12(), Current());
    // From here on some missing keys set a fixed value whatever the field held before: the
    // decimation goes to 1 and the graph limits to -100 and 0.
    row("DecimateOutputSRateBy", &f.DecimateOutputSRateBy, Integer(), Constant(1));
    row("GraphMinLevel", &f.GraphMinLevel, Double12(), Constant(-100));
    row("GraphMaxLevel", &f.GraphMaxLevel, Double12(), Constant(0));
    // Test values that keep the filter from being custom: no curve keys in the row's file.
    t.rows.push_back(
        {s, "FftFilterType", &f.FftFilterType, Integer(), Current(), kUser, Use(4), Use(2)});
    row("FftFilterOptions", &f.FftFilterOptions, Integer(), Current());
    row("FftFilterFC", &f.FftFilterFC, Double12(), Current());
    row("FftFilterBW", &f.FftFilterBW, Double12(), Current());
    row("FftFilterSW", &f.FftFilterSW, Double12(), Current());
    row("FftFreqShift", &f.FftFreqShift, Double12(), Current());
    row("FftInvertFrom", &f.FftInvertFrom, Double12(), Constant(0));
    row("FftInvertTo", &f.FftInvertTo, Double12(), Constant(0));
    row("FftFilterResponse", Text(f.FftFilterResponse), String(255), Constant("default.frs"));
    row("FftFilterPlugin", Text(f.FftFilterPlugin), String(255), Constant(""));
    row("When2CallPlugin", &f.When2CallPlugin, Integer(), Constant(1));
    row("PluginWinX", &f.PluginWinX, Integer(), Current());
    row("PluginWinY", &f.PluginWinY, Integer(), Current());
    row("PluginWinWidth", &f.PluginWinWidth, Integer(), Current());
    row("PluginWinHeight", &f.PluginWinHeight, Integer(), Current());
    row("FFPluginParam0", &f.FFPluginParam[0], Double12(), Constant(0));
    row("FFPluginParam31", &f.FFPluginParam[31], Double12(), Constant(0));
    for (int j : {0, 7}) {
        T_FftFilterSpecialRange& r = f.SpecialRange[j];
        const std::string number = std::to_string(j);
        row(Name("SpecialRangeType" + number), &r.SpecialRangeType, Integer(), Constant(0));
        row(Name("SpecialRangeF1_" + number), &r.SpecialRangeF1, Double12(), Constant(0));
        row(Name("SpecialRangeF2_" + number), &r.SpecialRangeF2, Double12(), Constant(0));
        for (int k = 0; k < CFG_FFTF_NUM_SPECIAL_RANGE_PARAMS; ++k) {
            // The parameter number stands before the underscore and the range number after it, so
            // parameter 3 of range 7 is SpecialRangeP3_7.
            row(Name("SpecialRangeP" + std::to_string(k) + "_" + number), &r.SpecialRangeP[k],
                Double12(), Constant(0));
        }
    }
    return t;
}

// The tables are built during static initialization and refer to fields of the global UConfig, so
// the harness works on the same record as the fixture tests below.
const SectionTable kDisplay = DisplayTable();
SECTION_HARNESS_TABLE(FftFilterDisplay, kDisplay);
const SectionTable kFilter0 = FilterTable(0);
SECTION_HARNESS_TABLE(FftFilter0, kFilter0);
const SectionTable kFilter1 = FilterTable(1);
SECTION_HARNESS_TABLE(FftFilter1, kFilter1);

// ---- rules beyond one key per field ----

class FftFilterSections : public testing::Test {
  protected:
    // Setting the defaults also prepares the response records: the last test finds 32769 points in
    // them without loading a file.
    void SetUp() override
    {
        CFG_ClearUserConfig();
        CFG_SetFftFilterDefaults();
    }
    // The curves are not part of UConfig and outlive the test, so they are zeroed separately.
    void TearDown() override
    {
        CFG_ClearUserConfig();
        std::memset(FftFilterResponses, 0, sizeof FftFilterResponses);
    }

    // Writes over an existing file at the same path, which some tests use on purpose and others
    // avoid by removing it first. A failed ASSERT ends this helper but not the test that called
    // it.
    void Save(CIniFile* ini)
    {
        ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), kUser));
        ASSERT_TRUE(ini->LoadFromFile(path_));
    }
    // Replaces the file with the given text. Settings without a key may keep their value in
    // memory, so the state before the call belongs to the test's input.
    void Load(const std::string& text)
    {
        test_support::WriteFile(path_, text);
        CFG_LoadConfig(path_.c_str(), kUser);
    }
    // Loads the file of the last Save unchanged, for tests that alter the memory between saving
    // and loading.
    void LoadSaved() { CFG_LoadConfig(path_.c_str(), kUser); }

    TempDir dir_;
    // Takes its directory from dir_, which must be declared first.
    std::string path_ = dir_.file("SETTINGS.INI");
};

// Values that make no runs, so that every point costs its own group in the text.
void FillCurve(float* curve, float amplitude, float offset)
{
    for (int i = 0; i < kMaxPoints; ++i) {
        // The offset shifts both the level and the phase, so the curves made with different
        // offsets do not run in step.
        curve[i] = offset + amplitude * std::sin(0.001f * static_cast<float>(i) + offset);
    }
}

// Fills all three curves of both filters to the last point, saves them, spoils the memory and
// loads them again. The stored text is decoded separately in between, so a curve cut short on
// saving is told apart from one lost on loading.
TEST_F(FftFilterSections, WholeLongestCurvesRoundTrip)
{
    std::vector<float> re(kMaxPoints), im(kMaxPoints), limit(kMaxPoints);
    // All three curves stay within -1 and 1: this one runs from 0.01 to 0.99, the next from -0.87
    // to 0.93 and the limiter from 0.3 to 0.9. The comparison step further down depends on that.
    FillCurve(re.data(), 0.49f, 0.5f);
    FillCurve(im.data(), -0.9f, 0.03f);
    FillCurve(limit.data(), 0.3f, 0.6f);
    for (int n = 0; n < CFG_NUM_FFT_FILTERS; ++n) {
        T_FftFilterConfig& f = UConfig.FftFilters.Filter[n];
        // Size, type and options come before the reset. The reset takes its point count from the
        // size, and the custom type and the limiter make the saver write all three curves.
        f.FilterFftSize = 131072;
        f.FftFilterType = CFG_FFTF_TYPE_CUSTOM;
        f.FftFilterOptions = CFG_FFTF_LIMITER;
        T_FftFilterResponse& r = FftFilterResponses[n];
        FFTFILT_InitResponse(&r, n, UConfig.FftFilters);
        ASSERT_EQ(r.NumPoints, kMaxPoints);
        // The curves are copied in after the reset, which would otherwise overwrite them with the
        // default response.
        std::copy(re.begin(), re.end(), r.ResponseRe);
        std::copy(im.begin(), im.end(), r.ResponseIm);
        std::copy(limit.begin(), limit.end(), r.LimiterThrsh);
    }
    CIniFile ini;
    Save(&ini);

    for (int n = 0; n < CFG_NUM_FFT_FILTERS; ++n) {
        const std::string s = "FILTER" + std::to_string(n);
        for (const char* key : {"ResponseRe", "ResponseIm", "LimiterThrsh"}) {
            const std::string text = ini.ReadString(s, key, "");
            // Far longer than a fixed work buffer of 262,144 bytes would hold.
            EXPECT_GT(text.size(), 262144u) << s << ' ' << key;
            // Room for one value more than expected, so a curve stored too long shows up as a
            // wrong count instead of being cut to the right one.
            std::vector<float> decoded(kMaxPoints + 1);
            EXPECT_EQ(kMaxPoints,
                      CFG_DecodeFloatArray(text.c_str(), decoded.data(), kMaxPoints + 1))
                << s << ' ' << key << " was stored cut short";
        }
    }

    for (T_FftFilterResponse& r : FftFilterResponses) {
        // The value 7 lies outside the range of all three curves, so a point that loading misses
        // is counted as bad.
        std::fill(std::begin(r.ResponseRe), std::end(r.ResponseRe), 7.0f);
        std::fill(std::begin(r.ResponseIm), std::end(r.ResponseIm), 7.0f);
        std::fill(std::begin(r.LimiterThrsh), std::end(r.LimiterThrsh), 7.0f);
    }
    // A smaller FFT size before loading: the stored curves raise the point count again.
    for (T_FftFilterConfig& f : UConfig.FftFilters.Filter) f.FilterFftSize = 4096;
    LoadSaved();
    // Six significant digits of values below 1: one step of 1e-6.
    constexpr float kStep = 1e-6f;
    for (int n = 0; n < CFG_NUM_FFT_FILTERS; ++n) {
        const T_FftFilterResponse& r = FftFilterResponses[n];
        // The reset at the start of loading sees the size 4096 and gives 4097 points. Only the
        // decoded curves bring the count back to 131073, while the FFT size returns through its
        // own key.
        EXPECT_EQ(r.NumPoints, kMaxPoints);
        EXPECT_EQ(UConfig.FftFilters.Filter[n].FilterFftSize, 131072);
        // Deviations are counted, so a broken curve gives one failure per filter and not one for
        // each of its points.
        int bad = 0;
        for (int i = 0; i < kMaxPoints; ++i) {
            if (std::fabs(r.ResponseRe[i] - re[i]) > kStep ||
                std::fabs(r.ResponseIm[i] - im[i]) > kStep ||
                std::fabs(r.LimiterThrsh[i] - limit[i]) > kStep) {
                ++bad;
            }
        }
        EXPECT_EQ(bad, 0) << "filter " << n;
        EXPECT_NEAR(r.ResponseRe[kMaxPoints - 1], re[kMaxPoints - 1], kStep);
        EXPECT_NEAR(r.LimiterThrsh[kMaxPoints - 1], limit[kMaxPoints - 1], kStep);
    }
}

// The filter type decides about the response and the limiter option about the limiter curve,
// independently of each other. The lowpass case with the limiter shows the second without the
// first.
TEST_F(FftFilterSections, CurvesAreWrittenForCustomFiltersAndTheLimiterOnly)
{
    struct Case {
        int32_t type;
        int32_t options;
        bool response;  // ResponseRe and ResponseIm
        bool limiter;
    };
    const Case cases[] = {
        {CFG_FFTF_TYPE_CUSTOM, 0, true, false},
        {CFG_FFTF_TYPE_CUSTOM, CFG_FFTF_LIMITER | CFG_FFTF_SHOW_PASSBAND, true, true},
        {CFG_FFTF_TYPE_LOWPASS, CFG_FFTF_LIMITER, false, true},
        {CFG_FFTF_TYPE_BANDPASS, CFG_FFTF_DENOISER | CFG_FFTF_AUTO_NOTCH, false, false},
        {CFG_FFTF_TYPE_BANDREJECT, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", options " << c.options);
        // Each case starts without a file, so the keys found come from this save alone.
        std::remove(path_.c_str());
        T_FftFilterConfig& f = UConfig.FftFilters.Filter[1];
        f.FftFilterType = c.type;
        f.FftFilterOptions = c.options;
        CIniFile ini;
        Save(&ini);
        EXPECT_EQ(ini.ValueExists("FILTER1", "ResponseRe"), c.response);
        EXPECT_EQ(ini.ValueExists("FILTER1", "ResponseIm"), c.response);
        EXPECT_EQ(ini.ValueExists("FILTER1", "LimiterThrsh"), c.limiter);
        // Filter 0 keeps its bandpass without the limiter.
        EXPECT_FALSE(ini.ValueExists("FILTER0", "ResponseRe"));
        EXPECT_FALSE(ini.ValueExists("FILTER0", "LimiterThrsh"));
    }
}

// The type and the options both ask for curves here, so the point count of 0 is the only reason
// for the keys to be absent.
TEST_F(FftFilterSections, CurveWithoutPointsIsNotWritten)
{
    T_FftFilterConfig& f = UConfig.FftFilters.Filter[0];
    f.FftFilterType = CFG_FFTF_TYPE_CUSTOM;
    f.FftFilterOptions = CFG_FFTF_LIMITER;
    FftFilterResponses[0].NumPoints = 0;
    CIniFile ini;
    Save(&ini);
    EXPECT_FALSE(ini.ValueExists("FILTER0", "ResponseRe"));
    EXPECT_FALSE(ini.ValueExists("FILTER0", "ResponseIm"));
    EXPECT_FALSE(ini.ValueExists("FILTER0", "LimiterThrsh"));
}

// Saves twice into the same file, the second time with settings that need fewer keys. If the old
// keys stayed behind, the following load would bring back a curve and a parameter that are no
// longer set.
TEST_F(FftFilterSections, SavingOverAnOlderFileDropsWhatIsNoLongerStored)
{
    T_FftFilterConfig& f = UConfig.FftFilters.Filter[0];
    // Has to precede the reset, which then gives 1025 points; point 600 changed below is one of
    // them.
    f.FilterFftSize = 1024;
    FFTFILT_InitResponse(&FftFilterResponses[0], 0, UConfig.FftFilters);
    f.FftFilterType = CFG_FFTF_TYPE_CUSTOM;
    f.FftFilterOptions = CFG_FFTF_LIMITER;
    f.FFPluginParam[4] = 2.5;
    // Point 600 lies above the default passband, where the reset gives 0, and the limiter's reset
    // value is 1. The two edits can therefore be recognized if they survive the second save.
    FftFilterResponses[0].ResponseRe[600] = 0.75f;
    FftFilterResponses[0].LimiterThrsh[3] = 0.5f;
    CIniFile ini;
    Save(&ini);
    ASSERT_TRUE(ini.ValueExists("FILTER0", "ResponseRe"));
    ASSERT_TRUE(ini.ValueExists("FILTER0", "LimiterThrsh"));

    // A bandpass without the limiter and a parameter set back to 0, saved into the same file.
    f.FftFilterType = CFG_FFTF_TYPE_BANDPASS;
    f.FftFilterOptions = 0;
    // A parameter of 0 is stored by leaving out its key.
    f.FFPluginParam[4] = 0.0;
    Save(&ini);
    for (const char* key : {"ResponseRe", "ResponseIm", "LimiterThrsh", "FFPluginParam4"}) {
        EXPECT_FALSE(ini.ValueExists("FILTER0", key)) << key;
    }
    LoadSaved();
    // f refers to the live record, so it shows what loading has set. The curve points must be back
    // at their reset values, although memory still held the edits before the load.
    EXPECT_EQ(f.FFPluginParam[4], 0.0);
    EXPECT_EQ(FftFilterResponses[0].ResponseRe[600], 0.0f);
    EXPECT_EQ(FftFilterResponses[0].LimiterThrsh[3], 1.0f);
    EXPECT_EQ(FftFilterResponses[0].NumPoints, 1025);
}

TEST_F(FftFilterSections, BuiltInFilterLoadsTheDefaultResponse)
{
    // A lowpass writes no curve, so loading leaves the reset's pass response.
    T_FftFilterConfig& f = UConfig.FftFilters.Filter[1];
    f.FftFilterType = CFG_FFTF_TYPE_LOWPASS;
    f.FilterFftSize = 2048;
    CIniFile ini;
    Save(&ini);
    // Both points get a value the default response never has, one inside the passband and one
    // outside it, so leaving the old curve in place would fail on either side.
    FftFilterResponses[1].ResponseRe[0] = 0.25f;
    FftFilterResponses[1].ResponseRe[500] = 0.25f;
    LoadSaved();
    const T_FftFilterResponse& r = FftFilterResponses[1];
    EXPECT_EQ(r.NumPoints, 2049);
    EXPECT_EQ(r.FftSize, 2048);
    // The passband covers the first eighth of the points: 2049 / 8 = 256, so points 0 to 255 pass
    // and 256 is the first blocked one.
    for (int i : {0, 255}) EXPECT_EQ(r.ResponseRe[i], 1.0f) << i;
    for (int i : {256, 500, 2048}) EXPECT_EQ(r.ResponseRe[i], 0.0f) << i;
}

// Loads short curve texts against a reset curve of 1025 points. The count may grow with the
// decoded values up to the size of the array, but a short or unreadable text leaves it as the
// reset set it.
TEST_F(FftFilterSections, DecodedCurveRaisesThePointCountButNeverLowersIt)
{
    struct Case {
        const char* text;
        int32_t points;
        float at10;   // value at point 10
        float at200;  // value at point 200 (reset: 0 from point 1025 / 8 = 128 on)
    };
    // The text gives a power of ten, then values with an optional repeat count: e-3,250*2000 means
    // 2000 points of 0.25. In the second case 0.5 fills points 0 to 9, so point 10 is the first to
    // keep the reset's 1. The third asks for 200000 points and is limited to 131073.
    const Case cases[] = {
        {"e-3,250*2000", 2000, 0.25f, 0.25f},     // more values than points
        {"e-3,500*10", 1025, 1.0f, 0.0f},         // fewer: the rest keeps the reset's curve
        {"e0,1*200000", kMaxPoints, 1.0f, 1.0f},  // more than a curve holds
        {"no numbers", 1025, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The reset reads this size from memory before the key in the file is seen; without the
        // line a case would depend on the default size.
        UConfig.FftFilters.Filter[0].FilterFftSize = 1024;
        Load(std::string("[FILTER0]\nFilterFftSize=1024\nResponseRe=") + c.text + "\n");
        const T_FftFilterResponse& r = FftFilterResponses[0];
        EXPECT_EQ(r.NumPoints, c.points);
        EXPECT_FLOAT_EQ(r.ResponseRe[10], c.at10);
        EXPECT_FLOAT_EQ(r.ResponseRe[200], c.at200);
        EXPECT_EQ(r.ResponseIm[10], 0.0f);
    }
    // The count of the imaginary part or the limiter curve raises it as well.
    Load("[FILTER0]\nResponseIm=e-1,5*3000\nLimiterThrsh=e0,2*1500\n");
    // The larger of the two counts wins: the limiter's 1500 points, read after the 3000 of the
    // imaginary part, do not lower it.
    EXPECT_EQ(FftFilterResponses[0].NumPoints, 3000);
    EXPECT_FLOAT_EQ(FftFilterResponses[0].ResponseIm[2999], 0.5f);
    // Point 1499 is the last one the text supplies; from 1500 on the limiter keeps the reset value
    // of 1.
    EXPECT_FLOAT_EQ(FftFilterResponses[0].LimiterThrsh[1499], 2.0f);
    EXPECT_FLOAT_EQ(FftFilterResponses[0].LimiterThrsh[1500], 1.0f);
}

TEST_F(FftFilterSections, ResetUsesTheFftSizeFromBeforeTheSection)
{
    // The reset runs before the section's FilterFftSize is read.
    UConfig.FftFilters.Filter[0].FilterFftSize = 256;
    Load("[FILTER0]\nFilterFftSize=8192\n");
    // After this load the setting and the record disagree: the setting holds the file's 8192, the
    // record the size and the points for 256. With no curve in the file, nothing raises the count.
    EXPECT_EQ(UConfig.FftFilters.Filter[0].FilterFftSize, 8192);
    EXPECT_EQ(FftFilterResponses[0].FftSize, 256);
    EXPECT_EQ(FftFilterResponses[0].NumPoints, 257);
}

TEST_F(FftFilterSections, OversizedFftSizeKeepsTheCurvesInBounds)
{
    // A hand-edited FFT size must not let the saver read past the curves.
    T_FftFilterConfig& f = UConfig.FftFilters.Filter[0];
    f.FftFilterType = CFG_FFTF_TYPE_CUSTOM;
    f.FftFilterOptions = CFG_FFTF_LIMITER;
    // The sizes are eight times the largest used elsewhere, the largest 32-bit integer, where
    // adding one for the point count would overflow, and a negative number.
    for (int32_t size : {1 << 20, 2147483647, -5}) {
        SCOPED_TRACE(size);
        f.FilterFftSize = size;
        // The reset has to bring the count into range, because the saver then reads as many values
        // as the record says. An oversized FFT gives 131073 points, a negative one none.
        FFTFILT_InitResponse(&FftFilterResponses[0], 0, UConfig.FftFilters);
        CIniFile ini;
        Save(&ini);
        const std::string text = ini.ReadString("FILTER0", "ResponseRe", "");
        std::vector<float> decoded(kMaxPoints + 1);
        EXPECT_EQ(CFG_DecodeFloatArray(text.c_str(), decoded.data(), kMaxPoints + 1),
                  size > 0 ? kMaxPoints : 0);
    }
}

TEST_F(FftFilterSections, NotchKeysMissingFromOlderFilesAreDerived)
{
    struct Case {
        const char* section;
        int32_t flags1;
        double region;
    };
    // The region follows the width read from the same section: 4 * 2.5 = 10 and 4 * 6 = 24. In the
    // last case the file's own 0 and 3 replace the 1 and 24 that would be derived.
    const Case cases[] = {
        // Limit 1 is on when its two frequencies differ.
        {"FftANotchFreqRangeStart=800\nFftANotchFreqRangeEnd=900\nFftANotchWidth=2.5\n", 1, 10.0},
        {"FftANotchFreqRangeStart=800\nFftANotchFreqRangeEnd=800\nFftANotchWidth=6\n", 0, 24.0},
        // Present keys win.
        {"FftANotchFreqRangeStart=800\nFftANotchFreqRangeEnd=900\nFftANotchRangeFlags1=0\n"
         "FftANotchWidth=6\nFftANRegionWidth=3\n",
         0, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        // The value 5 is no expected result, so a flag that loading leaves untouched is noticed.
        UConfig.FftFilters.Filter[1].FftANotchRangeFlags1 = 5;
        Load(std::string("[FILTER1]\n") + c.section);
        EXPECT_EQ(UConfig.FftFilters.Filter[1].FftANotchRangeFlags1, c.flags1);
        EXPECT_EQ(UConfig.FftFilters.Filter[1].FftANRegionWidth, c.region);
    }
    // Without any of these keys the defaults' limit (1000..1500 Hz) is switched on, and the
    // region is four default notch widths.
    CFG_SetFftFilterDefaults();
    Load("[FILTER0]\nFilterFftSize=1024\n");
    // The defaults hold 0 here, so loading a file without the key switches on a limit that was off
    // before.
    EXPECT_EQ(UConfig.FftFilters.Filter[0].FftANotchRangeFlags1, 1);
    // Four times the default notch width: 4 * 5 = 20.
    EXPECT_EQ(UConfig.FftFilters.Filter[0].FftANRegionWidth, 20.0);
}

TEST_F(FftFilterSections, ZeroPluginParametersHaveNoKeysAndReadAsZero)
{
    T_FftFilterConfig& f = UConfig.FftFilters.Filter[0];
    // Parameters 0, 3, 6 and so on are zero; the others get distinct values such as 1.5, 2.5 and
    // 4.5, so a mixed-up index is noticed as well.
    for (int j = 0; j < CFG_FFTF_NUM_PLUGIN_PARAMS; ++j)
        f.FFPluginParam[j] = j % 3 == 0 ? 0.0 : j + 0.5;
    CIniFile ini;
    Save(&ini);
    for (int j = 0; j < CFG_FFTF_NUM_PLUGIN_PARAMS; ++j) {
        const std::string key = "FFPluginParam" + std::to_string(j);
        EXPECT_EQ(ini.ValueExists("FILTER0", key), j % 3 != 0) << key;
        // Overwritten with -1 so that the zeros after loading must come from the missing keys and
        // not from memory.
        f.FFPluginParam[j] = -1.0;
    }
    LoadSaved();
    for (int j = 0; j < CFG_FFTF_NUM_PLUGIN_PARAMS; ++j) {
        EXPECT_EQ(f.FFPluginParam[j], j % 3 == 0 ? 0.0 : j + 0.5) << j;
    }
}

// Gives the numbered fields recognizable values, saves, clears the record and loads it again. A
// key tied to the wrong field would survive a test with equal values, but here it shows in the
// final comparison or in the texts checked before it.
TEST_F(FftFilterSections, EveryNumberedKeyReachesItsOwnField)
{
    // Distinct values in every notch limit, plug-in parameter and special range of both filters.
    const auto value = [](int n, int group, int index) {
        // Filter 1, group 46 and index 3 give 10000 + 4600 + 3 + 0.25 = 14603.25. An index below
        // 100 cannot run into the next group, and the quarter shows that fractions are stored.
        return n * 10000.0 + group * 100.0 + index + 0.25;
    };
    for (int n = 0; n < CFG_NUM_FFT_FILTERS; ++n) {
        T_FftFilterConfig& f = UConfig.FftFilters.Filter[n];
        f.FftANotchRangeFlags1 = n * 10 + 1;
        f.FftANotchFreqRangeStart = value(n, 1, 0);
        f.FftANotchFreqRangeEnd = value(n, 1, 1);
        f.FftANotchRangeFlags5 = n * 10 + 5;
        f.FftANotchFreqRangeStart5 = value(n, 5, 0);
        f.FftANotchFreqRangeEnd5 = value(n, 5, 1);
        f.FftANotchFreqRangeStart3 = value(n, 3, 0);
        for (int j = 0; j < CFG_FFTF_NUM_PLUGIN_PARAMS; ++j) f.FFPluginParam[j] = value(n, 10, j);
        for (int j = 0; j < CFG_FFTF_NUM_SPECIAL_RANGES; ++j) {
            T_FftFilterSpecialRange& r = f.SpecialRange[j];
            // Ranges of filter 0 get types from 0, those of filter 1 from 10, so the two filters
            // cannot be exchanged unnoticed.
            r.SpecialRangeType = n * 10 + j;
            r.SpecialRangeF1 = value(n, 20 + j, 1);
            r.SpecialRangeF2 = value(n, 20 + j, 2);
            for (int k = 0; k < CFG_FFTF_NUM_SPECIAL_RANGE_PARAMS; ++k)
                r.SpecialRangeP[k] = value(n, 40 + j, k);
        }
    }
    // A copy taken before saving, since the live record is cleared and filled again below.
    const T_FftFiltersConfig saved = UConfig.FftFilters;
    CIniFile ini;
    Save(&ini);
    // The parameter index comes first in the name, the range second.
    EXPECT_EQ(ini.ReadString("FILTER1", "SpecialRangeP3_6", ""), "14603.25");
    EXPECT_EQ(ini.ReadString("FILTER0", "SpecialRangeF2_7", ""), "2702.25");
    EXPECT_EQ(ini.ReadString("FILTER1", "FftANotchFreqRangeEnd5", ""), "10501.25");

    // Without this, fields whose missing key keeps the current value would match even if their key
    // were never written.
    std::memset(&UConfig.FftFilters, 0, sizeof UConfig.FftFilters);
    LoadSaved();
    // Compares bytes, not fields, so settings not named above take part too, as do the bytes after
    // the end of each string.
    EXPECT_EQ(std::memcmp(&saved, &UConfig.FftFilters, sizeof saved), 0);
}

TEST_F(FftFilterSections, KeysAreWrittenInTheirOrder)
{
    T_FftFilterConfig& f = UConfig.FftFilters.Filter[0];
    // Turns on the keys that are written only under a condition: the response pair, the limiter
    // curve and a single plug-in parameter. The expected list therefore has one FFPluginParam key,
    // with number 5.
    f.FftFilterType = CFG_FFTF_TYPE_CUSTOM;
    f.FftFilterOptions = CFG_FFTF_LIMITER;
    f.FFPluginParam[5] = 1.0;
    CIniFile ini;
    Save(&ini);
    std::vector<std::string> expected = {"CoeffFile",
                                         "IIR2DesignFile",
                                         "FIR2DesignFile",
                                         "FilterFftSize",
                                         "FftSame4All",
                                         "FftANotchSpeed",
                                         "FftANotchWidth",
                                         "FftANRegionWidth",
                                         "FftANotchTransitionWidth",
                                         "FftANotchThrsh",
                                         "FftANotchBurstReject",
                                         "FftANotchNumCombLines",
                                         "FftANotchCombSpacing",
                                         "FftANotchRangeFlags1",
                                         "FftANotchFreqRangeStart",
                                         "FftANotchFreqRangeEnd"};
    // Starts at 2 because limit 1 is named differently: its flags key ends in 1, but its two
    // frequency keys have no number.
    for (int r = 2; r <= 5; ++r) {
        for (const char* key :
             {"FftANotchRangeFlags", "FftANotchFreqRangeStart", "FftANotchFreqRangeEnd"}) {
            expected.push_back(key + std::to_string(r));
        }
    }
    // The curves stand between the response file name and the plug-in name, not at the end of the
    // section.
    for (const char* key : {"FftDenoiserLvl",   "ChirpRate",         "DecimateOutputSRateBy",
                            "GraphMinLevel",    "GraphMaxLevel",     "FftFilterType",
                            "FftFilterOptions", "FftFilterFC",       "FftFilterBW",
                            "FftFilterSW",      "FftFreqShift",      "FftInvertFrom",
                            "FftInvertTo",      "FftFilterResponse", "ResponseRe",
                            "ResponseIm",       "LimiterThrsh",      "FftFilterPlugin",
                            "When2CallPlugin",  "PluginWinX",        "PluginWinY",
                            "PluginWinWidth",   "PluginWinHeight",   "FFPluginParam5"}) {
        expected.push_back(key);
    }
    // The special ranges are written whole, one range after the other, even though they are all
    // unset here, unlike the plug-in parameters.
    for (int j = 0; j < CFG_FFTF_NUM_SPECIAL_RANGES; ++j) {
        const std::string n = std::to_string(j);
        expected.push_back("SpecialRangeType" + n);
        expected.push_back("SpecialRangeF1_" + n);
        expected.push_back("SpecialRangeF2_" + n);
        for (int k = 0; k < CFG_FFTF_NUM_SPECIAL_RANGE_PARAMS; ++k) {
            expected.push_back("SpecialRangeP" + std::to_string(k) + "_" + n);
        }
    }
    // Equality of the whole list also rules out extra keys, for instance those of the zero plug-in
    // parameters.
    EXPECT_EQ(ini.ReadSectionKeys("FILTER0"), expected);
    EXPECT_EQ(ini.ReadSectionKeys("FILTER"), std::vector<std::string>{"DisplayOptions"});
}

TEST_F(FftFilterSections, FileNamesFromWindowsReadWithSlashes)
{
    Load(
        "[FILTER1]\nCoeffFile=filters\\my.flt\nIIR2DesignFile=..\\iir\\a.flc\n"
        "FIR2DesignFile=b.fir\nFftFilterResponse=responses\\cw.frs\nFftFilterPlugin=plugins\\nr."
        "dll\n");
    // A reference to the live record, so it still shows the current names when the save below is
    // made.
    const T_FftFiltersConfig& filters = UConfig.FftFilters;
    EXPECT_STREQ(filters.CoeffFile[1], "filters/my.flt");
    EXPECT_STREQ(filters.IIR2DesignFile[1], "../iir/a.flc");
    EXPECT_STREQ(filters.FIR2DesignFile[1], "b.fir");
    EXPECT_STREQ(filters.Filter[1].FftFilterResponse, "responses/cw.frs");
    EXPECT_STREQ(filters.Filter[1].FftFilterPlugin, "plugins/nr.dll");
    CIniFile ini;
    Save(&ini);
    // The converted name is what gets saved, so the backslashes disappear from the file after one
    // load and save.
    EXPECT_EQ(ini.ReadString("FILTER1", "CoeffFile", ""), "filters/my.flt");
}

// Looks at the record as SetUp leaves it, without a file. The values matter for loading too,
// because many missing keys keep what is in memory.
TEST_F(FftFilterSections, DefaultsOfBothFilters)
{
    const T_FftFiltersConfig& filters = UConfig.FftFilters;
    EXPECT_EQ(filters.DisplayOptions, 3);
    for (int n = 0; n < CFG_NUM_FFT_FILTERS; ++n) {
        SCOPED_TRACE(n);
        const T_FftFilterConfig& f = filters.Filter[n];
        EXPECT_STREQ(filters.CoeffFile[n], "");
        EXPECT_EQ(f.FilterFftSize, 32768);
        EXPECT_EQ(f.FftSame4All, 0);
        EXPECT_EQ(f.FftFilterType, CFG_FFTF_TYPE_BANDPASS);
        // Of the settings checked here, only the options differ between the two filters.
        EXPECT_EQ(f.FftFilterOptions, n == 0 ? 0x8000 : 0);
        EXPECT_EQ(f.FftFilterFC, 650.0);
        EXPECT_EQ(f.FftFilterBW, 200.0);
        EXPECT_EQ(f.FftFilterSW, 50.0);
        EXPECT_EQ(f.FftANotchSpeed, 0.1);
        EXPECT_EQ(f.FftANotchWidth, 5.0);
        EXPECT_EQ(f.FftANRegionWidth, 20.0);
        EXPECT_EQ(f.FftANotchThrsh, 4.0);
        EXPECT_EQ(f.FftANotchBurstReject, 6.0);
        EXPECT_EQ(f.FftANotchCombSpacing, 50.0);
        // The flag is off although the two frequencies below differ; the rule that derives it from
        // them belongs to loading and not to the defaults.
        EXPECT_EQ(f.FftANotchRangeFlags1, 0);
        EXPECT_EQ(f.FftANotchFreqRangeStart, 1000.0);
        EXPECT_EQ(f.FftANotchFreqRangeEnd, 1500.0);
        EXPECT_EQ(f.FftANotchFreqRangeStart4, 4000.0);
        EXPECT_EQ(f.FftANotchFreqRangeEnd5, 5500.0);
        EXPECT_EQ(f.FftDenoiserLvl, -80.0);
        EXPECT_EQ(f.DecimateOutputSRateBy, 1);
        EXPECT_EQ(f.GraphMinLevel, -100.0);
        EXPECT_EQ(f.GraphMaxLevel, 0.0);
        EXPECT_EQ(f.When2CallPlugin, 1);
        EXPECT_EQ(f.PluginWinX, 10);
        EXPECT_EQ(f.PluginWinY, 10);
        EXPECT_EQ(f.PluginWinWidth, 320);
        EXPECT_EQ(f.PluginWinHeight, 240);
        EXPECT_STREQ(f.FftFilterResponse, "");
        // The response records hold the pass response for the default FFT size.
        const T_FftFilterResponse& r = FftFilterResponses[n];
        // 32768 + 1 points, of which the first eighth passes: 32769 / 8 = 4096, so 4095 is the
        // last point with 1.
        EXPECT_EQ(r.NumPoints, 32769);
        EXPECT_EQ(r.ResponseRe[4095], 1.0f);
        EXPECT_EQ(r.ResponseRe[4096], 0.0f);
    }
}

}  // namespace

}  // namespace fft_filter_settings_test
