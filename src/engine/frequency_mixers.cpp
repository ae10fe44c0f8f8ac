// The frequency mixers and the PTT pilot tone. The LO comes from the shared cosine table; the
// Hilbert FIR adds only its non-zero (odd-distance) taps, in antisymmetric pairs.
#include "engine/frequency_mixers.h"

#include <cmath>
#include <cstring>

#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/pending_devices.h"
#include "dsp/cosine_table.h"
#include "engine/circuit_nodes.h"
#include "engine/node_rates.h"

T_FreqMixer SOUND_FreqMixers[CFG_NUM_FREQ_MIXERS];
float SOUND_HilbertCoeffs[SOUND_MAX_HILBERT_TAPS];
int32_t SOUND_HilbertTaps = 9;
float SOUND_PilotPhase = 0.0f;
float SOUND_PilotEnvelope = 0.0f;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTableSize = 32768.0;

float Table(int index)
{
    return DEC_CosTable[static_cast<unsigned>(index) & DEC_COS_TABLE_MASK];
}

void DesignHilbert(int taps)
{
    const int m = (taps - 1) / 2;
    std::memset(SOUND_HilbertCoeffs, 0, sizeof SOUND_HilbertCoeffs);
    for (int i = 1; i <= m; ++i) {
        const double h = (i % 2 == 1) ? 2.0 / (kPi * i) : 0.0;
        SOUND_HilbertCoeffs[m + i] = static_cast<float>(h);
        SOUND_HilbertCoeffs[m - i] = static_cast<float>(-h);
    }
    for (int i = 0; i < taps; ++i) {
        SOUND_HilbertCoeffs[i] *= static_cast<float>(0.5 - 0.5 * std::cos(2.0 * kPi * i / (taps - 1)));
    }
    SOUND_HilbertTaps = taps;
}

// Puts x into the FIR's line and returns the filter's output (delayed by (taps - 1) / 2).
float HilbertStep(T_FreqMixer* mixer, float x)
{
    const int taps = SOUND_HilbertTaps;
    const int m = (taps - 1) / 2;
    int w = mixer->FirWrite - 1;
    if (w < 0) w = taps - 1;
    mixer->FirWrite = w;
    mixer->FirLine[w] = x;
    mixer->FirLine[w + taps] = x;
    const float* line = mixer->FirLine + w;  // line[k] = x[n - k]
    float sum = 0.0f;
    for (int i = 1; i <= m; i += 2) sum += SOUND_HilbertCoeffs[m + i] * (line[m + i] - line[m - i]);
    return sum;
}

// The other branch: x delayed by (taps - 1) / 2 samples, as the FIR delays.
float DelayStep(T_FreqMixer* mixer, float x)
{
    const int m = (SOUND_HilbertTaps - 1) / 2;
    const float out = mixer->DelayLine[mixer->DelayIndex];
    mixer->DelayLine[mixer->DelayIndex] = x;
    if (++mixer->DelayIndex >= m) mixer->DelayIndex = 0;
    return out;
}

}  // namespace

int SOUND_HilbertTapCount(int requested)
{
    int n = requested < 9 ? 9 : requested;
    n = (n | 1) & ~2;
    return n > SOUND_MAX_HILBERT_TAPS ? SOUND_MAX_HILBERT_TAPS : n;
}

bool SOUND_SetMixerFrequency(T_FreqMixer* mixer, float loFrequency)
{
    mixer->SampleRate.store(static_cast<float>(SOUND_UpdateSampleRates(NODE_L1)));
    mixer->Frequency.store(loFrequency);
    return true;
}

bool SOUND_InitFrequencyMixer(T_FreqMixer* mixer, float loFrequency, int sideband, bool dcReject, bool enabled)
{
    DEC_InitCosTable();
    mixer->Enabled = 0;
    mixer->Sideband = sideband;
    mixer->DcReject = dcReject ? 1 : 0;
    mixer->DcAverage = 0.0f;
    mixer->Phase = 0.0;
    SOUND_SetMixerFrequency(mixer, loFrequency);
    mixer->FirWrite = 0;
    mixer->DelayIndex = 0;
    std::memset(mixer->FirLine, 0, sizeof mixer->FirLine);
    std::memset(mixer->DelayLine, 0, sizeof mixer->DelayLine);
    DesignHilbert(SOUND_HilbertTapCount(UConfig.MixerHilbertLength));
    mixer->Enabled = enabled ? 1 : 0;
    return true;
}

void SOUND_InitFrequencyMixers()
{
    for (int i = 0; i < CFG_NUM_FREQ_MIXERS; ++i) {
        const T_FreqMixerConfig& c = UConfig.Mixer[i];
        SOUND_InitFrequencyMixer(&SOUND_FreqMixers[i], static_cast<float>(c.MixerFrequency), c.MixerSideband,
                                 c.MixerDcReject != 0, c.FreqMixerEnabled != 0);
    }
}

void SOUND_RunFrequencyMixer(T_FreqMixer* mixer, float* inI, const float* inQ, float* outI, float* outQ, int n)
{
    const double rate = mixer->SampleRate.load();
    double w = rate != 0.0 ? kTableSize * mixer->Frequency.load() / rate : 0.0;
    int offset = 0x6000;
    if (!(w > 0.0)) {
        w = -w;
        offset = 0x2000;
    }
    double phase = mixer->Phase < 0.0 ? 0.0 : mixer->Phase;
    const int sideband = mixer->Sideband;
    if (sideband == CFG_MIXER_COMPLEX && (inQ == nullptr || outQ == nullptr)) return;
    for (int j = 0; j < n; ++j) {
        float x = inI[j];
        if (mixer->DcReject != 0) {
            mixer->DcAverage = 0.9999f * mixer->DcAverage + 0.0001f * x;
            x -= mixer->DcAverage;
            inI[j] = x;
        }
        phase += w;
        while (phase >= kTableSize) phase -= kTableSize;
        const int k = static_cast<int>(phase);
        const float c = Table(k);
        const float s = Table(k + offset);
        switch (sideband) {
        case CFG_MIXER_DSB:
            outI[j] = x * c;
            break;
        case CFG_MIXER_COMPLEX: {
            const float q = inQ[j];
            outI[j] = x * c - q * s;
            outQ[j] = x * s + q * c;
            break;
        }
        case CFG_MIXER_LSB_DOWN:
        case CFG_MIXER_USB_DOWN: {
            const float a = sideband == CFG_MIXER_LSB_DOWN ? x * c : x * s;
            const float b = sideband == CFG_MIXER_LSB_DOWN ? x * s : x * c;
            outI[j] = HilbertStep(mixer, a) + DelayStep(mixer, b);
            break;
        }
        default: {
            const float h = HilbertStep(mixer, x);
            const float d = DelayStep(mixer, x);
            outI[j] = sideband == CFG_MIXER_LSB_UP ? h * c - d * s : d * c - h * s;
            break;
        }
        }
    }
    mixer->Phase = phase;
}

void SOUND_AddPttPilotTone(float* samples, const T_ChunkInfo* chunkInfo)
{
    const double f = MConfig.PTTPilotFreq;
    const double r = chunkInfo->PrecSamplingRate;
    const bool ptt = SERIAL_PttState.load() != 0;
    if (f <= 0.0 || r <= 0.1 || (!ptt && SOUND_PilotEnvelope <= 0.01f)) return;
    const float step = static_cast<float>(ptt ? 50.0 / r : -50.0 / r);
    const float increment = static_cast<float>(f * kTableSize / r);
    for (int j = 0; j < chunkInfo->NrOfSamplePoints; ++j) {
        SOUND_PilotPhase += increment;
        while (SOUND_PilotPhase >= 32768.0f) SOUND_PilotPhase -= 32768.0f;
        SOUND_PilotEnvelope += step;
        if (SOUND_PilotEnvelope < 0.0f) SOUND_PilotEnvelope = 0.0f;
        if (SOUND_PilotEnvelope > 1.0f) SOUND_PilotEnvelope = 1.0f;
        samples[j] += Table(static_cast<int>(SOUND_PilotPhase)) * SOUND_PilotEnvelope * 0.1f;
    }
}
