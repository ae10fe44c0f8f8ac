// The hum filter: template subtraction with period tracking.
#include "dsp/hum_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "util/memory.h"

namespace {

constexpr float kPowerDecay = 0.9999f;
constexpr float kLeak = 0.999f;
constexpr float kMinProbe = 0.1f;
constexpr float kMaxProbe = 100.0f;
// Ring lengths beyond this many floats (1 GiB) are refused rather than tried.
constexpr double kMaxRingLength = 268435456.0;

}  // namespace

CHumFilter::~CHumFilter()
{
    FreeBuffer();
}

int CHumFilter::Init(double sampleRate, int algorithm, int stages, double trackingCycle, double endStopPercent,
                     double slewRate, double nominalPeriod)
{
    m_Gate.HaltAndWait();
    if (!(sampleRate >= 1.0)) return 0;
    m_SampleRate.store(static_cast<float>(sampleRate));
    m_Algorithm = algorithm;
    m_FrequencyFixed.store(0);
    m_EarlyPower.store(0.0f);
    m_CentrePower.store(0.0f);
    m_LatePower.store(0.0f);
    m_EarlyState = m_CentreState = m_LateState = 0.0f;
    m_SumOfSquares = m_Peak = 0.0f;
    m_LastSumOfSquares.store(0.0f);
    m_LastPeak.store(0.0f);
    m_SampleCount = 0;
    m_WriteIndex = 0;
    m_LastAdjustmentMs.store(0.0f);
    m_Subtract = 1;
    m_ProbeOffset.store(1.0f);
    m_TrackingCycle = static_cast<float>(trackingCycle);
    m_SlewRate = static_cast<float>(slewRate);
    const double perCycle = std::trunc(sampleRate * trackingCycle);
    m_SamplesPerCycle.store(perCycle > 0.0 && perCycle < 2e9 ? static_cast<int32_t>(perCycle) : 0);
    m_Stages = stages;
    m_NominalPeriod = static_cast<float>(nominalPeriod);
    m_Period.store(static_cast<float>(nominalPeriod * sampleRate));
    m_LongestPeriod = static_cast<float>((1.0 + endStopPercent / 100.0) * nominalPeriod * sampleRate);
    m_ShortestPeriod = static_cast<float>((1.0 - endStopPercent / 100.0) * nominalPeriod * sampleRate);

    const double needed = std::trunc(stages * (static_cast<double>(m_LongestPeriod) + 101.0));
    if (!(needed <= kMaxRingLength)) return 0;  // also a NaN
    int32_t length = 1;
    while (length < needed) length *= 2;
    if (length != m_RingLength) {
        UTL_free(m_Ring);
        m_Ring = nullptr;
        m_RingLength = 0;
        m_IndexMask = 0;
    }
    if (length < 2) return 0;
    if (m_Ring == nullptr) {
        m_Ring = static_cast<float*>(UTL_NamedMalloc("HumFilt", length * static_cast<int32_t>(sizeof(float))));
        if (m_Ring == nullptr) return 0;
        std::memset(m_Ring, 0, static_cast<size_t>(length) * sizeof(float));
        m_RingLength = length;
        m_IndexMask = length - 1;
    }
    m_Gate.Resume();
    return 1;
}

void CHumFilter::FreeBuffer()
{
    m_Gate.HaltAndWait();
    UTL_free(m_Ring);
    m_Ring = nullptr;
    m_RingLength = 0;
    m_IndexMask = 0;
}

// The average of the signal d, 2d, ... n d samples back, each read between two ring entries.
float CHumFilter::TemplateAverage(float delay) const
{
    float sum = 0.0f;
    for (int32_t i = 1; i <= m_Stages; ++i) {
        const float d = static_cast<float>(i) * delay;
        const auto k = static_cast<int32_t>(d);
        const float f = d - static_cast<float>(k);
        const float a = m_Ring[(m_WriteIndex - k) & m_IndexMask];
        const float b = m_Ring[(m_WriteIndex - k - 1) & m_IndexMask];
        sum += a + f * (b - a);
    }
    return sum / static_cast<float>(m_Stages);
}

int CHumFilter::ProcessSamples(const float* input, float* output, int count)
{
    T_ProcessingGateUse use(m_Gate);
    if (!use.Ok() || m_Ring == nullptr || m_RingLength == 0 || input == nullptr || output == nullptr) return 0;
    const bool v11 = m_Algorithm == HUMFILT_TRACKING_V11;
    const bool tracking = m_Algorithm != HUMFILT_TRACKING_OFF;
    const int32_t perCycle = m_SamplesPerCycle.load(std::memory_order_relaxed);
    float early = m_EarlyPower.load(std::memory_order_relaxed);
    float centre = m_CentrePower.load(std::memory_order_relaxed);
    float late = m_LatePower.load(std::memory_order_relaxed);
    int result = 1;
    for (int i = 0; i < count; ++i) {
        if (v11 && m_Gate.IsHalted()) {
            result = 0;
            break;
        }
        const float x = input[i];
        m_Ring[m_WriteIndex] = x;
        m_SumOfSquares += x * x;
        if (x > m_Peak) {
            m_Peak = x;
        } else if (x < -m_Peak) {
            m_Peak = -x;
        }
        const float period = m_Period.load(std::memory_order_relaxed);
        const float w = m_ProbeOffset.load(std::memory_order_relaxed);
        const float tEarly = TemplateAverage(period - w);
        const float tLate = TemplateAverage(period + w);
        const float tCentre = TemplateAverage(period);
        float vEarly, vLate, vCentre;
        if (v11) {
            // The template's change from the previous sample.
            vEarly = tEarly - m_EarlyState;
            vLate = tLate - m_LateState;
            vCentre = tCentre - m_CentreState;
            m_EarlyState = tEarly;
            m_LateState = tLate;
            m_CentreState = tCentre;
        } else {
            m_EarlyState = vEarly = (m_EarlyState + tEarly) * kLeak;
            m_LateState = vLate = (m_LateState + tLate) * kLeak;
            m_CentreState = vCentre = (m_CentreState + tCentre) * kLeak;
        }
        early = kPowerDecay * early + (1.0f - kPowerDecay) * vEarly * vEarly;
        late = kPowerDecay * late + (1.0f - kPowerDecay) * vLate * vLate;
        centre = kPowerDecay * centre + (1.0f - kPowerDecay) * vCentre * vCentre;
        if (tracking && ++m_SampleCount > perCycle) {
            if (centre != 0.0f && m_FrequencyFixed.load(std::memory_order_relaxed) == 0) {
                TrackingStep(m_SampleRate.load(std::memory_order_relaxed), early, centre, late);
            }
            m_LastPeak.store(m_Peak, std::memory_order_relaxed);
            m_LastSumOfSquares.store(m_SumOfSquares, std::memory_order_relaxed);
            m_Peak = 0.0f;
            m_SumOfSquares = 0.0f;
            m_SampleCount = 0;
        }
        m_WriteIndex = (m_WriteIndex + 1) & m_IndexMask;
        output[i] = m_Subtract != 0 ? x - tCentre : x;
    }
    m_EarlyPower.store(early, std::memory_order_relaxed);
    m_CentrePower.store(centre, std::memory_order_relaxed);
    m_LatePower.store(late, std::memory_order_relaxed);
    return result;
}

void CHumFilter::TrackingStep(float rate, float early, float centre, float late)
{
    float adj;
    float w = m_ProbeOffset.load(std::memory_order_relaxed);
    const float n = static_cast<float>(std::max(m_Stages, 1));
    if (m_Algorithm == HUMFILT_TRACKING_V11) {
        const float a = late / centre;
        const float b = early / centre;
        const float step = 1000.0f / (n * rate) * m_SlewRate;
        adj = a > b ? step : -step;
        if (a >= 1.0f || b >= 1.0f) {
            w = 1.0f;
        } else {
            adj *= 0.5f;
            if (a < 0.7f && b < 0.7f) {
                w *= 0.5f;
            } else if (a > 0.9f && b > 0.9f) {
                w *= 2.0f;
            }
            w = std::clamp(w, kMinProbe, kMaxProbe);
        }
    } else {
        float c = late / early;
        const float d = late * early / (centre * centre);
        if (c > 1.0f) {
            adj = 1.0f;
        } else {
            adj = -1.0f;
            c = 1.0f / c;
        }
        adj = adj * m_SlewRate * std::min(std::pow(c, 10.0f), 10.0f) / n;
        if (d < 0.5f) {
            w *= 0.5f;
        } else if (d > 0.8f) {
            w *= 2.0f;
        }
        w = std::clamp(w, kMinProbe, kMaxProbe);
    }
    // Silent early or late detectors make the ratios meaningless: no step then.
    if (!std::isfinite(adj)) adj = 0.0f;
    m_ProbeOffset.store(w, std::memory_order_relaxed);
    const float period = std::clamp(m_Period.load(std::memory_order_relaxed) + adj * rate / 1000.0f,
                                    m_ShortestPeriod, m_LongestPeriod);
    m_Period.store(period, std::memory_order_relaxed);
    m_LastAdjustmentMs.store(adj, std::memory_order_relaxed);
}

int CHumFilter::UpdateSampleRate(double rate)
{
    const double current = m_SampleRate.load(std::memory_order_relaxed);
    if (rate > 0.9 * current && rate < 1.1 * current) {
        m_SampleRate.store(static_cast<float>(rate), std::memory_order_relaxed);
        return 1;
    }
    return 0;
}

int CHumFilter::SetHumFrequency(double frequency)
{
    if (!(frequency >= 10.0)) return 0;
    const double period = m_SampleRate.load(std::memory_order_relaxed) / frequency;
    if (period < m_ShortestPeriod || period > m_LongestPeriod) return 0;
    m_Period.store(static_cast<float>(period), std::memory_order_relaxed);
    m_FrequencyFixed.store(1, std::memory_order_relaxed);
    return 1;
}

double CHumFilter::GetCurrentFrequency() const
{
    const float period = m_Period.load(std::memory_order_relaxed);
    return period > 0.0f ? m_SampleRate.load(std::memory_order_relaxed) / period : 0.0;
}

const char* CHumFilter::GetLevelText()
{
    const int32_t perCycle = m_SamplesPerCycle.load(std::memory_order_relaxed);
    if (perCycle > 0) {
        std::snprintf(m_LevelText, sizeof m_LevelText, "peak=%.3f rms=%0.3f adj=%+.4fms",
                      m_LastPeak.load(std::memory_order_relaxed),
                      std::sqrt(m_LastSumOfSquares.load(std::memory_order_relaxed) / perCycle),
                      m_LastAdjustmentMs.load(std::memory_order_relaxed));
    }
    return m_LevelText;
}

const char* CHumFilter::GetTrackingText()
{
    const float centre = m_CentrePower.load(std::memory_order_relaxed);
    if (m_SamplesPerCycle.load(std::memory_order_relaxed) > 0 && centre != 0.0f &&
        m_SampleRate.load(std::memory_order_relaxed) != 0.0f) {
        const float early = m_EarlyPower.load(std::memory_order_relaxed);
        const float late = m_LatePower.load(std::memory_order_relaxed);
        const double balance = early != 0.0f ? late * 100.0 / early - 100.0 : 0.0;
        std::snprintf(m_TrackingText, sizeof m_TrackingText, "low=%.3f high=%.3f bal=%+.2f%% wid=%.2f\n",
                      early / centre, late / centre, balance, m_ProbeOffset.load(std::memory_order_relaxed));
    }
    return m_TrackingText;
}
