// The impulse noise blanker: delay line sizing, the average-power detector, the gate's ramp
// and hold, and the 60-second peak window.
#include "dsp/noise_blanker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/dsp_maths.h"
#include "util/memory.h"

namespace {

// trunc(seconds x rate) within lo..hi; not-a-number gives lo. The product is taken in single
// precision like the times themselves, so that 10 ms at 48 kHz are 480 samples, not 479.
int32_t SamplesWithin(float seconds, float rate, int32_t lo, int32_t hi)
{
    const float product = seconds * rate;
    const double n = std::trunc(static_cast<double>(product));
    if (!(n >= lo)) return lo;
    return n > hi ? hi : static_cast<int32_t>(n);
}

}  // namespace

CNoiseBlanker::CNoiseBlanker()
    : sampleRate_(0.0F), delayLine_(nullptr), delayLength_(0), writePos_(0), averagePower_(0.0), fullScale_(0.0),
      peakWindowSeconds_(0.0), heldPeak_(0.0), windowPeak_(0.0), gain_(1.0F), triggerRatio_(20.0F),
      riseTimeConst_(5.0F), decayTimeConst_(0.0F), preTriggerTime_(0.0F), postTriggerTime_(0.0F), rampTime_(0.0F),
      sizedRampTime_(0.0F), sizedPreTriggerTime_(0.0F), rampLength_(0), rampPos_(0), rampDirection_(0),
      holdCounter_(0), preTriggerSamples_(0), postTriggerSamples_(0)
{
}

CNoiseBlanker::~CNoiseBlanker()
{
    FreeBuffer();
}

int CNoiseBlanker::Init(double sampleRate)
{
    sampleRate_ = static_cast<float>(sampleRate >= 1.0 ? sampleRate : 1.0);
    writePos_ = 0;
    rampPos_ = 0;
    holdCounter_ = 0;
    rampTime_ = 0.01F;
    // Marks that no setting matches, so that the first block sizes the line.
    sizedRampTime_ = -1.0F;
    sizedPreTriggerTime_ = 0.0F;
    delayLength_ = 0;
    // Sized now, on the configuring thread, so that no block of the sound thread allocates.
    ResizeDelayLine();
    return 1;
}

int CNoiseBlanker::SetRampTime(double seconds)
{
    rampTime_ = static_cast<float>(seconds);
    if (rampTime_ != sizedRampTime_) ResizeDelayLine();
    return 1;
}

int CNoiseBlanker::SetTriggerLevel_dB(double dB)
{
    triggerRatio_ = static_cast<float>(std::pow(10.0, dB / 10.0));
    return 1;
}

int CNoiseBlanker::SetRiseTimeConst(double seconds)
{
    riseTimeConst_ = static_cast<float>(seconds);
    return 1;
}

int CNoiseBlanker::SetDecayTimeConst(double seconds)
{
    decayTimeConst_ = static_cast<float>(seconds);
    return 1;
}

int CNoiseBlanker::SetPreTriggerTime(double seconds)
{
    preTriggerTime_ = static_cast<float>(seconds);
    if (preTriggerTime_ != sizedPreTriggerTime_) ResizeDelayLine();
    return 1;
}

int CNoiseBlanker::SetPostTriggerTime(double seconds)
{
    postTriggerTime_ = static_cast<float>(seconds);
    return 1;
}

void CNoiseBlanker::FreeBuffer()
{
    UTL_free(delayLine_);
    delayLine_ = nullptr;
}

void CNoiseBlanker::ResizeDelayLine()
{
    rampLength_ = SamplesWithin(rampTime_, sampleRate_, 1, NB_MAX_DELAY_SAMPLES);
    preTriggerSamples_ = SamplesWithin(preTriggerTime_, sampleRate_, 0, NB_MAX_DELAY_SAMPLES);
    const int32_t length = std::clamp(rampLength_ + preTriggerSamples_, NB_MIN_DELAY_SAMPLES, NB_MAX_DELAY_SAMPLES);
    if (length != delayLength_) {
        FreeBuffer();
        delayLength_ = length;
    }
    if (delayLine_ == nullptr) {
        const auto bytes = static_cast<int32_t>(static_cast<size_t>(delayLength_) * sizeof(float));
        delayLine_ = static_cast<float*>(UTL_NamedMalloc("NoiseBlk", bytes));
        if (delayLine_ != nullptr) std::memset(delayLine_, 0, static_cast<size_t>(bytes));
        writePos_ = 0;
        rampPos_ = 0;
    }
    sizedRampTime_ = rampTime_;
    sizedPreTriggerTime_ = preTriggerTime_;
}

int CNoiseBlanker::ProcessSamples(const float* input, float* output, const T_ChunkInfo* chunkInfo)
{
    if (chunkInfo == nullptr) return 0;
    const int32_t n = chunkInfo->NrOfSamplePoints;
    fullScale_.store(chunkInfo->SampleValueRange);
    if (rampTime_ != sizedRampTime_ || preTriggerTime_ != sizedPreTriggerTime_) ResizeDelayLine();
    if (input == nullptr || output == nullptr || n <= 0) return 1;
    if (delayLine_ == nullptr) {
        if (input != output) std::memmove(output, input, static_cast<size_t>(n) * sizeof(float));
        return 1;
    }

    postTriggerSamples_ = SamplesWithin(postTriggerTime_, sampleRate_, 0, std::numeric_limits<int32_t>::max() / 4);
    if (writePos_ >= delayLength_) writePos_ = 0;
    if (rampPos_ >= rampLength_) rampPos_ = rampLength_ - 1;

    const double dt = 1.0 / sampleRate_;
    const double aRise = dt / (dt + riseTimeConst_);
    const double aFall = decayTimeConst_ > 0.0F ? dt / (dt + decayTimeConst_) : aRise;
    const int32_t holdSamples = rampLength_ + preTriggerSamples_ + postTriggerSamples_;
    const double averageAtStart = averagePower_.load();
    double average = averageAtStart;
    double windowPeak = windowPeak_.load();
    float gain = gain_;

    for (int32_t i = 0; i < n; ++i) {
        // The oldest sample leaves the line as the new one enters: the output lags the input
        // by exactly the line's length.
        const float delayed = delayLine_[writePos_];
        const double x = input[i];
        delayLine_[writePos_] = input[i];
        if (++writePos_ >= delayLength_) writePos_ = 0;

        const double p = x * x + 1e-10;
        if (p > windowPeak) windowPeak = p;
        average += (p > average ? aRise : aFall) * (p - average);
        average -= average * 1e-30;

        if (p > triggerRatio_ * average) {
            rampDirection_ = -1;
            holdCounter_ = holdSamples;
        } else if (rampDirection_ == 0) {
            if (holdCounter_ > 0) --holdCounter_;
            if (holdCounter_ == 0) rampDirection_ = 1;
        }

        if (rampDirection_ != 0) {
            rampPos_ += rampDirection_;
            if (rampPos_ <= 0) {
                rampPos_ = 0;
                rampDirection_ = 0;
                gain = 0.0F;
            } else if (rampPos_ >= rampLength_) {
                rampPos_ = rampLength_ - 1;
                rampDirection_ = 0;
                gain = 1.0F;
            } else {
                gain = static_cast<float>(rampPos_) / static_cast<float>(rampLength_);
            }
        }
        output[i] = delayed * gain;
    }
    gain_ = gain;

    // A level set from the main thread while this block ran wins over the block's own.
    double expected = averageAtStart;
    averagePower_.compare_exchange_strong(expected, average);

    if (windowPeak > heldPeak_.load()) heldPeak_.store(windowPeak);
    peakWindowSeconds_ += n * dt;
    if (peakWindowSeconds_ >= NB_PEAK_WINDOW_SECONDS) {
        peakWindowSeconds_ -= NB_PEAK_WINDOW_SECONDS;
        heldPeak_.store(windowPeak);
        windowPeak = 0.0;
    }
    windowPeak_.store(windowPeak);
    return 1;
}

double CNoiseBlanker::GetAveragePower() const
{
    return averagePower_.load();
}

void CNoiseBlanker::SetAveragePower(double power)
{
    averagePower_.store(power);
}

double CNoiseBlanker::GetAverageLevel_dB() const
{
    const double average = averagePower_.load();
    const double fullScale = fullScale_.load();
    if (!(average > 0.0) || !(fullScale > 0.0)) return 0.0;
    return 10.0 * DSP_SafeLog10(average / (fullScale * fullScale));
}

void CNoiseBlanker::SetAverageLevel_dB(double dB)
{
    const double fullScale = fullScale_.load();
    if (fullScale > 0.0) averagePower_.store(std::pow(10.0, dB / 10.0) * fullScale * fullScale);
}

double CNoiseBlanker::GetPeakLevel_dB() const
{
    double peak = heldPeak_.load();
    if (!(peak > 0.0)) peak = windowPeak_.load();
    const double fullScale = fullScale_.load();
    if (!(peak > 0.0) || !(fullScale > 0.0)) return 0.0;
    return 10.0 * DSP_SafeLog10(peak / (fullScale * fullScale));
}
