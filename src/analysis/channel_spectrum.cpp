// Channel spectra: FFT objects per channel, levels, transform, smoothing and long-term average.
#include "analysis/channel_spectrum.h"

#include <algorithm>
#include <cmath>

#include "analysis/analyser.h"
#include "analysis/analyser_queries.h"
#include "analysis/long_term_average.h"
#include "analysis/spectrum_processing.h"
#include "config/analyser_settings.h"
#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "devices/receiver_compensation.h"
#include "dsp/reassigned_spectrum.h"
#include "dsp/sample_ring.h"
#include "dsp/time_base.h"
#include "engine/fft_filter_setup.h"
#include "engine/tap_points.h"

// Turns one block of samples of an analyser channel into its spectrum. ComputeChannelSpectrum
// first has PrepareChannelFft bring the channel's FFT object in line with the settings, then
// measures the input levels and transforms. The plain path writes the channel's FftOutputs entry
// and post-processes it in place; with reassignment switched on, the channel's NewestSpectra entry
// is handed to the reassignment code instead. Bin count and first-bin frequency follow the same
// parameter set, the one SPECDISP_GetFftParamSet picks.
static_assert(ANALYSER_COUNT == SPECFEED_ANALYSERS && ANALYSER_CHANNELS == SPECFEED_CHANNELS,
              "a feed slot names one analyser channel");

const T_NewestSpectraBySlot NewestSpectra{};

T_SPECTRUM*& T_NewestSpectraBySlot::operator[](int slot) const
{
    // A slot outside the analysers' channels gets a scratch entry rather than another's.
    static T_SPECTRUM* outside = nullptr;
    if (slot < 0 || slot >= ANALYSER_COUNT * ANALYSER_CHANNELS) return outside;
    // With four channels per analyser, slot 5 is channel 1 of analyser 1.
    return ANALYSER_Get(slot / ANALYSER_CHANNELS).NewestSpectra[slot % ANALYSER_CHANNELS];
}

namespace {

bool IsComplexFft(int32_t complexFft)
{
    return complexFft == CFG_FFT_COMPLEX_SHIFTED || complexFft == CFG_FFT_COMPLEX_IQ;
}

}  // namespace

int GetNewestSpectrumSlot(int analyser, int channel)
{
    return SPECFEED_Slot(analyser, channel);
}

void PrepareChannelFft(T_Analyser& analyser, int channel, int fftSize, int window)
{
    const int a = analyser.Index;
    T_AnalyserChannelConfig& set = UConfig.Analyser[a].Channel[SPECDISP_GetFftParamSet(a, channel)];
    if (set.NrOfSamples > CFFT_MAX_LENGTH) set.NrOfSamples = CFFT_MAX_LENGTH;
    const bool complexInput = set.ComplexFFT != 0;
    const bool complexOutput = SPECDISP_GetPhaseMode(a, channel) > 0;
    Cfft*& fft = analyser.ChannelFft[channel];
    // The length is compared after limiting: a requested size above the limit would otherwise look
    // like a change at each call and rebuild the FFT every time.
    if (fft != nullptr &&
        (fft->GetFftLength() != CFFT_LimitedLength(fftSize) || fft->IsComplexInput() != complexInput ||
         fft->IsComplexOutput() != complexOutput || fft->GetWindowType() != window)) {
        ANALYSER_Engine.RebuildRings(a == 0 ? SOUND_RINGS_MAIN_ANALYSER : SOUND_RINGS_SECOND_SPECTROGRAM);
        analyser.RestartAveraging = 1;
        analyser.ClearLineAverageCounts();
        delete fft;
        fft = nullptr;
    }
    if (fft == nullptr) {
        fft = new Cfft(fftSize, complexInput, complexOutput, window, 2);
        // The flag makes the next transform run with an average count of 0, so a new FFT object
        // does not start by averaging.
        analyser.RestartAveraging = 1;
        analyser.ClearLineAverageCounts();
        if (!fft->IsValid()) {  // tried again at the next FFT
            delete fft;
            fft = nullptr;
        }
    }
}

int KeptBinCount(int analyser, int channel, int fftSize)
{
    const T_AnalyserChannelConfig& set =
        UConfig.Analyser[analyser == 1 ? 1 : 0].Channel[SPECDISP_GetFftParamSet(analyser, channel)];
    // A complex FFT of 4096 points with a rate divisor of 2 keeps 2048 values; a real one, or a
    // divisor of 1, keeps all 4096.
    return IsComplexFft(set.ComplexFFT) && set.RateDivisor > 1 ? fftSize / 2 : fftSize;
}

double Bin0FrequencyOffset(int analyser, int channel)
{
    const T_AnalyserChannelConfig& set =
        UConfig.Analyser[analyser == 1 ? 1 : 0].Channel[SPECDISP_GetFftParamSet(analyser, channel)];
    if (!IsComplexFft(set.ComplexFFT)) return 0.0;
    T_BigBuf* ring = channel >= 0 && channel < BIGBUF_COUNT ? BigBuffers[channel].load() : nullptr;
    T_BigBufStatus status{};
    const double rate = ring != nullptr && BIGBUF_GetStatus(ring, &status) != 0 ? status.OutputSampleRate : 0.0;
    // Half the bins are kept here, so they span half the rate and begin a quarter of it below the
    // centre: 12000 Hz below at a rate of 48000. Without decimation the first bin lies half the
    // rate below, at -24000 Hz.
    if (set.RateDivisor >= 2) return BIGBUF_GetFrequencyOffset(ring) - rate * 0.25;
    return -0.5 * rate;
}

void ComputeChannelSpectrum(T_Analyser& an, int channel, int valuesToMeasure, int fftSize, int window,
                            const T_ChunkInfo* chunkInfo, double levels[2])
{
    const int analyser = an.Index;
    // A size that no longer equals the configured one is refused; this return, like the later ones
    // before the measurement, leaves levels as the caller set them.
    if (channel < 0 || channel > 3 || fftSize <= 3 || fftSize != SPECDISP_GetFftSize(analyser, channel)) return;
    int64_t start = 0;
    TIM_ReadPerformanceCounter(&start);
    PrepareChannelFft(an, channel, fftSize, window);
    Cfft* fft = an.ChannelFft[channel];
    if (fft == nullptr) return;
    const int bins = KeptBinCount(analyser, channel, fftSize);
    const int nUse = std::min(valuesToMeasure, bins);
    TFloatAr& input = an.InputBlocks[channel];
    TFloatAr& output = an.FftOutputs[channel];
    // Two floats per FFT point, room for real and imaginary parts.
    const uint32_t needed = 2u * static_cast<uint32_t>(fftSize);
    if (TFloatAr_GetSize(&input) < needed || !TFloatAr_SetSize(&output, needed)) return;
    const double range = chunkInfo != nullptr && chunkInfo->SampleValueRange > 0.0 ? chunkInfo->SampleValueRange : 1.0;
    // Centres the measured stretch: with 4096 bins and 1024 values to measure, it starts at
    // element 1536.
    const int skip = std::max(0, (bins - nUse) / 2);
    SPECDISP_GetMinMax(input.pfltData + skip, nUse, range, &levels[0], &levels[1]);
    const T_AnalyserChannelConfig& set = UConfig.Analyser[analyser].Channel[SPECDISP_GetFftParamSet(analyser, channel)];
    const T_DisplayConfig& display = UConfig.Display[analyser];
    if (display.ReassignmentFlags != 0) {
        const double rate = chunkInfo != nullptr ? chunkInfo->PrecSamplingRate : 0.0;
        // The distance between two lines in samples: 0.1 s at 48000 Hz gives 4800. Without chunk
        // information the rate, and with it the hop, is 0.
        const int hop = static_cast<int>(std::lround(SPECDISP_GetLineInterval(analyser) * rate));
        RASP_ComputeSpectrum(&NewestSpectra[GetNewestSpectrumSlot(analyser, channel)], channel, input.pfltData,
                             fftSize, IsComplexFft(set.ComplexFFT), hop, chunkInfo, set.WindowFunc, levels);
    } else {
        const int averages = an.RestartAveraging != 0 ? 0 : set.Average;
        fft->CalcSpectrum(input.pfltData, averages, channel, static_cast<float>(1.0 / range), output.pfltData, bins);
        an.RestartAveraging = 0;
        const double rate = chunkInfo != nullptr ? chunkInfo->PrecSamplingRate : 0.0;
        // The plugin gets the spectrum before smoothing and gain compensation, and just for the
        // first analyser.
        if (analyser == 0) FFTFILT_CallPluginDisplaySpectrum(0, output.pfltData, bins, SPECDISP_GetPhaseMode(analyser, channel),
                                          channel, rate / fftSize, Bin0FrequencyOffset(analyser, channel));
        if (set.BinSmoothing > 0) SPECDISP_GaussSmooth(output.pfltData, bins, set.BinSmoothing);
        if ((UConfig.SdrOptions & CFG_SDR_FFT_RIPPLE_COMPENSATION) != 0 &&
            set.ComplexFFT == CFG_FFT_COMPLEX_IQ && !fft->IsComplexOutput()) {
            ApplyReceiverGainCompensation(output.pfltData, bins);
        }
        // Comes last, so the long-term average collects the smoothed and compensated values. The
        // accumulate option feeds it even when its curve is not drawn.
        if (analyser == 0 && ((display.DrawingOptions & CFG_DRAW_LONG_TERM_AVERAGE) != 0 ||
                              (display.LongTermAvrgOptions & CLI_LTA_ACCUMULATE) != 0)) {
            CLI_AccumulateLongTermAverage(channel, output.pfltData, bins, SPECDISP_GetPhaseMode(analyser, channel),
                                          chunkInfo);
        }
    }
    // A negative elapsed time is raised to 0 before the unsigned cast, where it would become a
    // huge value that the average follows at once.
    FollowRise(&an.FftTime_us, static_cast<uint64_t>(std::max(0, TIM_GetElapsedMicroseconds(&start))));
}
