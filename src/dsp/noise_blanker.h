// The black boxes' impulse noise blanker: an average-power detector closes a gain ramp when
// the instantaneous power exceeds a multiple of the average, while a delay line holds the
// signal back so that the gate is shut before the impulse arrives (pre-trigger) and stays shut
// a while after it (post-trigger). Runs on the sound thread; the circuit window and the
// interpreter read and set the average level from the main thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/chunk_info.h"

inline constexpr int32_t NB_MAX_DELAY_SAMPLES = 200000;
inline constexpr int32_t NB_MIN_DELAY_SAMPLES = 10;
inline constexpr double NB_PEAK_WINDOW_SECONDS = 60.0;

class CNoiseBlanker {
public:
    CNoiseBlanker();
    virtual ~CNoiseBlanker();
    CNoiseBlanker(const CNoiseBlanker&) = delete;
    CNoiseBlanker& operator=(const CNoiseBlanker&) = delete;

    // Rate below 1 becomes 1; positions and hold restart, ramp time 0.01 s, and the delay line
    // is sized afresh (and cleared). Returns 1.
    int Init(double sampleRate);

    // Each stores one value and returns 1. A changed ramp or pre-trigger time resizes (and
    // clears) the delay line at once: the black box configures between blocks, and the sound
    // thread then never allocates.
    int SetRampTime(double seconds);
    int SetTriggerLevel_dB(double dB);  // power ratio 10^(dB / 10)
    int SetRiseTimeConst(double seconds);
    int SetDecayTimeConst(double seconds);  // 0 = the rise time constant
    int SetPreTriggerTime(double seconds);
    int SetPostTriggerTime(double seconds);

    // Blanks the chunk's samples (input and output may be the same array). Returns 0 without a
    // chunk info, else 1; without a delay line (it could not be had) the input passes
    // unchanged.
    int ProcessSamples(const float* input, float* output, const T_ChunkInfo* chunkInfo);

    // The average power (linear, squared sample units) and its level relative to full scale.
    double GetAveragePower() const;
    void SetAveragePower(double power);
    double GetAverageLevel_dB() const;  // 0 when average or full scale is not positive
    void SetAverageLevel_dB(double dB);  // needs a known full scale
    // The highest power of the last complete 60-second window (of the running one before).
    double GetPeakLevel_dB() const;

    void FreeBuffer();
    void ResizeDelayLine();

    int32_t GetDelayLength() const { return delayLength_; }
    int32_t GetRampLength() const { return rampLength_; }
    float GetGain() const { return gain_; }
    float GetTriggerRatio() const { return triggerRatio_; }

private:
    float sampleRate_;
    float* delayLine_;  // "NoiseBlk"
    int32_t delayLength_;
    int32_t writePos_;
    // Read and set from the main thread between the sound thread's blocks: each block works on
    // a copy and stores it back at its end.
    std::atomic<double> averagePower_;
    std::atomic<double> fullScale_;
    double peakWindowSeconds_;
    std::atomic<double> heldPeak_;
    std::atomic<double> windowPeak_;
    float gain_;
    float triggerRatio_;
    float riseTimeConst_;
    float decayTimeConst_;
    float preTriggerTime_;
    float postTriggerTime_;
    float rampTime_;
    float sizedRampTime_;
    float sizedPreTriggerTime_;
    int32_t rampLength_;
    int32_t rampPos_;
    int32_t rampDirection_;  // -1 closing, 0 still, +1 opening
    int32_t holdCounter_;
    int32_t preTriggerSamples_;
    int32_t postTriggerSamples_;
};
