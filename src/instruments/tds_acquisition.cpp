// The time-domain scope's acquisition: ring configuration, reading, trigger, pre-trigger
// history, averaging and the sweep buffers.
#include "instruments/tds_acquisition.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "config/config_store.h"
#include "config/user_config.h"
#include "dsp/moving_average_filter.h"
#include "dsp/sample_ring.h"
#include "references/freq_calibrator.h"
#include "util/crc16.h"
#include "util/error_history.h"
#include "util/memory.h"

// Starts with empty hooks. Every use here tests the pointer first: a missing hook gives a rate of
// 0, counts a source node as available, or supplies no further trigger time.
T_TdsHooks TDS_Hooks = {};
T_TdsAcqState TdsAcq;

namespace {

constexpr double kRadToDeg = 57.29577951308232;
constexpr double kPi = 3.14159265358979323846;

// The values of one read pass, per input.
float g_Values[2][TDS_READ_CHUNK];
// The sample being stored (averaged and in dB), so the caller's sample and the history stay raw.
T_PlotSample g_StoreScratch;
// A history entry on its way into the sweep.
T_PlotSample g_HistoryScratch;
// The sample of the current pass.
T_PlotSample g_PassSample;

T_TDScopeConfig& Cfg() { return UConfig.TDScope; }

// std::fmod(x, 360.0) to the bit, without the library call that took a third of the
// acquisition's time. 360 has six significant bits, so n * 360 is exact for the quotients
// allowed here; the truncated quotient n is the true one or, just below a multiple of 360, one
// too large, and x - n * 360 is then exact (the result is representable) and one step of 360
// corrects the second case. Large values, infinities and NaN go to std::fmod.
double FmodBy360(double x)
{
    const double ax = std::fabs(x);
    if (!(ax < 1e12)) return std::fmod(x, 360.0);
    // For 725 the quotient is 2 and the result 725 - 720 = 5. The sign is put back at the end, so
    // -30 stays -30 as with std::fmod.
    double r = ax - static_cast<double>(static_cast<int64_t>(ax / 360.0)) * 360.0;
    if (r < 0.0) r += 360.0;
    return std::signbit(x) ? -r : r;
}

double ChainRate() { return TDS_Hooks.ChainSampleRate ? TDS_Hooks.ChainSampleRate() : 0.0; }

// The rate of the node that feeds the first input; 0 means unknown, and TDS_CopyPretrigger then
// copies nothing.
double CalibratedRateOfChannel1()
{
    if (!TDS_Hooks.CalibratedNodeSampleRate) return 0.0;
    return TDS_Hooks.CalibratedNodeSampleRate(Cfg().Channel[0].ConnectTo);
}

bool NodeAvailable(int node, int component)
{
    return !TDS_Hooks.CheckSourceNode || TDS_Hooks.CheckSourceNode(node, component) >= 0;
}

// Below 0.01 (or not a number) the scale counts as 100 %.
double EffectiveScale(double percent) { return percent >= 0.01 ? percent : 100.0; }

int32_t ClampToInt32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Samples that the plot width shows at the given scale.
int32_t VisibleSamples()
{
    // 800 pixels at 50 % show 1600 samples, at 200 % they show 400. The limits are applied before
    // the cast, since a tiny scale can exceed 32 bits.
    const double v = std::round(TdsAcq.PlotWidth * 100.0 / EffectiveScale(Cfg().HorzScalePercent));
    return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(INT32_MAX)));
}

// The pointer is loaded anew on each call, because BIGBUF_Configure gets the address of the slot
// and may change it. It can be null.
T_BigBuf* Ring(int input) { return BigBuffers[TDS_FIRST_RING + input].load(); }

// One sample is its own minimum, maximum and average.
void SetChannel(T_PlotSample* sample, int channel, double value)
{
    T_PlotChannelSample& c = sample->Channels[channel];
    c.iValid = 1;
    c.dblMin = c.dblMax = c.dblAvg = value;
}

// Both modes need complex samples and plot magnitude and phase instead of the input values.
bool IsVectorMode(int32_t mode) { return mode == CFG_TDS_MODE_VECTOR || mode == CFG_TDS_MODE_PHASE; }

// The sweep being filled. The front sweep is the finished one, and the two change places when the
// back sweep is full.
int32_t BackSweep() { return 1 - TdsAcq.FrontSweep; }

// Pre-trigger samples for a buffer of n points. A negative percentage gives an empty
// pre-trigger part; the product is taken in 64 bits.
int64_t PretriggerCount(int32_t n, bool rounded)
{
    // 25 % of 1002 points is 250.5, which gives 250 cut off and 251 rounded. TDS_Acquire uses the
    // rounded count for the history it waits for, TDS_CopyPretrigger the cut one, so the wait
    // covers what is copied.
    const int64_t p = (static_cast<int64_t>(Cfg().PretriggerPercent) * n + (rounded ? 50 : 0)) / 100;
    return std::max<int64_t>(p, 0);
}

// Runs before the trigger sample itself is stored: the copied history sets the write index, and
// the trigger sample then follows directly behind it.
void FireTrigger(int32_t displayState)
{
    ++TdsAcq.TriggerEvents;
    TdsAcq.DisplayState = displayState;
    TDS_SetTriggerState(TDS_TRIG_TRIGGERED);
    TDS_CopyPretrigger();
}

// Whether an armed scope triggers on this sample (sources 0 and 3 by time, 1 and 2 by level).
bool TriggerCondition(bool syncEvent, long double t, double triggerValue)
{
    T_TDScopeConfig& c = Cfg();
    bool fire = false;
    switch (c.TriggerSource) {
        case CFG_TDS_SOURCE_SYNC_GENERATOR: fire = syncEvent; break;
        case CFG_TDS_SOURCE_EXTERNAL:
            // Fires only for a time that was loaded earlier. The first pass through here with
            // nothing pending just fetches a time from the hook. A result of 0 or less leaves
            // nothing pending, and the hook is asked again at the next sample.
            if (t >= TdsAcq.NextTriggerTime) {
                fire = TdsAcq.TriggerTimePending != 0;
                TdsAcq.TriggerTimePending = 0;
                const double next = TDS_Hooks.NextTriggerTime
                                        ? TDS_Hooks.NextTriggerTime(static_cast<double>(TdsAcq.NextTriggerTime))
                                        : 0.0;
                if (next > 0.0) {
                    TdsAcq.NextTriggerTime = next;
                    TdsAcq.TriggerTimePending = 1;
                }
            }
            break;
        case CFG_TDS_SOURCE_CHANNEL_1:
        case CFG_TDS_SOURCE_CHANNEL_2:
            if (c.TriggerSlope == CFG_TDS_SLOPE_RISING) {
                // A crossing needs the previous value strictly before the level and the new one at
                // or beyond it. With level 10, going from 9.5 to 10 fires, while 10 to 12 does not
                // fire again.
                fire = TdsAcq.PrevTriggerValue < c.TriggerLevel && c.TriggerLevel <= triggerValue;
            } else {
                fire = TdsAcq.PrevTriggerValue > c.TriggerLevel && c.TriggerLevel >= triggerValue;
            }
            break;
        default: break;
    }
    // Works with any source and is used up by one trigger. As this function is called in the armed
    // state only, a request made earlier waits until then.
    if (TdsAcq.ForceTrigger != 0) {
        TdsAcq.ForceTrigger = 0;
        fire = true;
    }
    return fire;
}

// Decides whether the sample is stored; sets *sweepDone when a triggered sweep is complete.
bool TriggerDecides(bool syncEvent, long double t, double triggerValue, int32_t n, bool* sweepDone)
{
    T_TDScopeConfig& c = Cfg();
    // Without a trigger every sample is stored and the sweep runs round and round.
    if (c.TriggerMode == CFG_TDS_TRIGGER_OFF) {
        TdsAcq.TriggerState = TDS_TRIG_ARMED;
        TdsAcq.DisplayState = TDS_DISP_SCANNING;
        return true;
    }
    if (TdsAcq.HistoryFill < TdsAcq.PretriggerSamples) TdsAcq.DisplayState = TDS_DISP_COLLECTING;
    switch (TdsAcq.TriggerState) {
        // The sample that finds enough history arms the scope but is not tested itself; the test
        // starts with the next one.
        case TDS_TRIG_COLLECTING:
            if (TdsAcq.HistoryFill >= TdsAcq.PretriggerSamples) TDS_SetTriggerState(TDS_TRIG_ARMED);
            return false;
        case TDS_TRIG_ARMED:
            if (TriggerCondition(syncEvent, t, triggerValue)) {
                FireTrigger(TDS_DISP_TRIGGERED);
                return true;
            }
            // Counts armed samples without a trigger; arming resets it. With a buffer of 1000
            // points, automatic mode fires at sample 5001, while other modes show "armed" from
            // then on and keep waiting.
            ++TdsAcq.AutoCounter;
            if (static_cast<int64_t>(TdsAcq.AutoCounter) > 5 * static_cast<int64_t>(n)) {
                if (c.TriggerMode == CFG_TDS_TRIGGER_AUTO) {
                    FireTrigger(TDS_DISP_AUTO);
                    return true;
                }
                TdsAcq.DisplayState = TDS_DISP_ARMED;
            }
            return false;
        case TDS_TRIG_TRIGGERED:
            // SweepFill stays at n after the buffers were swapped, so the first sample after a
            // full sweep ends it here. This sample is not stored, and the next trigger needs the
            // history check again.
            if (TdsAcq.SweepFill >= n) {
                *sweepDone = true;
                TDS_SetTriggerState(TDS_TRIG_COLLECTING);
                return false;
            }
            return true;
        default:
            TDS_SetTriggerState(TDS_TRIG_COLLECTING);
            return false;
    }
}

// The plot channels of sample k of the pass.
double FillPlotChannels(int32_t inputs, int k, bool complex, double scale, T_PlotSample* sample)
{
    T_TDScopeConfig& c = Cfg();
    double triggerValue = 0.0;
    for (int i = 0; i < inputs; ++i) {
        const double v = g_Values[i][k] * scale;
        // Complex samples lie in pairs in the buffer, so the second component is the next value.
        const double q = complex ? g_Values[i][k + 1] * scale : 0.0;
        // Relies on the codes of the two channel sources being 1 and 2, one more than the input
        // index.
        if (c.TriggerSource == i + 1) triggerValue = v;
        if (!IsVectorMode(c.Mode)) {
            if (complex) {
                SetChannel(sample, 2 * i, v);
                SetChannel(sample, 2 * i + 1, q);
            } else {
                SetChannel(sample, i, v);
            }
            continue;
        }
        SetChannel(sample, 2 * i, std::sqrt(v * v + q * q));
        // The angle of 0 to 360 degrees becomes -180 to 180, so a vector along the positive first
        // axis reads -180. Other ranges than 360 go through the accumulator, which follows the
        // phase over several turns.
        double phase = TDS_PhaseAngle(v, q) * kRadToDeg - 180.0;
        if (c.DispPhaseRange != 360.0) phase = TDS_UnwrapPhase(phase, &TdsAcq.PhaseAccu[i], c.DispPhaseRange);
        SetChannel(sample, 2 * i + 1, phase);
    }
    return triggerValue;
}

// Processes the n values of one read pass; true when a sweep was completed.
bool ProcessPass(int32_t inputs, int n, const T_ChunkInfo& ci, int32_t bufferLength)
{
    T_TDScopeConfig& c = Cfg();
    // Without a usable rate all samples of the pass get the time of the chunk.
    const double dt = ci.PrecSamplingRate > 1e-9 ? 1.0 / ci.PrecSamplingRate : 0.0;
    // Makes percent of full scale: 16384 in a range of 32768 is 50. Without a range the values
    // count as -1 to 1.
    const double scale = ci.SampleValueRange > 0.0 ? 100.0 / ci.SampleValueRange : 100.0;
    T_BigBuf* first = Ring(0);
    // The first ring decides for all inputs whether samples are read as pairs.
    const bool complex = first != nullptr && first->SampleType.load() != BIGBUF_TYPE_REAL;
    long double t = static_cast<long double>(ci.UnixTime);
    // A trigger time more than one second behind or two seconds ahead of the samples, as after a
    // jump of the clock, is set back to the present. External times come from the hook and may lie
    // further ahead, so they are left alone.
    if (c.TriggerSource != CFG_TDS_SOURCE_EXTERNAL &&
        (TdsAcq.NextTriggerTime < t - 1.0L || TdsAcq.NextTriggerTime > t + 2.0L)) {
        TdsAcq.NextTriggerTime = t;
        TdsAcq.TriggerTimePending = 0;
    }
    T_PlotSample* sample = &g_PassSample;
    PLOT_ClearSample(sample);
    bool completed = false;
    const int step = complex ? 2 : 1;
    const long double period = c.TriggerSyncTime;
    // A pair needs both of its values, so an odd value at the end is not used.
    for (int k = 0; k + step - 1 < n; k += step) {
        sample->dblTime = static_cast<double>(t);
        bool syncEvent = false;
        if (c.TriggerSource == CFG_TDS_SOURCE_SYNC_GENERATOR && t >= TdsAcq.NextTriggerTime && period > 0.0L) {
            syncEvent = true;
            // The next multiple of the period after t: at 10.3 with period 1 it is 11.3 - 0.3 =
            // 11. The line below steps on if rounding gave a time that is not later than t.
            long double next = (t + period) - std::fmod(t + period, period);
            if (next <= t) next += period;
            TdsAcq.NextTriggerTime = next;
            TdsAcq.TriggerTimePending = 1;
        }
        const double triggerValue = FillPlotChannels(inputs, k, complex, scale, sample);
        bool sweepDone = false;
        const bool store = TriggerDecides(syncEvent, t, triggerValue, bufferLength, &sweepDone);
        if (sweepDone) completed = true;
        // Kept for stored and rejected samples alike, and after the decision, since the crossing
        // test compares two neighbouring samples.
        TdsAcq.PrevTriggerValue = triggerValue;
        if (store) {
            TDS_StorePoint(inputs, sample, TdsAcq.WriteIndex);
            ++TdsAcq.WriteIndex;
            TdsAcq.SweepFill = std::max(TdsAcq.SweepFill, TdsAcq.WriteIndex);
            if (TdsAcq.WriteIndex >= bufferLength) {
                // A full back sweep becomes the front one; from here on TDS_StorePoint writes to
                // the other buffer, starting at 0.
                TdsAcq.FrontSweep = BackSweep();
                TdsAcq.WriteIndex = 0;
                completed = true;
            }
        }
        // The sample enters the history after the decision, so a trigger sample is not also copied
        // as part of its own pre-trigger history.
        TDS_AppendHistory(sample);
        t += dt;
    }
    return completed;
}

bool OutOfReach(uint64_t index, const T_BigBufStatus& s)
{
    // An index up to one read chunk ahead of the writer is tolerated and simply means that no
    // values are available yet.
    return index < s.OldestIndex || index > s.WriteCounter + TDS_READ_CHUNK;
}

// Values available in every ring from the read index on; repairs a read index out of reach.
int32_t AvailableValues(int32_t inputs)
{
    int32_t remaining = INT32_MAX;
    for (int i = 0; i < inputs; ++i) {
        T_BigBufStatus s{};
        if (BIGBUF_GetStatus(Ring(i), &s) == 0) return 0;
        if (OutOfReach(TdsAcq.ReadIndex, s)) {
            // Continues at the oldest value still held and counts the loss as an error.
            TdsAcq.ReadIndex = s.OldestIndex;
            ++TdsAcq.AcqErrors;
        }
        // The read index can be slightly ahead of the writer; the difference is then negative
        // after the casts and counts as 0. The smallest count of the rings is returned, so the
        // inputs advance together.
        const int32_t available = static_cast<int32_t>(static_cast<uint32_t>(s.WriteCounter - TdsAcq.ReadIndex));
        remaining = std::min(remaining, std::max(available, 0));
    }
    return remaining;
}

void SerializeInto(std::vector<uint8_t>* bytes, const void* field, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(field);
    bytes->insert(bytes->end(), p, p + size);
}

// Widens by a tenth of the distance per call and narrows by a fiftieth: from 50 towards 100 the
// first step gives 55, from 100 towards 50 it gives 99. So peaks come into view fast and the scale
// shrinks calmly.
void MoveTowards(double* value, double target, bool widening)
{
    *value += (target - *value) * (widening ? 0.1 : 0.02);
    TdsAcq.RebuildRequest = 1;
}

void FollowAutoRange(double autoMin[2], double autoMax[2])
{
    // Limits within 1.0 of the target are left alone, so the steps come to an end and stop asking
    // for a rebuild. For the minimum, widening means going down.
    for (int i = 0; i < CFG_NUM_TDSCOPE_CHANNELS; ++i) {
        T_TDScopeChannelConfig& ch = Cfg().Channel[i];
        if (std::fabs(ch.AmplMin - autoMin[i]) > 1.0) MoveTowards(&ch.AmplMin, autoMin[i], autoMin[i] < ch.AmplMin);
        if (std::fabs(ch.AmplMax - autoMax[i]) > 1.0) MoveTowards(&ch.AmplMax, autoMax[i], autoMax[i] > ch.AmplMax);
    }
}

}  // namespace

// The XY display needs two inputs and the vector display uses one, whatever the configured count;
// other modes use the configured count, held to 1 or 2.
int32_t TDS_GetInputCount()
{
    const T_TDScopeConfig& c = Cfg();
    int32_t n = c.NrOfChannels;
    if (c.Mode == CFG_TDS_MODE_XY) n = 2;
    if (c.Mode == CFG_TDS_MODE_VECTOR) n = 1;
    return std::clamp<int32_t>(n, 1, 2);
}

int32_t TDS_GetScreenSampleCount() { return VisibleSamples(); }

// A configured length goes first; otherwise the buffer holds what the plot width shows. With a
// plot width of 0 the length can be 0, and TDS_ResetBuffers then frees the buffers.
int32_t TDS_GetBufferLength()
{
    const int32_t n = Cfg().DispBufSamples > 0 ? Cfg().DispBufSamples : TDS_GetScreenSampleCount();
    return std::min(n, TDS_MAX_BUFFER_LENGTH);
}

// The scale at which the whole buffer fits the plot: 1000 pixels for 4000 samples give 25 %.
double TDS_GetFitZoomPercent()
{
    const double width = std::clamp(TdsAcq.PlotWidth, 10, 5000);
    const double n = std::max(100, TDS_GetBufferLength());
    return std::max(width * 100.0 / n, 0.01);
}

int32_t TDS_GetMaxScrollStart()
{
    return std::max<int32_t>(TDS_GetBufferLength() - VisibleSamples(), 0);
}

// Places the trigger at the same percentage of the window as of the buffer: with 4000 samples,
// 1000 visible and 25 %, the start is 3000 * 25 / 100 = 750, and the trigger at sample 1000 lies
// 250 samples into the window.
int32_t TDS_GetTriggerScrollStart()
{
    const int32_t max = TDS_GetMaxScrollStart();
    const int64_t start = static_cast<int64_t>(max) * Cfg().PretriggerPercent / 100;
    return static_cast<int32_t>(std::clamp<int64_t>(start, 0, max));
}

bool TDS_HasTimeAxis(int32_t mode) { return mode == CFG_TDS_MODE_YT || mode == CFG_TDS_MODE_PHASE; }

int TDS_SetMode(T_TDScopeConfig* config, int32_t mode)
{
    if (config->Mode != mode) {
        // A new mode gives the plot channels another meaning, so stored sweeps and history must
        // not stay.
        TdsAcq.RebuildRequest = 1;
        TdsAcq.ControlsRequest = 1;
        TDS_ResetBuffers();
    }
    config->Mode = mode;
    return 1;
}

void TDS_SetTriggerState(int32_t state)
{
    // The waiting time of the automatic trigger starts at arming, so arm through this function
    // rather than by setting the state directly.
    if (state == TDS_TRIG_ARMED) TdsAcq.AutoCounter = 0;
    TdsAcq.TriggerState = state;
}

// Compares the settings with those applied last and reconfigures the rings that differ; returns
// whether one was. Any reconfiguration also empties the sweeps and the history, as their samples
// no longer match the source.
bool TDS_UpdateSources(bool force)
{
    T_TDScopeConfig& c = Cfg();
    const int32_t vector = IsVectorMode(c.Mode) ? 1 : 0;
    const double rate = ChainRate();
    bool changed = false;
    for (int i = 0; i < CFG_NUM_TDSCOPE_CHANNELS; ++i) {
        const T_TDScopeChannelConfig& ch = c.Channel[i];
        if (!force && rate == TdsAcq.AppliedRate && c.Decimation == TdsAcq.AppliedDecimation &&
            ch.ConnectTo == TdsAcq.AppliedNode[i] && ch.RefFrequency == TdsAcq.AppliedLo[i] &&
            vector == TdsAcq.AppliedComplex) {
            continue;
        }
        TdsAcq.AppliedNode[i] = ch.ConnectTo;
        TdsAcq.AppliedLo[i] = ch.RefFrequency;
        // AppliedLo keeps the configured frequency without the calibration offset. A moving offset
        // therefore causes no reconfiguration by itself; it is taken over at the next one.
        double lo = ch.RefFrequency;
        if (ch.UseFOCalib != 0) lo += FOCalibrator.AverageOffset;
        BIGBUF_Configure(&BigBuffers[TDS_FIRST_RING + i], ch.ConnectTo, -1, rate, c.Decimation, lo, 0.0,
                         vector != 0 ? BIGBUF_TYPE_MIXED : BIGBUF_TYPE_REAL, 1, 0);
        TDS_ResetBuffers();
        changed = true;
    }
    for (int i = 0; i < CFG_NUM_TDSCOPE_CHANNELS; ++i) {
        if (T_BigBuf* ring = Ring(i)) ring->Enabled.store(i < c.NrOfChannels ? 1 : 0);
    }
    // These three are shared by both channels and must be stored after the loop. Stored inside it,
    // the first channel would make the second look up to date.
    TdsAcq.AppliedRate = rate;
    TdsAcq.AppliedDecimation = c.Decimation;
    TdsAcq.AppliedComplex = vector;
    // There is one averager per point of the sweep, so a changed buffer length needs a new set.
    if (c.Averages < 2) {
        TDS_FreeAveragers();
    } else if (TdsAcq.AveragerCount != TDS_GetBufferLength()) {
        TDS_AllocAveragers(TDS_GetBufferLength());
    }
    // New sources or another trigger mode make the pending trigger time worthless, and the history
    // has to be collected again before arming.
    if (force || changed || c.TriggerMode != TdsAcq.AppliedTriggerMode) {
        TdsAcq.NextTriggerTime = 0.0L;
        TdsAcq.TriggerTimePending = 0;
        TdsAcq.AppliedTriggerMode = c.TriggerMode;
        if (c.TriggerMode != CFG_TDS_TRIGGER_OFF) TDS_SetTriggerState(TDS_TRIG_COLLECTING);
    }
    return changed;
}

void TDS_ValidateSources()
{
    T_TDScopeConfig& c = Cfg();
    // The second channel is repaired on its own first, which keeps a working first channel. If
    // either node is still not available afterwards, both go back to the default pair.
    if (!NodeAvailable(c.Channel[1].ConnectTo, TDS_COMPONENT_CHANNEL_2)) {
        c.Channel[1].ConnectTo = UConfig.ADC_Channels < 2 ? 3 : 2;  // L5, else R1
    }
    if (NodeAvailable(c.Channel[0].ConnectTo, TDS_COMPONENT_CHANNEL_1) &&
        NodeAvailable(c.Channel[1].ConnectTo, TDS_COMPONENT_CHANNEL_2)) {
        return;
    }
    c.Channel[0].ConnectTo = 1;  // L1
    c.Channel[1].ConnectTo = 2;  // R1
    // The default for the second channel needs a second ADC channel, so the configuration is
    // extended and the change announced.
    if (UConfig.ADC_Channels < 2) {
        UConfig.ADC_Channels = 2;
        ConfigChangeFlags |= CFG_CHANGE_ALL;
    }
}

// Gives both sweeps and the history the current length and starts them empty. The read index is
// kept, so reading goes on where it was.
void TDS_ResetBuffers()
{
    const int32_t n = TDS_GetBufferLength();
    TdsAcq.BufferLength = n;
    for (CPlotSampleArray* a : {&TdsAcq.Sweep[0], &TdsAcq.Sweep[1], &TdsAcq.History}) {
        if (n > 0) {
            a->Resize(TDS_PLOT_CHANNELS, n);
            a->Clear();
        } else {
            a->FreeArrays();
        }
    }
    // The later code tests this capacity before it touches the history; 0 switches the history
    // off.
    TdsAcq.HistoryCapacity = TdsAcq.History.Points();
    TdsAcq.HistoryFill = 0;
    TdsAcq.HistoryWriteIndex = 0;
    const int32_t averagers = Cfg().Averages >= 2 ? n : 0;
    if (TdsAcq.AveragerCount != averagers) {
        if (averagers > 0) {
            TDS_AllocAveragers(averagers);
        } else {
            TDS_FreeAveragers();
        }
    }
    TDS_ClearAverages();
    TdsAcq.PhaseAccu[0] = TdsAcq.PhaseAccu[1] = 0.0;
    TdsAcq.WriteIndex = 0;
    TdsAcq.SweepFill = 0;
}

// Frees the sweeps and the history; the averagers have their own function. The length of 0 makes
// the next TDS_Acquire allocate again as soon as a length above 0 is wanted.
void TDS_FreeBuffers()
{
    TdsAcq.FrontSweep = 0;
    TdsAcq.WriteIndex = 0;
    TdsAcq.SweepFill = 0;
    TdsAcq.Sweep[0].FreeArrays();
    TdsAcq.Sweep[1].FreeArrays();
    TdsAcq.History.FreeArrays();
    TdsAcq.HistoryCapacity = TdsAcq.HistoryFill = TdsAcq.HistoryWriteIndex = 0;
    TdsAcq.BufferLength = 0;
}

// Replaces the whole set. If the table cannot be allocated the count stays 0; if a single filter
// cannot, its entry stays null and AveragesPoint leaves that point unaveraged.
void TDS_AllocAveragers(int32_t count)
{
    TDS_FreeAveragers();
    if (count <= 0) return;
    count = std::min(count, TDS_MAX_BUFFER_LENGTH);
    auto** array = static_cast<CMovingAvrgFilter**>(
        UTL_NamedMalloc("TdsAvrg", static_cast<int32_t>(count * sizeof(CMovingAvrgFilter*))));
    if (array == nullptr) return;  // averaging stays off
    for (int32_t i = 0; i < count; ++i) {
        array[i] = new (std::nothrow) CMovingAvrgFilter();
        if (array[i] == nullptr) {
            DEBUG_BreakHook();
        } else {
            array[i]->SetLength(Cfg().Averages);  // so the per-sample path allocates nothing
        }
    }
    // Published with the count after the table is filled, so the two agree.
    TdsAcq.Averagers = array;
    TdsAcq.AveragerCount = count;
}

void TDS_FreeAveragers()
{
    if (TdsAcq.Averagers != nullptr) {
        // The filters come from new and the table from UTL_NamedMalloc, so each needs its own way
        // of being freed.
        for (int32_t i = 0; i < TdsAcq.AveragerCount; ++i) delete TdsAcq.Averagers[i];
        UTL_free(TdsAcq.Averagers);
    }
    TdsAcq.Averagers = nullptr;
    TdsAcq.AveragerCount = 0;
}

void TDS_ClearAverages()
{
    if (TdsAcq.Averagers == nullptr) return;
    const int32_t n = std::min(TdsAcq.AveragerCount, TDS_MAX_BUFFER_LENGTH);
    for (int32_t i = 0; i < n; ++i) {
        if (TdsAcq.Averagers[i] != nullptr) TdsAcq.Averagers[i]->Clear();
    }
}

// Reads what the rings offer in a limited number of passes and runs the samples through trigger
// and storage. True means that at least one sweep was completed; values left over wait for the
// next call.
bool TDS_Acquire()
{
    T_TDScopeConfig& c = Cfg();
    const int32_t inputs = TDS_GetInputCount();
    const int32_t n = TDS_GetBufferLength();
    // The wanted length follows plot width, scale and settings, so it is checked before any sample
    // is stored by index.
    if (n != TdsAcq.BufferLength) TDS_ResetBuffers();
    TdsAcq.PretriggerSamples = ClampToInt32(PretriggerCount(n, true));
    int32_t remaining = AvailableValues(inputs);
    // A reference of 0 or less is replaced by 100, which is full scale in the percent values made
    // by ProcessPass.
    if (c.Channel[0].ZeroDecibelValue <= 0.0) c.Channel[0].ZeroDecibelValue = 100.0;
    bool completed = false;
    for (int pass = 0; pass < TDS_READ_PASSES && remaining > 0; ++pass) {
        int request = std::min(remaining, TDS_READ_CHUNK);
        int got = 0;
        uint64_t index = TdsAcq.ReadIndex;
        T_ChunkInfo info{};
        for (int i = 0; i < inputs; ++i) {
            T_ChunkInfo ci{};
            // Each input starts at the same index, and the shared read index moves on after all
            // were read. So value k belongs to the same moment in both inputs.
            index = TdsAcq.ReadIndex;
            got = BIGBUF_ReadSamples(Ring(i), 0, request, &index, &ci, g_Values[i]);
            if (i == 0) info = ci;
            // A short read lowers the request for the next input, so got ends as the smallest
            // count and both inputs hold that many values.
            if (got < request) request = std::max(got, 0);
        }
        if (got <= 0) {
            T_BigBufStatus s{};
            // Nothing could be read. If the read index has meanwhile fallen out of reach, it
            // continues at the writer's position; with external triggering it is left for
            // AvailableValues to repair.
            if (c.TriggerSource != CFG_TDS_SOURCE_EXTERNAL && BIGBUF_GetStatus(Ring(inputs - 1), &s) != 0 &&
                OutOfReach(TdsAcq.ReadIndex, s)) {
                TdsAcq.ReadIndex = s.WriteCounter;
            }
            break;
        }
        TdsAcq.ReadIndex = index;
        remaining -= got;
        // Values are taken from the rings even when the buffer length is 0; they are then dropped.
        if (n > 0 && ProcessPass(inputs, got, info, n)) completed = true;
    }
    return completed;
}

namespace {

// The index is checked against the number of averagers, not the sweep length, since the two can
// differ after a failed allocation.
bool AveragesPoint(int32_t index)
{
    return Cfg().Averages >= 2 && index >= 0 && index < TdsAcq.AveragerCount && TdsAcq.Averagers != nullptr &&
           TdsAcq.Averagers[index] != nullptr;
}

// Needs a reference above 0, so the division in TDS_StorePoint cannot be by zero.
bool ShowsDecibels(const T_TDScopeChannelConfig& ch) { return ch.LogScale != 0 && ch.ZeroDecibelValue > 0.0; }

// Whether a stored point differs from the sample: averaged, or a channel shown in dB.
bool StoreChangesSample(int32_t inputs, int32_t index)
{
    if (AveragesPoint(index)) return true;
    for (int i = 0; i < inputs && i < CFG_NUM_TDSCOPE_CHANNELS; ++i) {
        if (ShowsDecibels(Cfg().Channel[i])) return true;
    }
    return false;
}

}  // namespace

void TDS_StorePoint(int32_t inputs, const T_PlotSample* sample, int32_t index)
{
    // Most points go into the sweep as they are: the copy into the scratch sample is only made
    // when it is changed, as it cost more than the rest of storing a point.
    if (!StoreChangesSample(inputs, index)) {
        TdsAcq.Sweep[BackSweep()].PutSample(sample, index, TDS_PLOT_CHANNELS);
        return;
    }
    const T_TDScopeConfig& c = Cfg();
    T_PlotSample* s = &g_StoreScratch;
    s->dblTime = sample->dblTime;
    std::memcpy(s->Channels, sample->Channels, sizeof(T_PlotChannelSample) * TDS_PLOT_CHANNELS);
    if (AveragesPoint(index)) {
        // The filter belongs to the position in the sweep, so the same point of successive sweeps
        // is averaged. This affects plot channel 0 only and comes before the logarithm, so linear
        // values are averaged, not decibels.
        const double v = TdsAcq.Averagers[index]->ProcessSample(s->Channels[0].dblAvg, c.Averages);
        SetChannel(s, 0, v);
    }
    for (int i = 0; i < inputs && i < CFG_NUM_TDSCOPE_CHANNELS; ++i) {
        const T_TDScopeChannelConfig& ch = c.Channel[i];
        if (!ShowsDecibels(ch)) continue;
        // In the vector modes the magnitude is converted and the phase in the channel after it
        // stays in degrees.
        const int channel = IsVectorMode(c.Mode) ? 2 * i : i;
        const double r = std::fabs(s->Channels[channel].dblAvg / ch.ZeroDecibelValue);
        // A value of 10 with reference 100 gives -20 dB. The floor of -200 is the value of the
        // formula at 1e-10, so there is no step, and zero does not reach the logarithm.
        SetChannel(s, channel, r > 1e-10 ? 20.0 * std::log10(r) : -200.0);
    }
    TdsAcq.Sweep[BackSweep()].PutSample(s, index, TDS_PLOT_CHANNELS);
}

void TDS_AppendHistory(const T_PlotSample* sample)
{
    if (TdsAcq.HistoryCapacity <= 0) return;
    TdsAcq.History.PutSample(sample, TdsAcq.HistoryWriteIndex, TDS_PLOT_CHANNELS);
    ++TdsAcq.HistoryWriteIndex;
    if (TdsAcq.HistoryFill < TdsAcq.HistoryWriteIndex) TdsAcq.HistoryFill = TdsAcq.HistoryWriteIndex;
    // The write index wraps at once, so it is a valid position for the next sample and for
    // TDS_CopyPretrigger.
    if (TdsAcq.HistoryWriteIndex >= TdsAcq.HistoryCapacity) TdsAcq.HistoryWriteIndex = 0;
}

void TDS_CopyPretrigger()
{
    const int32_t n = TDS_GetBufferLength();
    const double rate = CalibratedRateOfChannel1();
    // Without buffers or a known rate nothing is copied, since the pre-trigger time could not be
    // given.
    if (n <= 0 || TdsAcq.HistoryCapacity <= 0 || !(rate > 0.0)) return;
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(PretriggerCount(n, false), TdsAcq.HistoryFill));
    // Starts count samples behind the write position: with capacity 1000, write index 100 and
    // count 250 that is -150 + 1000 = 850, and the copy runs over 850 to 999 and then 0 to 99.
    int32_t index = TdsAcq.HistoryWriteIndex - count;
    if (index < 0) index += TdsAcq.HistoryCapacity;
    const int32_t inputs = TDS_GetInputCount();
    for (int32_t j = 0; j < count; ++j, ++index) {
        if (index >= TdsAcq.HistoryFill) index = 0;
        PLOT_ClearSample(&g_HistoryScratch);
        TdsAcq.History.GetSample(&g_HistoryScratch, index, TDS_PLOT_CHANNELS);
        g_HistoryScratch.dblTime = TdsAcq.History.PointTime(index);
        // The history holds raw samples, so averaging and decibels are applied here, with the
        // index in the sweep.
        TDS_StorePoint(inputs, &g_HistoryScratch, j);
    }
    // The trigger sample is stored next, right behind the copied part.
    TdsAcq.WriteIndex = TdsAcq.SweepFill = count;
    // Kept per sweep, so the value stays with its buffer when the two change places: 250 samples
    // at 1000 per second are 0.25 s.
    TdsAcq.PretriggerTime[BackSweep()] = count / rate;
    TdsAcq.HistoryFill = 0;
}

// Angle from 0 up to, but not including, a full turn in radians. Points on the axes are handled
// first, which avoids dividing by zero; the zero vector gives 0.
double TDS_PhaseAngle(double i, double q)
{
    if (q == 0.0) return i >= 0.0 ? 0.0 : kPi;
    if (i == 0.0) return q > 0.0 ? kPi / 2 : 3 * kPi / 2;
    // The arctangent covers the right half only, so half a turn is added on the left and a full
    // turn at the lower right: (-1, 1) gives -pi/4 + pi = 3 pi/4.
    double a = std::atan(q / i);
    if (i < 0.0) {
        a += kPi;
    } else if (q < 0.0) {
        a += 2 * kPi;
    }
    return a;
}

double TDS_UnwrapPhase(double phase, double* accumulator, double range)
{
    // One fmod instead of adding 360 in a loop, so no input value can keep it turning.
    if (phase < 0.0) phase = FmodBy360(phase) + 360.0;
    // Takes the shorter way round: with the accumulator at 350 and a phase of 10 the difference
    // 340 becomes -20, and the accumulator goes on to 370 instead of dropping back.
    double d = FmodBy360(*accumulator) - phase;
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    *accumulator -= d;
    // Whole turns are taken off or added, which bounds the accumulator without changing the angle.
    if (*accumulator > 36000.0) *accumulator -= 360.0;
    if (*accumulator < 0.0) *accumulator += 360.0;
    // Folds into a window centred on 0: an accumulator of 370 in a range of 720 gives 10. A range
    // of 0 or less returns the accumulator itself.
    return range > 0.0 ? std::fmod(*accumulator, range) - range / 2 : *accumulator;
}

// TDS_TimerTick compares this value to notice changed settings. The fields are added one by one,
// so padding bytes with chance contents stay out. A new setting that needs a rebuild must be added
// here, or changing it has no effect until something else changes.
int32_t TDS_SettingsChecksum(const T_TDScopeConfig* c, int32_t nodeRate)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(512);
    auto add = [&bytes](const auto& field) { SerializeInto(&bytes, &field, sizeof(field)); };
    add(c->Active), add(c->NrOfChannels), add(c->Mode), add(c->DebugMode), add(c->AutoRanging);
    add(c->Decimation), add(c->Averages), add(c->UseMovingAverage), add(c->PeakDetect);
    add(c->Persistance), add(c->SlowFadeImage), add(c->HorzScalePercent), add(c->DispBufSamples);
    add(c->DispZoomedStart), add(c->TriggerMode), add(c->TriggerSlope), add(c->TriggerSource);
    add(c->TriggerCoupling), add(c->PretriggerPercent), add(c->TriggerLevel), add(c->TriggerSyncTime);
    add(c->DispPhaseRange);
    for (const T_TDScopeChannelConfig& ch : c->Channel) {
        add(ch.ShowWhat), add(ch.DisplayStyle), add(ch.PenColor), add(ch.PhzColor), add(ch.ConnectTo);
        add(ch.RefFrequency), add(ch.AmplMin), add(ch.AmplMax), add(ch.LogScale);
        add(ch.ZeroDecibelValue), add(ch.UseFOCalib);
    }
    add(c->BkgndColor), add(c->ScaleColor), add(c->LabelColor), add(c->GridColor), add(c->GridVisible);
    add(nodeRate);
    return UTL_CRC16(bytes.data(), bytes.size());
}

// The periodic entry point: follows switching on and off, applies changed settings and then
// acquires. Redraw, rebuild and control updates are left as requests in TdsAcq.
void TDS_TimerTick(double autoRangeMin[2], double autoRangeMax[2])
{
    T_TDScopeConfig& c = Cfg();
    if (c.Active == 0) {
        // The rings are switched off once, at the change to inactive; later inactive ticks leave
        // them alone.
        if (TdsAcq.LastActive != 0) {
            for (int i = 0; i < CFG_NUM_TDSCOPE_CHANNELS; ++i) {
                if (T_BigBuf* ring = Ring(i)) ring->Enabled.store(0);
            }
            TdsAcq.DisplayState = TDS_DISP_STOPPED;
        }
        TdsAcq.LastActive = 0;
        return;
    }
    if (TdsAcq.LastActive != 1) {
        TdsAcq.LastCrc = -1;
        // Forced, because the rings were disabled while the scope was off and may have been
        // configured for other settings.
        TDS_UpdateSources(true);
        TdsAcq.LastActive = 1;
    }
    // Comes before the checksum, so limits moved here are covered by the comparison in the same
    // tick.
    if (c.AutoRanging != 0 && autoRangeMin != nullptr && autoRangeMax != nullptr) {
        FollowAutoRange(autoRangeMin, autoRangeMax);
    }
    const double rate = TDS_Hooks.NodeSampleRate ? TDS_Hooks.NodeSampleRate(c.Channel[0].ConnectTo) : 0.0;
    // The rate is limited before the cast, since a value outside 32 bits would be undefined. It
    // enters the checksum so that a new rate counts as a change.
    const int32_t crc = TDS_SettingsChecksum(&c, static_cast<int32_t>(std::clamp(std::round(rate), -2e9, 2e9)));
    if (crc != TdsAcq.LastCrc) {
        TdsAcq.LastCrc = crc;
        TDS_UpdateSources(false);
        TdsAcq.RebuildRequest = 1;
        // Automatic ranging changes the limits, and with them the checksum, again and again; the
        // controls are not refreshed for that.
        if (c.AutoRanging == 0) TdsAcq.ControlsRequest = 1;
    }
    if (TDS_Acquire()) TdsAcq.RedrawRequest = 1;
}
