// The frequency mixers and the PTT pilot tone. The LO comes from the shared cosine table; the
// Hilbert FIR adds only its non-zero (odd-distance) taps, in antisymmetric pairs.
#include "engine/frequency_mixers.h"

#include <cmath>
#include <cstring>

#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/serial_ports.h"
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

constexpr int kBlock = SOUND_MIXER_BLOCK;
constexpr int kHistory = SOUND_MIXER_HISTORY;
constexpr int kDelayHistory = SOUND_MIXER_HISTORY / 2;

// One block's local oscillator: c = cos, s = sin for positive and -sin for negative LO
// frequencies (the quadrature offset picks which). The phase runs on sample by sample, as
// the mixer has always stepped it, so its rounding does not depend on the block size.
double RunLocalOscillator(double phase, double w, int offset, int count, float* c, float* s)
{
    for (int j = 0; j < count; ++j) {
        phase += w;
        while (phase >= kTableSize) phase -= kTableSize;
        const int k = static_cast<int>(phase);
        c[j] = Table(k);
        s[j] = Table(k + offset);
    }
    return phase;
}

// The Hilbert FIR over one block: line holds kHistory older inputs followed by the block's
// `count` new ones; y[j] is the filter's output for line[kHistory + j] (delayed by m). The
// loop runs over the outputs for each tap, so it vectorises, and each output still adds its
// taps in the order the single-sample form adds them (the non-zero odd-distance taps, in
// antisymmetric pairs, nearest to the centre first).
void HilbertBlock(const float* line, float* __restrict y, int count)
{
    const int m = (SOUND_HilbertTaps - 1) / 2;
    const float* centre = line + kHistory - m;
    {
        const float h = SOUND_HilbertCoeffs[m + 1];
        const float* older = centre - 1;
        const float* newer = centre + 1;
        for (int j = 0; j < count; ++j) y[j] = h * (older[j] - newer[j]);
    }
    for (int i = 3; i <= m; i += 2) {
        const float h = SOUND_HilbertCoeffs[m + i];
        const float* older = centre - i;
        const float* newer = centre + i;
        for (int j = 0; j < count; ++j) y[j] += h * (older[j] - newer[j]);
    }
}

// Moves the newest `keep` values of a line (which holds keep + count) to its front.
void KeepHistory(float* line, int keep, int count)
{
    std::memmove(line, line + count, static_cast<size_t>(keep) * sizeof(float));
}

// One block of a single-sideband converter: x the (DC-rejected) input, c and s the LO.
void RunSingleSidebandBlock(T_FreqMixer* mixer, const float* x, const float* c, const float* s,
                            float* out, int count)
{
    const int sideband = mixer->Sideband;
    const int m = (SOUND_HilbertTaps - 1) / 2;
    float* fir = mixer->FirLine + kHistory;        // the block's FIR inputs
    float* other = mixer->DelayLine + kDelayHistory;  // the block's inputs of the other branch
    if (sideband == CFG_MIXER_LSB_DOWN) {
        for (int j = 0; j < count; ++j) {
            fir[j] = x[j] * c[j];
            other[j] = x[j] * s[j];
        }
    } else if (sideband == CFG_MIXER_USB_DOWN) {
        for (int j = 0; j < count; ++j) {
            fir[j] = x[j] * s[j];
            other[j] = x[j] * c[j];
        }
    } else {
        std::memcpy(fir, x, static_cast<size_t>(count) * sizeof(float));
        std::memcpy(other, x, static_cast<size_t>(count) * sizeof(float));
    }
    float h[kBlock];
    HilbertBlock(mixer->FirLine, h, count);
    const float* d = other - m;  // the other branch, delayed as the FIR delays
    if (sideband == CFG_MIXER_LSB_DOWN || sideband == CFG_MIXER_USB_DOWN) {
        for (int j = 0; j < count; ++j) out[j] = h[j] + d[j];
    } else if (sideband == CFG_MIXER_LSB_UP) {
        for (int j = 0; j < count; ++j) out[j] = h[j] * c[j] - d[j] * s[j];
    } else {
        for (int j = 0; j < count; ++j) out[j] = d[j] * c[j] - h[j] * s[j];
    }
    KeepHistory(mixer->FirLine, kHistory, count);
    KeepHistory(mixer->DelayLine, kDelayHistory, count);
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
    const double rate = SOUND_UpdateSampleRates(NODE_L1);
    SOUND_InitFrequencyMixerAt(mixer, {loFrequency, sideband, dcReject, enabled, UConfig.MixerHilbertLength, rate});
    return true;
}

void SOUND_InitFrequencyMixerAt(T_FreqMixer* mixer, const T_FreqMixerSetup& setup)
{
    DEC_InitCosTable();
    mixer->Enabled = 0;
    mixer->Sideband = setup.Sideband;
    mixer->DcReject = setup.DcReject ? 1 : 0;
    mixer->DcAverage = 0.0f;
    mixer->Phase = 0.0;
    mixer->SampleRate.store(static_cast<float>(setup.SampleRate));
    mixer->Frequency.store(setup.LoFrequency);
    std::memset(mixer->FirLine, 0, sizeof mixer->FirLine);
    std::memset(mixer->DelayLine, 0, sizeof mixer->DelayLine);
    DesignHilbert(SOUND_HilbertTapCount(setup.HilbertLength));
    mixer->Enabled = setup.Enabled ? 1 : 0;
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
    float c[kBlock];
    float s[kBlock];
    for (int start = 0; start < n; start += kBlock) {
        const int count = n - start < kBlock ? n - start : kBlock;
        float* x = inI + start;
        float* out = outI + start;
        if (mixer->DcReject != 0) {
            float average = mixer->DcAverage;
            for (int j = 0; j < count; ++j) {
                average = 0.9999f * average + 0.0001f * x[j];
                x[j] -= average;
            }
            mixer->DcAverage = average;
        }
        phase = RunLocalOscillator(phase, w, offset, count, c, s);
        switch (sideband) {
        case CFG_MIXER_DSB:
            for (int j = 0; j < count; ++j) out[j] = x[j] * c[j];
            break;
        case CFG_MIXER_COMPLEX: {
            const float* q = inQ + start;
            float* outQBlock = outQ + start;
            for (int j = 0; j < count; ++j) {
                const float i = x[j];
                const float qj = q[j];
                out[j] = i * c[j] - qj * s[j];
                outQBlock[j] = i * s[j] + qj * c[j];
            }
            break;
        }
        default:
            RunSingleSidebandBlock(mixer, x, c, s, out, count);
            break;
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
