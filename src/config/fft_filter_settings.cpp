// Defaults of the FFT filter settings and their sections [FILTER], [FILTER0] and [FILTER1],
// with the response curves stored as number-array texts.
#include "config/fft_filter_settings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "config/setting_limits.h"
#include "config/settings_rows.h"
#include "config/user_config.h"
#include "dsp/fft_filter_response.h"

namespace {

using namespace cfg_rows;
using namespace cfg_limits;

constexpr int kCurveDigits = 6;  // significant digits of the stored curves
// Room per value of a curve's text: the longest group one value can make is a comma and a
// 20-character integer (the mark of "no value"); a run of equal values takes less per value.
constexpr size_t kCurveBytesPerValue = 24;
// The exponent group in front, the terminator and the encoder's reserve of 10 bytes.
constexpr size_t kCurveTextOverhead = 32;

// One frequency limit of the automatic notch filter (limits numbered 1..5).
struct NotchLimit {
    int32_t* flags;
    double* start;
    double* end;
};

constexpr NotchLimit NotchLimitOf(T_FftFilterConfig& f, int r)
{
    switch (r) {
        case 1:
            return {&f.FftANotchRangeFlags1, &f.FftANotchFreqRangeStart, &f.FftANotchFreqRangeEnd};
        case 2:
            return {&f.FftANotchRangeFlags2, &f.FftANotchFreqRangeStart2,
                    &f.FftANotchFreqRangeEnd2};
        case 3:
            return {&f.FftANotchRangeFlags3, &f.FftANotchFreqRangeStart3,
                    &f.FftANotchFreqRangeEnd3};
        case 4:
            return {&f.FftANotchRangeFlags4, &f.FftANotchFreqRangeStart4,
                    &f.FftANotchFreqRangeEnd4};
        default:
            return {&f.FftANotchRangeFlags5, &f.FftANotchFreqRangeStart5,
                    &f.FftANotchFreqRangeEnd5};
    }
}

// Key names of limit r: limit 1 has no number after the frequency keys.
constexpr T_CFG_Key FlagsKey(int r)
{
    return Key("FftANotchRangeFlags", r);
}
constexpr T_CFG_Key StartKey(int r)
{
    return ChannelKey("FftANotchFreqRangeStart", r - 1);
}
constexpr T_CFG_Key EndKey(int r)
{
    return ChannelKey("FftANotchFreqRangeEnd", r - 1);
}

// A file without limit 1's flags key switches the limit on when its two frequencies (as this
// load reads them) differ.
void LoadFirstNotchFlags(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    const NotchLimit first = NotchLimitOf(UConfig.FftFilters.Filter[row.Index], 1);
    const double start = CFG_ReadDouble(ini, s, CFG_KeyName(StartKey(1)).c_str(), *first.start);
    const double end = CFG_ReadDouble(ini, s, CFG_KeyName(EndKey(1)).c_str(), *first.end);
    CFG_ReadRowValue(ini, s, row, {start != end ? 1.0 : 0.0});
}

constexpr auto NotchLimitRows(T_FftFilterConfig& f, int n, int r)
{
    const NotchLimit limit = NotchLimitOf(f, r);
    const T_CFG_SettingRow flags = Int(FlagsKey(r), *limit.flags).Default(0).Limits(kAnyInteger);
    return Rows(r == 1 ? flags.LoadWith(LoadFirstNotchFlags).At(n) : flags.ReadDefault(0),
                Double(StartKey(r), *limit.start).Default(1000.0 * r).Limits(kFrequency),
                Double(EndKey(r), *limit.end).Default(1000.0 * r + 500.0).Limits(kFrequency));
}

// Without a key of its own, the region around a notch is four notches wide.
void LoadRegionWidth(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    const T_FftFilterConfig& f = UConfig.FftFilters.Filter[row.Index];
    CFG_ReadRowValue(ini, s, row, {4.0 * f.FftANotchWidth});
}

// The reset of the response record uses the FFT size the filter has before its section is
// read.
void ResetResponse(const CIniFile&, const char*, T_FftFilterResponse& response, int32_t n)
{
    FFTFILT_InitResponse(&response, n, UConfig.FftFilters);
}

// ---- curves ----

// Reads one curve when its key holds a text. A text with more values than the record has
// points raises the point count (never past the curve's length); points behind the decoded
// values keep the reset's contents.
void LoadCurve(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    T_FftFilterResponse& response = FftFilterResponses[row.Index];
    const std::string text = CFG_ReadString(ini, s, CFG_KeyName(row.Key).c_str(), "");
    if (text.empty()) return;
    const int decoded = CFG_DecodeFloatArray(text.c_str(), static_cast<float*>(row.Field),
                                             FFTFILT_MAX_RESPONSE_POINTS);
    if (decoded > response.NumPoints && decoded <= FFTFILT_MAX_RESPONSE_POINTS) {
        response.NumPoints = decoded;
    }
}

// Writes the record's points of one curve when it is to be stored. The text buffer is sized for
// the curve, so a long curve is never stored cut short. A curve that is not stored loses its key:
// an old curve left in the file would come back on the next load.
void WriteCurve(CIniFile& ini, const char* s, const T_CFG_SettingRow& row, bool stored)
{
    const T_FftFilterResponse& response = FftFilterResponses[row.Index];
    const std::string key = CFG_KeyName(row.Key);
    const int count = stored ? std::clamp(response.NumPoints, 0, FFTFILT_MAX_RESPONSE_POINTS) : 0;
    if (count > 0) {
        // Room for the worst case, left uninitialised: a typical curve's text fills a fraction
        // of it, and only the part written is ever touched.
        const size_t size = static_cast<size_t>(count) * kCurveBytesPerValue + kCurveTextOverhead;
        const std::unique_ptr<char[]> text(new char[size]);
        const int encoded = CFG_EncodeFloatArray(static_cast<const float*>(row.Field), count,
                                                 kCurveDigits, text.get(), static_cast<int>(size));
        if (encoded > 0) {
            CFG_WriteString(ini, s, key.c_str(), text.get());
            return;
        }
    }
    ini.DeleteKey(s, key);
}

// A filter built from its parameters makes its curve anew, so only a custom curve is kept.
void SaveResponseCurve(CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    const T_FftFilterConfig& f = UConfig.FftFilters.Filter[row.Index];
    WriteCurve(ini, s, row, f.FftFilterType == CFG_FFTF_TYPE_CUSTOM);
}

void SaveLimiterCurve(CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    const T_FftFilterConfig& f = UConfig.FftFilters.Filter[row.Index];
    WriteCurve(ini, s, row, (f.FftFilterOptions & CFG_FFTF_LIMITER) != 0);
}

constexpr T_CFG_SettingRow Curve(const char* key, float* curve, int n, T_CFG_RowSaver save)
{
    return Value(key, T_CFG_Form::Step, curve).LoadWith(LoadCurve).SaveWith(save).At(n);
}

// ---- plug-in and special ranges ----

static_assert(CFG_FFTF_NUM_SPECIAL_RANGE_PARAMS == 4);
constexpr const char* kSpecialRangeParamKeys[CFG_FFTF_NUM_SPECIAL_RANGE_PARAMS] = {
    "SpecialRangeP0_", "SpecialRangeP1_", "SpecialRangeP2_", "SpecialRangeP3_"};

constexpr auto SpecialRangeRows(T_FftFilterSpecialRange& range, int j)
{
    return Join(Rows(Int(Key("SpecialRangeType", j), range.SpecialRangeType).Limits(kAnyInteger)
                         .ReadDefault(0),
                     Double(Key("SpecialRangeF1_", j), range.SpecialRangeF1).Limits(kFrequency)
                         .ReadDefault(0.0),
                     Double(Key("SpecialRangeF2_", j), range.SpecialRangeF2).Limits(kFrequency)
                         .ReadDefault(0.0)),
                Repeat<CFG_FFTF_NUM_SPECIAL_RANGE_PARAMS>([&range, j](int k) {
                    return Double(Key(kSpecialRangeParamKeys[k], j), range.SpecialRangeP[k])
                               .ReadDefault(0.0).Limits(kAnyNumber);
                }));
}

// ---- [FILTER0], [FILTER1] ----

constexpr auto FilterRows(T_FftFiltersConfig& filters, int n)
{
    T_FftFilterConfig& f = filters.Filter[n];
    T_FftFilterResponse& response = FftFilterResponses[n];
    return Join(
        Rows(Step<ResetResponse, nullptr>(response, n),
             FileName("CoeffFile", filters.CoeffFile[n]).ReadDefault("default.flt"),
             FileName("IIR2DesignFile", filters.IIR2DesignFile[n]).ReadDefault("default.flc"),
             FileName("FIR2DesignFile", filters.FIR2DesignFile[n]).ReadDefault("default.fir"),
             Int("FilterFftSize", f.FilterFftSize).Limits(Between(64, 131072)).Default(32768),
             Int("FftSame4All", f.FftSame4All).Limits(kAnyInteger).ReadDefault(0).Default(0),
             Double("FftANotchSpeed", f.FftANotchSpeed).Limits(kAnyNumber).Default(0.1),
             Double("FftANotchWidth", f.FftANotchWidth).Limits(kAnyNumber).Default(5.0),
             Double("FftANRegionWidth", f.FftANRegionWidth).Limits(kAnyNumber).Default(20.0)
                 .LoadWith(LoadRegionWidth).At(n),
             Int("FftANotchTransitionWidth", f.FftANotchTransitionWidth).Limits(Between(0, 131072)),
             Double("FftANotchThrsh", f.FftANotchThrsh).Limits(kAnyNumber).Default(4.0),
             Double("FftANotchBurstReject", f.FftANotchBurstReject).Limits(kAnyNumber).Default(6.0),
             Int("FftANotchNumCombLines", f.FftANotchNumCombLines).Limits(Between(0, 65536)),
             Double("FftANotchCombSpacing", f.FftANotchCombSpacing).Limits(kFrequency)
                 .Default(50.0)),
        Repeat<CFG_FFTF_NUM_NOTCH_LIMITS>([&f, n](int i) { return NotchLimitRows(f, n, i + 1); }),
        Rows(Double("FftDenoiserLvl", f.FftDenoiserLvl).Limits(kDecibels).Default(-80.0),
             Double("ChirpRate", f.ChirpRate).Limits(kFrequency),
             Int("DecimateOutputSRateBy", f.DecimateOutputSRateBy).Limits(Between(1, 256))
                 .ReadDefault(1).Default(1),
             Double("GraphMinLevel", f.GraphMinLevel).Limits(kDecibels).ReadDefault(-100.0)
                 .Default(-100.0),
             Double("GraphMaxLevel", f.GraphMaxLevel).Limits(kDecibels).ReadDefault(0.0)
                 .Default(0.0),
             Int("FftFilterType", f.FftFilterType).Limits(kAnyInteger)
                 .Default(CFG_FFTF_TYPE_BANDPASS),
             Int("FftFilterOptions", f.FftFilterOptions).Limits(kAnyInteger)
                 .Default(n == 0 ? CFG_FFTF_SHOW_PASSBAND : 0),
             Double("FftFilterFC", f.FftFilterFC).Limits(kFrequency).Default(650.0),
             Double("FftFilterBW", f.FftFilterBW).Limits(kFrequency).Default(200.0),
             Double("FftFilterSW", f.FftFilterSW).Limits(kFrequency).Default(50.0),
             Double("FftFreqShift", f.FftFreqShift).Limits(kFrequency),
             Double("FftInvertFrom", f.FftInvertFrom).Limits(kFrequency).ReadDefault(0.0),
             Double("FftInvertTo", f.FftInvertTo).Limits(kFrequency).ReadDefault(0.0),
             FileName("FftFilterResponse", f.FftFilterResponse).ReadDefault("default.frs"),
             Curve("ResponseRe", response.ResponseRe, n, SaveResponseCurve),
             Curve("ResponseIm", response.ResponseIm, n, SaveResponseCurve),
             Curve("LimiterThrsh", response.LimiterThrsh, n, SaveLimiterCurve),
             FileName("FftFilterPlugin", f.FftFilterPlugin).ReadDefault(""),
             Int("When2CallPlugin", f.When2CallPlugin).Limits(kAnyInteger)
                 .ReadDefault(CFG_FFTF_PLUGIN_FIRST).Default(CFG_FFTF_PLUGIN_FIRST),
             Int("PluginWinX", f.PluginWinX).Limits(kWindowCoordinate).Default(10),
             Int("PluginWinY", f.PluginWinY).Limits(kWindowCoordinate).Default(10),
             Int("PluginWinWidth", f.PluginWinWidth).Limits(kWindowCoordinate).Default(320),
             Int("PluginWinHeight", f.PluginWinHeight).Limits(kWindowCoordinate).Default(240)),
        Repeat<CFG_FFTF_NUM_PLUGIN_PARAMS>([&f](int j) {
            // A missing parameter reads as 0, so zeros need no key (and an old one must go).
            return Double(Key("FFPluginParam", j), f.FFPluginParam[j]).Limits(kAnyNumber)
                       .ReadDefault(0.0).SavedWhen(CFG_DiffersFromReadDefault, true);
        }),
        Repeat<CFG_FFTF_NUM_SPECIAL_RANGES>(
            [&f](int j) { return SpecialRangeRows(f.SpecialRange[j], j); }));
}

constexpr T_FftFiltersConfig& kFilters = UConfig.FftFilters;
constexpr auto kDisplayRows = Rows(
    Int("DisplayOptions", kFilters.DisplayOptions).Limits(kAnyInteger)
        .Default(CFG_FFTF_SHOW_INPUT_SPECTRUM | CFG_FFTF_SHOW_OUTPUT_SPECTRUM));
constexpr auto kFilterRows =
    Instances<CFG_NUM_FFT_FILTERS>([](int n) { return FilterRows(kFilters, n); });

constexpr auto AllSections()
{
    std::array<T_CFG_Section, 1 + CFG_NUM_FFT_FILTERS> all{};
    all[0] = {"FILTER", -1, kDisplayRows};
    const auto filters = IndexedSections("FILTER", kFilterRows);
    std::copy(filters.begin(), filters.end(), all.begin() + 1);
    return all;
}

constexpr auto kSections = AllSections();

}  // namespace

void CFG_SetFftFilterDefaults()
{
    std::memset(&kFilters, 0, sizeof kFilters);
    CFG_SetSectionDefaults(kSections);
    for (int n = 0; n < CFG_NUM_FFT_FILTERS; ++n) FFTFILT_InitResponse(&FftFilterResponses[n], n, UConfig.FftFilters);
}

T_CFG_SectionList CFG_FftFilterSections()
{
    return kSections;
}
