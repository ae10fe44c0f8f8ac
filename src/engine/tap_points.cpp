// What happens at a tap point, the calibrator feed, the universal trigger, the VOX switch, the
// node timing check and the component-state publication.
#include "engine/tap_points.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "config/digimode_settings.h"
#include "config/machine_config.h"
#include "config/recorder_settings.h"
#include "config/user_config.h"
#include "devices/serial_ports.h"
#include "digimodes/digimode_channels.h"
#include "dsp/frequency_counter.h"
#include "dsp/phase_ampl_meter.h"
#include "dsp/sample_ring.h"
#include "engine/circuit_nodes.h"
#include "engine/engine_hooks.h"
#include "engine/recorder.h"
#include "engine/sound_module.h"
#include "engine/trigger_times.h"
#include "platform/clock.h"
#include "util/error_history.h"

// Work copy that the feeds fill during a pass through SOUND_SetPrivateComponentState.
// SOUND_PublishComponentStates copies it to the atomic array below, and SOUND_GetComponentState
// reads only that array, so a reader sees the states as last published and not those still being
// gathered.
int32_t SOUND_PrivateComponentStates[SOUND_NUM_COMPONENTS] = {};
std::atomic<int32_t> SOUND_PublishedComponentStates[SOUND_NUM_PUBLISHED] = {};
T_SeqLocked<T_ChunkInfo> SOUND_NodeChunkInfo[SOUND_NUM_NODE_INFO_SLOTS];
T_MonitorSnapshot SOUND_InputMonitor;
T_MonitorSnapshot SOUND_OutputMonitor;
T_PeriodicPatternRemover SOUND_PulseRemover;
std::atomic<float> SOUND_TriggerMinPercent{0.0f};
std::atomic<float> SOUND_TriggerMaxPercent{0.0f};
char SOUND_RecorderSourceText[16] = "";
std::atomic<int32_t> SOUND_RecorderLowSpaceWarning{0};
T_SeqLocked<T_SoundAudioTime> SOUND_AudioTime;

namespace {

// Component ids written here.
constexpr int kAnalyser1 = 50;
constexpr int kAnalyser2 = 51;
constexpr int kScope1 = 52;
constexpr int kScope2 = 53;
constexpr int kDigimodeDemodulator = 48;
constexpr int kWaveFileOutput = 46;
constexpr int kSrCalibrator = 220;
constexpr int kFoCalibrator = 221;
constexpr int kUniversalTrigger = 222;
constexpr int kVox = 235;
constexpr int kCounter = 240;

// Universal trigger latches and VOX state (sound thread only).
int32_t s_aboveLatch = 0;
int32_t s_belowLatch = 0;
int32_t s_voxTransmitting = 0;
// Seconds for which the VOX still holds. Like the latches it lives on from chunk to chunk, so a
// hold or a half-finished trigger crossing may span a chunk border.
double s_voxHold = 0.0;
// The offset last put into the oscillator frequencies of the rings; SOUND_FeedCalibrators touches
// them only when the new offset differs from it.
double s_lastFoOffset = 0.0;

// Node timing slots 0..21.
struct T_NodeTiming {
    // Rate of the slot's previous chunk; 0 after a reset, which no real rate matches, so the next
    // chunk is not compared.
    double SampleRate;
    // Unix time at which the slot's next chunk should begin; 0 means that there is no prediction
    // yet.
    long double ExpectedTime;
    std::atomic<int32_t> Breaks;
};
// Slot 0 stands for "not checked": TimingSlot returns it for every node but L1 to L5, and
// SOUND_CheckNodeTiming leaves on it.
T_NodeTiming s_timing[22];
// The chunk time (Unix seconds) of the last break in any slot; 0 for none.
std::atomic<double> s_lastBreakTime{0.0};
// Only chunks with a calibrated rate and a synchronised date and time are checked for breaks.
constexpr uint32_t kTimedExactly = CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_SAMPLE_RATE_OK |
                                   CHUNK_INFO_VALID_DATE | CHUNK_INFO_TIME_OK;

int TimingSlot(int node)
{
    switch (node) {
        case NODE_L1: return 1;
        case NODE_L2: return 2;
        case NODE_L3: return 3;
        case NODE_L4: return 4;
        case NODE_L5: return 5;
        default: return 0;
    }
}

// The component that publishes the result of an FFT-input ring, or -1.
int RingComponent(int index)
{
    switch (index) {
        case 0: return kAnalyser1;
        case 4: return kAnalyser2;
        case 5: return kScope1;
        case 6: return kScope2;
        default: return -1;
    }
}

// Offers the chunk to every enabled ring. A ring takes it as its first part, its second part or
// both, depending on which of its two source nodes match; if both do, the result of the second
// write is the one reported.
void FeedRings(int node, const float* samples, const T_ChunkInfo* ci)
{
    const int n = ci->NrOfSamplePoints;
    for (int i = 0; i < BIGBUF_COUNT; ++i) {
        T_BigBuf* ring = BigBuffers[i].load();
        T_BigBufRouting routing{};
        if (ring == nullptr || BIGBUF_GetRouting(ring, &routing) != 1 || routing.Enabled != 1) continue;
        int result = -1;
        if (SOUND_SourceMatchesNode(routing.SourceNode1, node)) {
            // The lock is taken for each write and not for the whole loop, so another thread that
            // needs it waits for one ring at most.
            SOUND_EnterCriticalSection();
            const int written = BIGBUF_WriteSamples(ring, BIGBUF_PART_FIRST, samples, n, ci);
            SOUND_LeaveCriticalSection();
            result = written == 1 ? COMPONENT_ACTIVE : COMPONENT_ERROR;
        }
        // The second source counts only for I/Q rings; for other sample types SourceNode2 may hold
        // anything without effect.
        if (routing.SampleType == BIGBUF_TYPE_IQ && SOUND_SourceMatchesNode(routing.SourceNode2, node)) {
            BIGBUF_SetInputSampleRate(ring, ci->PrecSamplingRate);
            SOUND_EnterCriticalSection();
            const int written = BIGBUF_WriteSamples(ring, BIGBUF_PART_SECOND, samples, n, ci);
            SOUND_LeaveCriticalSection();
            result = written == 1 ? COMPONENT_ACTIVE : COMPONENT_ERROR;
        }
        if (result == COMPONENT_ERROR) DEBUG_BreakHook();
        // A result of -1 means that the ring did not take this node, so the state another node has
        // set in this pass stays. Rings without a component of their own report nothing.
        if (result >= 0 && RingComponent(i) >= 0) SOUND_SetPrivateComponentState(RingComponent(i), result);
    }
}

void FeedDecoders(int node, const float* samples, const float* partner, const T_ChunkInfo* ci)
{
    const T_SoundSettings& s = SOUND_Settings();
    for (int ch = 0; ch < CFG_NUM_DIGIMODE_CHANNELS; ++ch) {
        if (!SOUND_SourceMatchesNode(s.Digimode[ch].DemodSource1, node)) continue;
        if (s.Digimode[ch].Active > 0) {
            SOUND_SetPrivateComponentState(kDigimodeDemodulator, COMPONENT_ACTIVE);
            DIGIMODE_ProcessRxBlock(ch, samples, partner, ci);
        }
    }
    // This decoder has no source setting of its own: it listens where digimode channel 0 does,
    // even while that channel is inactive.
    if (SOUND_SourceMatchesNode(s.Digimode[0].DemodSource1, node) && s.DCF77Active > 0 &&
        ci->PrecSamplingRate > 10.0) {
        DCF77_ProcessSamples(samples, ci);
    }
}

void FeedMeters(int node, const float* samples, const float* partner, const T_ChunkInfo* ci)
{
    const T_SoundSettings& s = SOUND_Settings();
    if (SOUND_SourceMatchesNode(s.Trigger.TrigSource, node)) {
        SOUND_SetPrivateComponentState(kUniversalTrigger, SOUND_DetectTrigger(samples, ci));
    }
    if (SOUND_SourceMatchesNode(s.CounterSource, node)) {
        SOUND_SetPrivateComponentState(kCounter, COUNTER_ProcessSamples(&SOUND_Counter, samples, partner, ci));
    }
    for (T_PhaseAmplMeter& meter : SOUND_PhaseAmplMeters) {
        if (!SOUND_SourceMatchesNode(meter.SourceWord, node)) continue;
        // The partner goes along only if the meter's source word asks for the stereo pair;
        // otherwise null tells the meter that it has a single channel.
        PAM_ProcessSamples(&meter, samples,
                           (meter.SourceWord & NODE_STEREO_PAIR) != 0 ? partner : nullptr, ci);
    }
    if (SOUND_SourceMatchesNode(s.VoxSource, node)) {
        // SOUND_RunVox returns 1 (idle), 2 (transmitting) or 3 (no usable sample rate), and the
        // number is stored directly as the component's state.
        SOUND_SetPrivateComponentState(kVox, SOUND_RunVox(samples, ci->NrOfSamplePoints, ci));
    }
}

// Serves a one-shot request: whoever wants samples sets Request to 1, the first tap point that
// carries the wanted node fills the record, and Request goes back to 0. If the wanted node is the
// partner, its samples are taken from the same call, with its own chunk info where there is one.
void TakeSnapshot(T_MonitorSnapshot& snapshot, int source, int node, const float* samples,
                  int partnerNode, const float* partner, const T_ChunkInfo* ci,
                  const T_ChunkInfo* partnerCi)
{
    if (snapshot.Request.load() != 1) return;
    const float* from = nullptr;
    const T_ChunkInfo* info = nullptr;
    if (source == node) {
        from = samples;
        info = ci;
    } else if (source == partnerNode && partnerNode != NODE_NONE && partner != nullptr) {
        from = partner;
        info = partnerCi != nullptr ? partnerCi : ci;
    } else {
        return;
    }
    // At most 1024 samples are copied, from the start of the chunk; Count tells how many are
    // valid, as a shorter chunk leaves older values behind them.
    const int n = std::min(info->NrOfSamplePoints, 1024);
    snapshot.ValueRange = static_cast<float>(info->SampleValueRange);
    snapshot.SampleRate = static_cast<float>(info->PrecSamplingRate);
    for (int i = 0; i < n; ++i) snapshot.Samples[i] = from != nullptr ? from[i] : 0.0f;
    snapshot.Count = std::max(n, 0);
    // Must stay the last store: a reader that sees 0 here may rely on the samples, range and rate
    // written before it.
    snapshot.Request.store(0);
}

// Enters the chunk into the wave save buffer if this is the recorder's node. Only the low byte of
// the source word names the node, so its other bits are masked off before the comparison.
void FeedRecorder(int node, const float* samples, const float* partner, const T_ChunkInfo* ci)
{
    if (!SOUND_IsWaveSaveBufferActive() || (SOUND_GetRecorderSourceNode() & 0xFF) != node) return;
    const int n = ci->NrOfSamplePoints;
    SOUND_EnterCriticalSection();
    // The buffer counts its free space in decimated samples; times the ratio it becomes input
    // samples, comparable with n. For example, 1000 free places at a ratio of 4 take 4000 input
    // samples.
    const long freeSpace = static_cast<long>(SOUND_WaveSaveBuffer.GetFreeSpace(SOUND_RecorderReadIndex)) *
                           SOUND_WaveSaveBuffer.GetDecimationRatio();
    // Space is low when fewer than two chunks of this size fit: with n = 2048 that is below 4096
    // samples. This only warns; the chunk is still entered below.
    if (2L * n > freeSpace) {
        const bool recording = (SOUND_Settings().RecorderFlags & CFG_RECORDER_TRIGGERED) != 0 &&
                               (SOUND_RecorderState == 3 || SOUND_RecorderState == 4);
        // The flag limits the message to one for each low-space spell. It is cleared as soon as
        // two chunks fit again, which arms the next message.
        if (SOUND_RecorderLowSpaceWarning.load() == 0 && recording) {
            char text[256];
            snprintf(text, sizeof text,
                     "Low space in wave/stream output buffer (%ld samples free, %ld samples occupied, RecState=%s)",
                     freeSpace, static_cast<long>(SOUND_WaveSaveBuffer.GetNumSamplesAvailable(SOUND_RecorderReadIndex)),
                     SOUND_RecorderStateName(SOUND_RecorderState));
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "%s", text);
            SOUND_LogStreamOutput(text);
            SOUND_RecorderLowSpaceWarning.store(1);
        }
    } else {
        SOUND_RecorderLowSpaceWarning.store(0);
    }
    if (SOUND_WaveSaveBuffer.EnterSamples(samples, partner, SOUND_WaveSaveSampleType.load(), ci) != 0) {
        SOUND_SetPrivateComponentState(kWaveFileOutput, COMPONENT_ACTIVE);
        snprintf(SOUND_RecorderSourceText, sizeof SOUND_RecorderSourceText, "%s",
                 SOUND_GetNodeShortName(SOUND_GetRecorderSourceNode()));
    } else {
        SOUND_SetPrivateComponentState(kWaveFileOutput, COMPONENT_ERROR);
        snprintf(SOUND_RecorderSourceText, sizeof SOUND_RecorderSourceText, "(ERROR)");
        char text[128];
        snprintf(text, sizeof text, "Failed to enter samples in wave/stream output buffer (%ld samples)",
                 static_cast<long>(SOUND_WaveSaveBuffer.GetCapacity()));
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "%s", text);
        SOUND_LogStreamOutput(text);
        DEBUG_BreakHook();
    }
    SOUND_LeaveCriticalSection();
}


// The position code under which the first FFT filter's plug-in sees a left-channel tap point
// (L1 .. L5 as 11 .. 15); 0 for the other nodes, which it does not see.
int PluginTapCode(int node)
{
    switch (node) {
        case NODE_L1: return 11;
        case NODE_L2: return 12;
        case NODE_L3: return 13;
        case NODE_L4: return 14;
        case NODE_L5: return 15;
        default: return 0;
    }
}
}  // namespace

// Ids outside the table are ignored, so callers need not check them. The last call for a component
// before the publication wins.
void SOUND_SetPrivateComponentState(int component, int32_t state)
{
    if (component >= 0 && component < SOUND_NUM_COMPONENTS) SOUND_PrivateComponentStates[component] = state;
}

void SOUND_PublishComponentStates()
{
    // Each state falls back to passive once it is published, so a component that nothing feeds in
    // the next pass shows as passive without having to report it. Entry 20 is exempt and keeps its
    // value until it is set again.
    for (int i = 0; i < SOUND_NUM_COMPONENTS; ++i) {
        SOUND_PublishedComponentStates[i].store(SOUND_PrivateComponentStates[i], std::memory_order_relaxed);
        if (i != 20) SOUND_PrivateComponentStates[i] = COMPONENT_PASSIVE;
    }
}

int32_t SOUND_GetComponentState(int index)
{
    if (index < 0 || index >= SOUND_NUM_PUBLISHED) return COMPONENT_UNKNOWN;
    return SOUND_PublishedComponentStates[index].load(std::memory_order_relaxed);
}

// Keeps the node's latest chunk info for readers on other threads. A node without a slot in the
// diagram and a null info are silently skipped.
void SOUND_StoreNodeChunkInfo(int node, const T_ChunkInfo* chunkInfo)
{
    const int slot = SOUND_NodeToDiagramIndex(node);
    if (slot >= 0 && slot < SOUND_NUM_NODE_INFO_SLOTS && chunkInfo != nullptr) {
        SOUND_NodeChunkInfo[slot].Write(*chunkInfo);
    }
}

// Hands one node's chunk to all its consumers. Rings, decoders, meters and the recorder match
// their source against node alone and use the partner only as a second channel; just the two
// monitors also look at partnerNode.
void SOUND_ProcessTapPoint(int node, const float* samples, int partnerNode,
                           const float* partnerSamples, const T_ChunkInfo* chunkInfo,
                           const T_ChunkInfo* partnerChunkInfo)
{
    if (chunkInfo == nullptr || samples == nullptr) return;
    SOUND_CheckNodeTiming(node, chunkInfo);
    if (const int code = PluginTapCode(node); code != 0) {
        SOUND_FftFilters[0].CallPluginTimeDomain2(code, samples, partnerSamples, chunkInfo);
    }
    // The clock is read anew before each group, so that jobs 8, 9 and 10 get the time of the
    // rings, the decoders and the meters separately. The monitors and the recorder are not in
    // these times.
    double t0 = SOUND_JobClock();
    FeedRings(node, samples, chunkInfo);
    SOUND_AddJobTime(8, t0);
    t0 = SOUND_JobClock();
    FeedDecoders(node, samples, partnerSamples, chunkInfo);
    SOUND_AddJobTime(9, t0);
    t0 = SOUND_JobClock();
    FeedMeters(node, samples, partnerSamples, chunkInfo);
    SOUND_AddJobTime(10, t0);
    const T_SoundSettings& s = SOUND_Settings();
    TakeSnapshot(SOUND_InputMonitor, s.InputMonitorSource, node, samples, partnerNode,
                 partnerSamples, chunkInfo, partnerChunkInfo);
    TakeSnapshot(SOUND_OutputMonitor, s.OutputMonitorSource, node, samples, partnerNode,
                 partnerSamples, chunkInfo, partnerChunkInfo);
    FeedRecorder(node, samples, partnerSamples, chunkInfo);
}

// Runs the sample rate calibrator and then the frequency offset calibrator on a pair of nodes.
// Unlike a tap point this may change its input: pulse removal and the test pulse alter the samples
// in place, and the chunk info's flags are updated for the stages that follow.
void SOUND_FeedCalibrators(int leftNode, float* left, int rightNode, float* right, T_ChunkInfo* ci)
{
    if (ci == nullptr) return;
    const int n = ci->NrOfSamplePoints;
    // NODE_NONE is ruled out first, as otherwise a calibrator that is not connected would match a
    // missing right channel.
    auto isOneOf = [&](int node) { return node != NODE_NONE && (node == leftNode || node == rightNode); };
    const T_SoundSettings& s = SOUND_Settings();

    int srNode = s.SrCalConnectTo & 0xFF;
    // With input resampling on, a calibrator connected to L1 or R1 is served at L0 or R0 instead,
    // so the call for the L1/R1 pair no longer matches it.
    if (s.ResampleInputMode > 0) {
        if (srNode == NODE_L1) srNode = NODE_L0;
        if (srNode == NODE_R1) srNode = NODE_R0;
    }
    if (isOneOf(srNode)) {
        float* own = (srNode == leftNode || right == nullptr) ? left : right;
        // The calibrator must come before the pulse remover below, which works on the same samples
        // and would take away the pulse it measures.
        if (s.SrCalEnabled != 0) {
            SRCalibrator.PulseDetector.NmeaLate = s.NMEA_late;
            SRCalibrator.PulseDetector.AlternativeAlgorithm = s.AlternativeAlgorithm;
            FREQCAL_ProcessSamples(&SRCalibrator, own, (s.SrCalConnectTo & NODE_STEREO_PAIR) != 0 ? right : nullptr, ci);
        }
        if (s.SubtractPulseFromInput != 0) {
            // The reference is given as a frequency: its period is the remover's (1 s for a
            // pulse per second). A period that needs more bins than fit leaves the remover
            // invalid and the samples as they are; it is tried again on the next chunk.
            const double rate = ci->PrecSamplingRate;
            const double period = 1.0 / s.SrCalRefFrequency;
            const double removerRate = SOUND_PulseRemover.SampleRate.load(std::memory_order_relaxed);
            // The remover is set up again when its period changes or the rate leaves a band of 10
            // % around its own; smaller drifts of the calibrated rate do not restart it. At 48000
            // S/s a remover set up for 43200 to 52800 S/s is kept.
            if (!PPRMV_IsValid(&SOUND_PulseRemover) || SOUND_PulseRemover.Period.load() != period ||
                removerRate < 0.9 * rate || removerRate > 1.1 * rate) {
                PPRMV_Init(&SOUND_PulseRemover, rate, period);
            }
            PPRMV_ProcessSamples(&SOUND_PulseRemover, own, ci);
        }
        SOUND_SetPrivateComponentState(kSrCalibrator, SRCalibrator.Status);
        // Puts a full-scale sample where the next full second falls, if that lies within this
        // chunk. A chunk that starts 0.9375 s into a second at 48000 S/s gets it at sample 0.0625
        // * 48000 = 3000, provided it is longer than that.
        if (s.TestPulseOutput != 0 && ci->PrecSamplingRate > 0.0) {
            const long double t = ci->UnixTime;
            const double frac = static_cast<double>(t - std::floor(t));
            const int i = static_cast<int>((1.0 - frac) * ci->PrecSamplingRate);
            if (i >= 0 && i < n) {
                left[i] = static_cast<float>(ci->SampleValueRange);
                if (right != nullptr) right[i] = static_cast<float>(ci->SampleValueRange);
            }
        }
        if (s.PhasesLockedToGPS != 0 && (ci->ValidityFlags & CHUNK_INFO_VALID_DATE) != 0) {
            ci->InfoFlags |= CHUNK_INFO_PHASES_LOCKED;
        } else {
            // Cleared explicitly, so that a flag already present in the chunk info does not
            // outlive the setting or the valid date.
            ci->InfoFlags &= ~CHUNK_INFO_PHASES_LOCKED;
        }
        // Overrides the status stored above, which is a leftover while the calibrator is off, and
        // marks the chunk as having no rate calibrator.
        if (s.SrCalEnabled == 0) {
            SOUND_SetPrivateComponentState(kSrCalibrator, COMPONENT_PASSIVE);
            ci->ValidityFlags |= CHUNK_INFO_NO_RATE_CALIBRATOR;
        }
    }

    const int foNode = s.FoCalConnectTo & 0xFF;
    if (!isOneOf(foNode)) return;
    if (s.FoCalEnabled == 0) {
        SOUND_SetPrivateComponentState(kFoCalibrator, COMPONENT_PASSIVE);
        return;
    }
    // A requested re-init is carried out here, between two chunks, so the calibrator's set-up does
    // not change while it works on samples.
    if (FOCalibrator.ReinitRequest != 0) {
        FOCalibrator.ReinitRequest = 0;
        FREQCAL_Init(&FOCalibrator, 0, 0, s.CalibratedInputRate, s.FoCalRefFrequency, 0.0, 0.0,
                     s.FoCalBandwidth, s.UpdateCycle, s.MaxOffset_ppm, s.FoCalMinRefAmpl, s.FoCalAverages, 0);
    }
    float* own = (foNode == leftNode || right == nullptr) ? left : right;
    FREQCAL_ProcessSamples(&FOCalibrator, own, (s.FoCalConnectTo & NODE_STEREO_PAIR) != 0 ? right : nullptr, ci);
    SOUND_SetPrivateComponentState(kFoCalibrator, FOCalibrator.Status);
    const double offset = FOCalibrator.AverageOffset;
    // While the offset stands still the oscillators are left alone. A changed offset is added to
    // the configured frequency and not to the current one, so corrections do not pile up: 1000 Hz
    // with an offset of 0.02 Hz gives 1000.02 Hz each time.
    if (offset == s_lastFoOffset) return;
    s_lastFoOffset = offset;
    const T_SoundAnalyserSettings& a = s.Analyser[0];
    T_BigBuf* b0 = BigBuffers[0].load();
    T_BigBuf* b1 = BigBuffers[1].load();
    // Both rings must exist, so the analyser's two channels are shifted together or not at all.
    if (a.ApplyFOCalib != 0 && b0 != nullptr && b1 != nullptr) {
        b0->NcoFrequency = a.Channel[0].CenterFrequency + offset;
        b1->NcoFrequency = a.Channel[1].CenterFrequency + offset;
    }
    for (int c = 0; c < 2; ++c) {
        T_BigBuf* ring = BigBuffers[5 + c].load();
        if (s.TDScopeChannel[c].UseFOCalib != 0 && ring != nullptr) {
            ring->NcoFrequency = s.TDScopeChannel[c].RefFrequency + offset;
        }
    }
}

// Searches the chunk for crossings of a band around the trigger level and records the time of
// each. Level and hysteresis are percentages of the value range, with the hysteresis as the full
// width of the band: level 10 and hysteresis 4 at a range of 32768 give 2621.44 and 3932.16.
int SOUND_DetectTrigger(const float* x, const T_ChunkInfo* ci)
{
    const double v = ci->SampleValueRange;
    const double fs = ci->PrecSamplingRate;
    const int n = ci->NrOfSamplePoints;
    const T_TriggerConfig& trigger = SOUND_Settings().Trigger;
    const double lower = (trigger.TrigLevel - trigger.TrigHysteresis / 2) * v * 0.01;
    const double upper = (trigger.TrigLevel + trigger.TrigHysteresis / 2) * v * 0.01;
    // The extremes are published before the rate is checked, so they stay current even when no
    // trigger can be timed. An empty chunk must be kept out, as there is no element to point to.
    if (n > 0 && v > 0.0) {
        const auto [lo, hi] = std::minmax_element(x, x + n);
        SOUND_TriggerMinPercent.store(static_cast<float>(100.0 * *lo / v));
        SOUND_TriggerMaxPercent.store(static_cast<float>(100.0 * *hi / v));
    }
    if (fs <= 0.0) {
        DEBUG_BreakHook();
        return COMPONENT_ERROR;
    }
    const long double t = ci->UnixTime;
    // Warning means that the latest trigger is more than 2 s older than this chunk; a trigger
    // found below turns it into active.
    int result = (t > SOUND_GetLatestTriggerTime() + 2.0L) ? COMPONENT_WARNING : COMPONENT_ACTIVE;
    const int polarity = trigger.TrigPolarity;
    if (polarity < -1 || polarity > 1) return COMPONENT_ERROR;
    for (int j = 0; j < n; ++j) {
        bool fire = false;
        if (polarity == -1) {
            // Falling edge: the signal must have been above the upper limit before reaching the
            // lower one counts. Noise inside the band therefore cannot fire twice.
            if (x[j] > upper) s_aboveLatch = 1;
            if (s_aboveLatch != 0 && x[j] <= lower) {
                fire = true;
                s_aboveLatch = 0;
            }
        } else if (polarity == 0) {
            // Either edge: it fires once both limits have been passed, in whichever order. Both
            // latches are then cleared, and the next samples beyond a limit arm it for the way
            // back.
            if (x[j] > upper) s_aboveLatch = 1;
            if (x[j] < lower) s_belowLatch = 1;
            if (s_aboveLatch != 0 && s_belowLatch != 0) {
                fire = true;
                s_aboveLatch = s_belowLatch = 0;
            }
        } else {
            if (x[j] < lower) s_belowLatch = 1;
            if (s_belowLatch != 0 && x[j] >= upper) {
                fire = true;
                s_belowLatch = 0;
            }
        }
        if (fire) {
            // Sample j lies j / fs after the chunk's start: sample 2400 at 48000 S/s is 0.05 s
            // later.
            SOUND_AddTriggerTime(t + static_cast<long double>(j) / fs);
            result = COMPONENT_ACTIVE;
        }
    }
    return result;
}

// Keeps one timer trigger stored ahead of the audio, on multiples of the interval in Unix time.
// With interval 10, last trigger 1000 and a chunk at 1003 it stores 1010; the following passes
// return early until the chunk time has passed 1010.
void SOUND_RunTimerTrigger(const T_ChunkInfo* ci)
{
    const T_TriggerConfig& trigger = SOUND_Settings().Trigger;
    const double interval = trigger.TrigTimerIntvl;
    // Without a source node no tap point reports on the trigger, so its state is set here: warning
    // while an interval is set, error without one.
    if (trigger.TrigSource == 0) {
        SOUND_SetPrivateComponentState(kUniversalTrigger, interval != 0.0 ? COMPONENT_WARNING : COMPONENT_ERROR);
    }
    if (!(interval > 0.0) || trigger.TrigMode != CFG_TRIG_AUTO) return;
    const long double t = ci->UnixTime;
    const long double last = SOUND_GetLatestTriggerTime();
    long double next = last + interval;
    if (!(next < t + interval)) {
        // The last trigger lies more than two intervals ahead, as after the clock was set back.
        // Waiting for it could take very long, so the timer starts over from the chunk's time:
        // last 2000, chunk 1003 and interval 10 give 1013, rounded down to 1010.
        if (next > t + 3 * interval) {
            next = t + interval;
        } else {
            return;
        }
    }
    // After a long gap the timer resumes near the present and does not work through every missed
    // interval.
    if (next < t - interval) next = t - interval;
    next -= std::fmod(next, static_cast<long double>(interval));
    if (next < t) next += interval;
    if (next != last) SOUND_AddTriggerTime(next);
    SOUND_SetPrivateComponentState(kUniversalTrigger, COMPONENT_ACTIVE);
}

// Switches the transmitter by the signal's level. A sample above the level starts the hold time
// anew, quieter ones run it down: 500 ms at 48000 S/s last 24000 samples. With a FollowUpTime of 0
// the hold is never positive, so the VOX never switches on. SOUND_ChunkAcquisitionTime and
// SOUND_ChunkOutputLatency must already belong to this chunk.
int SOUND_RunVox(const float* x, int n, const T_ChunkInfo* ci)
{
    const double fs = ci->PrecSamplingRate;
    if (fs <= 0.0) {
        DEBUG_BreakHook();
        return 3;
    }
    const double period = 1.0 / fs;
    const T_SoundSettings& s = SOUND_Settings();
    const float level = static_cast<float>(s.VoxTrigLevel);
    const double lead = s.RelayLeadTime * 0.001;
    for (int i = 0; i < n; ++i) {
        if (std::fabs(x[i]) > level) {
            s_voxHold = s.FollowUpTime * 0.001;
        } else if (s_voxHold > 0.0) {
            s_voxHold -= period;
        }
        if (s_voxTransmitting != 0 && !(s_voxHold > 0.0)) {
            // The end is scheduled after the sample has passed the output, plus the lead time; the
            // start below is moved forward by the same lead. With 50 ms the relay thus switches 50
            // ms before the audio and 50 ms after it.
            SERIAL_ScheduleAction(2, SOUND_ChunkAcquisitionTime + SOUND_ChunkOutputLatency + i * period + lead);
            s_voxTransmitting = 0;
        } else if (s_voxTransmitting == 0 && s_voxHold > 0.0) {
            SERIAL_ScheduleAction(1, SOUND_ChunkAcquisitionTime + i * period - lead +
                                         s.AudioOutputLatency_ms * 0.001);
            s_voxTransmitting = 1;
        }
    }
    return s_voxTransmitting != 0 ? 2 : 1;
}

// Compares the chunk's start with the end of the node's previous chunk and counts a break when
// they are more than half a sample apart. 4800 samples at 48000 S/s from 100.0 s predict 100.1 s;
// a chunk stamped 100.2 s is off by 4800 samples.
void SOUND_CheckNodeTiming(int node, const T_ChunkInfo* ci)
{
    const double fs = ci->PrecSamplingRate;
    const int slot = TimingSlot(node);
    // Leaving here keeps the old prediction, so chunks without a valid date count as a gap once an
    // exactly timed one follows.
    if (!(fs > 1.0) || (ci->ValidityFlags & CHUNK_INFO_VALID_DATE) == 0 || slot == 0) return;
    T_NodeTiming& s = s_timing[slot];
    const long double t = ci->UnixTime;
    if ((ci->ValidityFlags & kTimedExactly) == kTimedExactly && s.ExpectedTime > 0.0L &&
        s.SampleRate > 0.9 * fs && s.SampleRate < 1.1 * fs) {
        const double d = static_cast<double>((s.ExpectedTime - t) * fs);
        if (std::fabs(d) > 0.5) {
            s.Breaks.fetch_add(1);
            s_lastBreakTime.store(static_cast<double>(t));
        }
    }
    // Updated even if this chunk was not good enough for the check, so that the next one has
    // something to be compared with.
    s.ExpectedTime = t + ci->NrOfSamplePoints / fs;
    s.SampleRate = fs;
}

int SOUND_GetTimingBreakCount(int slot)
{
    if (slot < 1 || slot > 21) return 0;
    return s_timing[slot].Breaks.load();
}

double SOUND_GetLastTimingBreakTime()
{
    return s_lastBreakTime.load();
}

// Forgets the predictions, so an intended interruption is not counted as a break. The break counts
// and the last break's time are kept. Rate and expected time are plain fields, so this must not
// run while another thread checks a node.
void SOUND_ResetNodeTiming()
{
    for (T_NodeTiming& s : s_timing) {
        s.SampleRate = 0.0;
        s.ExpectedTime = 0.0L;
    }
}

bool SOUND_IsUniversalTriggerNeeded()
{
    constexpr int32_t kRecorderOnUniversalTrigger = CFG_RECORDER_TRIGGERED | CFG_RECORDER_UNIVERSAL_TRIGGER;
    const T_SoundSettings& s = SOUND_Settings();
    // The recorder needs both of its flags, hence the comparison with the whole mask; a test for
    // non-zero would already pass with one of them.
    return (s.Analyser[0].TrigOptions & CFG_TRIG_SPECTRUM) != 0 ||
           (s.Analyser[1].TrigOptions & CFG_TRIG_SPECTRUM) != 0 || s.TDScopeTriggerSource == 3 ||
           (s.RecorderFlags & kRecorderOnUniversalTrigger) == kRecorderOnUniversalTrigger;
}

double SOUND_GetCalibratedInputRate()
{
    return SOUND_Settings().CalibratedInputRate;
}
