// FFT timing, smoothing, channel ratios, level ranges and the correlogram of the analysis.
#include "analysis/spectrum_processing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "analysis/analyser.h"
#include "analysis/analyser_queries.h"
#include "config/recorder_settings.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "dsp/cross_correlator.h"
#include "engine/node_rates.h"
#include "media/analysis_input_record.h"
#include "util/error_history.h"
#include "util/memory.h"
#include "util/units.h"

// Prepares what the analysis needs around each FFT: the timing of FFTs against waterfall lines,
// arithmetic on plain float arrays, and the correlogram. The array functions keep no state, while
// the timing falls back to the first analyser's and display's settings when given null. The
// correlogram runs the shared Correlator over the channels' bins, then copies its lags into a
// spectrum record that must already exist. CorrelogramSpectrum refers to the first analyser's own
// pointer, so replacing the record through it changes the analyser too.
T_SPECTRUM*& CorrelogramSpectrum = ANALYSER_Get(0).Correlogram;

CCorrelator Correlator;

namespace {

// A count of samples, FFTs or lines derived from the settings' times and a rate: rounded down,
// and kept within 32 bits (a NaN counts as 0) however long the times or fast the rate.
int32_t CountOf(double x)
{
    // NaN fails every ordered comparison, so the negated form catches it where x <= 0.0 would let
    // it reach the cast.
    if (!(x > 0.0)) return 0;
    return x >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(x);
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
    // Only the first channel gets a substitute rate, because the durations and intervals below
    // divide by it.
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
    // CountOf rounds down, so the added 0.5 makes this the nearest whole sample: 1102.6 becomes
    // 1103.
    timing->SamplesPerLine = timing->SamplesPerHop = CountOf(s * rate + 0.5);
    timing->FftDuration = n / rate;
    timing->LineInterval = timing->HopTime = s;
    timing->FftsPerLine = 1;
    // Averaging splits the line interval into windowed FFTs that overlap by about half, or
    // rectangular ones laid end to end. With 4000 points at 8000 Hz (0.5 s) and a 2 s interval, a
    // window gives 8 FFTs with hops of 2000 samples, a rectangle 4 with hops of 4000.
    if (d.WaterfallAveraging != 0 && d.WaterScrollInterval > timing->FftDuration) {
        int32_t ffts = CountOf(2.0 * d.WaterScrollInterval / timing->FftDuration);
        if (set0.WindowFunc == CFG_WINDOW_RECTANGLE) ffts /= 2;
        timing->FftsPerLine = std::max(2, ffts);
        timing->HopTime = d.WaterScrollInterval / timing->FftsPerLine;
        timing->SamplesPerHop = CountOf(timing->HopTime * rate + 0.5);
    }
    timing->InputValuesPerHop = timing->SamplesPerHop * complexFactor;
}

// Convolves the array in place with a bell of 2 * w + 1 weights, falling to exp(-4) at its ends
// and normalised to a sum of 1. The values stay unchanged when w is not between 1 and count - 1 or
// when a buffer cannot be allocated.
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
        // The sums must read unsmoothed neighbours, which the loop has already overwritten in
        // values.
        std::memcpy(copy, values, static_cast<size_t>(count) * sizeof(float));
        for (int32_t k = 0; k < count; ++k) {
            double out = 0.0;
            for (int32_t j = -w; j <= w; ++j) {
                // Neighbours beyond the array add nothing and the weights are not rescaled, so the
                // end bins are drawn towards 0.
                if (k + j >= 0 && k + j < count) out += copy[k + j] * kernel[w + j];
            }
            values[k] = static_cast<float>(out);
        }
    }
    UTL_free(copy);
    UTL_free(kernel);
}

// The quotient replaces a in both modes. Zero divided by zero also gives 1e10, and any other mode
// leaves a as it was.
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
    // Starting from swapped bounds lets the first sample within the reference range set both. With
    // a positive reference and no values the result is 1 and -1, a minimum above the maximum. With
    // reference 32768, samples -16384 and 8192 give -0.5 and 0.25. A reference of 0 skips the
    // scaling and keeps 0 inside the range.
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

bool SPECDISP_ComputeCorrelogram(const float* channel1, const float* channel2,
                                 const T_ChunkInfo* chunkInfo, int32_t n, T_SPECTRUM** correlogram)
{
    if (correlogram == nullptr || !IsValidSpectrum(*correlogram) || channel1 == nullptr || n <= 0) return false;
    const double fs = chunkInfo != nullptr ? chunkInfo->PrecSamplingRate : 0.0;
    int32_t first = 0, last = n - 1;
    const T_DisplayConfig& d = UConfig.Display[0];
    if ((d.CorrelogramOptions & CFG_CORREL_LIMIT_BAND) != 0 && fs > 0.0) {
        // The n bins span 0 to fs / 2, so with n = 1025 and fs = 8000 a limit of 1000 Hz becomes
        // bin 256. Clamping keeps limits outside the spectrum on an existing bin.
        first = std::clamp(static_cast<int32_t>((n - 1) * d.CorrelFmin / (fs / 2.0)), 0, n - 1);
        last = std::clamp(static_cast<int32_t>((n - 1) * d.CorrelFmax / (fs / 2.0)), 0, n - 1);
    }
    if (Correlator.Calculate(channel1, channel2, 32767.0, n, first, last, 0) <= 0) return false;
    const int32_t minLag = Correlator.GetMinLag(), maxLag = Correlator.GetMaxLag();
    const int32_t m = maxLag - minLag + 1;
    if (m <= 0) return false;
    T_SPECTRUM* s = *correlogram;
    if (GetSpectrumMaxBins(s) < m || s->iDataType != SPECTRUM_TYPE_REAL) {
        // The new record is made before the old one is deleted, so a failed allocation leaves the
        // caller's record in place. After a replacement, earlier copies of the pointer are stale.
        T_SPECTRUM* bigger = NewSpectrum(SPECTRUM_TYPE_REAL, 0, m);
        if (bigger == nullptr) return false;
        DeleteSpectrum(correlogram);
        *correlogram = s = bigger;
    }
    // Without a sampling rate the record's previous step is kept, and the correlogram is still
    // produced after the error entry.
    const double lagStep = fs > 0.0 ? 1.0 / fs : s->dblBinWidth_Hz;
    if (!(fs > 0.0)) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "SpecDisp: Illegal chunk info (PrecSamplingRate=0)");
    }
    s->iNrOfBins = m;
    s->iFftSize = n;
    s->dblBinWidth_Hz = lagStep;
    s->dblUnixTime = chunkInfo != nullptr ? static_cast<double>(static_cast<long double>(chunkInfo->UnixTime)) : 0.0;
    // The frequency fields carry seconds here: at 8000 Hz a first lag of -100 gives an offset of
    // -0.0125 and a step of 0.000125.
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
