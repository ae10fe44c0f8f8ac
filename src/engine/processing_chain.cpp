// One chunk through the fixed row of stages, with the taps and the calibrator feed between
// them. The chain allocates nothing except when the resampled output outgrows L6/R6.
#include "engine/processing_chain.h"

#include <algorithm>
#include <cstring>

#include "config/digimode_settings.h"
#include "config/machine_config.h"
#include "config/recorder_settings.h"
#include "config/sound_thread_settings.h"
#include "config/user_config.h"
#include "digimodes/digimode_channels.h"
#include "dsp/dsp_maths.h"
#include "dsp/sample_ring.h"
#include "engine/engine_hooks.h"
#include "engine/blackboxes.h"
#include "engine/frequency_mixers.h"
#include "engine/chain_handover.h"
#include "engine/recorder.h"
#include "engine/signal_generator.h"
#include "engine/sound_module.h"
#include "engine/spectrum_player_link.h"
#include "platform/clock.h"
#include "util/error_history.h"
#include "util/memory.h"

T_Resampler SOUND_InputResampler;
CSoundDecimatingBuffer SOUND_InputDecimator;
std::atomic<T_ResampleState*> SOUND_OutputResampler[2] = {};
std::atomic<double> SOUND_OutputResampleRatio{1.0};
int32_t SOUND_InputAdderClips[2] = {};
int32_t SOUND_OutputAdderClips[2] = {};
std::atomic<int32_t> SOUND_AdderErrorLatch[4] = {};
std::atomic<int32_t> SOUND_DecimatedChunkCount{0};

namespace {

constexpr int kConverter1 = 3;
constexpr int kFilterAmp1 = 5;
constexpr int kModulatorAmp = 7;
constexpr int kGeneratorAmp1 = 9;
constexpr int kLeftToRightAmp = 11;
constexpr int kRightToLeftAmp = 12;
constexpr int kFftFilter1 = 15;
constexpr int kInputAdder1 = 28;
constexpr int kOutputAdder1 = 30;
constexpr int kGenerator = 35;
constexpr int kDigimodeModulator = 47;
constexpr int kBlackbox1 = 55;

// Latches an adder error for each adder that clipped between its construction and its end
// (every return of a pass).
class AdderErrorWatch {
  public:
    AdderErrorWatch()
        : before_{SOUND_InputAdderClips[0], SOUND_InputAdderClips[1], SOUND_OutputAdderClips[0],
                  SOUND_OutputAdderClips[1]}
    {
    }
    ~AdderErrorWatch()
    {
        const int32_t after[4] = {SOUND_InputAdderClips[0], SOUND_InputAdderClips[1], SOUND_OutputAdderClips[0],
                                  SOUND_OutputAdderClips[1]};
        for (int i = 0; i < 4; ++i) {
            if (after[i] != before_[i]) SOUND_AdderErrorLatch[i].store(1, std::memory_order_relaxed);
        }
    }
    AdderErrorWatch(const AdderErrorWatch&) = delete;
    AdderErrorWatch& operator=(const AdderErrorWatch&) = delete;

  private:
    int32_t before_[4];
};

float* Chunk(int index)
{
    return SndChunks[index];
}

int ChainFail(const char* which)
{
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "Illegal chunk size in SOUND_RunProcessingChain [%s]", which);
    DEBUG_BreakHook();
    return 0;
}

bool FitsChunks(const T_ChunkInfo* ci)
{
    const int size = AllocdChunkSize.load();
    return size > 0 && size >= ci->NrOfSamplePoints && size >= ci->SampleCapacity;
}

// Stores the node records and calls the taps of a stage pair.
void TapPair(int leftNode, int rightNode, int leftIndex, int rightIndex, int ch,
             const T_ChunkInfo* left, const T_ChunkInfo* right)
{
    SOUND_StoreNodeChunkInfo(leftNode, left);
    SOUND_StoreNodeChunkInfo(rightNode, right);
    SOUND_ProcessTapPoint(leftNode, Chunk(leftIndex), ch >= 2 ? rightNode : NODE_NONE,
                          ch >= 2 ? Chunk(rightIndex) : nullptr, left, right);
    if (ch >= 2) SOUND_ProcessTapPoint(rightNode, Chunk(rightIndex), leftNode, Chunk(leftIndex), right, left);
}

bool GeneratorRuns()
{
    return SOUND_Settings().StartSignalGenerator != 0 && SOUND_GeneratorOutput[0] != nullptr &&
           SOUND_GeneratorOutput[1] != nullptr;
}

const float* GeneratorSource(int c)
{
    return (c == 1 && SOUND_Settings().GeneratorIQOutput != 0) ? SOUND_GeneratorOutput[1] : SOUND_GeneratorOutput[0];
}

// Input resampler (job 1): returns the new n.
int RunInputResampler(int n, T_ChunkInfo* left)
{
    const double t0 = SOUND_JobClock();
    const T_SoundSettings& s = SOUND_Settings();
    const int mode = s.ResampleInputMode;
    float* sources[2] = {Chunk(SND_L0), Chunk(SND_R0)};
    int channels = 2;
    if (mode == 1) {
        channels = 1;
        left->ChannelsPerSample = 1;
        const int cal = s.SrCalConnectTo & 0xFF;
        if (cal == NODE_L0 || cal == NODE_L1) sources[0] = Chunk(SND_R0);
        sources[1] = nullptr;
    }
    const double outRate = (s.UseDifferentOutputSR != 0 && s.NominalOutputSampleRate > 0)
                               ? s.NominalOutputSampleRate
                               : s.SampleRate;
    if (!RESAMPLER_IsValid(&SOUND_InputResampler)) {
        RESAMPLER_Init(&SOUND_InputResampler, outRate, channels, AllocdChunkSize.load());
    }
    if (RESAMPLER_EnterSamples(&SOUND_InputResampler, sources[0], sources[1], left) == 1) {
        int m = n;
        const double chunkRate = left->PrecSamplingRate;
        if (chunkRate > 1.0 && chunkRate < outRate) {
            m = static_cast<int>(n * outRate / static_cast<int>(chunkRate));
            m += m / 8;
        }
        m = std::min({m, AllocdChunkSize.load(), left->SampleCapacity});
        RESAMPLER_ReadSamples(&SOUND_InputResampler, Chunk(SND_L0), channels == 2 ? Chunk(SND_R0) : nullptr, m, left);
        const int count = std::min(left->NrOfSamplePoints, left->SampleCapacity);
        n = count >= 1 ? count : n;
    }
    SOUND_AddJobTime(1, t0);
    return n;
}

// Input decimator (job 2): the new n, or below 1 on failure.
int RunInputDecimator(T_ChunkInfo* left)
{
    const double t0 = SOUND_JobClock();
    const T_SoundSettings& s = SOUND_Settings();
    const int divisor = s.SampleRateDivisor;
    SOUND_InputDecimator.SetNcoFrequency(s.InputPreprocNCOFreq);
    const int result = SOUND_InputDecimator.ProcessInPlace(Chunk(SND_L0), Chunk(SND_R0), DEC_TYPE_REAL, left);
    SOUND_AddJobTime(2, t0);
    if (result < 1) return result;
    left->PrecSamplingRate /= divisor;
    left->RadioFrequency += s.InputPreprocNCOFreq;
    left->NrOfSamplePoints = result;
    SOUND_DecimatedChunkCount.store(result);
    return result;
}

void RunInputAdders(int n, int ch, const T_ChunkInfo* left)
{
    const double t0 = SOUND_JobClock();
    const int32_t connected = SOUND_Settings().ConnectGeneratorToInput;
    for (int c = 0; c < std::min(ch, 2); ++c) {
        if ((connected & (1 << c)) == 0) continue;
        SOUND_SetPrivateComponentState(kInputAdder1 + c, COMPONENT_ACTIVE);
        SOUND_AddScaledSamples(GeneratorSource(c), Chunk(c == 0 ? SND_L0 : SND_R0), n, 1.0,
                               left->SampleValueRange, &SOUND_InputAdderClips[c]);
        if (SOUND_InputAdderClips[c] > 0) SOUND_SetPrivateComponentState(kInputAdder1 + c, COMPONENT_ERROR);
    }
    SOUND_AddJobTime(3, t0);
}

void ReconfigureBlackboxes()
{
    const T_SoundSettings& s = SOUND_Settings();
    for (int i = 0; i < CFG_NUM_BLACKBOXES; ++i) {
        tSoundBlackbox& box = SOUND_Blackboxes[i];
        if (std::memcmp(&box.Config, &s.Blackbox[i], sizeof box.Config) == 0 && box.ChangeFlag == 0 && box.ReinitFlag == 0) continue;
        std::memcpy(&box.Config, &s.Blackbox[i], sizeof box.Config);
        box.ChangeFlag = 0;
        SOUND_ConfigureBlackbox(&box);
    }
}

bool BlackboxActive(int i)
{
    const T_BlackboxConfig& c = SOUND_Blackboxes[i].Config;
    return c.CompType != 0 || c.AGCMode != 0 || c.AdderMultiplierMode != 0;
}

void RunInputBlackboxes(int n, int ch, T_ChunkInfo* left, T_ChunkInfo* right)
{
    const double t0 = SOUND_JobClock();
    ReconfigureBlackboxes();
    if (BlackboxActive(0)) {
        SOUND_SetPrivateComponentState(kBlackbox1, SOUND_RunBlackbox(Chunk(SND_L0), Chunk(SND_R0), Chunk(SND_L2),
                                                                     Chunk(SND_R2), left, &SOUND_Blackboxes[0]));
    } else {
        SOUND_CopySamples(Chunk(SND_L0), Chunk(SND_L2), n);
    }
    if (ch >= 2) {
        if (BlackboxActive(1)) {
            SOUND_SetPrivateComponentState(kBlackbox1 + 1,
                                           SOUND_RunBlackbox(Chunk(SND_R0), Chunk(SND_L0), Chunk(SND_R2),
                                                             Chunk(SND_L2), right, &SOUND_Blackboxes[1]));
        } else {
            SOUND_CopySamples(Chunk(SND_R0), Chunk(SND_R2), n);
        }
    }
    SOUND_AddJobTime(4, t0);
}

void RunMixers(int n, int ch)
{
    const double t0 = SOUND_JobClock();
    T_FreqMixer& m0 = SOUND_FreqMixers[0];
    T_FreqMixer& m1 = SOUND_FreqMixers[1];
    const T_SoundSettings& s = SOUND_Settings();
    if (s.FreqCvtSameLO != 0) {
        m1.Frequency.store(m0.Frequency.load());
        m1.SampleRate.store(m0.SampleRate.load());
        m1.Phase = m0.Phase;
        if (s.FreqCvtQuadLO != 0) m1.Phase += 8192;
    }
    if (m0.Enabled != 0 && ch >= 2 && m0.Sideband == CFG_MIXER_COMPLEX) {
        m1.Enabled = 1;
        SOUND_RunFrequencyMixer(&m0, Chunk(SND_L2), Chunk(SND_R2), Chunk(SND_L3), Chunk(SND_R3), n);
        SOUND_SetPrivateComponentState(kConverter1, COMPONENT_ACTIVE);
        SOUND_SetPrivateComponentState(kConverter1 + 1, COMPONENT_ACTIVE);
    } else {
        for (int c = 0; c < ch; ++c) {
            const int in = c == 0 ? SND_L2 : SND_R2;
            const int out = c == 0 ? SND_L3 : SND_R3;
            if (SOUND_FreqMixers[c].Enabled != 0) {
                SOUND_RunFrequencyMixer(&SOUND_FreqMixers[c], Chunk(in), nullptr, Chunk(out), nullptr, n);
                SOUND_SetPrivateComponentState(kConverter1 + c, COMPONENT_ACTIVE);
            } else {
                SOUND_CopySamples(Chunk(in), Chunk(out), n);
            }
        }
    }
    SOUND_AddJobTime(6, t0);
}

void RunFftFilters(int n, int ch, T_ChunkInfo* left, T_ChunkInfo* right)
{
    const double t0 = SOUND_JobClock();
    bool rightWrittenByFilter0 = false;
    bool filter0Complex = false;
    const T_SoundSettings& s = SOUND_Settings();
    for (int c = 0; c < ch; ++c) {
        const int bit = 1 << c;
        const int own = c == 0 ? SND_L4 : SND_R4;
        const int other = c == 0 ? SND_R4 : SND_L4;
        const int options = s.FftFilterOptions[c];
        if ((s.StartDigitalFilter & bit) != 0 && (s.DigitalFilterBypass & bit) == 0) {
            const bool complexIn = (options & CFG_FFTF_IQ_INPUT) != 0;
            const bool complexOut = (options & CFG_FFTF_IQ_OUTPUT) != 0;
            const float* in1 = Chunk(c == 0 ? SND_L3 : SND_R3);
            const float* in2 = complexIn ? Chunk(SND_R3) : nullptr;
            if (complexIn) in1 = Chunk(SND_L3);
            const int state = SOUND_FftFilters[c].ProcessSamples(in1, in2, Chunk(own),
                                                                 complexOut ? Chunk(other) : nullptr,
                                                                 c == 0 ? left : right);
            SOUND_SetPrivateComponentState(kFftFilter1 + c, state == 0 ? COMPONENT_ERROR : COMPONENT_ACTIVE);
            if (c == 0 && complexOut) {
                rightWrittenByFilter0 = true;
                filter0Complex = true;
            }
            continue;
        }
        SOUND_SetPrivateComponentState(kFftFilter1 + c, COMPONENT_PASSIVE);
        if (c == 1 && rightWrittenByFilter0) continue;
        const bool bypass = (s.DigitalFilterBypass & bit) != 0 ||
                            (c == 1 && filter0Complex && (s.DigitalFilterBypass & 1) != 0);
        if (bypass) {
            SOUND_CopySamples(Chunk(c == 0 ? SND_L3 : SND_R3), Chunk(own), n);
        } else {
            DSP_ZeroFloats(Chunk(own), n);
        }
    }
    SOUND_AddJobTime(7, t0);
}

void RunOutputBlackboxes(int n, int ch, T_ChunkInfo* left, T_ChunkInfo* right)
{
    const double t0 = SOUND_JobClock();
    SOUND_CopySamples(Chunk(SND_L4), Chunk(SND_L5), n);
    if (ch >= 2) SOUND_CopySamples(Chunk(SND_R4), Chunk(SND_R5), n);
    if (BlackboxActive(2)) {
        SOUND_SetPrivateComponentState(kBlackbox1 + 2, SOUND_RunBlackbox(Chunk(SND_L4), Chunk(SND_R4), Chunk(SND_L5),
                                                                         Chunk(SND_R5), left, &SOUND_Blackboxes[2]));
    }
    // The right output box works on the right channel, so it gets the right channel's record.
    if (ch >= 2 && BlackboxActive(3)) {
        SOUND_SetPrivateComponentState(kBlackbox1 + 3, SOUND_RunBlackbox(Chunk(SND_R4), Chunk(SND_L4), Chunk(SND_R5),
                                                                         Chunk(SND_L5), right, &SOUND_Blackboxes[3]));
    }
    SOUND_AddJobTime(12, t0);
}

void RunOutputGains(int n, int ch, const T_ChunkInfo* left)
{
    const double t0 = SOUND_JobClock();
    const double range = left->SampleValueRange;
    const T_SoundSettings& s = SOUND_Settings();
    for (int c = 0; c < ch; ++c) {
        SOUND_SetPrivateComponentState(kFilterAmp1 + c, COMPONENT_ACTIVE);
        const double gain = s.Gain[c];
        if (gain == 1.0) continue;
        float* out = Chunk(c == 0 ? SND_L5 : SND_R5);
        const float g = static_cast<float>(gain);
        for (int i = 0; i < n; ++i) out[i] *= g;
    }
    if (GeneratorRuns()) {
        for (int c = 0; c < ch; ++c) {
            if ((s.ConnectGeneratorToOutput & (1 << c)) == 0) continue;
            SOUND_AddScaledSamples(GeneratorSource(c), Chunk(c == 0 ? SND_L5 : SND_R5), n, s.Gain[4 + c], range,
                                   &SOUND_OutputAdderClips[c]);
            SOUND_SetPrivateComponentState(kOutputAdder1 + c, COMPONENT_ACTIVE);
            SOUND_SetPrivateComponentState(kGeneratorAmp1 + c, COMPONENT_ACTIVE);
        }
    }
    if (ch >= 2) {
        if (s.Gain[6] != 0.0) {
            SOUND_AddScaledSamples(Chunk(SND_L4), Chunk(SND_R5), n, s.Gain[6], range, &SOUND_OutputAdderClips[1]);
            SOUND_SetPrivateComponentState(kOutputAdder1 + 1, COMPONENT_ACTIVE);
            SOUND_SetPrivateComponentState(kLeftToRightAmp, COMPONENT_ACTIVE);
        }
        if (s.Gain[7] != 0.0) {
            SOUND_AddScaledSamples(Chunk(SND_R4), Chunk(SND_L5), n, s.Gain[7], range, &SOUND_OutputAdderClips[0]);
            SOUND_SetPrivateComponentState(kOutputAdder1, COMPONENT_ACTIVE);
            SOUND_SetPrivateComponentState(kRightToLeftAmp, COMPONENT_ACTIVE);
        }
    }
    SOUND_AddJobTime(13, t0);
}

bool OutputResamplerRuns()
{
    const int recorderSource = SOUND_GetRecorderSourceNode();
    const bool recordsL6 = SOUND_IsWaveSaveBufferActive() &&
                           (recorderSource == NODE_L6 || recorderSource == NODE_R6 ||
                            recorderSource == NODE_L6 + NODE_STEREO_PAIR);
    const bool wanted = SOUND_OutputEnabled.load() != 0 || SOUND_GetWebReceiverClients() > 0 || recordsL6;
    return wanted && Chunk(SND_L6) != nullptr && Chunk(SND_R6) != nullptr;
}

// Grows L6 or R6 to at least `size` samples. A failed allocation leaves the entry null with
// length 0, never a stale length over a missing buffer.
bool EnsureOutputLength(int index, int size)
{
    if (size > 0 && SndChunkLength[index].load() >= size && SndChunks[index] != nullptr) return true;
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "SoundThd: Re-allocating chunks L6/R6, new size = %d samples", size);
    SndChunkLength[index].store(0);
    UTL_free(SndChunks[index]);
    SndChunks[index] = nullptr;
    const int64_t bytes = static_cast<int64_t>(size) * static_cast<int64_t>(sizeof(float));
    if (size <= 0 || bytes > INT32_MAX) return false;
    SndChunks[index] = static_cast<float*>(UTL_NamedMalloc("SndChunk", static_cast<int32_t>(bytes)));
    if (SndChunks[index] == nullptr) return false;
    std::memset(SndChunks[index], 0, static_cast<size_t>(size) * sizeof(float));
    SndChunkLength[index].store(size);
    return true;
}

void RunOutputResampler(const float* const sources[2], T_ChunkInfo* infos[2])
{
    const double t0 = SOUND_JobClock();
    const bool needed = SOUND_IsOutputResamplerNeeded();
    const T_SoundSettings& s = SOUND_Settings();
    int k = s.DAC_Channels;
    if (k < 1) k = 1;
    if (k > 2) k = 2;
    const double ratio = SOUND_OutputResampleRatio.load();
    for (int j = 0; j < k; ++j) {
        const int index = j == 0 ? SND_L6 : SND_R6;
        T_ChunkInfo* ci = infos[j];
        const int c = ci->NrOfSamplePoints;
        T_ResampleState* resampler = SOUND_OutputResampler[j].load();
        if (needed && resampler != nullptr) {
            const double wanted = c * ratio * 1.05;
            const int size = wanted < 2e9 ? static_cast<int>(wanted) : -1;
            if (!EnsureOutputLength(index, size)) continue;
            if (RESAMPLE_GetQuality(resampler) != s.ResampleQuality1) {
                DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1,
                                        "SoundThd: Re-initialising OUTPUT resampler, ratio=%lf, quality=%d", ratio,
                                        s.ResampleQuality1);
                RESAMPLE_Close(resampler);
                resampler = RESAMPLE_Open(s.ResampleQuality1, 0.95 * ratio, 1.05 * ratio);
                SOUND_OutputResampler[j].store(resampler);
                if (resampler == nullptr) continue;
            }
            const int produced = RESAMPLE_Process(resampler, ratio, sources[j], c, nullptr, Chunk(index),
                                                  SndChunkLength[index].load());
            ci->PrecSamplingRate *= ratio;
            ci->NrOfSamplePoints = produced > 0 ? produced : 0;
        } else if (Chunk(index) != nullptr && SndChunkLength[index].load() >= c) {
            SOUND_CopySamples(sources[j], Chunk(index), c);
        }
    }
    SOUND_AddJobTime(14, t0);
}

}  // namespace

void SOUND_AddDigimodeTxAudio(int channel, float* left, float* right, int side, int n,
                              const T_ChunkInfo* chunkInfo)
{
    const T_SoundSettings& s = SOUND_Settings();
    if (channel < 0 || channel >= CFG_NUM_DIGIMODE_CHANNELS || s.Digimode[channel].Active <= 0) return;
    if (SOUND_DigimodeOutput[0] == nullptr || SOUND_DigimodeOutput[1] == nullptr) return;
    if (!DIGIMODE_GenerateTxBlock(channel, SOUND_DigimodeOutput[0], SOUND_DigimodeOutput[1], chunkInfo)) {
        SOUND_SetPrivateComponentState(kDigimodeModulator, COMPONENT_ERROR);
        return;
    }
    int32_t* clips = side == 1 ? SOUND_InputAdderClips : SOUND_OutputAdderClips;
    const int adder = side == 1 ? kInputAdder1 : kOutputAdder1;
    const double range = chunkInfo->SampleValueRange;
    SOUND_AddScaledSamples(SOUND_DigimodeOutput[0], left, n, s.Gain[2], range, &clips[0]);
    SOUND_SetPrivateComponentState(adder, clips[0] > 0 ? COMPONENT_ERROR : COMPONENT_ACTIVE);
    if (SOUND_GetChainWidth() == 2) {
        SOUND_AddScaledSamples(SOUND_DigimodeOutput[1], right, n, s.Gain[2], range, &clips[1]);
        SOUND_SetPrivateComponentState(adder + 1, clips[1] > 0 ? COMPONENT_ERROR : COMPONENT_ACTIVE);
    }
    SOUND_SetPrivateComponentState(kDigimodeModulator, COMPONENT_ACTIVE);
    SOUND_SetPrivateComponentState(kModulatorAmp, COMPONENT_ACTIVE);
}

bool SOUND_TakeAdderErrorLatch(int adder)
{
    if (adder < 0 || adder >= 4) return false;
    return SOUND_AdderErrorLatch[adder].exchange(0, std::memory_order_relaxed) != 0;
}

int SOUND_RunProcessingChain(int n, T_ChunkInfo* left)
{
    if (left == nullptr) return 0;
    // Set-ups the main thread asked for take effect before this chunk.
    SOUND_ServeChainRequests();
    const AdderErrorWatch adderErrors;
    const T_SoundSettings& s = SOUND_Settings();
    const int ch = SOUND_GetChainWidth();
    const int size = AllocdChunkSize.load();
    if (size <= 0 || n < 1 || n > size || Chunk(SND_L0) == nullptr || Chunk(SND_R0) == nullptr ||
        left->NrOfSamplePoints > size || left->SampleCapacity > size) {
        return ChainFail("A");
    }
    T_BigBuf* ring0 = BigBuffers[0].load();
    if (ring0 != nullptr) ring0->PairFlags = 0;
    T_ChunkInfo right = *left;
    SOUND_StoreNodeChunkInfo(NODE_L0, left);
    SOUND_StoreNodeChunkInfo(NODE_R0, &right);

    if (s.SrCalEnabled != 0 && SRCalibrator.ReinitRequest != 0) {
        SRCalibrator.ReinitRequest = 0;
        FREQCAL_Init(&SRCalibrator, 1, s.Algorithm, s.CalibratedInputRate, s.SrCalRefFrequency,
                     s.RefPeriodicity, s.RefPulseWidth, s.SrCalBandwidth, s.UpdateCycle, s.MaxOffset_ppm,
                     s.SrCalMinRefAmpl, 256, 0);
        FREQCAL_SetScopeOptions(&SRCalibrator, s.ScopeOpt);
    }
    left->SampleCapacity = size;
    SOUND_FeedCalibrators(NODE_L0, Chunk(SND_L0), NODE_R0, Chunk(SND_R0), left);
    if (s.TEST_JitterFreeTimestamps != 0 && SOUND_JitterFreeTime > 0.0L) left->UnixTime = SOUND_JitterFreeTime;
    if (!FitsChunks(left)) return ChainFail("B");
    right = *left;
    TapPair(NODE_L0, NODE_R0, SND_L0, SND_R0, ch, left, &right);

    if (s.ResampleInputMode > 0) n = RunInputResampler(n, left);
    if (s.SampleRateDivisor > 1) {
        n = RunInputDecimator(left);
        if (n < 1) {
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "Input-decimator failed in SOUND_RunProcessingChain [A]");
            DEBUG_BreakHook();
            return 0;
        }
    }
    if (GeneratorRuns()) {
        const double t0 = SOUND_JobClock();
        GENERATOR_ProcessChunk(SOUND_GeneratorOutput[0], SOUND_GeneratorOutput[1], left);
        SOUND_SetPrivateComponentState(kGenerator, COMPONENT_ACTIVE);
        SOUND_AddJobTime(5, t0);
        RunInputAdders(n, ch, left);
    }
    for (int c = 0; c < CFG_NUM_DIGIMODE_CHANNELS; ++c) {
        if (s.Digimode[c].ModulatorDest1 == 1) {
            SOUND_AddDigimodeTxAudio(c, Chunk(SND_L0), Chunk(SND_R0), 1, n, left);
        }
    }
    SOUND_FeedCalibrators(NODE_L1, Chunk(SND_L0), NODE_R1, Chunk(SND_R0), left);
    if (s.ChainBothChannels != 0) SOUND_CopySamples(Chunk(SND_L5), Chunk(SND_R0), n);
    if (SOUND_IsUniversalTriggerNeeded()) SOUND_RunTimerTrigger(left);
    T_BigBuf* scope1 = BigBuffers[5].load();
    T_BigBuf* scope2 = BigBuffers[6].load();
    if (s.TDScopeSameLoForPhaseMeters != 0) BIGBUF_CopyOscillator(scope1, scope2, false);
    if (!FitsChunks(left)) return ChainFail("C");
    right = *left;
    TapPair(NODE_L1, NODE_R1, SND_L0, SND_R0, ch, left, &right);

    if (AllocdChunkSize.load() <= 0) return ChainFail("D");
    RunInputBlackboxes(n, ch, left, &right);
    SOUND_FeedCalibrators(NODE_L2, Chunk(SND_L2), ch >= 2 ? NODE_R2 : NODE_NONE, Chunk(SND_R2), left);
    TapPair(NODE_L2, NODE_R2, SND_L2, SND_R2, ch, left, &right);

    RunMixers(n, ch);
    if (AllocdChunkSize.load() <= 0) return ChainFail("E");
    SOUND_FeedCalibrators(NODE_L3, Chunk(SND_L3), ch >= 2 ? NODE_R3 : NODE_NONE, Chunk(SND_R3), left);
    TapPair(NODE_L3, NODE_R3, SND_L3, SND_R3, ch, left, &right);

    RunFftFilters(n, ch, left, &right);
    // A decimating filter hands on fewer samples than it took: the stages behind take its count.
    if (left->NrOfSamplePoints >= 0 && left->NrOfSamplePoints < n) n = left->NrOfSamplePoints;
    if (AllocdChunkSize.load() <= 0) return ChainFail("F");
    SOUND_FeedCalibrators(NODE_L4, Chunk(SND_L4), ch >= 2 ? NODE_R4 : NODE_NONE, Chunk(SND_R4), left);
    TapPair(NODE_L4, NODE_R4, SND_L4, SND_R4, ch, left, &right);

    RunOutputBlackboxes(n, ch, left, &right);
    RunOutputGains(n, ch, left);
    for (int c = 0; c < CFG_NUM_DIGIMODE_CHANNELS; ++c) {
        if (s.Digimode[c].ModulatorDest1 == 3) {
            SOUND_AddDigimodeTxAudio(c, Chunk(SND_L5), Chunk(SND_R5), 3, n, left);
        }
    }
    if (s.PTTPilotFreq != 0) SOUND_AddPttPilotTone(Chunk(SND_L5), left);
    if (SOUND_GetSpectrumPlayerState() == 1) {
        SOUND_ReadSpectrumPlayerAudio(n, ch, Chunk(SND_L5), Chunk(SND_R5),
                                      (s.PlayerOptions & CFG_PLAYER_ADD_TO_OUTPUTS) != 0);
    }
    if (AllocdChunkSize.load() <= 0) return ChainFail("G");
    SOUND_FeedCalibrators(NODE_L5, Chunk(SND_L5), ch >= 2 ? NODE_R5 : NODE_NONE, Chunk(SND_R5), left);
    TapPair(NODE_L5, NODE_R5, SND_L5, SND_R5, ch, left, &right);

    const float* sources[2] = {SOUND_SilenceBuffer, SOUND_SilenceBuffer};
    const int switches = s.DAC_Switches;
    if ((switches & CFG_DAC_LEFT_FROM_LEFT_CHAIN) != 0) sources[0] = Chunk(SND_L5);
    if ((switches & CFG_DAC_LEFT_FROM_RIGHT_CHAIN) != 0) sources[0] = Chunk(SND_R5);
    if ((switches & CFG_DAC_RIGHT_FROM_LEFT_CHAIN) != 0) sources[1] = Chunk(SND_L5);
    if ((switches & CFG_DAC_RIGHT_FROM_RIGHT_CHAIN) != 0) sources[1] = Chunk(SND_R5);
    T_ChunkInfo* infos[2] = {left, &right};
    if (OutputResamplerRuns()) RunOutputResampler(sources, infos);
    TapPair(NODE_L6, NODE_R6, SND_L6, SND_R6, ch, left, &right);
    return 1;
}
