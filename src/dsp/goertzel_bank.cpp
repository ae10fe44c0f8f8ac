// The Goertzel filter bank: per filter one multiply-add recurrence per sample, run over short
// segments with the states in registers; at each block end the complex result S1 - S2 e^(-jw).
#include "dsp/goertzel_bank.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Samples windowed at a time; keeps the scratch on the stack and the states in registers.
constexpr int32_t kSegment = 256;

// The recurrence s0 = x + c s1 - s2 over n samples, the states held in registers meanwhile.
void Recur(const double* x, int32_t n, double c, double& s1State, double& s2State)
{
    double s1 = s1State;
    double s2 = s2State;
    for (int32_t i = 0; i < n; ++i) {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    s1State = s1;
    s2State = s2;
}

}  // namespace

double GOERTZEL_Window(int32_t options, double x)
{
    constexpr double twoPi = 2.0 * std::numbers::pi;
    if ((options & GOERTZEL_OPT_RAISED_COSINE) != 0) return 0.5 * (1.0 - std::cos(twoPi * x));
    if ((options & GOERTZEL_OPT_COSINE_TAPER) != 0) {
        // The ramp is half a raised-cosine period stretched over a quarter of the block.
        if (x < 0.25) return 0.5 * (1.0 - std::cos(2.0 * twoPi * x));
        if (x > 0.75) return 0.5 * (1.0 - std::cos(2.0 * twoPi * (1.0 - x)));
    }
    return 1.0;
}

CGoertzel::CGoertzel() : filters_{}, results_{} {}

void CGoertzel::SetBin(int32_t filter, int32_t bin)
{
    const double w = blockLength_ > 0 ? 2.0 * std::numbers::pi * bin / blockLength_ : 0.0;
    for (auto& bank : filters_) {
        Filter& f = bank[filter];
        f.Bin = bin;
        f.CosW = std::cos(w);
        f.SinW = std::sin(w);
        f.Coefficient = 2.0 * f.CosW;
    }
}

int CGoertzel::Init(int32_t blockLength, int32_t numFilters, int32_t options, double sampleRate,
                    double firstFrequency, double frequencyStep)
{
    if (!(sampleRate > 0.0) || numFilters < 1 || numFilters > GOERTZEL_MAX_FILTERS) return 0;
    blockLength_ = blockLength;
    numFilters_ = numFilters;
    options_ = options;
    sampleRate_ = sampleRate;
    firstFrequency_ = firstFrequency;
    frequencyStep_ = frequencyStep;
    counter_[0] = 0;
    counter_[1] = blockLength / 2;
    for (int32_t j = 0; j < numFilters; ++j) {
        const double f = firstFrequency + j * frequencyStep;
        SetBin(j, static_cast<int32_t>(std::trunc(blockLength * f / sampleRate + 0.4999)));
        // Both inputs start afresh: a complex block must not inherit an earlier run's states.
        for (auto& bank : filters_) {
            bank[j].S1i = bank[j].S2i = 0.0;
            bank[j].S1q = bank[j].S2q = 0.0;
        }
    }
    return 1;
}

void CGoertzel::SetSampleRate(double sampleRate)
{
    if (sampleRate == sampleRate_) return;
    Init(blockLength_, numFilters_, options_, sampleRate, firstFrequency_, frequencyStep_);
}

double CGoertzel::GetFilterFrequency(int32_t filter) const
{
    if (filter < 0 || filter >= numFilters_ || blockLength_ <= 0) return 0.0;
    return filters_[0][filter].Bin * sampleRate_ / blockLength_;
}

int CGoertzel::SetFilterFrequency(int32_t filter, double frequency)
{
    if (filter < 0 || filter >= numFilters_ || !(sampleRate_ > 0.0) || blockLength_ <= 0) return 0;
    SetBin(filter, static_cast<int32_t>(std::trunc(blockLength_ * frequency / sampleRate_ + 0.5)));
    return 1;
}

const T_ComplexFloat* CGoertzel::GetResults(int bank) const
{
    return bank >= 0 && bank < GOERTZEL_NUM_BANKS ? results_[bank] : nullptr;
}

void CGoertzel::RunSegment(int bank, const double* inPhase, const double* quadrature, int32_t n)
{
    Filter* filters = filters_[bank];
    for (int32_t j = 0; j < numFilters_; ++j) {
        Filter& f = filters[j];
        Recur(inPhase, n, f.Coefficient, f.S1i, f.S2i);
        if (quadrature != nullptr) Recur(quadrature, n, f.Coefficient, f.S1q, f.S2q);
    }
}

void CGoertzel::FinishBlock(int bank, bool complexInput)
{
    Filter* filters = filters_[bank];
    T_ComplexFloat* results = results_[bank];
    for (int32_t j = 0; j < numFilters_; ++j) {
        Filter& f = filters[j];
        if (complexInput) {
            results[j].re = static_cast<float>(f.S1i - f.S2i * f.CosW - f.S2q * f.SinW);
            results[j].im = static_cast<float>(f.S1q - f.S2q * f.CosW + f.S2i * f.SinW);
        } else {
            results[j].re = static_cast<float>(f.S1i - f.S2i * f.CosW);
            results[j].im = static_cast<float>(f.S2i * f.SinW);
        }
        f.S1i = f.S2i = f.S1q = f.S2q = 0.0;
    }
}

int CGoertzel::ProcessSamples(const float* inPhase, const float* quadrature, int32_t count,
                              T_GoertzelCallback callback, void* user)
{
    const int32_t n = blockLength_;
    if (n <= 0 || inPhase == nullptr || count <= 0) return 0;
    const int banks = (options_ & GOERTZEL_OPT_TWO_BANKS) != 0 ? 2 : 1;
    const bool windowed = (options_ & (GOERTZEL_OPT_RAISED_COSINE | GOERTZEL_OPT_COSINE_TAPER)) != 0;
    const bool complexInput = quadrature != nullptr;
    double bufI[kSegment];
    double bufQ[kSegment];
    int completed = 0;
    for (int32_t done = 0; done < count;) {
        // A segment never runs past a block end of either bank, so every bank sees the same
        // samples and the callbacks come in the order a sample-by-sample run would give.
        int32_t len = std::min(kSegment, count - done);
        for (int b = 0; b < banks; ++b) {
            if (counter_[b] < 0 || counter_[b] >= n) counter_[b] = 0;
            len = std::min(len, n - counter_[b]);
        }
        for (int b = 0; b < banks; ++b) {
            const int32_t start = counter_[b];
            for (int32_t i = 0; i < len; ++i) {
                const double w = windowed ? GOERTZEL_Window(options_, static_cast<double>(start + i) / n) : 1.0;
                bufI[i] = w * inPhase[done + i];
                if (complexInput) bufQ[i] = w * quadrature[done + i];
            }
            RunSegment(b, bufI, complexInput ? bufQ : nullptr, len);
            counter_[b] += len;
        }
        for (int b = 0; b < banks; ++b) {
            if (counter_[b] < n) continue;
            FinishBlock(b, complexInput);
            if (callback != nullptr) callback(user, results_[b], numFilters_);
            counter_[b] = 0;
            ++completed;
        }
        done += len;
    }
    return completed;
}
