// The FFT filter graph's state, its scale from the displayed response record, and the two
// spectrum taps of the sound thread.
#include <cmath>

#include "engine/fft_filter_graph.h"
#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "engine/fft_filter_setup.h"

// Holds the state the response graph shares between the painter, the filter window and the sound
// thread: which filter is shown, the frequency and level scale, and two captured spectra.
// FFTFILT_PrepareGraphScale derives the scale from a response record, and FFTFILT_ResetGraphRange
// then sets the stored display range to the full band. The two capture functions run through
// Capture, which fills a buffer while its pending word is zero and then sets that word to hand the
// buffer over.
int32_t FftFilterDisplayedChannel = 0;
bool FftGraphComplex = false;
double FftGraphHzPerPoint = 1.0;
double FftGraphBandStart = 0.0, FftGraphBandEnd = 0.0;
double FftGraphLevelMin = -100.0, FftGraphLevelMax = 0.0;
double FftGraphPixelsPerHz = 1.0;
int32_t FftGraphWidth = 0, FftGraphHeight = 0, FftGraphMargin = 0;
float FftCapturedInput[FFTFILT_MAX_CAPTURE_POINTS];
float FftCapturedOutput[FFTFILT_MAX_CAPTURE_POINTS];
int32_t FftCapturedInputCount = 0, FftCapturedOutputCount = 0;
std::atomic<int32_t> FftCaptureInputPending{0}, FftCaptureOutputPending{0};
T_FftGraphDrag FftGraphDrag = {};

namespace {

// Limits the stored channel to 0 or 1 for indexing, because FFTFILT_SetDisplayedChannel stores its
// argument unchecked.
int Channel()
{
    return FftFilterDisplayedChannel < 0 ? 0 : (FftFilterDisplayedChannel > 1 ? 1 : FftFilterDisplayedChannel);
}

void Capture(float* dst, int32_t& count, std::atomic<int32_t>& pending, const float* re, const float* im,
             int bins, float valueRange)
{
    // A capture not yet drawn is kept; the painter clears the word when it has drawn it.
    if (pending.load(std::memory_order_acquire) != 0 || re == nullptr || im == nullptr || bins <= 0) return;
    const int n = bins < FFTFILT_MAX_CAPTURE_POINTS ? bins : FFTFILT_MAX_CAPTURE_POINTS;
    // The divisor uses the full bin count even when n was cut to the buffer size, so truncation
    // does not alter the levels. With 1024 bins and a value range of 32768 it is 16777216, and a
    // magnitude of that size becomes 1.0.
    const double denominator = static_cast<double>(bins) * valueRange * 0.5;
    const float scale = denominator > 0.0 ? static_cast<float>(1.0 / denominator) : 0.0f;
    for (int i = 0; i < n; ++i) dst[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]) * scale;
    count = n;
    // Stored last with release order, so a reader that loads a non-zero word with acquire order
    // also sees the finished points and their count.
    pending.store(n, std::memory_order_release);
}

}  // namespace

int FFTFILT_SetDisplayedChannel(int k)
{
    // The previous channel is returned so that a caller can switch temporarily and restore it.
    // Setting the same channel again requests no grid rebuild.
    const int previous = FftFilterDisplayedChannel;
    if (k != previous) {
        FftFilterDisplayedChannel = k;
        FftFilterPluginGridRefresh.store(1);
    }
    return previous;
}

T_FftGraphWindowSettings FFTFILT_GraphWindowSettings()
{
    return {&UConfig.FftGraphFmin, &UConfig.FftGraphFmax, &UConfig.FftLogScale, &UConfig.FftEditSel};
}

bool FFTFILT_ScaleShowsRadioFrequency()
{
    return (UConfig.SdrOptions & CFG_SDR_ADD_VFO_TO_FREQUENCIES) != 0;
}

T_FftFilterResponse* FFTFILT_GetDisplayedResponse()
{
    return &FftFilterResponses[Channel()];
}

double FFTFILT_GetHalfSampleRate()
{
    return FFTFILT_InputRate() * 0.5;
}

double FFTFILT_GetResponseStartFreq(const T_FftFilterResponse* record)
{
    if (record == nullptr) return 0.0;
    return (record->Options & (FFTF_OPT_IQ_INPUT | FFTF_OPT_IQ_OUTPUT)) != 0 ? -FFTFILT_GetHalfSampleRate() : 0.0;
}

void FFTFILT_PrepareGraphScale(const T_FftFilterResponse* record)
{
    if (record == nullptr) return;
    const double rate = FFTFILT_InputRate();
    FftGraphComplex = (record->Options & (FFTF_OPT_IQ_INPUT | FFTF_OPT_IQ_OUTPUT)) != 0;
    // At 48000 Hz and an FFT size of 4096 a point is 11.71875 Hz wide. A record without a size
    // gives 0 instead of a division by zero.
    FftGraphHzPerPoint = record->FftSize > 0 ? rate / record->FftSize : 0.0;
    FftGraphBandStart = FftGraphComplex ? -rate / 2.0 : 0.0;
    FftGraphBandEnd = rate / 2.0;
}

void FFTFILT_ResetGraphRange()
{
    FFTFILT_PrepareGraphScale(FFTFILT_GetDisplayedResponse());
    const T_FftGraphWindowSettings w = FFTFILT_GraphWindowSettings();
    *w.Fmin = FftGraphBandStart;
    *w.Fmax = FftGraphBandEnd;
}

void FFTFILT_CaptureInputSpectrum(const float* re, const float* im, int bins, float valueRange)
{
    Capture(FftCapturedInput, FftCapturedInputCount, FftCaptureInputPending, re, im, bins, valueRange);
}

void FFTFILT_CaptureOutputSpectrum(const float* re, const float* im, int bins, float valueRange)
{
    Capture(FftCapturedOutput, FftCapturedOutputCount, FftCaptureOutputPending, re, im, bins, valueRange);
}
