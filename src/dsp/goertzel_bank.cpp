// The Goertzel filter bank: per filter one multiply-add recurrence per sample (a real input run
// over short segments with the states in registers, a complex one sample by sample through the
// whole bank); at each block end the complex result S1 - S2 e^(-jw).
#include "dsp/goertzel_bank.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/cosine_table.h"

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

CGoertzel::CGoertzel() : entries_{}, results_{} {}

void CGoertzel::SetBin(int32_t filter, int32_t bin)
{
    const double w = blockLength_ > 0 ? 2.0 * std::numbers::pi * bin / blockLength_ : 0.0;
    for (int b = 0; b < GOERTZEL_NUM_BANKS; ++b) {
        double* e = Entry(b, filter);
        e[kBin] = bin;
        e[kCosW] = std::cos(w);
        e[kSinW] = std::sin(w);
        e[kCoefficient] = 2.0 * e[kCosW];
    }
}

int CGoertzel::Init(int32_t blockLength, int32_t numFilters, int32_t options, double sampleRate,
                    double firstFrequency, double frequencyStep)
{
    if (!(sampleRate > 0.0) || numFilters < 1 || numFilters > GOERTZEL_MAX_FILTERS) return 0;
    DEC_InitCosTable();  // the block windows read it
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
        for (int b = 0; b < GOERTZEL_NUM_BANKS; ++b) {
            double* e = Entry(b, j);
            e[kS1i] = e[kS2i] = e[kS1q] = e[kS2q] = 0.0;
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
    return Entry(0, filter)[kBin] * sampleRate_ / blockLength_;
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

void CGoertzel::RunRealSegment(int bank, const double* inPhase, int32_t n)
{
    for (int32_t j = 0; j < numFilters_; ++j) {
        double* e = Entry(bank, j);
        Recur(inPhase, n, e[kCoefficient], e[kS1i], e[kS2i]);
    }
}

void CGoertzel::RunComplexSegment(int bank, const double* inPhase, const double* quadrature, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) GoertzelUpdateBank(entries_[bank], numFilters_, inPhase[i], quadrature[i]);
}

void CGoertzel::FinishBlock(int bank, bool complexInput)
{
    T_ComplexFloat* results = results_[bank];
    for (int32_t j = 0; j < numFilters_; ++j) {
        double* e = Entry(bank, j);
        if (complexInput) {
            results[j].re = static_cast<float>(e[kS1i] - e[kS2i] * e[kCosW] - e[kS2q] * e[kSinW]);
            results[j].im = static_cast<float>(e[kS1q] - e[kS2q] * e[kCosW] + e[kS2i] * e[kSinW]);
        } else {
            results[j].re = static_cast<float>(e[kS1i] - e[kS2i] * e[kCosW]);
            results[j].im = static_cast<float>(e[kS2i] * e[kSinW]);
        }
        e[kS1i] = e[kS2i] = e[kS1q] = e[kS2q] = 0.0;
    }
}

int CGoertzel::ProcessSamples(const float* inPhase, const float* quadrature, int32_t count,
                              T_GoertzelCallback callback, void* user)
{
    const int32_t n = blockLength_;
    if (n <= 0 || inPhase == nullptr || count <= 0) return 0;
    const int banks = (options_ & GOERTZEL_OPT_TWO_BANKS) != 0 ? 2 : 1;
    const auto window = static_cast<uint8_t>(options_ & GOERTZEL_OPT_WINDOWS);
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
                const double w =
                    window != 0 ? CosineTaperWindow(window, static_cast<float>(start + i) / static_cast<float>(n)) : 1.0;
                bufI[i] = w * inPhase[done + i];
                if (complexInput) bufQ[i] = w * quadrature[done + i];
            }
            if (complexInput) {
                RunComplexSegment(b, bufI, bufQ, len);
            } else {
                RunRealSegment(b, bufI, len);
            }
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
