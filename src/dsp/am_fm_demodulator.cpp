// The modulation block: oscillators on the shared cosine table, the direct-form low-passes of
// the envelope detector and the frequency shifter, and the per-mode sample loops.
#include "dsp/am_fm_demodulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <numbers>

#include "dsp/cosine_table.h"
#include "dsp/recursive_filter_design.h"

namespace {

constexpr double kCycle = static_cast<double>(DEC_COS_TABLE_SIZE);
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kFloatMax = std::numeric_limits<float>::max();

// Indexed by the AMFM_MODE_ value, as is the short-text table, so the order of both must follow
// those constants.
constexpr const char* kModeCaptions[AMFM_NUM_MODES] = {
    "Modulator/Demodulator [off]", "AM demodulator", "FM demodulator", "Phase demodulator",
    "AM modulator", "FM modulator", "Phase modulator", "Frequency shifter"};
constexpr const char* kModeShortTexts[AMFM_NUM_MODES] = {
    "OFF", "ampl-dem", "freq-dem", "phase-dem", "ampl-mod", "freq-mod", "phase-mod", "FR-shift"};

// Brings any phase into 0 <= phase < 32768. Not-a-number and infinities become 0, so that a
// table index can never leave the table.
double WrapPhaseSlow(double phase)
{
    if (!std::isfinite(phase)) return 0.0;
    phase = std::fmod(phase, kCycle);
    // fmod keeps the sign of its argument, so -100 stays -100 and becomes 32668 here.
    if (phase < 0.0) phase += kCycle;
    // A tiny negative phase such as -1e-13 rounds to exactly 32768 when the cycle is added; it
    // must become 0 to keep the upper bound exclusive.
    return phase < kCycle ? phase : 0.0;
}

// One oscillator step: the usual case costs one comparison.
inline double Advance(double phase, double increment)
{
    // One subtraction covers increments up to a full cycle. Negative results, larger jumps and
    // not-a-number fail both range tests and take the slow path.
    phase += increment;
    if (phase >= kCycle && phase < 2.0 * kCycle) return phase - kCycle;
    if (phase >= 0.0 && phase < kCycle) return phase;
    return WrapPhaseSlow(phase);
}

inline float Cos(double phase)
{
    // Truncates to a table step without interpolation, so the angle is off by less than 360/32768,
    // about 0.011 degrees. The mask only works as a wrap because the table length is a power of
    // two.
    return DEC_CosTable[static_cast<int32_t>(phase) & DEC_COS_TABLE_MASK];
}

inline float Sin(double phase)
{
    // sin(x) = cos(x + 3/4 cycle), so one table serves both; the mask brings the sum back into the
    // table.
    return DEC_CosTable[(static_cast<int32_t>(phase) + DEC_THREE_QUARTER_CYCLE) & DEC_COS_TABLE_MASK];
}

bool IsUsableRate(double rate)
{
    return rate > 0.0 && std::isfinite(rate);
}

double DesignRate(double rate)
{
    return rate >= 1.0 ? rate : 1.0;  // also for not-a-number
}

}  // namespace

const char* AMFM_GetModeCaption(int32_t mode)
{
    return kModeCaptions[mode >= 0 && mode < AMFM_NUM_MODES ? mode : 0];
}

const char* AMFM_GetModeShortText(int32_t mode)
{
    return kModeShortTexts[mode >= 0 && mode < AMFM_NUM_MODES ? mode : 0];
}

void AMFM_InitOscillator(T_AmFmOscillator* oscillator, double frequency, double sampleRate)
{
    if (oscillator == nullptr) return;
    oscillator->Frequency = frequency;
    oscillator->SampleRate = sampleRate;
    // 12000 Hz at 48000 Hz gives 8192 steps per sample, a quarter of the table. A not-a-number
    // rate also fails the comparison and gives 0.
    oscillator->Increment = sampleRate > 0.0 ? frequency * kCycle / sampleRate : 0.0;
    oscillator->Phase = 0.0;
}

void AMFM_DesignLowpass(double cutoff, int32_t requestedCount, T_AmFmLowpass* filter)
{
    if (filter == nullptr) return;
    const int32_t count = std::min(requestedCount, 22);
    // 22 values give 10 poles; 12 give 5, made 4. A request of 0 gives -1, then -2, which the
    // clamp raises to 2.
    int32_t poles = (count - 2) / 2;
    if (poles % 2 != 0) --poles;
    poles = std::clamp(poles, 2, 20);

    std::memset(filter, 0, sizeof *filter);
    // AMFM_RunLowpass recovers the pole count from this value: 22 / 2 - 1 = 10.
    filter->CoeffCount = 2 * poles + 2;
    // The direct form is read from the shared scratch record, so no other design may come in
    // between the design and the read.
    const std::lock_guard<std::recursive_mutex> lock(DSP_ChebyshevScratch.Lock);
    DSP_DesignChebyshev(poles, cutoff, 0, 10.0, nullptr);
    for (int32_t k = 0; k <= poles; ++k) {
        filter->Coeffs[k].a = DSP_ChebyshevScratch.A[k];
        // The sign is turned because AMFM_RunLowpass subtracts the feedback terms. The entry for k
        // = 0 is copied too, but the run never reads its b.
        filter->Coeffs[k].b = -DSP_ChebyshevScratch.B[k];
    }
}

// Transposed direct form: each state holds the part of a later output that is already known, so
// only the first `poles` entries of State are in use. A record of all zeros is taken as one pole
// with zero coefficients and gives silence for finite input.
bool AMFM_RunLowpass(const float* input, float* output, int32_t count, T_AmFmLowpass* filter)
{
    if (input == nullptr || output == nullptr || filter == nullptr) return true;
    const int32_t poles = std::clamp(filter->CoeffCount / 2 - 1, 1, AMFM_LOWPASS_PAIRS - 1);
    double* w = filter->State;
    const auto& c = filter->Coeffs;
    bool ok = true;
    for (int32_t i = 0; i < count; ++i) {
        const double x = input[i];
        double y = c[0].a * x + w[0];
        // A clamped y is still beyond the float range, so the test after the state update passes
        // the input through and clears the states.
        if (y > 1e100) {
            y = 1e100;
            ok = false;
        }
        // Must run upwards: w[j - 1] is built from w[j] as the previous sample left it.
        for (int32_t j = 1; j < poles; ++j) {
            double e = w[j] + c[j].a * x;
            if (!(e >= -1e30 && e <= 1e30)) {
                // A runaway state (or not-a-number) restarts the filter from rest.
                e = 0.0;
                std::fill(w, w + poles, 0.0);
                ok = false;
            }
            w[j - 1] = e - c[j].b * y;
        }
        w[poles - 1] = c[poles].a * x - c[poles].b * y;
        // Written so that not-a-number fails the test and lands in the reset branch. With input
        // and output the same array, input[i] is still unchanged there, as nothing has been stored
        // for this sample yet.
        if (std::fabs(y) <= kFloatMax) {
            output[i] = static_cast<float>(y);
        } else {
            // Where the arithmetic failed (a value no float can hold, or not-a-number) the
            // sample passes unchanged, and the filter restarts from rest: a clamped output fed
            // back through the states would keep it at the clamp for good.
            output[i] = input[i];
            std::fill(w, w + poles, 0.0);
            ok = false;
        }
    }
    return ok;
}

void AMFM_Deemphasis(const float* input, float* output, int32_t count, float* state,
                     double timeConstant, double sampleRate)
{
    if (input == nullptr || output == nullptr || state == nullptr) return;
    // With alpha 1 the output equals the input.
    double alpha = 1.0;
    if (IsUsableRate(sampleRate)) {
        const double dt = 1.0 / sampleRate;
        const double sum = timeConstant + dt;
        // For 50 microseconds at 48000 Hz, dt is 20.8 microseconds and alpha 20.8 / 70.8 = 0.29. A
        // sum that is not positive leaves alpha at 1.
        if (sum > 0.0) alpha = dt / sum;
    }
    double y = *state;
    for (int32_t i = 0; i < count; ++i) {
        y += alpha * (input[i] - y);
        output[i] = static_cast<float>(y);
    }
    *state = static_cast<float>(y);
}

// Starts in mode 0, so ProcessSamples called before Init just copies the input.
CAmFmDeModulator::CAmFmDeModulator()
    : osc_{}, mode_(0), options_(0), initSampleRate_(0.0), bandwidth_(0.0), modulationFactor_(0.0),
      carrierAmplitude_(0.0), phase2_(0.0), previousAngle_(0.0), accumulatedPhase_(0.0),
      trackingOffset_(0.0), lowpass_{},
      discFilter_{}
{
    DSP_InitFilter(&discFilter_[0], 1);
    DSP_InitFilter(&discFilter_[1], 1);
}

// Members are changed without a lock, so Init must not run while ProcessSamples is at work on the
// same object.
int CAmFmDeModulator::Init(int32_t mode, int32_t options, double sampleRate, double centreFrequency,
                           double bandwidth, double modulationFactor, double carrierAmplitude)
{
    DEC_InitCosTable();
    mode_ = mode;
    options_ = options;
    initSampleRate_ = sampleRate;
    bandwidth_ = bandwidth;
    modulationFactor_ = modulationFactor;
    carrierAmplitude_ = carrierAmplitude * 32767.0;

    AMFM_InitOscillator(&osc_, centreFrequency, sampleRate);
    phase2_ = 0.0;
    previousAngle_ = 0.0;
    trackingOffset_ = 0.0;
    std::memset(lowpass_, 0, sizeof lowpass_);

    const double rate = DesignRate(sampleRate);
    if (mode == AMFM_MODE_FM_DEMOD || mode == AMFM_MODE_PHASE_DEMOD) {
        // The cut-off is 1.5 times the centre frequency unless a narrower bandwidth above 1 Hz is
        // given. A centre of 10000 Hz at a rate of 48000 Hz gives 15000 Hz, or 0.3125; with a
        // bandwidth of 6000 Hz it is 0.125.
        double f = 1.5 * centreFrequency;
        if (bandwidth > 1.0 && bandwidth < f) f = bandwidth;
        const double g = std::clamp(f / rate, 0.005, 0.5);
        const std::lock_guard<std::recursive_mutex> lock(DSP_ChebyshevScratch.Lock);
        DSP_DesignChebyshev(10, g, 0, 10.0, &discFilter_[0]);
        DSP_DesignChebyshev(10, g, 0, 10.0, &discFilter_[1]);
    } else if (mode == AMFM_MODE_FREQ_SHIFT) {
        // A quarter of the rate is half the width of the real signal's band, which the first mixer
        // of ShiftFrequency centres on 0 Hz.
        AMFM_DesignLowpass(0.25, 22, &lowpass_[0]);
        AMFM_DesignLowpass(0.25, 22, &lowpass_[1]);
    } else {
        // Also for a bandwidth of 0 or not-a-number: the lowest cut-off.
        const double g = bandwidth / rate < 0.5 ? std::max(bandwidth / rate, 0.05) : 0.5;
        AMFM_DesignLowpass(g, 22, &lowpass_[0]);
        AMFM_DesignLowpass(g, 22, &lowpass_[1]);
    }
    return 1;
}

int CAmFmDeModulator::ProcessSamples(const float* input, const float* quadrature, float* output,
                                     const T_ChunkInfo* chunkInfo)
{
    if (chunkInfo == nullptr) return 0;
    const int32_t n = chunkInfo->NrOfSamplePoints;
    if (input == nullptr || output == nullptr || n <= 0) return 1;

    // A chunk without a usable rate (0, negative, not-a-number) would make the increment
    // infinite; the oscillator keeps running at the last good one instead.
    const double chunkRate = chunkInfo->PrecSamplingRate;
    // A new rate takes effect without a phase jump, since only the increment changes. The filters
    // keep the cut-offs designed in Init, so they scale with the rate until Init runs again.
    if (IsUsableRate(chunkRate)) {
        const double f = osc_.Frequency + ((options_ & AMFM_OPT_AFC) != 0 ? trackingOffset_ : 0.0);
        const double increment = f * kCycle / chunkRate;
        if (std::isfinite(increment)) {
            osc_.SampleRate = chunkRate;
            osc_.Increment = increment;
        }
    }

    double phase = osc_.Phase;
    const double inc = osc_.Increment;
    bool ok = true;
    switch (mode_) {
        case AMFM_MODE_AM_DEMOD:
            // The rectified signal is stored in output and filtered there in place, so no scratch
            // buffer is needed.
            for (int32_t i = 0; i < n; ++i) output[i] = std::fabs(input[i]);
            ok = AMFM_RunLowpass(output, output, n, &lowpass_[0]);
            break;
        case AMFM_MODE_FM_DEMOD:
        case AMFM_MODE_PHASE_DEMOD:
            DemodulateFmOrPhase(input, quadrature, output, n);
            // The helper has stored its own final phase; without this reload the common store
            // after the switch would put back the phase from the block's start. The frequency
            // shifter needs the same.
            phase = osc_.Phase;
            break;
        case AMFM_MODE_AM_MOD:
            for (int32_t i = 0; i < n; ++i) {
                phase = Advance(phase, inc);
                // The carrier acts as an offset on the scaled input; with a carrier of 0 only the
                // sidebands remain. The sum is not limited.
                output[i] = static_cast<float>((input[i] * modulationFactor_ + carrierAmplitude_) * Cos(phase));
            }
            break;
        case AMFM_MODE_FM_MOD: {
            const double rate = osc_.SampleRate;
            const double stepsPerHz = rate > 0.0 ? kCycle / rate : 0.0;
            // With factor 1 and a bandwidth of 6000 Hz, an input of 1 moves the carrier by 3000
            // Hz, so inputs of -1 to 1 span the bandwidth.
            const double hzPerUnit = modulationFactor_ * bandwidth_ / 2.0;
            for (int32_t i = 0; i < n; ++i) {
                double f = osc_.Frequency + input[i] * hzPerUnit;
                if (!(f > 0.0)) f = 0.0;  // a negative frequency holds the carrier still
                phase = Advance(phase, f * stepsPerHz);
                output[i] = static_cast<float>(carrierAmplitude_ * Cos(phase));
            }
            break;
        }
        case AMFM_MODE_PHASE_MOD:
            for (int32_t i = 0; i < n; ++i) {
                phase = Advance(phase, inc);
                // 16384 steps are half a cycle: with factor 1 an input of 0.5 turns the carrier by
                // 90 degrees. The offset goes into a separate variable so that it does not build
                // up in the running phase.
                const double outPhase = Advance(phase, input[i] * modulationFactor_ * 16384.0);
                output[i] = static_cast<float>(carrierAmplitude_ * Cos(outPhase));
            }
            break;
        case AMFM_MODE_FREQ_SHIFT:
            ok = ShiftFrequency(input, output, n);
            phase = osc_.Phase;
            break;
        default:
            if (input != output) std::memmove(output, input, static_cast<size_t>(n) * sizeof(float));
            break;
    }
    osc_.Phase = phase;
    return ok ? 1 : 0;
}

void CAmFmDeModulator::DemodulateFmOrPhase(const float* input, const float* quadrature, float* output,
                                           int32_t n)
{
    double phase = osc_.Phase;
    const double inc = osc_.Increment;
    const bool bypass = (options_ & AMFM_OPT_BYPASS_DISCRIMINATOR) != 0;
    const bool phaseOut = mode_ == AMFM_MODE_PHASE_DEMOD;
    for (int32_t i = 0; i < n; ++i) {
        phase = Advance(phase, inc);
        const double c = Cos(phase);
        // The minus sign makes this a multiplication by exp(-j phase), which moves the centre
        // frequency down to 0 Hz; the I/Q case below is the full complex product.
        const double s = -Sin(phase);
        const double x = input[i];
        float iq[2];
        if (quadrature != nullptr) {
            const double q = quadrature[i];
            iq[0] = static_cast<float>(x * c - q * s);
            iq[1] = static_cast<float>(x * s + q * c);
        } else {
            iq[0] = static_cast<float>(x * c);
            iq[1] = static_cast<float>(x * s);
        }
        DSP_RunFilter(&iq[0], &iq[0], 1, &discFilter_[0]);
        DSP_RunFilter(&iq[1], &iq[1], 1, &discFilter_[1]);
        const double a = DSP_Atan2(iq[0], iq[1]);

        // In cycles per sample, taken the short way round. From 3.0 to -3.0 radians gives -0.955,
        // corrected to 0.045, which is about 2160 Hz at a rate of 48000 Hz.
        double d = (a - previousAngle_) / kTwoPi;
        if (d >= 0.5) {
            d -= 1.0;
        } else if (d <= -0.5) {
            d += 1.0;
        }
        double e = a - previousAngle_;
        if (e >= kPi) {
            e -= kTwoPi;
        } else if (e <= -kPi) {
            e += kTwoPi;
        }
        accumulatedPhase_ += e;
        // Folding only beyond three half-turns leaves slack: 9.5 radians (544 degrees) becomes
        // 3.22 (184 degrees), and a phase hovering near 180 degrees does not flip sign at each
        // sample.
        if (accumulatedPhase_ > 3.0 * kPi) {
            accumulatedPhase_ -= kTwoPi;
        } else if (accumulatedPhase_ < -3.0 * kPi) {
            accumulatedPhase_ += kTwoPi;
        }
        previousAngle_ = a;

        if (bypass) {
            output[i] = iq[0];
        } else if (phaseOut) {
            output[i] = static_cast<float>(accumulatedPhase_ * 180.0 / kPi);
        } else {
            output[i] = static_cast<float>(d);
        }
    }
    osc_.Phase = phase;
}

bool CAmFmDeModulator::ShiftFrequency(const float* input, float* output, int32_t n)
{
    const double rate = DesignRate(osc_.SampleRate);
    int32_t quadratureOffset = 0;
    double inc2 = 0.0;
    // The quarter of the rate undoes the first mixer's move, which leaves the configured frequency
    // as the net shift. At 48000 Hz and 500 Hz the argument is -0.2604.
    DEC_GetNcoIncrement(-0.25 - osc_.Frequency / rate, &quadratureOffset, &inc2);
    if (!std::isfinite(inc2)) inc2 = 0.0;

    double phase1 = osc_.Phase;
    double phase2 = phase2_;
    bool ok = true;
    for (int32_t i = 0; i < n; ++i) {
        // The first mixer always runs at a quarter of the rate, whatever osc_.Increment holds; the
        // configured frequency enters only through inc2.
        phase1 = Advance(phase1, static_cast<double>(DEC_QUARTER_CYCLE));
        const double x = input[i];
        float re = static_cast<float>(x * Cos(phase1));
        float im = static_cast<float>(-x * Sin(phase1));
        // The &= evaluates its right side even when ok is already false, so both filters see every
        // sample and stay in step.
        ok &= AMFM_RunLowpass(&re, &re, 1, &lowpass_[0]);
        ok &= AMFM_RunLowpass(&im, &im, 1, &lowpass_[1]);
        phase2 = Advance(phase2, inc2);
        // Both table reads use this one truncated index, so cosine and quadrature keep their exact
        // distance.
        const int32_t k = static_cast<int32_t>(phase2);
        output[i] = re * DEC_CosTable[k & DEC_COS_TABLE_MASK] +
                    im * DEC_CosTable[(k + quadratureOffset) & DEC_COS_TABLE_MASK];
    }
    osc_.Phase = phase1;
    phase2_ = phase2;
    return ok;
}
