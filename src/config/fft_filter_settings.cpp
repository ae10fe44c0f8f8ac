// Defaults of the FFT filter settings and their sections [FILTER], [FILTER0] and [FILTER1],
// with the response curves stored as number-array texts.
#include "config/fft_filter_settings.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "config/config_store.h"
#include "config/path_fields.h"
#include "config/section_io.h"
#include "config/user_config.h"
#include "dsp/fft_filter_response.h"

namespace {

using cfg_io::CopyText;
using cfg_io::ReadDouble;
using cfg_io::ReadInt;
using cfg_paths::ReadFileName;

constexpr const char* kDisplaySection = "FILTER";
constexpr int32_t kFileNameSize = 256;  // at most 255 characters
constexpr int kCurveDigits = 6;  // significant digits of the stored curves
// Room per value of a curve's text: the longest group one value can make is a comma and a
// 20-character integer (the mark of "no value"); a run of equal values takes less per value.
constexpr size_t kCurveBytesPerValue = 24;
// The exponent group in front, the terminator and the encoder's reserve of 10 bytes.
constexpr size_t kCurveTextOverhead = 32;

std::string FilterSection(int n)
{
    return "FILTER" + std::to_string(n);
}

// One frequency limit of the automatic notch filter (limits numbered 1..5), as pointers into
// a filter's settings (const ones for a const record).
template <typename Config>
struct NotchLimit {
    static constexpr bool kConst = std::is_const_v<Config>;
    std::conditional_t<kConst, const int32_t, int32_t>* flags;
    std::conditional_t<kConst, const double, double>* start;
    std::conditional_t<kConst, const double, double>* end;
};

template <typename Config>
NotchLimit<Config> NotchLimitOf(Config& f, int r)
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
std::string FlagsKey(int r)
{
    return "FftANotchRangeFlags" + std::to_string(r);
}

std::string StartKey(int r)
{
    return r == 1 ? "FftANotchFreqRangeStart" : "FftANotchFreqRangeStart" + std::to_string(r);
}

std::string EndKey(int r)
{
    return r == 1 ? "FftANotchFreqRangeEnd" : "FftANotchFreqRangeEnd" + std::to_string(r);
}

std::string SpecialRangeParamKey(int k, int j)
{
    return "SpecialRangeP" + std::to_string(k) + "_" + std::to_string(j);
}

void SetFilterDefaults(T_FftFilterConfig* f, int n)
{
    std::memset(f, 0, sizeof *f);
    f->FilterFftSize = 32768;
    f->FftSame4All = 0;
    f->FftFilterType = CFG_FFTF_TYPE_BANDPASS;
    f->FftFilterOptions = n == 0 ? CFG_FFTF_SHOW_PASSBAND : 0;
    f->FftFilterFC = 650.0;
    f->FftFilterBW = 200.0;
    f->FftFilterSW = 50.0;
    for (int r = 1; r <= CFG_FFTF_NUM_NOTCH_LIMITS; ++r) {
        const auto limit = NotchLimitOf(*f, r);
        *limit.flags = 0;
        *limit.start = 1000.0 * r;
        *limit.end = 1000.0 * r + 500.0;
    }
    f->FftANotchSpeed = 0.1;
    f->FftANotchWidth = 5.0;
    f->FftANRegionWidth = 20.0;
    f->FftANotchThrsh = 4.0;
    f->FftANotchBurstReject = 6.0;
    f->FftANotchCombSpacing = 50.0;
    f->FftDenoiserLvl = -80.0;
    f->DecimateOutputSRateBy = 1;
    f->GraphMinLevel = -100.0;
    f->GraphMaxLevel = 0.0;
    f->When2CallPlugin = CFG_FFTF_PLUGIN_FIRST;
    f->PluginWinX = 10;
    f->PluginWinY = 10;
    f->PluginWinWidth = 320;
    f->PluginWinHeight = 240;
}

// ---- curves ----

// Reads one curve when its key holds a text. A text with more values than the record has
// points raises the point count (never past the curve's length); points behind the decoded
// values keep the reset's contents.
void ReadCurve(const CIniFile& ini, const char* s, const char* key, float* curve,
               T_FftFilterResponse* response)
{
    const std::string text = CFG_ReadString(ini, s, key, "");
    if (text.empty()) return;
    const int decoded = CFG_DecodeFloatArray(text.c_str(), curve, FFTFILT_MAX_RESPONSE_POINTS);
    if (decoded > response->NumPoints && decoded <= FFTFILT_MAX_RESPONSE_POINTS) {
        response->NumPoints = decoded;
    }
}

// Writes the record's points of one curve when it is to be stored. The text buffer is sized for
// the curve, so a long curve is never stored cut short. A curve that is not stored loses its key:
// an old curve left in the file would come back on the next load.
void WriteCurve(CIniFile& ini, const char* s, const char* key, const float* curve,
                const T_FftFilterResponse& response, bool stored)
{
    const int count = stored ? std::clamp(response.NumPoints, 0, FFTFILT_MAX_RESPONSE_POINTS) : 0;
    if (count > 0) {
        // Room for the worst case, left uninitialised: a typical curve's text fills a fraction
        // of it, and only the part written is ever touched.
        const size_t size = static_cast<size_t>(count) * kCurveBytesPerValue + kCurveTextOverhead;
        const std::unique_ptr<char[]> text(new char[size]);
        const int encoded =
            CFG_EncodeFloatArray(curve, count, kCurveDigits, text.get(), static_cast<int>(size));
        if (encoded > 0) {
            CFG_WriteString(ini, s, key, text.get());
            return;
        }
    }
    ini.DeleteKey(s, key);
}

// ---- [FILTER0], [FILTER1] ----

void LoadNotchLimits(const CIniFile& ini, const char* s, T_FftFilterConfig* f)
{
    // Limit 1 is read start and end first: a file without its flags key switches it on when
    // the two frequencies differ.
    const auto first = NotchLimitOf(*f, 1);
    ReadDouble(ini, s, StartKey(1).c_str(), first.start);
    ReadDouble(ini, s, EndKey(1).c_str(), first.end);
    ReadInt(ini, s, FlagsKey(1).c_str(), first.flags, *first.start != *first.end ? 1 : 0);
    for (int r = 2; r <= CFG_FFTF_NUM_NOTCH_LIMITS; ++r) {
        const auto limit = NotchLimitOf(*f, r);
        ReadInt(ini, s, FlagsKey(r).c_str(), limit.flags, 0);
        ReadDouble(ini, s, StartKey(r).c_str(), limit.start);
        ReadDouble(ini, s, EndKey(r).c_str(), limit.end);
    }
}

void LoadPluginAndRanges(const CIniFile& ini, const char* s, T_FftFilterConfig* f)
{
    ReadInt(ini, s, "When2CallPlugin", &f->When2CallPlugin, CFG_FFTF_PLUGIN_FIRST);
    ReadInt(ini, s, "PluginWinX", &f->PluginWinX);
    ReadInt(ini, s, "PluginWinY", &f->PluginWinY);
    ReadInt(ini, s, "PluginWinWidth", &f->PluginWinWidth);
    ReadInt(ini, s, "PluginWinHeight", &f->PluginWinHeight);
    for (int j = 0; j < CFG_FFTF_NUM_PLUGIN_PARAMS; ++j) {
        ReadDouble(ini, s, CFG_IndexedKeyName("FFPluginParam", j).c_str(), &f->FFPluginParam[j],
                   0.0);
    }
    for (int j = 0; j < CFG_FFTF_NUM_SPECIAL_RANGES; ++j) {
        T_FftFilterSpecialRange& range = f->SpecialRange[j];
        ReadInt(ini, s, CFG_IndexedKeyName("SpecialRangeType", j).c_str(), &range.SpecialRangeType,
                0);
        ReadDouble(ini, s, CFG_IndexedKeyName("SpecialRangeF1_", j).c_str(), &range.SpecialRangeF1,
                   0.0);
        ReadDouble(ini, s, CFG_IndexedKeyName("SpecialRangeF2_", j).c_str(), &range.SpecialRangeF2,
                   0.0);
        for (int k = 0; k < CFG_FFTF_NUM_SPECIAL_RANGE_PARAMS; ++k) {
            ReadDouble(ini, s, SpecialRangeParamKey(k, j).c_str(), &range.SpecialRangeP[k], 0.0);
        }
    }
}

void LoadFilter(const CIniFile& ini, int n)
{
    T_FftFiltersConfig& filters = UConfig.FftFilters;
    T_FftFilterConfig* f = &filters.Filter[n];
    T_FftFilterResponse* response = &FftFilterResponses[n];
    // The reset uses the FFT size the filter has before this section is read.
    FFTFILT_InitResponse(response, n);

    const std::string section = FilterSection(n);
    const char* s = section.c_str();
    ReadFileName(ini, s, "CoeffFile", filters.CoeffFile[n], kFileNameSize, "default.flt");
    ReadFileName(ini, s, "IIR2DesignFile", filters.IIR2DesignFile[n], kFileNameSize, "default.flc");
    ReadFileName(ini, s, "FIR2DesignFile", filters.FIR2DesignFile[n], kFileNameSize, "default.fir");
    ReadInt(ini, s, "FilterFftSize", &f->FilterFftSize);
    ReadInt(ini, s, "FftSame4All", &f->FftSame4All, 0);
    LoadNotchLimits(ini, s, f);
    ReadDouble(ini, s, "FftANotchSpeed", &f->FftANotchSpeed);
    ReadDouble(ini, s, "FftANotchWidth", &f->FftANotchWidth);
    ReadDouble(ini, s, "FftANRegionWidth", &f->FftANRegionWidth, 4.0 * f->FftANotchWidth);
    ReadInt(ini, s, "FftANotchTransitionWidth", &f->FftANotchTransitionWidth);
    ReadDouble(ini, s, "FftANotchThrsh", &f->FftANotchThrsh);
    ReadDouble(ini, s, "FftANotchBurstReject", &f->FftANotchBurstReject);
    ReadInt(ini, s, "FftANotchNumCombLines", &f->FftANotchNumCombLines);
    ReadDouble(ini, s, "FftANotchCombSpacing", &f->FftANotchCombSpacing);
    ReadDouble(ini, s, "FftDenoiserLvl", &f->FftDenoiserLvl);
    ReadDouble(ini, s, "ChirpRate", &f->ChirpRate);
    ReadInt(ini, s, "DecimateOutputSRateBy", &f->DecimateOutputSRateBy, 1);
    ReadDouble(ini, s, "GraphMinLevel", &f->GraphMinLevel, -100.0);
    ReadDouble(ini, s, "GraphMaxLevel", &f->GraphMaxLevel, 0.0);
    ReadInt(ini, s, "FftFilterType", &f->FftFilterType);
    ReadInt(ini, s, "FftFilterOptions", &f->FftFilterOptions);
    ReadDouble(ini, s, "FftFilterFC", &f->FftFilterFC);
    ReadDouble(ini, s, "FftFilterBW", &f->FftFilterBW);
    ReadDouble(ini, s, "FftFilterSW", &f->FftFilterSW);
    ReadDouble(ini, s, "FftFreqShift", &f->FftFreqShift);
    ReadDouble(ini, s, "FftInvertFrom", &f->FftInvertFrom, 0.0);
    ReadDouble(ini, s, "FftInvertTo", &f->FftInvertTo, 0.0);
    ReadFileName(ini, s, "FftFilterResponse", f->FftFilterResponse, kFileNameSize, "default.frs");
    ReadFileName(ini, s, "FftFilterPlugin", f->FftFilterPlugin, kFileNameSize, "");

    ReadCurve(ini, s, "ResponseRe", response->ResponseRe, response);
    ReadCurve(ini, s, "ResponseIm", response->ResponseIm, response);
    ReadCurve(ini, s, "LimiterThrsh", response->LimiterThrsh, response);

    LoadPluginAndRanges(ini, s, f);
}

void SaveFilter(CIniFile& ini, int n)
{
    const T_FftFiltersConfig& filters = UConfig.FftFilters;
    const T_FftFilterConfig& f = filters.Filter[n];
    const T_FftFilterResponse& response = FftFilterResponses[n];
    const std::string section = FilterSection(n);
    const char* s = section.c_str();

    CFG_WriteString(ini, s, "CoeffFile", filters.CoeffFile[n]);
    CFG_WriteString(ini, s, "IIR2DesignFile", filters.IIR2DesignFile[n]);
    CFG_WriteString(ini, s, "FIR2DesignFile", filters.FIR2DesignFile[n]);
    CFG_WriteInteger(ini, s, "FilterFftSize", f.FilterFftSize);
    CFG_WriteInteger(ini, s, "FftSame4All", f.FftSame4All);
    CFG_WriteDouble(ini, s, "FftANotchSpeed", f.FftANotchSpeed);
    CFG_WriteDouble(ini, s, "FftANotchWidth", f.FftANotchWidth);
    CFG_WriteDouble(ini, s, "FftANRegionWidth", f.FftANRegionWidth);
    CFG_WriteInteger(ini, s, "FftANotchTransitionWidth", f.FftANotchTransitionWidth);
    CFG_WriteDouble(ini, s, "FftANotchThrsh", f.FftANotchThrsh);
    CFG_WriteDouble(ini, s, "FftANotchBurstReject", f.FftANotchBurstReject);
    CFG_WriteInteger(ini, s, "FftANotchNumCombLines", f.FftANotchNumCombLines);
    CFG_WriteDouble(ini, s, "FftANotchCombSpacing", f.FftANotchCombSpacing);
    for (int r = 1; r <= CFG_FFTF_NUM_NOTCH_LIMITS; ++r) {
        const auto limit = NotchLimitOf(f, r);
        CFG_WriteInteger(ini, s, FlagsKey(r).c_str(), *limit.flags);
        CFG_WriteDouble(ini, s, StartKey(r).c_str(), *limit.start);
        CFG_WriteDouble(ini, s, EndKey(r).c_str(), *limit.end);
    }
    CFG_WriteDouble(ini, s, "FftDenoiserLvl", f.FftDenoiserLvl);
    CFG_WriteDouble(ini, s, "ChirpRate", f.ChirpRate);
    CFG_WriteInteger(ini, s, "DecimateOutputSRateBy", f.DecimateOutputSRateBy);
    CFG_WriteDouble(ini, s, "GraphMinLevel", f.GraphMinLevel);
    CFG_WriteDouble(ini, s, "GraphMaxLevel", f.GraphMaxLevel);
    CFG_WriteInteger(ini, s, "FftFilterType", f.FftFilterType);
    CFG_WriteInteger(ini, s, "FftFilterOptions", f.FftFilterOptions);
    CFG_WriteDouble(ini, s, "FftFilterFC", f.FftFilterFC);
    CFG_WriteDouble(ini, s, "FftFilterBW", f.FftFilterBW);
    CFG_WriteDouble(ini, s, "FftFilterSW", f.FftFilterSW);
    CFG_WriteDouble(ini, s, "FftFreqShift", f.FftFreqShift);
    CFG_WriteDouble(ini, s, "FftInvertFrom", f.FftInvertFrom);
    CFG_WriteDouble(ini, s, "FftInvertTo", f.FftInvertTo);
    CFG_WriteString(ini, s, "FftFilterResponse", f.FftFilterResponse);

    // A filter built from its parameters makes its curve anew, so only a custom curve is kept.
    const bool custom = f.FftFilterType == CFG_FFTF_TYPE_CUSTOM;
    WriteCurve(ini, s, "ResponseRe", response.ResponseRe, response, custom);
    WriteCurve(ini, s, "ResponseIm", response.ResponseIm, response, custom);
    WriteCurve(ini, s, "LimiterThrsh", response.LimiterThrsh, response,
               (f.FftFilterOptions & CFG_FFTF_LIMITER) != 0);

    CFG_WriteString(ini, s, "FftFilterPlugin", f.FftFilterPlugin);
    CFG_WriteInteger(ini, s, "When2CallPlugin", f.When2CallPlugin);
    CFG_WriteInteger(ini, s, "PluginWinX", f.PluginWinX);
    CFG_WriteInteger(ini, s, "PluginWinY", f.PluginWinY);
    CFG_WriteInteger(ini, s, "PluginWinWidth", f.PluginWinWidth);
    CFG_WriteInteger(ini, s, "PluginWinHeight", f.PluginWinHeight);
    // A missing parameter reads as 0, so zeros need no key (and an old one must go).
    for (int j = 0; j < CFG_FFTF_NUM_PLUGIN_PARAMS; ++j) {
        const std::string key = CFG_IndexedKeyName("FFPluginParam", j);
        if (f.FFPluginParam[j] != 0.0) {
            CFG_WriteDouble(ini, s, key.c_str(), f.FFPluginParam[j]);
        } else {
            ini.DeleteKey(s, key);
        }
    }
    for (int j = 0; j < CFG_FFTF_NUM_SPECIAL_RANGES; ++j) {
        const T_FftFilterSpecialRange& range = f.SpecialRange[j];
        CFG_WriteInteger(ini, s, CFG_IndexedKeyName("SpecialRangeType", j).c_str(),
                         range.SpecialRangeType);
        CFG_WriteDouble(ini, s, CFG_IndexedKeyName("SpecialRangeF1_", j).c_str(),
                        range.SpecialRangeF1);
        CFG_WriteDouble(ini, s, CFG_IndexedKeyName("SpecialRangeF2_", j).c_str(),
                        range.SpecialRangeF2);
        for (int k = 0; k < CFG_FFTF_NUM_SPECIAL_RANGE_PARAMS; ++k) {
            CFG_WriteDouble(ini, s, SpecialRangeParamKey(k, j).c_str(), range.SpecialRangeP[k]);
        }
    }
}

}  // namespace

void CFG_SetFftFilterDefaults()
{
    T_FftFiltersConfig& filters = UConfig.FftFilters;
    std::memset(&filters, 0, sizeof filters);
    filters.DisplayOptions = CFG_FFTF_SHOW_INPUT_SPECTRUM | CFG_FFTF_SHOW_OUTPUT_SPECTRUM;
    for (int n = 0; n < CFG_NUM_FFT_FILTERS; ++n) {
        SetFilterDefaults(&filters.Filter[n], n);
        FFTFILT_InitResponse(&FftFilterResponses[n], n);
    }
}

void CFG_LoadFftFilterSections(const CIniFile& ini)
{
    ReadInt(ini, kDisplaySection, "DisplayOptions", &UConfig.FftFilters.DisplayOptions);
    for (int n = 0; n < CFG_NUM_FFT_FILTERS; ++n) LoadFilter(ini, n);
}

void CFG_SaveFftFilterSections(CIniFile& ini)
{
    CFG_WriteInteger(ini, kDisplaySection, "DisplayOptions", UConfig.FftFilters.DisplayOptions);
    for (int n = 0; n < CFG_NUM_FFT_FILTERS; ++n) SaveFilter(ini, n);
}
