// The hum filter of a black box: removes mains hum and its harmonics by subtracting a template
// of the periodic interference, the average of the signal one, two, ... n hum periods back.
// Because the mains frequency drifts, the filter can track the period by comparing how well
// templates a little shorter and a little longer than the current period fit.
//
// The sound thread processes; the thread that configures the black box initialises and frees.
// Processing counts itself inside the filter's gate before it looks at the halted flag, and
// (re)initialising or freeing halts the gate and waits until processing has left, so the ring
// is never resized or freed under a running block. The main thread's readers (frequency,
// status texts) and SetHumFrequency touch single atomic fields only.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/processing_gate.h"

// Tracking algorithms.
inline constexpr int32_t HUMFILT_TRACKING_OFF = 0;
inline constexpr int32_t HUMFILT_TRACKING_V11 = 11;
inline constexpr int32_t HUMFILT_TRACKING_V12 = 12;

inline constexpr int HUMFILT_TEXT_SIZE = 128;

class CHumFilter {
public:
    CHumFilter() = default;
    virtual ~CHumFilter();
    CHumFilter(const CHumFilter&) = delete;
    CHumFilter& operator=(const CHumFilter&) = delete;

    // Returns 1 when the filter runs, 0 when it stays halted (a rate below 1, fewer than one
    // stage, a failed allocation). A ring of unchanged length keeps its contents.
    int Init(double sampleRate, int algorithm, int stages, double trackingCycle, double endStopPercent,
             double slewRate, double nominalPeriod);
    // Halts the filter, waits until processing has left, frees the ring.
    void FreeBuffer();
    // 1 when the block was processed into output (which may be the input), 0 when the filter
    // is halted or has no ring (output untouched).
    int ProcessSamples(const float* input, float* output, int count);
    // Adopts a rate within +-10 % of the current one (1); otherwise keeps it (0).
    int UpdateSampleRate(double rate);
    // Below 10 Hz or with a period outside the end stops: 0. Else the period follows the
    // frequency, tracking is suspended until the next Init, and 1 is returned.
    int SetHumFrequency(double frequency);
    double GetCurrentFrequency() const;  // rate / period, 0 without a period
    // "peak=%.3f rms=%0.3f adj=%+.4fms" and "low=%.3f high=%.3f bal=%+.2f%% wid=%.2f\n"; the
    // previous text stays while there is nothing new to show. Main thread.
    const char* GetLevelText();
    const char* GetTrackingText();

    bool IsHalted() const { return m_Gate.IsHalted(); }
    int32_t GetRingLength() const { return m_RingLength; }
    int32_t GetStages() const { return m_Stages; }
    double GetPeriodSamples() const { return m_Period.load(std::memory_order_relaxed); }
    double GetShortestPeriod() const { return m_ShortestPeriod; }
    double GetLongestPeriod() const { return m_LongestPeriod; }
    double GetProbeOffset() const { return m_ProbeOffset.load(std::memory_order_relaxed); }
    double GetSampleRate() const { return m_SampleRate.load(std::memory_order_relaxed); }
    // Calls inside processing right now (tests watch a block being processed).
    int32_t ProcessingCallsInside() const { return m_Gate.Inside(); }

private:
    float TemplateAverage(float delay) const;
    void TrackingStep(float rate, float early, float centre, float late);

    std::atomic<float> m_SampleRate{0.0f};
    T_ProcessingGate m_Gate;  // the halted flag: set after construction
    int32_t m_Algorithm = HUMFILT_TRACKING_V11;
    std::atomic<int32_t> m_FrequencyFixed{0};
    float* m_Ring = nullptr;  // "HumFilt"
    int32_t m_RingLength = 0;
    int32_t m_WriteIndex = 0;
    int32_t m_IndexMask = 0;
    int32_t m_Subtract = 1;
    int32_t m_Stages = 0;
    std::atomic<float> m_Period{0.0f};  // samples
    float m_NominalPeriod = 0.0f;       // s
    std::atomic<float> m_LastAdjustmentMs{0.0f};
    float m_LongestPeriod = 0.0f;   // samples
    float m_ShortestPeriod = 0.0f;  // samples
    std::atomic<float> m_EarlyPower{0.0f};
    std::atomic<float> m_CentrePower{0.0f};
    std::atomic<float> m_LatePower{0.0f};
    std::atomic<float> m_ProbeOffset{1.0f};  // samples
    float m_TrackingCycle = 0.0f;  // s
    float m_SlewRate = 0.0f;
    std::atomic<int32_t> m_SamplesPerCycle{0};
    std::atomic<float> m_LastSumOfSquares{0.0f};
    std::atomic<float> m_LastPeak{0.0f};
    float m_EarlyState = 0.0f;
    float m_CentreState = 0.0f;
    float m_LateState = 0.0f;
    float m_SumOfSquares = 0.0f;
    float m_Peak = 0.0f;
    int32_t m_SampleCount = 0;
    char m_LevelText[HUMFILT_TEXT_SIZE] = "";
    char m_TrackingText[HUMFILT_TEXT_SIZE] = "";
};
