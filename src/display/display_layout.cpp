// Display layout, frequency axes and amplitude mapping.
#include "display/display_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "config/receiver_settings.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "devices/rig_control.h"
#include "devices/rig_scope.h"
#include "analysis/analyser_queries.h"
#include "analysis/direction_finder.h"
#include "display/display_arrangement.h"
#include "display/spectrum_frequencies.h"
#include "engine/input_sources.h"
#include "engine/node_rates.h"
#include "media/analysis_input_record.h"
#include "platform/instance_info.h"
#include "util/units.h"

int32_t DisplayUpdateRequests[SPECDISP_NUM_UPDATE_REQUESTS];
char SpecDispStatusText[SPECDISP_STATUS_SLOTS][SPECDISP_STATUS_TEXT_SIZE];
int32_t SpecDispStatusLifetimeMs[SPECDISP_STATUS_SLOTS];
int32_t SpecDispCurrentStatusSlot = 0;
T_SPECDISP_LAYOUT WaterfallLayout;

namespace {

// The compass draws the direction finder's nulling pattern: a rebuilt pattern asks the main
// timer to redraw it. Registered beside the request array it sets, so that every program
// that reads the request also has the registration.
constexpr int kCompassRedrawRequest = 15;
[[maybe_unused]] const bool kCompassFollowsThePattern =
    (CDF_PatternRebuilt = [] { DisplayUpdateRequests[kCompassRedrawRequest] = 1; }, true);

constexpr int kGroups = 2;  // channel sections 0..3 together, and the correlogram alone

struct T_AutoRange {
    double RunningMin[kGroups] = {1e10, 1e10};
    double RunningMax[kGroups] = {-1e10, -1e10};
    double DisplayedMin[kGroups] = {0.0, 0.0};
    double DisplayedMax[kGroups] = {0.0, 0.0};
    bool DisplayedSet[kGroups] = {false, false};
};
T_AutoRange AutoRange;

double LastVfoFrequency = 0.0;
int32_t LastVfoOption = 0;

bool ValidDisplay(int d)
{
    return d >= 0 && d < CFG_NUM_DISPLAYS;
}

const T_DisplayConfig& Display(int d)
{
    return UConfig.Display[ValidDisplay(d) ? d : 0];
}

int GroupOfSection(int section)
{
    return section == CFG_DISPLAY_SECTION_CORRELOGRAM ? 1 : 0;
}

bool UsableRange(double min, double max)
{
    return min < max && min > -1e9 && max < 1e9;
}

int32_t Trunc(double v)
{
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (!(v < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// Sizes and shares from the settings as the layout uses them: a size on the screen's scale
// (beyond it nothing could be seen anyway) and a share of at most 100 percent, so that sums
// and products of them stay far inside 32 bits.
int32_t Pixels(int32_t size)
{
    return std::clamp(size, 0, 1 << 16);
}

int32_t Percent(int32_t share)
{
    return std::clamp(share, 0, 100);
}

// The analyser channel whose FFT settings describe a section.
int ChannelOfSection(int section)
{
    return (section >= 0 && section < CFG_NUM_ANALYSER_CHANNELS) ? section : 0;
}

// Position of a pixel along the frequency axis of a layout.
int32_t AlongAxis(const T_SPECDISP_LAYOUT& layout, int32_t x, int32_t y)
{
    return layout.Orientation == 0 ? x : y;
}

// The first present section whose start..end contains the position, or -1.
int SectionAt(const T_SPECDISP_LAYOUT& layout, int32_t position, int lastSection)
{
    for (int s = 0; s <= lastSection && s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
        if (layout.SectionSize[s] <= 0) continue;
        if (position >= layout.SectionStart[s] &&
            position < layout.SectionStart[s] + layout.SectionSize[s]) {
            return s;
        }
    }
    return -1;
}

}  // namespace

// ---- Section presence and layout ----------------------------------------------------------

bool SPECDISP_ShowsSeparateChannels(int display)
{
    if (!ValidDisplay(display)) return false;
    const T_DisplayConfig& d = Display(display);
    if (d.SpectrumStyleNPos == CFG_STYLE_3D) return false;
    if (d.SplitFreqScale != 0) return true;
    const int phaseMode = SPECDISP_GetPhaseMode(display, 0);
    return UConfig.Analyser[display].ConnectSpectrumCh2To > 0 &&
           (phaseMode == CFG_OUTPUT_AMPLITUDE || phaseMode == CFG_OUTPUT_COMPLEX) &&
           d.SpectrumMathOptions == 0 && (d.DrawingOptions & CFG_DRAW_STEREO_COLOURS) == 0;
}

int SPECDISP_GetLastSection(int display)
{
    if (!ValidDisplay(display)) return 0;
    const T_DisplayConfig& d = Display(display);
    if (d.SpectrumStyleNPos == CFG_STYLE_3D) return 1;
    int last = std::clamp(CFG_CountAnalyserChannels(display) - 1, 0, 3);
    if (SPECDISP_ShowsSeparateChannels(display)) last = std::max(last, 1);
    // Painters loop over sections 0..last, so a visible correlogram must be reached.
    if (SPECDISP_HasCorrelogram(&d)) last = CFG_DISPLAY_SECTION_CORRELOGRAM;
    return last;
}

bool SPECDISP_HasAmplitudeBar(const T_DisplayConfig* record)
{
    return record != nullptr && record->AmplitudeBar != 0 && record->AmplitudeBarSize > 1 &&
           record->SpectrumStyleNPos != CFG_STYLE_GRAPH_ONLY &&
           record->SpectrumStyleNPos != CFG_STYLE_3D;
}

bool SPECDISP_HasCorrelogram(const T_DisplayConfig* record)
{
    return record != nullptr && record->CorrelogramVisible != 0 &&
           record->CorrelogramWidthPercent > 0 && record->SpectrumStyleNPos != CFG_STYLE_3D;
}

bool SPECDISP_IsSectionVisible(int display, int section)
{
    if (!ValidDisplay(display)) return false;
    const T_AnalyserConfig& a = UConfig.Analyser[display];
    const T_DisplayConfig& d = Display(display);
    switch (section) {
        case 0: return true;
        case 1: return SPECDISP_ShowsSeparateChannels(display) || a.ConnectSpectrumCh2To > 0;
        case 2: return a.ConnectSpectrumCh3To > 0;
        case 3: return a.ConnectSpectrumCh4To > 0;
        case 4: return SPECDISP_HasCorrelogram(&d);
        case 5: return SPECDISP_HasAmplitudeBar(&d);
        default: return false;
    }
}

void SPECDISP_CalcWaterfallStrips(const T_DisplayConfig* record, int32_t width, int32_t height,
                                  int32_t* count, int32_t* stripSize)
{
    int32_t n = 1;
    int32_t size = 0;
    if (record != nullptr) {
        const int32_t b = record->SpectrumOrient == 0 ? width : height;
        // In 64 bits from sizes kept on the screen's scale: a strip wider than the display
        // only means a single strip.
        int64_t e = int64_t{Pixels(record->WaterStripPixels)} + 2;
        if (SPECDISP_HasAmplitudeBar(record)) e += Pixels(record->AmplitudeBarSize);
        if (SPECDISP_HasCorrelogram(record)) {
            e += int64_t{b} * Percent(record->CorrelogramWidthPercent) / 100;
        }
        size = b;
        if ((record->DrawingOptions & CFG_DRAW_MULTI_STRIP) != 0 &&
            record->SpectrumStyleNPos != CFG_STYLE_GRAPH_ONLY && e > 4 && b >= 2 * e) {
            n = static_cast<int32_t>((b + e - 4) / e);
            size = static_cast<int32_t>(e);
        }
    }
    if (count != nullptr) *count = std::max(n, 1);
    if (stripSize != nullptr) *stripSize = size;
}

void SPECDISP_ClearDisplayLayout(T_SPECDISP_LAYOUT* layout)
{
    if (layout != nullptr) std::memset(layout, 0, sizeof *layout);
}

void SPECDISP_CalcLayout(int display, int32_t width, int32_t height, int32_t strip,
                         T_SPECDISP_LAYOUT* layout)
{
    T_SPECDISP_LAYOUT result;
    SPECDISP_ClearDisplayLayout(&result);
    if (ValidDisplay(display)) {
        const T_DisplayConfig& d = Display(display);
        result.Valid = (d.SpectrumStyleNPos == CFG_STYLE_3D &&
                        (d.TDDisplayOptions & CFG_3D_HIDE_MAIN_FREQ_SCALE) != 0)
                           ? 0
                           : 1;
        result.Orientation = d.SpectrumOrient;
        bool present[CFG_NUM_DISPLAY_SECTIONS];
        int32_t n = 0;
        for (int s = 0; s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
            present[s] = SPECDISP_IsSectionVisible(display, s);
            n += present[s] ? 1 : 0;
        }
        result.StripCount = 1;
        if (strip != -1) SPECDISP_CalcWaterfallStrips(&d, width, height, &result.StripCount, nullptr);
        int32_t available = (d.SpectrumOrient == 0 ? width : height) - 4 * (n - 1);
        if (present[CFG_DISPLAY_SECTION_AMPLITUDE_BAR]) {
            // The bar never takes more than the display has.
            const int32_t bar = std::min(Pixels(d.AmplitudeBarSize), std::max(available, 0));
            result.SectionSize[CFG_DISPLAY_SECTION_AMPLITUDE_BAR] = bar;
            available -= bar;
        }
        int32_t weights[CFG_DISPLAY_SECTION_AMPLITUDE_BAR] = {};
        int32_t total = 0;
        for (int s = 0; s < CFG_DISPLAY_SECTION_AMPLITUDE_BAR; ++s) {
            if (!present[s]) continue;
            weights[s] = Percent(s < 4 ? d.SplitFreqPercent[s] : d.CorrelogramWidthPercent);
            if (weights[s] < 1) weights[s] = 10;
            total += weights[s];
        }
        // Each section ends where its share of the pixels, counted from the first section,
        // ends: the sizes add up to exactly what is available, so neither the sections nor
        // the bar behind them pass the image's edge.
        const int64_t pixels = std::max(available, 0);
        int64_t cumulative = 0;
        int32_t end = 0;
        for (int s = 0; s < CFG_DISPLAY_SECTION_AMPLITUDE_BAR; ++s) {
            if (weights[s] == 0) continue;
            cumulative += weights[s];
            const auto next = static_cast<int32_t>(pixels * cumulative / total);
            result.SectionSize[s] = next - end;
            end = next;
        }
        int32_t position = 0;
        for (int s = 0; s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
            if (result.SectionSize[s] <= 0) continue;
            result.SectionStart[s] = position;
            result.SeparatorPos[s] = position + result.SectionSize[s] + 2;
            position += result.SectionSize[s] + 4;
        }
        result.WidthM1 = width - 1;
        result.HeightM1 = height - 1;
    }
    if (layout != nullptr) *layout = result;
}

int32_t SPECDISP_GetSectionSize(int display, int section)
{
    T_SPECDISP_LAYOUT layout;
    SPECDISP_CalcLayout(display, DisplayImageWidth[display], DisplayImageHeight[display], 0,
                        &layout);
    return layout.SectionSize[section];
}

double SPECDISP_OnePixelPerBinEndFreq(int section, double start)
{
    const int channel = section < CFG_NUM_ANALYSER_CHANNELS ? section : 0;
    const double binWidth = CFG_GetFftBinWidth(CFG_GetDecimatedInputSampleRate(), UConfig.Analyser[0].Channel, channel);
    return start + SPECDISP_GetSectionSize(0, section) * binWidth;
}

void SPECDISP_SelectLayoutSection(T_SPECDISP_LAYOUT* layout, int section)
{
    if (layout == nullptr) return;
    if (section < 0 || section >= CFG_NUM_DISPLAY_SECTIONS) {
        layout->CurrentStart = layout->CurrentEnd = layout->CurrentSize = 0;
        return;
    }
    layout->CurrentStart = layout->SectionStart[section];
    layout->CurrentSize = layout->SectionSize[section];
    layout->CurrentEnd = layout->CurrentStart + layout->CurrentSize;
}

int SPECDISP_DisplayOfRecord(const T_DisplayConfig* record)
{
    return record == &UConfig.Display[1] ? 1 : 0;
}

// ---- Frequency ranges and axes --------------------------------------------------------------

void SPECDISP_GetFrequencyLimits(int display, int section, double* fmin, double* fmax, int wide)
{
    double lo = 0.0, hi = 0.0;
    if (ValidDisplay(display) && section >= 0 && section < CFG_NUM_DISPLAY_SECTIONS) {
        const int channel = ChannelOfSection(section);
        const T_AnalyserConfig& analyser = UConfig.Analyser[display];
        const int set = SPECDISP_GetFftParamSet(display, channel);
        const double n = analyser.Channel[set].NrOfSamples;
        const int32_t decimation = std::max(1, analyser.Channel[set].RateDivisor);
        if (Display(display).Section[section].SpectrumSource == 1) {
            double low = 0.0, high = 0.0;
            int mode = 0;
            RigCtrl_GetScopeFrequencyRange(&RigControl, &low, &high, &mode);
            lo = -(high - low) / 2.0;
            hi = (high - low) / 2.0;
        } else {
            double inputRate;
            if (SPECDISP_IsAnalysingFile() || IsInputFromFileStreamOrSerial()) {
                inputRate = AudioFileParams.FileSampleRate;
            } else {
                inputRate = SOUND_GetCalibratedNodeSampleRate(
                    channel == 0 ? analyser.ConnectSpectrumTo : analyser.ConnectSpectrumCh2To);
            }
            const double rate =
                std::max(1e-10, CFG_GetFftInputSampleRate(inputRate, analyser.Channel, set));
            const T_AnalyserChannelConfig& cplx = analyser.Channel[channel % 2];
            if (section == CFG_DISPLAY_SECTION_CORRELOGRAM) {
                lo = -n * 0.5 / rate;
                hi = n * 0.5 / rate;
            } else if (cplx.ComplexFFT != 1 && cplx.ComplexFFT != 2) {
                lo = 0.0;
                hi = rate / 2.0;
            } else {
                const double limit = std::fabs(inputRate - rate) / 2.0;
                const double centre =
                    std::clamp(decimation >= 2 ? cplx.CenterFrequency : 0.0, -limit, limit);
                const double half = decimation < 2 ? rate / 2.0 : rate / 4.0;
                if (wide == 1) {
                    lo = std::max(centre - half, -inputRate / 2.0);
                    hi = std::min(centre + half, inputRate / 2.0);
                } else {
                    lo = -inputRate / 2.0;
                    hi = inputRate / 2.0;
                }
                hi = std::min(hi, inputRate / 2.0);
            }
        }
    }
    if (fmin != nullptr) *fmin = lo;
    if (fmax != nullptr) *fmax = hi;
}

void SPECDISP_GetSectionFreqRange(const T_DisplayConfig* record, int section, double* fmin,
                                  double* fmax)
{
    double lo = 0.0, hi = 0.0;
    if (record != nullptr && section >= 0 && section < CFG_NUM_DISPLAY_SECTIONS) {
        lo = record->Section[section].FreqMin;
        hi = record->Section[section].FreqMax;
        if ((record->DrawingOptions & CFG_DRAW_MULTI_STRIP) != 0 &&
            record->SpectrumStyleNPos != CFG_STYLE_GRAPH_ONLY) {
            const double centre = (lo + hi) / 2.0;
            const double half = 4.0 * (hi - lo);
            lo = centre - half;
            hi = centre + half;
            double limitLo = 0.0, limitHi = 0.0;
            SPECDISP_GetFrequencyLimits(0, section, &limitLo, &limitHi, 1);
            lo = std::max(lo, limitLo);
            hi = std::min(hi, limitHi);
        }
    }
    if (fmin != nullptr) *fmin = lo;
    if (fmax != nullptr) *fmax = hi;
}

void SPECDISP_InitFreqAxis(int display, int section, int strip, int32_t pixelCount,
                           double bin0Frequency, double binWidth, T_SPECDISP_FREQ_AXIS* axis)
{
    if (axis == nullptr) return;
    std::memset(axis, 0, sizeof *axis);
    const T_DisplayConfig& d = Display(display);
    const double width = binWidth < 1e-6 ? 1e-6 : binWidth;
    int32_t logScale = section == CFG_DISPLAY_SECTION_CORRELOGRAM ? 0 : (d.LogFreqScale != 0);
    double fmin = 0.0, fmax = 1.0;
    if (section < 0 || section >= CFG_NUM_DISPLAY_SECTIONS) {
        logScale = 0;
    } else if (strip == -1) {
        SPECDISP_GetSectionFreqRange(&d, section, &fmin, &fmax);
    } else {
        fmin = d.Section[section].FreqMin;
        fmax = d.Section[section].FreqMax;
        if (d.Section[section].OnePixelPerBin != 0 && binWidth != 0.0) {
            const double centre = (fmin + fmax) / 2.0;
            const double lo = centre - pixelCount * width / 2.0;
            const double hi = centre + pixelCount * width / 2.0;
            if (std::fabs(fmin - lo) <= 2.0 * width) fmin = lo;
            if (std::fabs(fmax - hi) <= 2.0 * width) fmax = hi;
        }
    }
    if (logScale != 0) {
        fmin = std::max(fmin, width);
        fmax = std::max(fmax, 4.0 * width);
        fmin = std::max(fmin, fmax * 1e-5);
        if (fmax <= fmin) fmax = fmin + width;
        axis->PixelsPerLogUnit = pixelCount / std::log(fmax / fmin);
        axis->FirstBin = fmin / width;
    } else {
        axis->BinOffset = static_cast<float>((fmin - bin0Frequency) / width + 0.5);
        axis->BinsPerPixel = pixelCount >= 1 ? (fmax - fmin) / (pixelCount * width) : 0.0;
    }
    axis->LogScale = logScale;
    axis->PixelCount = pixelCount;
    axis->FMin = fmin;
    axis->FMax = fmax;
    axis->BinWidth = width;
    axis->CheckWord = SPECDISP_AXIS_CHECK_WORD;
}

int32_t SPECDISP_FreqAxisPixelToBin(const T_SPECDISP_FREQ_AXIS* axis, int32_t pixel)
{
    if (axis == nullptr) return -1;
    const double bin = axis->LogScale != 0
                           ? std::exp(pixel / axis->PixelsPerLogUnit) * axis->FirstBin
                           : pixel * axis->BinsPerPixel + axis->BinOffset;
    const int32_t result = Trunc(bin);
    return (result < 0 || result >= SPECDISP_MAX_BIN_INDEX) ? -1 : result;
}

double SPECDISP_FreqAxisPixelToFreq(const T_SPECDISP_FREQ_AXIS* axis, int32_t pixel,
                                    int32_t* inside)
{
    double f = 0.0;
    if (axis != nullptr) {
        if (axis->LogScale != 0) {
            f = std::exp(pixel / axis->PixelsPerLogUnit) * axis->FMin;
        } else if (axis->PixelCount > 0) {
            f = axis->FMin + pixel * (axis->FMax - axis->FMin) / axis->PixelCount;
        } else {
            f = axis->FMin;
        }
    }
    if (inside != nullptr) {
        *inside = (axis != nullptr && f >= axis->FMin && f <= axis->FMax) ? 1 : 0;
    }
    return f;
}

int32_t SPECDISP_FreqAxisFreqToPixel(const T_SPECDISP_FREQ_AXIS* axis, double frequency, int mode)
{
    if (axis == nullptr || frequency > 1e299 || axis->FMax <= axis->FMin) return 0;
    if (mode == 2) {
        const double unshifted = frequency - CLI_GetFreqOffset(0, 0);
        if (unshifted >= axis->FMin && unshifted <= axis->FMax) frequency = unshifted;
    }
    if (axis->LogScale != 0) {
        if (axis->FMin < 1e-6 || frequency <= axis->FMin) return 0;
        return Trunc(std::log(frequency / axis->FMin) * axis->PixelsPerLogUnit + 0.5);
    }
    return Trunc((frequency - axis->FMin) * axis->PixelCount / (axis->FMax - axis->FMin) + 0.5);
}

bool SPECDISP_IsInsideNyquist(double frequency)
{
    const double rate = SOUND_GetCalibratedNodeSampleRate(UConfig.Analyser[0].ConnectSpectrumTo);
    return std::fabs(frequency) < rate / 2.0;
}

void SPECDISP_FoldFrequency(double* frequency)
{
    if (frequency == nullptr) return;
    const double half =
        SOUND_GetCalibratedNodeSampleRate(UConfig.Analyser[0].ConnectSpectrumTo) / 2.0;
    const double offset = std::fabs(CLI_GetFreqOffset(0, 0));
    for (int i = 0; i < 2; ++i) {
        if (*frequency > half) {
            *frequency -= offset;
        } else if (*frequency < -half) {
            *frequency += offset;
        } else {
            break;
        }
    }
}

const char* SPECDISP_GetFreqUnitText(int /*display*/, int section)
{
    return section == CFG_DISPLAY_SECTION_CORRELOGRAM ? "s" : "Hz";
}

int32_t SPECDISP_GetFreqUnitCode(int /*display*/, int section)
{
    return section == CFG_DISPLAY_SECTION_CORRELOGRAM ? UNIT_SECOND : UNIT_HERTZ;
}

int32_t SPECDISP_GetCorrelogramAmplUnit()
{
    return UNIT_LINEAR;
}

// ---- Amplitudes -----------------------------------------------------------------------------

void SPECDISP_GetAmplitudeRange(int display, int section, double* min, double* max,
                                int32_t* unit)
{
    double lo = 0.0, hi = 0.0;
    int32_t u = 0;
    if (ValidDisplay(display) && section >= 0 && section < CFG_NUM_DISPLAY_SECTIONS) {
        const T_DisplayConfig& d = Display(display);
        int rangeSection = section;
        if (section < CFG_NUM_ANALYSER_CHANNELS && d.ChnIndividualContrast == 0) rangeSection = 0;
        lo = d.Section[rangeSection].AmplMin;
        hi = d.Section[rangeSection].AmplMax;
        if (section == CFG_DISPLAY_SECTION_CORRELOGRAM) {
            u = -1;
        } else {
            const int set = SPECDISP_GetFftParamSet(display, ChannelOfSection(section));
            u = UConfig.Analyser[display].Channel[set].PhysicalUnit;
        }
    }
    if (min != nullptr) *min = lo;
    if (max != nullptr) *max = hi;
    if (unit != nullptr) *unit = u;
}

void SPECDISP_GetAmplitudeDisplayRange(const T_DisplayConfig* record, int section, double* min,
                                       double* max, int32_t* unit)
{
    const int display = SPECDISP_DisplayOfRecord(record);
    double lo = 0.0, hi = 0.0;
    SPECDISP_GetAmplitudeRange(display, section, &lo, &hi, unit);
    if (record != nullptr && display == 0 && (record->DrawingOptions & CFG_DRAW_AUTO_RANGE) != 0 &&
        section >= 0 && section < CFG_NUM_DISPLAY_SECTIONS) {
        const int g = GroupOfSection(section);
        if (AutoRange.DisplayedSet[g] &&
            UsableRange(AutoRange.DisplayedMin[g], AutoRange.DisplayedMax[g])) {
            lo = AutoRange.DisplayedMin[g];
            hi = AutoRange.DisplayedMax[g];
        }
    }
    if (min != nullptr) *min = lo;
    if (max != nullptr) *max = hi;
}

void SPECDISP_UpdateAutoRange(double value, int section)
{
    const int g = GroupOfSection(section);
    AutoRange.RunningMin[g] = std::min(AutoRange.RunningMin[g], value);
    AutoRange.RunningMax[g] = std::max(AutoRange.RunningMax[g], value);
}

void SPECDISP_BeginAutoRange(const T_DisplayConfig* record)
{
    const T_DisplayConfig& d = record != nullptr ? *record : Display(0);
    const bool autoRange = (d.DrawingOptions & CFG_DRAW_AUTO_RANGE) != 0;
    for (int g = 0; g < kGroups; ++g) {
        const int section = g == 0 ? 0 : CFG_DISPLAY_SECTION_CORRELOGRAM;
        const double runMin = AutoRange.RunningMin[g];
        const double runMax = AutoRange.RunningMax[g];
        if (!autoRange || !UsableRange(runMin, runMax)) {
            AutoRange.DisplayedMin[g] = d.Section[section].AmplMin;
            AutoRange.DisplayedMax[g] = d.Section[section].AmplMax;
        } else {
            const double span = runMax - runMin;
            const double shownMin = AutoRange.DisplayedMin[g];
            const double shownMax = AutoRange.DisplayedMax[g];
            const bool keep = AutoRange.DisplayedSet[g] && runMin >= shownMin &&
                              runMax <= shownMax && runMin - shownMin <= span / 4.0 &&
                              shownMax - runMax <= span / 4.0;
            if (!keep) {
                AutoRange.DisplayedMin[g] = runMin - 0.1 * span;
                AutoRange.DisplayedMax[g] = runMax + 0.1 * span;
            }
        }
        AutoRange.DisplayedSet[g] = true;
        AutoRange.RunningMin[g] = 1e10;
        AutoRange.RunningMax[g] = -1e10;
    }
}

void SPECDISP_CalcAmplitudeScale(int32_t width, int32_t height, double min, double max,
                                 double* scale, double* offset, int32_t* lastPixel, int display)
{
    if (max <= min) {
        min = -200.0;
        max = 200.0;
    }
    const T_DisplayConfig& d = Display(display);
    const int32_t n = d.SpectrumOrient == 1 ? width - 1 : height - 1;
    double k, o;
    if (d.SpectrumOrient == 1 && d.SpectrumStyleNPos != CFG_STYLE_GRAPH_LEFT &&
        d.SpectrumStyleNPos != CFG_STYLE_3D) {
        k = n / (max - min);
        o = -n * min / (max - min);
    } else {
        k = -n / (max - min);
        o = n + n * min / (max - min);
    }
    if (scale != nullptr) *scale = k;
    if (offset != nullptr) *offset = o;
    if (lastPixel != nullptr) *lastPixel = n;
}

bool SPECDISP_AmplitudeToPixel(double amplitude, int32_t* pixel, double scale, double offset,
                               int32_t lastPixel)
{
    const double y = amplitude * scale + offset;
    int32_t p;
    bool inside = true;
    if (!(y >= 0.0)) {
        p = 0;
        inside = false;
    } else if (y > lastPixel) {
        p = lastPixel;
        inside = false;
    } else {
        p = static_cast<int32_t>(y);
    }
    if (pixel != nullptr) *pixel = p;
    return inside;
}

int SPECDISP_SpectrumToGraphXY(int32_t width, int32_t height, int section, int strip,
                               double frequency, int mode, double amplitude, int32_t* x,
                               int32_t* y)
{
    T_SPECDISP_LAYOUT layout;
    SPECDISP_CalcLayout(0, width, height, strip, &layout);
    const int s = (section >= 0 && section < CFG_NUM_DISPLAY_SECTIONS) ? section : 0;
    const int32_t start = layout.SectionStart[s];
    const int32_t size = layout.SectionSize[s];
    T_SPECDISP_FREQ_AXIS axis;
    SPECDISP_InitFreqAxis(0, s, strip, size, 0.0, 0.0, &axis);
    const int32_t p = SPECDISP_FreqAxisFreqToPixel(&axis, frequency, mode);
    bool inside = p >= 0 && p < size;

    double lo = 0.0, hi = 0.0, scale = 0.0, offset = 0.0;
    int32_t last = 0;
    SPECDISP_GetAmplitudeDisplayRange(&UConfig.Display[0], s, &lo, &hi, nullptr);
    SPECDISP_CalcAmplitudeScale(width, height, lo, hi, &scale, &offset, &last);
    const double raw = amplitude * scale + offset + 0.5;
    const int32_t ap = static_cast<int32_t>(std::clamp(raw, 0.0, 32767.0));
    inside = inside && raw >= 0.0 && ap <= last;

    const bool mirror = UConfig.Display[0].SpectrumMirror != 0;
    int32_t px, py;
    if (layout.Orientation == 0) {
        px = mirror ? start + size - 1 - p : start + p;
        py = ap;
    } else {
        px = ap;
        py = mirror ? start + p : start + size - 1 - p;
    }
    const int32_t cx = std::clamp(px, 0, std::max(0, width - 1));
    const int32_t cy = std::clamp(py, 0, std::max(0, height - 1));
    inside = inside && cx == px && cy == py;
    if (x != nullptr) *x = cx;
    if (y != nullptr) *y = cy;
    return inside ? 1 : 0;
}

int SPECDISP_GraphXYToSpectrum(int32_t width, int32_t height, int32_t x, int32_t y,
                               int* section, double* frequency, double* amplitude)
{
    int result = 1;
    const int32_t cx = std::clamp(x, 0, std::max(0, width - 1));
    const int32_t cy = std::clamp(y, 0, std::max(0, height - 1));
    if (cx != x || cy != y) result = 0;
    T_SPECDISP_LAYOUT layout;
    SPECDISP_CalcLayout(0, width, height, -1, &layout);
    const int s = SectionAt(layout, AlongAxis(layout, cx, cy), CFG_NUM_DISPLAY_SECTIONS - 1);
    double f = 0.0, a = 0.0;
    if (s >= 0) {
        const int32_t start = layout.SectionStart[s];
        const int32_t size = layout.SectionSize[s];
        const bool mirror = UConfig.Display[0].SpectrumMirror != 0;
        int32_t p;
        if (layout.Orientation == 0) {
            p = mirror ? start + size - 1 - cx : cx - start;
        } else {
            p = mirror ? cy - start : start + size - 1 - cy;
        }
        T_SPECDISP_FREQ_AXIS axis;
        SPECDISP_InitFreqAxis(0, s, -1, size, 0.0, 0.0, &axis);
        f = SPECDISP_FreqAxisPixelToFreq(&axis, p, nullptr) + CLI_GetFreqOffset(0, s);
        double lo = 0.0, hi = 0.0, scale = 0.0, offset = 0.0;
        SPECDISP_GetAmplitudeDisplayRange(&UConfig.Display[0], s, &lo, &hi, nullptr);
        SPECDISP_CalcAmplitudeScale(width, height, lo, hi, &scale, &offset, nullptr);
        const int32_t along = layout.Orientation == 0 ? cy : cx;
        a = scale != 0.0 ? (along - offset) / scale : 0.0;
    }
    if (section != nullptr) *section = s;
    if (frequency != nullptr) *frequency = f;
    if (amplitude != nullptr) *amplitude = a;
    return result;
}

// ---- Waterfall mapping ----------------------------------------------------------------------

int SPECDISP_FindSectionAtPixel(const T_SPECTRUM* spectrum, int32_t width, int32_t height,
                                int32_t x, int32_t y, T_SPECDISP_FREQ_AXIS* axis)
{
    T_SPECDISP_LAYOUT layout;
    SPECDISP_CalcLayout(0, width, height, 0, &layout);
    const int s = SectionAt(layout, AlongAxis(layout, x, y), SPECDISP_GetLastSection(0));
    if (s < 0) return 0;
    if (axis != nullptr) {
        const double f0 = spectrum != nullptr ? spectrum->dblFreqOffset_Hz : 0.0;
        const double bw = spectrum != nullptr ? spectrum->dblBinWidth_Hz : 0.0;
        SPECDISP_InitFreqAxis(0, s, 0, layout.SectionSize[s], f0, bw, axis);
    }
    return s + 1;
}

bool SPECDISP_WaterfallPixelToBin(const T_DisplayConfig* record, const T_SPECTRUM* spectrum,
                                  int32_t width, int32_t height, int32_t x, int32_t y,
                                  int32_t* sectionSize, int* section, int32_t* binsPerPixel,
                                  int32_t* bin)
{
    const int display = SPECDISP_DisplayOfRecord(record);
    T_SPECDISP_LAYOUT layout;
    SPECDISP_CalcLayout(display, width, height, 0, &layout);
    const int s = SectionAt(layout, AlongAxis(layout, x, y), CFG_NUM_DISPLAY_SECTIONS - 1);
    int32_t size = 0, perPixel = 0, b = -1;
    if (s >= 0) {
        const int32_t start = layout.SectionStart[s];
        size = layout.SectionSize[s];
        const int32_t end = start + size;
        const bool mirror = Display(display).SpectrumMirror != 0;
        int32_t p;
        if (layout.Orientation == 0) {
            p = mirror ? end - 1 - x : x - start;
        } else {
            p = mirror ? y - start : end - y;
        }
        T_SPECDISP_FREQ_AXIS axis;
        const double f0 = spectrum != nullptr ? spectrum->dblFreqOffset_Hz : 0.0;
        const double bw = spectrum != nullptr ? spectrum->dblBinWidth_Hz : 0.0;
        SPECDISP_InitFreqAxis(display, s, 0, size, f0, bw, &axis);
        b = SPECDISP_FreqAxisPixelToBin(&axis, p);
        perPixel = SPECDISP_FreqAxisPixelToBin(&axis, p + 1) - b;
    }
    if (sectionSize != nullptr) *sectionSize = size;
    if (section != nullptr) *section = s;
    if (binsPerPixel != nullptr) *binsPerPixel = perPixel;
    if (bin != nullptr) *bin = b;
    return spectrum != nullptr && b >= 0 && b < spectrum->iNrOfBins;
}

// ---- Unit services --------------------------------------------------------------------------

void SPECDISP_InitMarkerRange(T_MARKER_RANGE* range)
{
    if (range != nullptr) std::memset(range, 0, sizeof *range);
}

void SPECDISP_SortMarkerRange(T_MARKER_RANGE* range)
{
    if (range == nullptr) return;
    range->FrameShown = 0;
    if (range->Freq1 > range->Freq2) std::swap(range->Freq1, range->Freq2);
    if (range->Ampl1 > range->Ampl2) std::swap(range->Ampl1, range->Ampl2);
    if (range->Time1 > range->Time2) std::swap(range->Time1, range->Time2);
}

int32_t SPECDISP_ManhattanDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return std::abs(x2 - x1) + std::abs(y2 - y1);
}

void SPECDISP_SetStatusMessage(int slotAndFlags, const char* text)
{
    if (InstanceInfo.Closing != 0) return;
    const int slot = slotAndFlags & SPECDISP_STATUS_SLOT_MASK;
    char* target = SpecDispStatusText[slot];
    if (text == nullptr) {
        target[0] = '\0';
    } else {
        std::strncpy(target, text, SPECDISP_STATUS_TEXT_SIZE - 1);
        target[SPECDISP_STATUS_TEXT_SIZE - 1] = '\0';
    }
    if ((slotAndFlags & SPECDISP_STATUS_MAKE_CURRENT) != 0 && slot != 0) {
        SpecDispCurrentStatusSlot = slot;
    }
}

void SPECDISP_OnVfoFrequencyChanged(double frequency)
{
    const int32_t option = UConfig.SdrOptions & CFG_SDR_ADD_VFO_TO_FREQUENCIES;
    if (frequency != LastVfoFrequency || option != LastVfoOption) {
        DisplayUpdateRequests[SPECDISP_REQ_FREQ_CONTROLS] = 1;
        DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE] = 1;
    }
    LastVfoFrequency = frequency;
    LastVfoOption = option;
}
