// The phase and amplitude meters: configuration, the CW path through the Goertzel bank, the MSK
// path (down-mixer, decimator, squaring, FFT) and the measurement of one bin from two blocks.
#include "dsp/phase_ampl_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <numbers>

#include "dsp/cosine_table.h"
#include "dsp/fft_wrappers.h"
#include "dsp/goertzel_update.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kSecondsPerDay = 86400.0;
constexpr int32_t kMaxBankFilters = GOERTZEL_MAX_FILTERS;

// The code is stored on each call, but the text and StatusChanges move only when the text differs.
// Repeating a message therefore leaves the counter alone, and a change in it means there is new
// text to show.
void SetStatus(T_PhaseAmplMeter* m, int32_t code, const char* text)
{
    m->StatusCode = code;
    if (std::strncmp(m->StatusText, text, sizeof m->StatusText) == 0) return;
    std::snprintf(m->StatusText, sizeof m->StatusText, "%s", text);
    ++m->StatusChanges;
}

// Squared magnitude, computed in double. The callers only compare strengths, so no square root is
// needed.
double Power(const T_ComplexFloat& c)
{
    return static_cast<double>(c.re) * c.re + static_cast<double>(c.im) * c.im;
}

double Frac(double x)
{
    return x - std::floor(x);
}

// Removes the nearest multiple of n whole turns, leaving a phase within plus or minus n half
// turns. With n = 1, p = 7.0 is 1.11 turns, one turn is removed and about 0.72 remains. With n
// zero or negative the phase comes back unreduced.
double Reduce(double p, int n)
{
    if (n <= 0) return p;
    const double period = kTwoPi * n;
    if (p >= 0.0) return p - n * std::trunc(p / period + 0.5) * kTwoPi;
    return p + n * std::trunc(0.5 - p / period) * kTwoPi;
}

// The bank calls this for each finished block, from inside PAM_ProcessSamples, which has already
// set BlockMiddleTime, BlockMiddleIndex and RateAtBlock for the measurement.
void OnGoertzelBlock(void* user, const T_ComplexFloat* results, int32_t numFilters)
{
    auto* m = static_cast<T_PhaseAmplMeter*>(user);
    const int32_t n = std::clamp(numFilters, 0, kMaxBankFilters);
    // The old results must move to Previous before Current is overwritten, because PAM_MeasureBin
    // gets the frequency from the phase advance between the two.
    std::memcpy(m->Previous, m->Current, sizeof(T_ComplexFloat) * static_cast<size_t>(n));
    std::memcpy(m->Current, results, sizeof(T_ComplexFloat) * static_cast<size_t>(n));
    int32_t strongest = 0;
    for (int32_t i = 1; i < n; ++i) {
        if (Power(m->Current[i]) > Power(m->Current[strongest])) strongest = i;
    }
    double frequency = 0.0;
    double amplitude = 0.0;
    double phase = 0.0;
    // The first block after a restart has no valid predecessor, so it only serves as the reference
    // for the second.
    if (n > 0 && m->BlocksSinceRestart > 0 && m->BlockDuration > 0.0 &&
        PAM_MeasureBin(m, strongest, &frequency, &amplitude, &phase)) {
        m->Tones[0] = {frequency, amplitude, strongest};
        m->NumTones = 1;
        m->MeasuredFrequency = frequency;
        m->Amplitude_dB = amplitude;
        // A new day began: the time-of-day phase reference starts over.
        if (m->TimeOfDay != 0 && m->BlockMiddleTime.Get() < m->PreviousBlockTime.Get()) m->AccumulatedPhase = 0.0;
        // Phase gained over one block by the offset from the centre frequency: 0.1 Hz over 2 s
        // adds 0.2 turns. Steps of four turns or more are left out of the sum.
        const double e = (frequency - m->CentreFrequency) * kTwoPi * m->BlockDuration;
        if (e > -8.0 * std::numbers::pi && e < 8.0 * std::numbers::pi) m->AccumulatedPhase += e;
        m->AbsolutePhase = phase;
    }
    ++m->BlockCounter;
    ++m->BlocksSinceRestart;
    m->PreviousBlockTime = m->BlockMiddleTime;
    // The bank takes over the latest chunk rate only here, after the finished block has been
    // measured.
    m->Bank.SetSampleRate(m->InputRate);
    if (m->RateAtBlock > 0.0) m->BlockDuration = m->Bank.GetBlockLength() / m->RateAtBlock;
}

// Measures the two spectral lines that squaring an MSK signal produces, half the bit rate below
// and above twice the carrier. The mixer has moved the carrier to zero, so the lines lie
// symmetrically around bin n / 2 of the shifted spectrum.
void OnMskBlock(T_PhaseAmplMeter* m)
{
    const int32_t n = m->BlockLength;
    m->MskBlockDuration = n / (m->InputRate / m->DecimationRatio);
    std::memcpy(m->Previous, m->Current, sizeof(T_ComplexFloat) * static_cast<size_t>(n));
    std::memcpy(m->Current, m->Shifted, sizeof(T_ComplexFloat) * static_cast<size_t>(n));
    if (m->BlocksSinceRestart == 0) {
        SetStatus(m, PAM_STATUS_NEXT_BLOCK, "Waiting for next block (DFT)");
    } else {
        const int32_t w = std::max(1, n / 64);
        // Distance of each line from the middle in bins. A bit rate of 100 and a block of 2 s give
        // 100 bins, so with n = 1024 the lines are expected at bins 412 and 612, and each is
        // searched 16 bins to either side.
        const double lineOffset = m->BitRate / 2.0 * m->MskBlockDuration;
        double sum = 0.0;
        double amplitudes = 0.0;
        for (int k = 0; k < 2; ++k) {
            const int32_t expected = static_cast<int32_t>(std::trunc(n / 2 + (k == 0 ? -lineOffset : lineOffset) + 0.5));
            // The clamp keeps the starting bin inside the spectrum even when the expected line
            // lies beyond its edge and the search loop has nothing to visit.
            int32_t best = std::clamp(expected, 0, n - 1);
            for (int32_t i = std::max(0, expected - w); i <= std::min(n - 1, expected + w); ++i) {
                if (Power(m->Current[i]) > Power(m->Current[best])) best = i;
            }
            double frequency = 0.0;
            double amplitude = 0.0;
            double phase = 0.0;
            PAM_MeasureBin(m, best, &frequency, &amplitude, &phase);
            m->Tones[k] = {frequency, amplitude, best};
            sum += frequency;
            amplitudes += amplitude;
        }
        m->NumTones = 2;
        m->Amplitude_dB = amplitudes / 2.0;
        // Half the sum is the midpoint of the lines, and halving again undoes the doubling of
        // frequency by the squaring. Lines at -49.8 and 50.2 Hz sum to 0.4, which puts the carrier
        // 0.1 Hz above the centre.
        m->MeasuredFrequency = sum / 4.0 + m->CentreFrequency;
        m->AccumulatedPhase += (m->MeasuredFrequency - m->CentreFrequency) * kTwoPi * m->BlockDuration;
    }
    ++m->BlockCounter;
    ++m->BlocksSinceRestart;
    m->PreviousBlockTime = m->BlockMiddleTime;
}

// Squares one decimated sample, weights it with the window and collects it. The sample that fills
// the block triggers the transform and the measurement.
void MskSample(T_PhaseAmplMeter* m, double i, double q)
{
    const int32_t n = m->BlockLength;
    if (n <= 0) return;
    const double weight =
        n < 5 ? 1.0 : CosineTaperWindow(GOERTZEL_OPT_RAISED_COSINE, static_cast<float>(m->FftFill) / static_cast<float>(n));
    m->FftRe[m->FftFill] = static_cast<float>(weight * (i * i - q * q));
    // The mixer delivers the conjugate of the down-mixed signal. The minus sign conjugates the
    // square again, so higher input frequencies land in higher bins.
    m->FftIm[m->FftFill] = static_cast<float>(weight * -2.0 * i * q);
    if (++m->FftFill < n) return;
    m->FftFill = 0;
    DSP_FFT(n, m->FftRe, m->FftIm);
    for (int32_t b = 0; b < n; ++b) {
        // Puts zero frequency at bin n / 2 with negative frequencies below it. For n = 16, bin 0
        // takes transform bin 8 and bin 8 takes bin 0.
        const int32_t from = (b + n / 2) % n;
        m->Shifted[b] = {m->FftRe[from], m->FftIm[from]};
    }
    OnMskBlock(m);
}

}  // namespace

// Changes within 0.01 % count as equal: from 1000, a new 999.95 is the same and 999.8 differs. The
// min and max make this hold for negative old values, an old value of 0 differs from anything but
// 0, and a NaN as new value always differs.
bool PAM_Differs(double oldValue, double newValue)
{
    const double a = oldValue * 0.9999;
    const double b = oldValue * 1.0001;
    return newValue < std::min(a, b) || newValue > std::max(a, b) || std::isnan(newValue);
}

bool PAM_IsValid(const T_PhaseAmplMeter* meter)
{
    return meter != nullptr && meter->Magic == PAM_MAGIC;
}

// In MSK mode the length counts decimated samples, in CW mode samples at the input rate.
int32_t PAM_GetBlockLength(const T_PhaseAmplMeter* meter)
{
    if (!PAM_IsValid(meter)) return 0;
    return meter->FftFlag != 0 ? meter->BlockLength : meter->Bank.GetBlockLength();
}

// May be called repeatedly with new settings. Collected data survive unless something relevant
// changed, the marker is missing or force is set; the changed flag gathers the reasons for a
// restart along the way.
void PAM_Init(T_PhaseAmplMeter* m, int32_t mode, double sampleRate, double centreFrequency,
              double bandwidth, double blockTime, int force)
{
    if (m == nullptr) return;
    DEC_InitCosTable();  // the MSK block window reads it
    bool forced = force != 0 || m->Magic != PAM_MAGIC;
    bool changed = false;
    if (forced) {
        // The source word outlives a forced restart, but is read only when the marker shows that
        // the record was initialised before.
        const int32_t source = m->Magic == PAM_MAGIC ? m->SourceWord : 0;
        std::memset(static_cast<void*>(m), 0, sizeof *m);
        // The memset also wiped the bank, so its constructor has to run again before any of its
        // methods is called.
        new (&m->Bank) CGoertzel();
        m->Magic = PAM_MAGIC;
        m->Amplitude_dB = -999.0;
        m->SourceWord = source;
        changed = true;
    }
    m->Reserved = 0;
    blockTime = std::clamp(std::isnan(blockTime) ? 1.0 : blockTime, 1.0, 300.0);
    bandwidth = std::max(bandwidth, 0.1);
    double effective = bandwidth;
    if (mode == PAM_MODE_MSK) {
        m->BitRate = bandwidth;
        effective = 1.5 * bandwidth;
    }
    // These comparisons need the previous settings, so they must come before the stores below.
    changed = changed || PAM_Differs(m->CentreFrequency, centreFrequency) || PAM_Differs(m->BlockTime, blockTime) ||
              PAM_Differs(m->EffectiveBandwidth, effective) || mode != m->Mode;
    // Decimation wanted so that the decimated rate is about twice the effective bandwidth, at
    // least 4. At 48000 Hz and a bit rate of 200 the effective bandwidth is 300 Hz and the result
    // 80.
    const int32_t h = std::max(4, static_cast<int32_t>(std::trunc(sampleRate / (2.0 * effective))));
    m->Mode = mode;
    m->CentreFrequency = centreFrequency;
    m->InputRate = sampleRate;
    if (mode == PAM_MODE_CW) {
        if (PAM_Differs(m->DecimatedRate, sampleRate)) changed = true;
        m->DecimatedRate = sampleRate;
        const auto samples = static_cast<int32_t>(std::trunc(blockTime * sampleRate + 0.5));
        // Up to 10 samples of difference are tolerated, so a slightly corrected sample rate does
        // not restart the measurement. Going from 48000 to 48004 Hz with 1 s blocks keeps the old
        // length.
        if (forced || changed || std::abs(samples - m->BlockLength) > 10) {
            if (samples != m->BlockLength) changed = true;
            m->BlockLength = samples;
        }
    } else {
        const int32_t ratio = std::max(1, DEC_GetNearestRatio(h, DEC_MAX_STAGES));
        if (ratio != m->DecimationRatio) changed = true;
        m->DecimationRatio = ratio;
        m->DecimatedRate = sampleRate / ratio;
    }
    m->BlockTime = blockTime;
    if (forced || changed) {
        m->EffectiveBandwidth = effective;
        const int32_t planned = DEC_PlanStages(m->Stages, DEC_MAX_STAGES, h, &m->ActiveStages);
        if (mode != PAM_MODE_CW) m->DecimationRatio = std::max(1, planned);
        std::memset(m->FftRe, 0, sizeof m->FftRe);
        std::memset(m->FftIm, 0, sizeof m->FftIm);
        m->FftFill = 0;
        m->BlockMiddleTime = 0.0L;
        m->PreviousBlockTime = 0.0L;
        m->AccumulatedPhase = 0.0;
    }
    m->GridCentre = centreFrequency;
    m->FftFlag = 0;
    if (mode == PAM_MODE_MSK) {
        const auto samples = static_cast<int32_t>(std::trunc(blockTime * m->DecimatedRate + 0.5));
        m->FftFlag = 1;
        // The transform length is the first power of two, from 16 up, that holds the requested
        // time, limited by PAM_MAX_FFT. A block can thus last longer than asked for: 600 samples
        // become 1024.
        int32_t n = 16;
        while (n < samples && n < PAM_MAX_FFT) n *= 2;
        if (n != m->BlockLength) changed = true;
        m->BlockLength = n;
        m->NumBins = n;
        m->GridCentre = 0.0;
        // The transform's plan is made here, on the configuring thread, not in the sound thread.
        DSP_FFT(n, m->FftRe, m->FftIm);
    } else if (mode == PAM_MODE_CW && m->DecimatedRate > 0.0 && m->BlockLength > 0) {
        const double b = m->DecimatedRate / m->BlockLength;
        // At least three filters, so that the middle one has a neighbour on each side for the
        // comparison in PAM_MeasureBin.
        const int32_t bins = std::clamp(static_cast<int32_t>(std::trunc(m->EffectiveBandwidth / b + 0.499)), 3,
                                        kMaxBankFilters);
        // Filter (bins - 1) / 2 falls exactly on the centre frequency. With 10 filters of 1 Hz,
        // four lie below it and five above.
        const double first = m->GridCentre - ((bins - 1) / 2) * b;
        if (m->Bank.GetBlockLength() != m->BlockLength || m->Bank.GetNumFilters() != bins) changed = true;
        if (changed) {
            m->Bank.Init(m->BlockLength, bins, GOERTZEL_OPT_RAISED_COSINE, m->DecimatedRate, first, b);
            m->NumBins = bins;
            std::memset(m->Current, 0, sizeof m->Current);
            std::memset(m->Previous, 0, sizeof m->Previous);
        }
    }
    if (changed) {
        // Makes the next finished block a mere reference, so that no phase advance is taken across
        // the change of settings.
        m->BlocksSinceRestart = 0;
        SetStatus(m, PAM_STATUS_FIRST_BLOCK, "Collecting data for 1st block");
    }
    if ((forced || changed) && m->DecimatedRate > 0.0) m->BlockDuration = m->BlockLength / m->DecimatedRate;
}

void PAM_ProcessSamples(T_PhaseAmplMeter* m, const float* samples, const float* quadrature,
                        const T_ChunkInfo* ci)
{
    if (!PAM_IsValid(m) || ci == nullptr || samples == nullptr) return;
    const double rate = ci->PrecSamplingRate;
    // Written as a negation so that a NaN rate is refused too.
    if (!(rate >= 1.0)) {
        m->StatusCode = PAM_STATUS_ILLEGAL_CHUNK;
        return;
    }
    m->InputRate = rate;
    m->TimeOfDay = (ci->InfoFlags & CHUNK_INFO_PHASES_LOCKED) != 0 ? 1 : 0;
    const int32_t count = ci->NrOfSamplePoints;
    if (m->Mode == PAM_MODE_CW) {
        const int32_t n = m->Bank.GetBlockLength();
        // Samples from the start of this chunk to the middle of the block being collected,
        // negative once the middle has passed. With n = 48000 and 10000 samples to go it is
        // -14000. It must be read before the bank consumes the chunk.
        const int32_t toMiddle = m->Bank.GetSamplesToBlockEnd() - n / 2;
        const long double t = ci->UnixTime.Get() + static_cast<long double>(toMiddle) / rate;
        m->BlockMiddleTime = std::fmod(t, static_cast<long double>(kSecondsPerDay));
        m->BlockMiddleIndex = ci->TotalSampleCounter + toMiddle;
        m->RateAtBlock = rate;
        m->Bank.ProcessSamples(samples, quadrature, count, OnGoertzelBlock, m);
    } else if (m->Mode == PAM_MODE_MSK) {
        m->RateAtBlock = rate / m->DecimationRatio;
        const double d = kTwoPi * m->CentreFrequency / rate;
        // With locked phases the oscillator is set from the time of day at each chunk, so its
        // phase does not depend on when processing began. Otherwise it continues where the last
        // chunk ended. At 0.25 s and 1001 Hz, 250.25 turns leave a quarter turn.
        if (m->TimeOfDay != 0) {
            const long double day = std::fmod(ci->UnixTime.Get(), static_cast<long double>(kSecondsPerDay));
            m->OscillatorPhase = kTwoPi * Frac(static_cast<double>(day * m->CentreFrequency));
        }
        double phase = m->OscillatorPhase;
        for (int32_t i = 0; i < count; ++i) {
            const double c = std::cos(phase);
            const double s = std::sin(phase);
            const double x = samples[i];
            const double q = quadrature != nullptr ? quadrature[i] : 0.0;
            auto re = static_cast<float>(x * c + q * s);
            auto im = static_cast<float>(x * s - q * c);
            phase += d;
            if (phase > kTwoPi) phase -= kTwoPi;
            // Only inputs for which the decimator chain reports an output go on to the block.
            if (DEC_RunChain(m->Stages, m->ActiveStages, re, im)) MskSample(m, re, im);
        }
        m->OscillatorPhase = phase;
    }
}

// Returns false and leaves the outputs untouched when the bin or the block is unusable. The
// amplitude comes from the current block alone, the frequency from the phase advance since the
// previous one.
bool PAM_MeasureBin(T_PhaseAmplMeter* m, int k, double* frequency, double* amplitude_dB, double* phase)
{
    const int32_t n = m->BlockLength;
    if (n <= 0 || k < 0 || k >= m->NumBins || k >= PAM_MAX_FFT || !(m->RateAtBlock > 0.0)) return false;
    const T_ComplexFloat x = m->Current[k];
    const T_ComplexFloat p = m->Previous[k];
    // n / 4 is the sum a real sine of amplitude 1 gives under a window whose mean is one half. MSK
    // mode uses a factor of 10 instead of 20 because squaring has already doubled the decibels.
    const double b = std::hypot(x.re, x.im) / (n / 4.0);
    const bool msk = m->FftFlag != 0;
    *amplitude_dB = (msk ? 10.0 : 20.0) * DSP_SafeLog10(b);
    // Phase advance from the previous block: X times the conjugate of P.
    const double gr = static_cast<double>(x.re) * p.re + static_cast<double>(x.im) * p.im;
    const double gi = static_cast<double>(x.im) * p.re - static_cast<double>(x.re) * p.im;
    // DSP_Atan2 takes the real part first, the reverse of std::atan2.
    double g = DSP_Atan2(gr, gi);
    // Near half a turn the sign of the advance is ambiguous, so the stronger neighbour of a local
    // peak decides. An advance of 0.9 pi with the lower neighbour stronger becomes -1.1 pi, which
    // places the tone below the bin.
    if (std::abs(g) > 0.75 * std::numbers::pi && k > 0 && k < PAM_MAX_FFT - 1 && k + 1 < m->NumBins) {
        const double here = Power(x);
        const double below = Power(m->Current[k - 1]);
        const double above = Power(m->Current[k + 1]);
        if (here >= below && here >= above) {
            if (below > above && g > 0.0) {
                g -= kTwoPi;
            } else if (above >= below && g < 0.0) {
                g += kTwoPi;
            }
        }
    }
    const double t = n / m->RateAtBlock;
    // The bin's own place in whole cycles per block: the phase advance only tells the rest.
    double j;
    if (msk) {
        j = k - n / 2;
    } else {
        // At 1 s per block, a filter at 1000 Hz contributes 1000 whole cycles, and an advance of
        // 0.2 turns then gives 1000.2 Hz.
        j = std::round(m->Bank.GetFilterFrequency(k) * t);
    }
    *frequency = (g + kTwoPi * j) / (kTwoPi * t);
    const double when = m->TimeOfDay != 0 ? static_cast<double>(m->BlockMiddleTime.Get())
                                          : static_cast<double>(m->BlockMiddleIndex) / m->RateAtBlock;
    // Turns the bin back by the phase that the centre frequency has at the block's middle, so the
    // result is relative to an ideal oscillator. Whole turns are dropped first to keep the sine
    // and cosine arguments small.
    const double s = -kTwoPi * Frac(when * m->CentreFrequency);
    const double pr = x.re * std::cos(s) - x.im * std::sin(s);
    const double pi = x.re * std::sin(s) + x.im * std::cos(s);
    *phase = DSP_Atan2(pr, pi);
    m->LastBinPhase = *phase;
    return true;
}

double PAM_GetPhase(const T_PhaseAmplMeter* meter, int n)
{
    return PAM_IsValid(meter) ? Reduce(meter->AccumulatedPhase, n) : 0.0;
}

double PAM_GetAbsPhase(const T_PhaseAmplMeter* meter, int n)
{
    return PAM_IsValid(meter) ? Reduce(meter->AbsolutePhase, n) : 0.0;
}

// Gives -9999 for an invalid meter, distinct from the -999 that a forced initialisation stores
// until a block has been measured.
double PAM_GetAmplitude_dB(const T_PhaseAmplMeter* meter)
{
    return PAM_IsValid(meter) ? meter->Amplitude_dB : -9999.0;
}

double PAM_GetFrequency(const T_PhaseAmplMeter* meter)
{
    return PAM_IsValid(meter) ? meter->MeasuredFrequency : 0.0;
}

// Measures the bin anew on each call and so also overwrites LastBinPhase, which is why the meter
// is not const.
double PAM_GetAmplitudeSpectrumBin(T_PhaseAmplMeter* meter, int i)
{
    if (!PAM_IsValid(meter) || i < 0 || i >= PAM_MAX_FFT || i >= meter->NumBins) return -9999.0;
    double frequency = 0.0;
    double amplitude = 0.0;
    double phase = 0.0;
    return PAM_MeasureBin(meter, i, &frequency, &amplitude, &phase) ? amplitude : -9999.0;
}
