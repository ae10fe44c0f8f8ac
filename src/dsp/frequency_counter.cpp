// The frequency counter / event timer: edge detection with hysteresis and hold-off, gate
// periods in a ring of 1024, and the rate over the completed periods.
#include "dsp/frequency_counter.h"

#include <cstring>

namespace {

// Fewer completed periods than this give no reading; more than the cap are not looked at.
constexpr int32_t kMinPeriodsForReading = 101;
constexpr int32_t kMaxPeriodsForReading = 1000;
// Thresholds stay just inside the sample range: a level at or beyond full scale still lets a
// full-scale signal trigger.
constexpr double kThresholdLimit = 0.999;

bool ValidChannel(int channel)
{
    return channel >= 0 && channel < COUNTER_NUM_CHANNELS;
}

void CountChannel(T_CounterTimer* c, T_CounterChannel* ch, const float* x, int32_t n, double dt,
                  double low, double high)
{
    const bool falling = (c->Options & COUNTER_OPT_FALLING_SLOPE) != 0;
    if (ch->CurrentIndex < 0 || ch->CurrentIndex >= COUNTER_NUM_GATE_PERIODS) ch->CurrentIndex = 0;
    double t = ch->RunningTime;
    for (int32_t i = 0; i < n; ++i) {
        const double v = x[i];
        bool trigger;
        if (falling) {
            if (v > high) ch->Armed = 1;
            trigger = ch->Armed != 0 && v <= low;
        } else {
            if (v < low) ch->Armed = 1;
            trigger = ch->Armed != 0 && v >= high;
        }
        if (ch->HoldoffRemaining > 0.0) {
            ch->HoldoffRemaining -= dt;
            ch->Armed = 0;
        } else if (trigger) {
            ch->HoldoffRemaining = c->HoldoffTime;
            ++ch->TotalEvents;
            T_CounterGatePeriod& e = ch->Periods[ch->CurrentIndex];
            if (e.EventCount == 0) {
                e.FirstEventTime = t;
            } else {
                e.LastEventTime = t;
            }
            ++e.EventCount;
            ch->Armed = 0;
        }
        ch->GateAccumulated += dt;
        if (ch->GateAccumulated >= c->GateTimeSec) {
            ch->GateAccumulated -= c->GateTimeSec;
            // A gate shorter than a sample would otherwise leave a growing backlog.
            if (ch->GateAccumulated > dt) ch->GateAccumulated = 0.0;
            const int32_t old = ch->CurrentIndex;
            ch->CurrentIndex = (old + 1) % COUNTER_NUM_GATE_PERIODS;
            COUNTER_ClearEntry(&ch->Periods[ch->CurrentIndex]);
            if (old + 1 > ch->UsedEntries) ch->UsedEntries = old + 1;
        }
        t += dt;
    }
    ch->RunningTime = t;
}

}  // namespace

void COUNTER_Clamp(double* value, double minimum, double maximum)
{
    if (*value < minimum) *value = minimum;
    if (*value > maximum) *value = maximum;
}

void COUNTER_ClearEntry(T_CounterGatePeriod* entry)
{
    entry->FirstEventTime = 0.0;
    entry->LastEventTime = 0.0;
    entry->EventCount = 0;
}

void COUNTER_ClearChannel(T_CounterChannel* channel)
{
    for (T_CounterGatePeriod& e : channel->Periods) COUNTER_ClearEntry(&e);
    channel->CurrentIndex = 0;
    channel->UsedEntries = 0;
    channel->GateAccumulated = 0.0;
    channel->HoldoffRemaining = 0.0;
    channel->RunningTime = 0.0;
    channel->TotalEvents = 0;
    channel->Armed = 0;
}

bool COUNTER_IsValid(const T_CounterTimer* counter)
{
    return counter != nullptr && counter->Magic == COUNTER_MAGIC;
}

void COUNTER_Init(T_CounterTimer* counter, int32_t mode, int32_t options, double triggerLevelPercent,
                  double hysteresisPercent, double gateTimeMs, double holdoffTimeSec, int forceClear)
{
    if (counter == nullptr) return;
    if (counter->Magic != COUNTER_MAGIC || forceClear != 0) {
        std::memset(static_cast<void*>(counter), 0, sizeof *counter);
        counter->Magic = COUNTER_MAGIC;
        for (T_CounterChannel& ch : counter->Channel) COUNTER_ClearChannel(&ch);
    }
    counter->Reserved = 0;
    counter->Mode = mode;
    counter->Options = options;
    counter->TriggerLevel = triggerLevelPercent;
    counter->Hysteresis = hysteresisPercent;
    counter->GateTimeMs = gateTimeMs;
    counter->GateTimeSec = gateTimeMs * 0.001;
    counter->HoldoffTime = holdoffTimeSec;
}

int COUNTER_ProcessSamples(T_CounterTimer* counter, const float* samples0, const float* samples1,
                           const T_ChunkInfo* chunkInfo)
{
    if (!COUNTER_IsValid(counter) || chunkInfo == nullptr) return COUNTER_RESULT_IDLE;
    const double rate = chunkInfo->PrecSamplingRate;
    if (!(rate > 0.0) || counter->Mode == COUNTER_MODE_OFF) return COUNTER_RESULT_IDLE;
    if (counter->Mode != COUNTER_MODE_FREQUENCY) return COUNTER_RESULT_TIMER;
    const double dt = 1.0 / rate;
    const double r = chunkInfo->SampleValueRange;
    double low = (counter->TriggerLevel - counter->Hysteresis) * 0.01 * r;
    double high = (counter->TriggerLevel + counter->Hysteresis) * 0.01 * r;
    COUNTER_Clamp(&low, -kThresholdLimit * r, kThresholdLimit * r);
    COUNTER_Clamp(&high, -kThresholdLimit * r, kThresholdLimit * r);
    const int32_t n = chunkInfo->NrOfSamplePoints;
    const float* inputs[COUNTER_NUM_CHANNELS] = {samples0, samples1};
    for (int c = 0; c < COUNTER_NUM_CHANNELS; ++c) {
        if (inputs[c] == nullptr) continue;
        CountChannel(counter, &counter->Channel[c], inputs[c], n, dt, low, high);
    }
    return COUNTER_RESULT_COUNTED;
}

double COUNTER_GetFrequency(const T_CounterTimer* counter, int channel)
{
    if (!COUNTER_IsValid(counter) || !ValidChannel(channel)) return 0.0;
    const T_CounterChannel& ch = counter->Channel[channel];
    int32_t n = ch.UsedEntries;
    if (n > kMaxPeriodsForReading) n = kMaxPeriodsForReading;
    if (n < kMinPeriodsForReading) return 0.0;
    int32_t current = ch.CurrentIndex;
    if (current < 0 || current >= COUNTER_NUM_GATE_PERIODS) current = 0;
    int64_t events = 0;
    double first = -1.0;
    double last = -1.0;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t index = (current - n + k + COUNTER_NUM_GATE_PERIODS) % COUNTER_NUM_GATE_PERIODS;
        const T_CounterGatePeriod& e = ch.Periods[index];
        if (e.EventCount <= 0) continue;
        events += e.EventCount;
        if (first < 0.0) first = e.FirstEventTime;
        last = e.EventCount == 1 ? e.FirstEventTime : e.LastEventTime;
    }
    const double span = last - first;
    if (events >= 2 && first >= 0.0 && span > 0.1 * counter->GateTimeMs) {
        return static_cast<double>(events - 1) / span;
    }
    const double window = n * counter->GateTimeSec;
    return window > 0.0 ? static_cast<double>(events) / window : 0.0;
}

int32_t COUNTER_GetEventCount(const T_CounterTimer* counter, int channel)
{
    if (!COUNTER_IsValid(counter) || !ValidChannel(channel)) return -1;
    return counter->Channel[channel].TotalEvents;
}
