// The black boxes: configuration of the stage objects from a box's settings copy and the run
// of one chunk through the stages in their fixed order.
#include "engine/blackboxes.h"

#include <cmath>
#include <limits>
#include <cstring>

#include "dsp/delay_line_blanker.h"
#include "dsp/recursive_filter_design.h"
#include "engine/node_rates.h"
#include "engine/sound_settings.h"
#include "util/error_history.h"
#include "util/memory.h"
#include "util/util_hooks.h"

tSoundBlackbox SOUND_Blackboxes[CFG_NUM_BLACKBOXES];

namespace {

void FreeDelayLine(tSoundBlackbox* box)
{
    if (box->DelayLine != nullptr) UTL_free(box->DelayLine);
    box->DelayLine = nullptr;
    box->DelayLength = 0;
    box->DelayIndex = 0;
}

void ConfigureDelayLine(tSoundBlackbox* box, double rate)
{
    const T_BlackboxConfig& c = box->Config;
    if ((c.CompType & CFG_BB_DELAY_LINE) == 0) {
        FreeDelayLine(box);
        return;
    }
    double samples = rate * c.DelaySeconds + 0.5;
    if (!(samples >= 0.0)) samples = 0.0;
    if (samples > 2e9) samples = 2e9;
    const int n = static_cast<int>(samples);
    if (n != box->DelayLength) FreeDelayLine(box);
    if (box->DelayLine == nullptr && n > 0) {
        box->DelayLine = static_cast<float*>(UTL_NamedMalloc("SndBoxQ", n * static_cast<int32_t>(sizeof(float))));
        if (box->DelayLine != nullptr) std::memset(box->DelayLine, 0, static_cast<size_t>(n) * sizeof(float));
        box->DelayIndex = 0;
    }
    box->DelayLength = box->DelayLine != nullptr ? n : 0;
}

// The limiter: clamps to the lower of the two levels, inverts the sign, measures the headroom
// and keeps the cascade of smoothed RMS values. True when a sample was clamped.
bool RunLimiter(const float* in, float* out, int n, tSoundBlackbox* box)
{
    const T_BlackboxConfig& c = box->Config;
    const double levelA = std::pow(10.0, c.Limiter_dB_above_FS / 20.0);
    double avg = box->LimiterAverage[SOUND_LIMITER_AVERAGE_STAGES - 1];
    if (!(avg > 0.0)) avg = 0.5;
    const double levelB = std::pow(10.0, c.Limiter_dB_above_AVRG / 20.0) * avg;
    double level = levelB;
    box->LimiterLevelInForce = 'B';
    if (levelA < levelB) {
        level = levelA;
        box->LimiterLevelInForce = 'A';
    }
    const float lim = static_cast<float>(level);
    bool clipped = false;
    float peak = 0.0f;
    double sumSquares = 0.0;
    for (int i = 0; i < n; ++i) {
        float x = in[i];
        if (x > peak) peak = x;
        sumSquares += static_cast<double>(x) * x + 1e-10;
        if (x > lim) {
            x = lim;
            clipped = true;
        } else if (x < -lim) {
            x = -lim;
            clipped = true;
        }
        out[i] = -x;
    }
    const double rms = std::sqrt(2.0 * sumSquares / (n > 0 ? n : 1));
    if (level > 0.0 && peak > 0.0f) box->LimiterHeadroom = 20.0 * std::log10(level / peak);
    if (box->LimiterAverage[0] > 0.0f) {
        double v = rms;
        for (float& stage : box->LimiterAverage) {
            stage = static_cast<float>(0.9997 * stage + 0.0003 * v);
            v = stage;
        }
    } else {
        for (float& stage : box->LimiterAverage) stage = static_cast<float>(rms);
    }
    return clipped;
}

bool IsRightBox(const tSoundBlackbox* box)
{
    return box == &SOUND_Blackboxes[1];
}

}  // namespace

static void PublishShownValues(tSoundBlackbox* box);

void SOUND_ResetBlackboxes()
{
    for (int i = 0; i < CFG_NUM_BLACKBOXES; ++i) {
        tSoundBlackbox& box = SOUND_Blackboxes[i];
        FreeDelayLine(&box);
        box.HumFilter.FreeBuffer();
        box.ChirpFilter.FreeBuffers();
        box.Config = T_BlackboxConfig{};
        box.Config.BypassGain = 1.0;
        box.ReinitFlag = 0;
        box.ChangeFlag = 0;
        box.ComponentNr = 55 + i;
        box.DcAverage = 0.0f;
        DSP_InitFilter(&box.Bandpass, 1);
        box.DeemphState = 0.0f;
        for (float& stage : box.LimiterAverage) stage = 0.0f;
        box.LimiterHeadroom = 0.0;
        box.OutputFreqLow = 0.0;
        box.OutputFreqHigh = 5512.0;
        box.AgcEnvelope = 0.0;
        box.AgcGain.store(0.0);
        box.AgcGainRequest.store(std::numeric_limits<double>::quiet_NaN());
        box.LimiterLevelInForce = ' ';
        box.LimiterClipIndicator = '?';
        ChunkInfo_Init(&box.LastRunInfo);
        PublishShownValues(&box);
    }
}

void SOUND_FreeBlackboxes()
{
    for (tSoundBlackbox& box : SOUND_Blackboxes) {
        if (box.DelayLine != nullptr) UTL_ShowCloseProgress("Deleting DSP blackbox");
        FreeDelayLine(&box);
        box.HumFilter.FreeBuffer();
        box.ChirpFilter.FreeBuffers();
        box.NoiseBlanker.FreeBuffer();
        // The settings copy outlives the buffers: without this, a restarted sound module would
        // find its settings unchanged and run the box without its delay line and filters.
        box.ReinitFlag = 1;
    }
}

int SOUND_ConfigureBlackbox(tSoundBlackbox* box)
{
    const T_BlackboxConfig& c = box->Config;
    box->ReinitFlag = 0;
    const double r = SOUND_UpdateSampleRates(SOUND_GetComponentSourceNode(box->ComponentNr));
    box->OutputFreqLow = 0.0;
    box->OutputFreqHigh = r / 2.0;
    if ((c.CompType & CFG_BB_DEMODULATOR) != 0 && c.DeModType == CFG_BB_FREQUENCY_SHIFTER) box->OutputFreqLow = -r / 2.0;
    ConfigureDelayLine(box, r);
    DSP_DesignIIRFilter(c.BandpassFC, c.BandpassBW, r, c.BandpassRespType, &box->Bandpass);
    box->Demodulator.Init(c.DeModType, c.DeModOptions, r, c.DeModFC, c.DeModBW, c.DeModFact, c.DeModCarr);
    box->NoiseBlanker.Init(r);
    box->NoiseBlanker.SetRampTime(c.NbRampTime);
    box->NoiseBlanker.SetTriggerLevel_dB(c.NbTrigLevel);
    box->NoiseBlanker.SetRiseTimeConst(c.NbAvrgDetTimeConst);
    box->NoiseBlanker.SetDecayTimeConst(c.NbAvrgDetFallTimeConst);
    box->NoiseBlanker.SetPreTriggerTime(c.NbPreTriggerTime);
    box->NoiseBlanker.SetPostTriggerTime(c.NbPostTriggerTime);
    if ((c.CompType & CFG_BB_HUM_FILTER) != 0) {
        box->HumFilter.Init(r, c.HumFiltTrackAlgo, c.HumFiltStages, c.HumFiltTrkCycle, c.HumFiltEndStop,
                            c.HumFiltSlewRate, c.HumFiltFC > 0.0 ? 1.0 / c.HumFiltFC : 0.02);
    } else {
        box->HumFilter.FreeBuffer();
    }
    if ((c.CompType & CFG_BB_CHIRP_FILTER) != 0) box->ChirpFilter.Init(r, c.ChirpRate, c.ChirpStartFreq, c.ChirpLength);
    // The pulse blanker is one for the program; it follows the first box's settings.
    if (box == &SOUND_Blackboxes[0]) {
        ENB_Params.PreTriggerTime.store(c.NbPreTriggerTime);
        ENB_Params.PostTriggerTime.store(c.NbPostTriggerTime);
        ENB_Params.TriggerLevel.store(c.EVE_NB_TrigLevel);
    }
    return 1;
}

void SOUND_RunBlackboxAGC(const float* input, float* output, const T_ChunkInfo* chunkInfo, tSoundBlackbox* box)
{
    const T_BlackboxConfig& c = box->Config;
    const double target = std::pow(10.0, c.AGCTargetLevel / 20.0);
    const double minGain = std::pow(10.0, c.AGCMinGain / 20.0);
    const double maxGain = std::pow(10.0, c.AGCMaxGain / 20.0);
    double attack = 0.02;
    double decay = 0.0001;
    switch (c.AGCMode) {
    case CFG_BB_AGC_FAST:
        attack = 0.2;
        decay = 0.01;
        break;
    case CFG_BB_AGC_MID:
        attack = 0.1;
        decay = 0.001;
        break;
    case CFG_BB_AGC_CUSTOM:
        attack = 0.2 * c.AGCCustomAttack;
        decay = 0.2 * c.AGCCustomDecay;
        break;
    default:
        break;
    }
    const double r = chunkInfo->PrecSamplingRate;
    if (r > 0.0) {
        attack *= 11025.0 / r;
        decay *= 11025.0 / r;
    } else {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "SoundThd: Illegal chunk info (PrecSamplingRate=0)");
    }
    double envelope = box->AgcEnvelope;
    const double requested = box->AgcGainRequest.exchange(std::numeric_limits<double>::quiet_NaN());
    if (!std::isnan(requested)) {
        // The envelope that makes the asked-for gain; the loop goes on from there.
        envelope = target / std::pow(10.0, requested / 20.0);
    }
    double gain = maxGain;
    const int n = chunkInfo->NrOfSamplePoints;
    for (int i = 0; i < n; ++i) {
        const double x = input[i];
        const double a = std::fabs(x);
        if (a > envelope) {
            envelope = attack * a + (1.0 - attack) * envelope;
        } else {
            envelope = decay * a + (1.0 - decay) * envelope;
        }
        gain = envelope > 1e-10 ? target / envelope : maxGain;
        if (gain < minGain) gain = minGain;
        if (gain > maxGain) gain = maxGain;
        output[i] = static_cast<float>(x * gain);
    }
    box->AgcEnvelope = envelope;
    box->AgcGain.store(20.0 * std::log10(gain));
}

// What the circuit window reads of the running box, without touching the box itself.
static void PublishShownValues(tSoundBlackbox* box)
{
    box->Shown.CompType.store(box->Config.CompType, std::memory_order_relaxed);
    box->Shown.DcOffset.store(box->DcAverage, std::memory_order_relaxed);
    box->Shown.LimiterHeadroom.store(box->LimiterHeadroom, std::memory_order_relaxed);
    box->Shown.LimiterAverage.store(box->LimiterAverage[SOUND_LIMITER_AVERAGE_STAGES - 1], std::memory_order_relaxed);
    box->Shown.LimiterState.store(box->LimiterLevelInForce, std::memory_order_relaxed);
    box->Shown.Symbol.store(box->LimiterClipIndicator, std::memory_order_relaxed);
    box->Shown.NbAverage_dB.store(box->NoiseBlanker.GetAverageLevel_dB(), std::memory_order_relaxed);
    box->Shown.NbPeak_dB.store(box->NoiseBlanker.GetPeakLevel_dB(), std::memory_order_relaxed);
    box->Shown.DelaySamples.store(box->DelayLength, std::memory_order_relaxed);
}

int SOUND_RunBlackbox(const float* input, const float* otherInput, float* output, float* secondaryOutput,
                      const T_ChunkInfo* chunkInfo, tSoundBlackbox* box)
{
    const T_BlackboxConfig& c = box->Config;
    const int n = chunkInfo->NrOfSamplePoints;
    const double r = chunkInfo->PrecSamplingRate;
    box->LastRunInfo = *chunkInfo;
    if (!(r > 1.0)) {
        DEBUG_BreakHook();
        return 3;
    }
    const int32_t bits = c.CompType;
    const bool iq = (bits & CFG_BB_IQ_INPUT) != 0;
    bool written = false;
    bool secondaryWritten = false;
    char clip = '?';
    auto current = [&]() -> const float* { return written ? output : input; };
    auto otherCurrent = [&]() -> const float* { return secondaryWritten ? secondaryOutput : otherInput; };
    auto finish = [&](int result) {
        box->LimiterClipIndicator = clip;
        PublishShownValues(box);
        return result;
    };

    const T_SoundSettings& s = SOUND_Settings();
    if (c.AdderMultiplierMode != CFG_BB_ADDER_OFF && (s.ADC_Channels >= 2 || s.ChainBothChannels != 0) &&
        input != nullptr && otherInput != nullptr) {
        if (c.AdderMultiplierMode == CFG_BB_ADDER) {
            const float a = static_cast<float>(c.AdderInputGainA);
            const float b = static_cast<float>(c.AdderInputGainB);
            for (int i = 0; i < n; ++i) output[i] = a * input[i] + b * otherInput[i];
            written = true;
        } else if (c.AdderMultiplierMode == CFG_BB_MULTIPLIER) {
            double g = c.AdderInputGainA * c.AdderInputGainB;
            if (chunkInfo->SampleValueRange > 1.0) g /= chunkInfo->SampleValueRange;
            const float gf = static_cast<float>(g);
            for (int i = 0; i < n; ++i) output[i] = gf * input[i] * otherInput[i];
            written = true;
        }
    }
    if ((bits & CFG_BB_BANDPASS) != 0) {
        DSP_RunFilter(current(), output, n, &box->Bandpass);
        written = true;
    }
    if ((bits & CFG_BB_HARD_LIMITER) != 0) {
        if (RunLimiter(current(), output, n, box)) clip = 'C';
        written = true;
    }
    if ((bits & CFG_BB_NOISE_BLANKER) != 0) {
        box->NoiseBlanker.ProcessSamples(current(), output, chunkInfo);
        written = true;
    }
    if ((bits & CFG_BB_NOISE_BLANKER_2) != 0 && (box == &SOUND_Blackboxes[0] || IsRightBox(box))) {
        const int channel = box == &SOUND_Blackboxes[0] ? 0 : 1;
        const int mode = iq ? channel : ENB_MODE_REAL;
        DSP_DelayLine(mode, r, current(), output, n, channel);
        written = true;
    }
    if ((bits & (CFG_BB_DC_REJECT | CFG_BB_DC_MEASURE_ONLY)) != 0) {
        const double a = (1.0 / r) / (1.0 / r + c.DCRejectTimeConst);
        const float af = static_cast<float>(a);
        const float* in = current();
        float avg = box->DcAverage;
        if ((bits & CFG_BB_DC_REJECT) != 0) {
            for (int i = 0; i < n; ++i) {
                const float x = in[i];
                avg += af * (x - avg);
                output[i] = x - avg;
            }
            written = true;
        } else {
            for (int i = 0; i < n; ++i) avg += af * (in[i] - avg);
        }
        box->DcAverage = avg;
    }
    if ((bits & CFG_BB_DELAY_LINE) != 0) {
        if (box->DelayLine == nullptr || box->DelayLength <= 0) {
            DEBUG_BreakHook();
            return finish(3);
        }
        const float* in = current();
        const float inGain = static_cast<float>(c.InputGain);
        const float feedback = static_cast<float>(c.FeedbackGain);
        const float bypass = static_cast<float>(c.BypassGain);
        int idx = box->DelayIndex;
        for (int i = 0; i < n; ++i) {
            const float x = in[i];
            const float d = box->DelayLine[idx];
            box->DelayLine[idx] = inGain * x + feedback * d;
            output[i] = d + bypass * x;
            if (++idx >= box->DelayLength) idx = 0;
        }
        box->DelayIndex = idx;
        written = true;
    }
    if ((bits & CFG_BB_DEMODULATOR) != 0 && c.DeModType != CFG_BB_DEMOD_OFF) {
        if (box->Demodulator.ProcessSamples(current(), iq ? otherCurrent() : nullptr, output, chunkInfo) == 0) {
            DEBUG_BreakHook();
            return finish(3);
        }
        written = true;
    }
    if ((bits & CFG_BB_DEEMPHASIS) != 0) {
        AMFM_Deemphasis(current(), output, n, &box->DeemphState, c.DeemphTimeConst, r);
        written = true;
    }
    if ((bits & CFG_BB_HUM_FILTER) != 0) {
        box->HumFilter.UpdateSampleRate(r);
        if (box->HumFilter.ProcessSamples(current(), output, n) != 0) written = true;
    }
    if (c.AGCMode != CFG_BB_AGC_OFF) {
        SOUND_RunBlackboxAGC(current(), output, chunkInfo, box);
        written = true;
    }
    if ((bits & CFG_BB_CHIRP_FILTER) != 0) {
        box->ChirpFilter.OutputMagnitude = (c.ChirpFilterOpt & CFG_BB_CHIRP_COMPLEX_OUTPUT) == 0 ? 1 : 0;
        const float* in = current();
        bool any = false;
        if (iq && otherCurrent() != nullptr && secondaryOutput != nullptr) {
            const float* q = otherCurrent();
            for (int i = 0; i < n; ++i) {
                any = box->ChirpFilter.ProcessSample(in[i], q[i], &output[i], &secondaryOutput[i]) != 0 || any;
            }
            if (any) secondaryWritten = true;
        } else {
            for (int i = 0; i < n; ++i) any = box->ChirpFilter.ProcessSample(in[i], 0.0f, &output[i], nullptr) != 0 || any;
        }
        if (any) written = true;
    }
    if (!written) {
        if (input != output && input != nullptr) std::memmove(output, input, static_cast<size_t>(n) * sizeof(float));
        return finish(0);
    }
    return finish(1);
}
