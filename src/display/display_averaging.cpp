// FFT timing, smoothing, peak hold, triggered average and correlogram of the display.
#include "display/display_averaging.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "config/color_df_settings.h"
#include "config/recorder_settings.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "display/analyser_queries.h"
#include "display/display_layout.h"
#include "display/main_form_display.h"
#include "display/waterfall_state.h"
#include "dsp/cosine_table.h"
#include "dsp/dsp_maths.h"
#include "dsp/cross_correlator.h"
#include "engine/node_rates.h"
#include "media/analysis_input_record.h"
#include "util/error_history.h"
#include "util/memory.h"
#include "util/units.h"

T_SPECTRUM* PeakHoldSpectra[2][2] = {};
T_SPECTRUM* CorrelogramSpectrum = nullptr;

CCorrelator Correlator;

namespace {

// A count of samples, FFTs or lines derived from the settings' times and a rate: rounded down,
// and kept within 32 bits (a NaN counts as 0) however long the times or fast the rate.
int32_t CountOf(double x)
{
    if (!(x > 0.0)) return 0;
    return x >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(x);
}

struct T_TriggeredAverage {
    int32_t FloatsAllocated;
    int32_t Lines;
    int32_t Three;
    int32_t FloatsPerLine;
    float* Buffer;  // "SpAvrg"
    int32_t DirectionFinding;
    int32_t Zero;
};
T_TriggeredAverage TriggeredAverages[2];

// Merges x into the peak-hold spectrum p, bin by bin, keeping the stronger.
void MergePeak(T_SPECTRUM* p, const T_SPECTRUM* x, int32_t bins)
{
    if (p == nullptr || p->iDataType != x->iDataType) return;
    float* pv = SpectrumFloats(p);
    const float* xv = SpectrumFloats(x);
    switch (x->iDataType) {
        case SPECTRUM_TYPE_REAL:
            for (int32_t i = 0; i < bins; ++i) pv[i] = std::max(pv[i], xv[i]);
            break;
        case SPECTRUM_TYPE_COMPLEX:
            for (int32_t i = 0; i < bins; ++i) {
                const float* a = &xv[2 * i];
                float* b = &pv[2 * i];
                if (a[0] * a[0] + a[1] * a[1] > b[0] * b[0] + b[1] * b[1]) {
                    b[0] = a[0];
                    b[1] = a[1];
                }
            }
            break;
        case SPECTRUM_TYPE_RDF: {
            T_RdfBin* pb = SpectrumRdfBins(p);
            const T_RdfBin* xb = SpectrumRdfBins(x);
            for (int32_t i = 0; i < bins; ++i) {
                if (xb[i].fltLevel > pb[i].fltLevel) pb[i] = xb[i];
            }
            break;
        }
        case SPECTRUM_TYPE_REASSIGNED:
            for (int32_t i = 0; i < bins; ++i) {
                if (xv[3 * i] > pv[3 * i]) std::memcpy(&pv[3 * i], &xv[3 * i], 3 * sizeof(float));
            }
            break;
        default: break;
    }
}

}  // namespace

void SPECDISP_CalcFftTiming(const T_AnalyserConfig* analyser, const T_DisplayConfig* display,
                            T_SPECDISP_FFT_TIMING* timing)
{
    if (timing == nullptr) return;
    std::memset(timing, 0, sizeof *timing);
    const T_AnalyserConfig& a = analyser != nullptr ? *analyser : UConfig.Analyser[0];
    const T_DisplayConfig& d = display != nullptr ? *display : UConfig.Display[0];
    const int32_t sources[4] = {a.ConnectSpectrumTo, a.ConnectSpectrumCh2To, a.ConnectSpectrumCh3To,
                                a.ConnectSpectrumCh4To};
    for (int32_t source : sources) timing->ActiveChannels += source > 0 ? 1 : 0;
    const bool file = SPECDISP_IsAnalysingFile();
    const double nodeRate = SOUND_GetCalibratedNodeSampleRate(a.ConnectSpectrumTo);
    for (int i = 0; i < 4; ++i) {
        timing->ChannelRate[i] = file ? AudioFileParams.FileSampleRate
                                      : CFG_GetFftInputSampleRate(nodeRate, a.Channel, i);
    }
    if (!(timing->ChannelRate[0] > 0.0)) timing->ChannelRate[0] = 11025.0;
    const double rate = timing->ChannelRate[0];
    const T_AnalyserChannelConfig& set0 = a.Channel[0];
    double s = std::max(d.WaterScrollInterval, 0.001);
    const int32_t n = set0.NrOfSamples;
    if (d.AutoScrollSpeed != 0) s = n * SPECDISP_OverlapFactor(d.AutoScrollOverlap) / rate;
    if (file && UConfig.WaveAnalysisScMode == CFG_FILE_ANALYSIS_SCROLL_HALF_OVERLAP) {
        s = n * (set0.WindowFunc != CFG_WINDOW_RECTANGLE ? 0.5 : 1.0) / rate;
    }
    const int complexFactor = set0.ComplexFFT != 0 ? 2 : 1;
    timing->FftSize = n;
    timing->InputValuesPerFft = n * complexFactor;
    timing->SamplesPerLine = timing->SamplesPerHop = CountOf(s * rate + 0.5);
    timing->FftDuration = n / rate;
    timing->LineInterval = timing->HopTime = s;
    timing->FftsPerLine = 1;
    if (d.WaterfallAveraging != 0 && d.WaterScrollInterval > timing->FftDuration) {
        int32_t ffts = CountOf(2.0 * d.WaterScrollInterval / timing->FftDuration);
        if (set0.WindowFunc == CFG_WINDOW_RECTANGLE) ffts /= 2;
        timing->FftsPerLine = std::max(2, ffts);
        timing->HopTime = d.WaterScrollInterval / timing->FftsPerLine;
        timing->SamplesPerHop = CountOf(timing->HopTime * rate + 0.5);
    }
    timing->InputValuesPerHop = timing->SamplesPerHop * complexFactor;
}

void SPECDISP_GaussSmooth(float* values, int32_t count, int32_t w)
{
    if (values == nullptr || w <= 0 || w >= count) return;
    float* copy = static_cast<float*>(UTL_NamedMalloc("GaussSm", count * static_cast<int32_t>(sizeof(float))));
    float* kernel = static_cast<float*>(UTL_NamedMalloc("GaussKrn", (2 * w + 1) * static_cast<int32_t>(sizeof(float))));
    if (copy != nullptr && kernel != nullptr) {
        double sum = 0.0;
        for (int32_t i = 0; i <= w; ++i) {
            const double x = 2.0 * i / w;
            kernel[w + i] = kernel[w - i] = static_cast<float>(std::exp(-x * x));
        }
        for (int32_t i = 0; i <= 2 * w; ++i) sum += kernel[i];
        for (int32_t i = 0; i <= 2 * w; ++i) kernel[i] = static_cast<float>(kernel[i] / sum);
        std::memcpy(copy, values, static_cast<size_t>(count) * sizeof(float));
        for (int32_t k = 0; k < count; ++k) {
            double out = 0.0;
            for (int32_t j = -w; j <= w; ++j) {
                if (k + j >= 0 && k + j < count) out += copy[k + j] * kernel[w + j];
            }
            values[k] = static_cast<float>(out);
        }
    }
    UTL_free(copy);
    UTL_free(kernel);
}

void SPECDISP_DivideArrays(int mode, float* a, const float* b, int32_t count)
{
    if (a == nullptr || b == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        if (mode == 1) {
            a[i] = b[i] != 0.0f ? a[i] / b[i] : 1e10f;
        } else if (mode == 2) {
            a[i] = a[i] != 0.0f ? b[i] / a[i] : 1e10f;
        }
    }
}

void SPECDISP_GetMinMax(const float* values, int32_t count, double reference, double* minimum,
                        double* maximum)
{
    double lo = reference, hi = -reference;
    for (int32_t i = 0; values != nullptr && i < count; ++i) {
        lo = std::min(lo, static_cast<double>(values[i]));
        hi = std::max(hi, static_cast<double>(values[i]));
    }
    if (reference != 0.0) {
        lo /= reference;
        hi /= reference;
    }
    if (minimum != nullptr) *minimum = lo;
    if (maximum != nullptr) *maximum = hi;
}

void SPECDISP_ResetPeakHold()
{
    for (int i = 0; i < 8; ++i) DisplayUpdateRequests[i] = -1;
}

void SPECDISP_UpdatePeakHold(int channel, const T_SPECTRUM* spectrum)
{
    if (channel < 0 || channel > 1 || !IsValidSpectrum(spectrum)) return;
    const T_DisplayConfig& d = UConfig.Display[0];
    const int32_t window = d.WaterScrollInterval > 0.0
                               ? CountOf(d.PeakInterval / d.WaterScrollInterval)
                               : 20;
    int32_t& counter = DisplayUpdateRequests[channel];
    T_SPECTRUM** hold = PeakHoldSpectra[channel];
    for (T_SPECTRUM*& h : {std::ref(hold[0]), std::ref(hold[1])}) {
        if (h == nullptr) h = NewSpectrum(spectrum->iDataType, spectrum->iCompsPerBin, spectrum->iNrOfBins);
    }
    if (counter < 0) {
        CopySpectrum(spectrum, &hold[0]);
        CopySpectrum(spectrum, &hold[1]);
        counter = 0;
    } else if (counter >= window) {
        std::swap(hold[0], hold[1]);
        CopySpectrum(spectrum, &hold[1]);
        counter = 0;
    }
    ++counter;
    for (T_SPECTRUM* p : {hold[0], hold[1]}) {
        if (p == nullptr) continue;
        MergePeak(p, spectrum, std::min(p->iNrOfBins, spectrum->iNrOfBins));
    }
}

void SPECDISP_ScaleTriggeredAverage(int analyser, double percent)
{
    if (analyser < 0 || analyser > 1) return;
    T_TriggeredAverage& t = TriggeredAverages[analyser];
    if (t.Buffer == nullptr) return;
    const float factor = percent > 0.0 ? static_cast<float>(percent / 100.0) : 0.0f;
    for (int32_t i = 0; i < t.FloatsAllocated; ++i) t.Buffer[i] *= factor;
}

bool SPECDISP_AccumulateTriggeredAverage(int analyser, int32_t line, const T_SPECTRUM* input,
                                         T_SPECTRUM* output)
{
    if (analyser < 0 || analyser > 1 || !IsValidSpectrum(input) || !IsValidSpectrum(output)) return false;
    const int32_t type = input->iDataType;
    if ((type != SPECTRUM_TYPE_REAL && type != SPECTRUM_TYPE_RDF) || output->iDataType != type) return false;
    const QImage* bitmap = MainFormDisplay.WaterfallBitmaps[MainFormDisplay.CurrentWaterfallBitmap & 1];
    if (bitmap == nullptr) bitmap = MainFormDisplay.WaterfallImage;
    const int32_t lines = SPECDISP_GetWaterfallCapacity(bitmap, 0);
    const int32_t bins = input->iNrOfBins;
    if (lines <= 0 || line < 0 || bins <= 0 || GetSpectrumMaxBins(output) < bins) return false;
    const int32_t row = line % lines;
    T_TriggeredAverage& t = TriggeredAverages[analyser];
    const int32_t perLine = 3 * bins + 1;
    const int64_t needed = static_cast<int64_t>(perLine) * lines;
    const int32_t df = type == SPECTRUM_TYPE_RDF ? 1 : 0;
    if (t.Buffer == nullptr || needed > t.FloatsAllocated || lines > t.Lines ||
        df != t.DirectionFinding || perLine != t.FloatsPerLine) {
        if (needed > 0x7FFFFFFF / 4) return false;
        float* buffer = static_cast<float*>(UTL_NamedMalloc("SpAvrg", static_cast<int32_t>(needed * 4)));
        if (buffer == nullptr) return false;
        std::memset(buffer, 0, static_cast<size_t>(needed) * 4);
        UTL_free(t.Buffer);
        t = T_TriggeredAverage{static_cast<int32_t>(needed), lines, 3, perLine, buffer, df, 0};
    }
    if (input != output) {
        std::memcpy(reinterpret_cast<uint8_t*>(output) + 16, reinterpret_cast<const uint8_t*>(input) + 16,
                    SPECTRUM_HEADER_SIZE - 16);
    }
    float* acc = t.Buffer + static_cast<int64_t>(row) * perLine;
    float& counter = acc[0];
    float* sums = acc + 1;
    counter += 1.0f;
    const float divisor = counter > 0.0f ? counter : 1.0f;
    if (type == SPECTRUM_TYPE_REAL) {
        const float* in = SpectrumFloats(input);
        float* out = SpectrumFloats(output);
        for (int32_t i = 0; i < bins; ++i) {
            sums[i] += in[i];
            out[i] = sums[i] / divisor;
        }
        return true;
    }
    DEC_InitCosTable();
    const bool decibel = UTL_IsDecibelUnit(input->iScaleUnit);
    const double doubling = ColorDFConfig.AntennaSetup == 1 ? 2.0 : 1.0;
    const T_RdfBin* in = SpectrumRdfBins(input);
    T_RdfBin* out = SpectrumRdfBins(output);
    auto cosOfTenths = [](double tenths) {
        const int32_t step = static_cast<int32_t>(tenths * DEC_COS_TABLE_SIZE / 3600.0);
        return static_cast<double>(DEC_CosTable[step & DEC_COS_TABLE_MASK]);
    };
    for (int32_t i = 0; i < bins; ++i) {
        double w = in[i].fltLevel;
        if (decibel) w = std::exp(0.05 * w);
        const double az = in[i].i16Azimuth * doubling, el = in[i].i16Elevation * doubling;
        const double cosEl = cosOfTenths(el), sinEl = cosOfTenths(el - 900.0);
        sums[3 * i] += static_cast<float>(w * cosEl * cosOfTenths(az));
        sums[3 * i + 1] += static_cast<float>(w * cosEl * cosOfTenths(az - 900.0));
        sums[3 * i + 2] += static_cast<float>(w * sinEl);
        const double x = sums[3 * i], y = sums[3 * i + 1], z = sums[3 * i + 2];
        const double v = std::sqrt(x * x + y * y + z * z) / divisor;
        out[i].fltLevel = static_cast<float>(decibel ? (v > 0.0 ? 20.0 * std::log(v) : -200.0) : v);
        const double azimuth = DSP_FastAtan2(static_cast<float>(x), static_cast<float>(y)) * 1800.0 / M_PI / doubling;
        out[i].i16Azimuth = static_cast<int16_t>(azimuth < 0 ? azimuth + 3600.0 / doubling : azimuth);
        // Elevation from the vertical part of the mean vector.
        const double elevation = (z > 0.0 && v > 1e-10)
                                     ? std::asin(std::min(1.0, z / divisor / v)) * 1800.0 / M_PI / doubling
                                     : 0.0;
        out[i].i16Elevation = static_cast<int16_t>(elevation);
    }
    return true;
}

bool SPECDISP_ComputeCorrelogram(const float* channel1, const float* channel2,
                                 const T_ChunkInfo* chunkInfo, int32_t n, T_SPECTRUM** correlogram)
{
    if (correlogram == nullptr || !IsValidSpectrum(*correlogram) || channel1 == nullptr || n <= 0) return false;
    const double fs = chunkInfo != nullptr ? chunkInfo->PrecSamplingRate : 0.0;
    int32_t first = 0, last = n - 1;
    const T_DisplayConfig& d = UConfig.Display[0];
    if ((d.CorrelogramOptions & CFG_CORREL_LIMIT_BAND) != 0 && fs > 0.0) {
        first = std::clamp(static_cast<int32_t>((n - 1) * d.CorrelFmin / (fs / 2.0)), 0, n - 1);
        last = std::clamp(static_cast<int32_t>((n - 1) * d.CorrelFmax / (fs / 2.0)), 0, n - 1);
    }
    if (Correlator.Calculate(channel1, channel2, 32767.0, n, first, last, 0) <= 0) return false;
    const int32_t minLag = Correlator.GetMinLag(), maxLag = Correlator.GetMaxLag();
    const int32_t m = maxLag - minLag + 1;
    if (m <= 0) return false;
    T_SPECTRUM* s = *correlogram;
    if (GetSpectrumMaxBins(s) < m || s->iDataType != SPECTRUM_TYPE_REAL) {
        T_SPECTRUM* bigger = NewSpectrum(SPECTRUM_TYPE_REAL, 0, m);
        if (bigger == nullptr) return false;
        DeleteSpectrum(correlogram);
        *correlogram = s = bigger;
    }
    const double lagStep = fs > 0.0 ? 1.0 / fs : s->dblBinWidth_Hz;
    if (!(fs > 0.0)) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "SpecDisp: Illegal chunk info (PrecSamplingRate=0)");
    }
    s->iNrOfBins = m;
    s->iFftSize = n;
    s->dblBinWidth_Hz = lagStep;
    s->dblUnixTime = chunkInfo != nullptr ? static_cast<double>(static_cast<long double>(chunkInfo->UnixTime)) : 0.0;
    s->dblFreqOffset_Hz = minLag * lagStep;
    s->iAvrgCount = UConfig.Analyser[0].Channel[0].Average;
    s->iWindowFunc = UConfig.Analyser[0].Channel[0].WindowFunc;
    s->iScaleUnit = UNIT_SECOND;
    s->dblScaleFactor = 1.0;
    s->dblScaleOffset = 0.0;
    s->iCompsPerBin = 1;
    s->iDataType = SPECTRUM_TYPE_REAL;
    float* v = SpectrumFloats(s);
    for (int32_t j = 0; j < m; ++j) v[j] = static_cast<float>(Correlator.GetValue(minLag + j));
    return true;
}

void SPECDISP_FreeAveragingBuffers()
{
    for (T_TriggeredAverage& t : TriggeredAverages) {
        UTL_free(t.Buffer);
        t = T_TriggeredAverage{};
    }
    for (auto& pair : PeakHoldSpectra) {
        DeleteSpectrum(&pair[0]);
        DeleteSpectrum(&pair[1]);
    }
    Correlator.FreeBuffers();
}
