// The test-signal generator: per-chunk set-up, the per-sample oscillator, modulator and noise
// loop, and the arbitrary waveform's fillers (expression, audio file) and writer.
#include "engine/signal_generator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "config/user_config.h"
#include "dsp/cosine_table.h"
#include "dsp/time_base.h"
#include "engine/circuit_nodes.h"
#include "engine/node_rates.h"
#include "engine/sound_module.h"
#include "media/audio_file_io.h"
#include "script/interpreter_context.h"
#include "script/messages.h"

T_OscillatorState GENERATOR_Oscillators[CFG_NUM_OSCILLATORS];
double GENERATOR_AmModPhase = 0.0;
double GENERATOR_FmModPhase = 0.0;
uint32_t GENERATOR_NoiseState = 1234568;
bool GENERATOR_NoiseLatch = false;
char GENERATOR_MessageText[256] = "";

namespace {

static_assert(offsetof(T_OscillatorConfig, Enabled) < offsetof(T_OscillatorConfig, ParamsChanged));

// The few settings the generator changes itself, stored so that the main thread's read of the
// whole block (the circuit window's change check) does not race with the store.
void StoreFromChain(int32_t& field, int32_t value)
{
    std::atomic_ref<int32_t>(field).store(value, std::memory_order_relaxed);
}

constexpr double kTableSize = 32768.0;
constexpr double kHalfTable = 16384.0;
constexpr double kQuarterTable = 8192.0;
constexpr double kPi = 3.14159265358979323846;

float Table(long index)
{
    return DEC_CosTable[static_cast<unsigned long>(index) & DEC_COS_TABLE_MASK];
}

// Keeps a modulator phase (in cycles) within [0, 1), also for negative frequencies.
double WrapCycles(double x)
{
    while (x < 0.0) x += 1.0;
    while (x >= 1.0) x -= 1.0;
    return x;
}

// sin and cos of 2*pi*x for x in [0, 1) (cycles). The quarter period nearest to x is taken out
// exactly; what is left, at most an eighth of a period, goes through the Taylor series (sin to
// t^9, cos to t^10), within 2e-9 of the true values: far below the resolution of the float
// samples they become, at a fraction of the library's cost, and the generator needs up to
// eight of them per sample.
struct T_ReducedCycles {
    long quarter;  // of the period taken out, 0..4
    double t;      // the angle left, within [-pi/4, pi/4]
    double t2;
};

T_ReducedCycles ReduceCycles(double x)
{
    T_ReducedCycles r{};
    r.quarter = static_cast<long>(4.0 * x + 0.5);
    r.t = (x - 0.25 * static_cast<double>(r.quarter)) * (2.0 * kPi);
    r.t2 = r.t * r.t;
    return r;
}

double SinPolynomial(const T_ReducedCycles& r)
{
    const double t2 = r.t2;
    return r.t * (1.0 + t2 * (-1.0 / 6.0 + t2 * (1.0 / 120.0 + t2 * (-1.0 / 5040.0 + t2 * (1.0 / 362880.0)))));
}

double CosPolynomial(const T_ReducedCycles& r)
{
    const double t2 = r.t2;
    return 1.0 + t2 * (-0.5 + t2 * (1.0 / 24.0 + t2 * (-1.0 / 720.0 + t2 * (1.0 / 40320.0 + t2 * (-1.0 / 3628800.0)))));
}

void SinCosCycles(double x, double* s, double* c)
{
    const T_ReducedCycles r = ReduceCycles(x);
    const double sinT = SinPolynomial(r);
    const double cosT = CosPolynomial(r);
    switch (r.quarter & 3) {
    case 0:
        *s = sinT;
        *c = cosT;
        return;
    case 1:
        *s = cosT;
        *c = -sinT;
        return;
    case 2:
        *s = -sinT;
        *c = -cosT;
        return;
    default:
        *s = -cosT;
        *c = sinT;
        return;
    }
}

double SinCycles(double x)
{
    const T_ReducedCycles r = ReduceCycles(x);
    switch (r.quarter & 3) {
    case 0: return SinPolynomial(r);
    case 1: return CosPolynomial(r);
    case 2: return -SinPolynomial(r);
    default: return -CosPolynomial(r);
    }
}

// SinCosCycles over a block of phases (x = phase[j] x scale cycles), written without branches
// so that it runs on vectors; the values are those of SinCosCycles.
void SinCosBlock(const double* phase, double scale, int count, double* s, double* c)
{
    for (int j = 0; j < count; ++j) {
        const double x = phase[j] * scale;
        const int quarter = static_cast<int>(4.0 * x + 0.5);
        const double t = (x - 0.25 * static_cast<double>(quarter)) * (2.0 * kPi);
        const double t2 = t * t;
        const double sinT =
            t * (1.0 + t2 * (-1.0 / 6.0 + t2 * (1.0 / 120.0 + t2 * (-1.0 / 5040.0 + t2 * (1.0 / 362880.0)))));
        const double cosT =
            1.0 + t2 * (-0.5 + t2 * (1.0 / 24.0 + t2 * (-1.0 / 720.0 + t2 * (1.0 / 40320.0 + t2 * (-1.0 / 3628800.0)))));
        const bool odd = (quarter & 1) != 0;
        const double sine = odd ? cosT : sinT;
        const double cosine = odd ? sinT : cosT;
        s[j] = (quarter & 2) != 0 ? -sine : sine;
        c[j] = ((quarter + 1) & 2) != 0 ? -cosine : cosine;
    }
}

double Triangle(double x)
{
    return x < 0.5 ? 4.0 * x - 1.0 : 3.0 - 4.0 * x;
}

// The value of a modulator waveform at phase x (cycles). The table variant of the sine differs
// between AM (minus sine) and FM (cosine).
double ModulatorValue(int wave, double x, double duty, bool fm, bool sineTable)
{
    switch (wave) {
    case CFG_WAVE_SINE:
        if (!sineTable) return SinCycles(x);
        return Table(static_cast<long>(x * kTableSize) + (fm ? 0 : 8192));
    case CFG_WAVE_RECTANGLE:
        return x < duty ? 1.0 : -1.0;
    case CFG_WAVE_TRIANGLE:
        return Triangle(x);
    case CFG_WAVE_SAWTOOTH:
        return 2.0 * x - 1.0;
    case CFG_WAVE_ARBITRARY:
        return SOUND_GetArbitraryWaveformValue(static_cast<float>(x));
    default:
        return 0.0;
    }
}

// The I and Q values of an oscillator waveform at phase p (table units).
void OscillatorValue(int wave, double p, bool iq, bool sineTable, double* i, double* q)
{
    const double x = p / kTableSize;
    switch (wave) {
    case CFG_WAVE_SINE:
        if (sineTable) {
            const long k = static_cast<long>(p);
            *i = Table(k + 8192);
            *q = iq ? Table(k) : *i;
        } else {
            double sine = 0.0;
            SinCosCycles(x, &sine, i);
            *q = iq ? sine : *i;
        }
        return;
    case CFG_WAVE_RECTANGLE:
        *i = p > kHalfTable ? 1.0 : -1.0;
        if (iq) {
            double pq = p - kQuarterTable;
            if (pq < 0.0) pq += kTableSize;
            *q = pq > kHalfTable ? 1.0 : -1.0;
        } else {
            *q = *i;
        }
        return;
    case CFG_WAVE_TRIANGLE:
        *i = *q = Triangle(x);
        return;
    case CFG_WAVE_SAWTOOTH:
        *i = *q = 2.0 * x - 1.0;
        return;
    case CFG_WAVE_ARBITRARY:
        *i = *q = SOUND_GetArbitraryWaveformValue(static_cast<float>(x));
        return;
    default:
        *i = *q = 0.0;
        return;
    }
}

// The fraction of the day's second times a frequency, as a phase in cycles. frac keeps the sign
// of a negative product.
long double TimeLockedCycles(long double t, double frequency)
{
    const long double product = std::fmod(t, 86400.0L) * static_cast<long double>(frequency);
    return product - std::trunc(product);
}


// The chunk is worked through in blocks of this many samples. Settings that may change at any
// sample (flags, waveforms, modulator settings) are read once per block.
constexpr int kBlock = 64;

// e^(i 2 pi k delta) for k = 1..kBlock: the turns of a steadily rotating oscillator over one
// block, made once per chunk. Built by repeated multiplication from a start computed with
// the library, so each entry is within a few units of the last place of the exact value.
struct T_Rotation {
    double re[kBlock];
    double im[kBlock];
};

void MakeRotation(double deltaCycles, T_Rotation* r)
{
    const double angle = 2.0 * kPi * (deltaCycles - std::floor(deltaCycles));
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    r->re[0] = c;
    r->im[0] = s;
    for (int k = 1; k < kBlock; ++k) {
        r->re[k] = r->re[k - 1] * c - r->im[k - 1] * s;
        r->im[k] = r->re[k - 1] * s + r->im[k - 1] * c;
    }
}

// A phase in cycles after `count` steps of delta from x, within [0, 1): the per-sample
// wrapping, done once.
double AdvanceCycles(double x, double delta, int count)
{
    x += delta * count;
    x -= std::floor(x);
    return x >= 1.0 ? x - 1.0 : x;
}

// The sine modulator over one block: sin(2 pi x) at each of the `count` phases after x. The
// block starts from the exact value at x and rotates on, so no sample needs a sine of its own.
double SineModulatorBlock(double x, double delta, const T_Rotation& r, int count, double* w)
{
    double s0 = 0.0;
    double c0 = 0.0;
    SinCosCycles(x, &s0, &c0);
    for (int j = 0; j < count; ++j) w[j] = s0 * r.re[j] + c0 * r.im[j];
    return AdvanceCycles(x, delta, count);
}

// The same modulator, any waveform, stepping and wrapping its phase sample by sample.
double ModulatorBlock(double x, double delta, int wave, double duty, bool fm, bool sineTable, int count, double* w)
{
    double phase[kBlock];
    for (int j = 0; j < count; ++j) {
        x = WrapCycles(x + delta);
        phase[j] = x;
    }
    if (wave == CFG_WAVE_SINE && !sineTable) {
        double unused[kBlock];
        SinCosBlock(phase, 1.0, count, w, unused);
    } else if (wave == CFG_WAVE_SINE) {
        const long offset = fm ? 0 : 8192;
        for (int j = 0; j < count; ++j) w[j] = Table(static_cast<long>(phase[j] * kTableSize) + offset);
    } else {
        for (int j = 0; j < count; ++j) w[j] = ModulatorValue(wave, phase[j], duty, fm, sineTable);
    }
    return x;
}

// The I and Q values of an oscillator waveform at a block of phases (table units).
void OscillatorValues(int wave, const double* p, int count, bool iq, bool sineTable, double* vi, double* vq)
{
    if (wave == CFG_WAVE_SINE && sineTable) {
        for (int j = 0; j < count; ++j) {
            const long k = static_cast<long>(p[j]);
            vi[j] = Table(k + 8192);
            vq[j] = iq ? Table(k) : vi[j];
        }
    } else if (wave == CFG_WAVE_SINE) {
        SinCosBlock(p, 1.0 / kTableSize, count, vq, vi);
        if (!iq) std::copy(vi, vi + count, vq);
    } else {
        for (int j = 0; j < count; ++j) OscillatorValue(wave, p[j], iq, sineTable, &vi[j], &vq[j]);
    }
}

// What every oscillator of a block shares.
struct T_BlockInput {
    int count;
    bool iq;
    bool sineTable;
    const float* am;  // AM value per sample (null when AM is off)
    const float* fm;  // FM phase increment per sample (null when FM is off)
    double* sumI;
    double* sumQ;
};

// An oscillator switched to AM while AM was off at the chunk start is multiplied by 0.
float AmValue(const T_BlockInput& b, int j)
{
    return b.am != nullptr ? b.am[j] : 0.0f;
}

// A computed sine, neither frequency-modulated nor counting a burst, over one block: exact at
// the block start, rotated on from there. Its phase moves on by the block's increments.
void SteadySineBlock(T_OscillatorState& osc, bool amMod, const T_Rotation& r, const T_BlockInput& b)
{
    double s0 = 0.0;
    double c0 = 0.0;
    SinCosCycles(osc.Phase / kTableSize, &s0, &c0);
    double scale[kBlock];
    for (int j = 0; j < b.count; ++j) scale[j] = amMod ? osc.Amplitude * AmValue(b, j) : osc.Amplitude;
    double* __restrict sumI = b.sumI;
    double* __restrict sumQ = b.sumQ;
    if (b.iq) {
        for (int j = 0; j < b.count; ++j) {
            sumI[j] += (c0 * r.re[j] - s0 * r.im[j]) * scale[j];
            sumQ[j] += (s0 * r.re[j] + c0 * r.im[j]) * scale[j];
        }
    } else {
        for (int j = 0; j < b.count; ++j) {
            const double v = (c0 * r.re[j] - s0 * r.im[j]) * scale[j];
            sumI[j] += v;
            sumQ[j] += v;
        }
    }
    osc.Phase = kTableSize * AdvanceCycles(osc.Phase / kTableSize, osc.Increment / kTableSize, b.count);
}

// Any oscillator over one block: its phase wraps at each step, a burst counts the wraps and
// ends the oscillator after the sample of its last one. False when the burst ended it.
bool OscillatorBlock(T_OscillatorConfig& cfg, T_OscillatorState& osc, const T_BlockInput& b)
{
    const bool fmMod = cfg.FmMod != 0 && b.fm != nullptr;
    double phase[kBlock];
    int produced = b.count;
    bool ended = false;
    double p = osc.Phase;
    for (int j = 0; j < b.count; ++j) {
        p += osc.Increment;
        if (fmMod) p += b.fm[j];
        bool wrapped = false;
        while (p < 0.0) {
            p += kTableSize;
            wrapped = true;
        }
        while (p >= kTableSize) {
            p -= kTableSize;
            wrapped = true;
        }
        phase[j] = p;
        if (wrapped && osc.BurstCounter.load(std::memory_order_relaxed) > 0 &&
            osc.BurstCounter.fetch_sub(1, std::memory_order_relaxed) == 1) {
            // A burst ends after whole periods; the sample of the last wrap is still made.
            ended = true;
            produced = j + 1;
            break;
        }
    }
    osc.Phase = p;
    double vi[kBlock];
    double vq[kBlock];
    OscillatorValues(cfg.Wave, phase, produced, b.iq, b.sineTable, vi, vq);
    for (int j = 0; j < produced; ++j) {
        double scale = osc.Amplitude;
        if (cfg.AmMod != 0) scale *= AmValue(b, j);
        b.sumI[j] += vi[j] * scale;
        b.sumQ[j] += vq[j] * scale;
    }
    if (ended) StoreFromChain(cfg.Enabled, 0);
    return !ended;
}

}  // namespace

void GENERATOR_Init()
{
    for (T_OscillatorState& osc : GENERATOR_Oscillators) {
        osc.Frequency = 0.0;
        osc.Phase = 0.0;
        osc.Increment = 0.0;
        osc.Amplitude = 0.0;
    }
    GENERATOR_NoiseState = 1234568;
    GENERATOR_NoiseLatch = false;
    GENERATOR_AmModPhase = 0.0;
    GENERATOR_FmModPhase = 0.0;
}

void GENERATOR_ChainWrittenSettings(int32_t* (&fields)[GENERATOR_NUM_CHAIN_WRITTEN])
{
    int k = 0;
    for (T_OscillatorConfig& o : UConfig.Generator.Osc) {
        fields[k++] = &o.Enabled;
        fields[k++] = &o.ParamsChanged;
    }
}

void GENERATOR_MarkOscillatorsChanged()
{
    for (T_OscillatorConfig& o : UConfig.Generator.Osc) o.ParamsChanged = 1;
}

void GENERATOR_ProcessChunk(float* out1, float* out2, const T_ChunkInfo* chunkInfo)
{
    T_GeneratorConfig& g = UConfig.Generator;
    const int n = chunkInfo->NrOfSamplePoints;
    const double fs = chunkInfo->PrecSamplingRate;
    const double range = chunkInfo->SampleValueRange;
    if (!(fs > 0.0)) return;

    // Multiplied per sample instead of divided: the modulators' settings are read at every sample.
    const double perSample = 1.0 / fs;
    const double amDuty = g.AmDutyCyclePcnt / 100.0;
    const double fmDuty = g.FmDutyCyclePcnt / 100.0;
    GENERATOR_NoiseLatch = g.NoiseOn != 0;
    const float noiseScale =
        static_cast<float>(std::pow(10.0, g.NoiseLevel / 20.0) * std::sqrt(fs) * 1.41e-5 * (range / 32767.0));
    const bool locked = (chunkInfo->InfoFlags & CHUNK_INFO_PHASES_LOCKED) != 0;
    const long double t = static_cast<long double>(chunkInfo->UnixTime);

    bool amOn = false;
    bool fmOn = false;
    for (int i = 0; i < CFG_NUM_OSCILLATORS; ++i) {
        T_OscillatorConfig& cfg = g.Osc[i];
        T_OscillatorState& osc = GENERATOR_Oscillators[i];
        if (cfg.ParamsChanged != 0) StoreFromChain(cfg.ParamsChanged, 0);
        osc.Frequency = cfg.SinFreq;
        osc.Increment = osc.Frequency * kTableSize / fs;
        osc.Amplitude = cfg.SinAmpl * range;
        const bool burst = osc.BurstCounter.load(std::memory_order_relaxed) > 0;
        if (burst) {
            if (cfg.Enabled == 0) {
                osc.Phase = 0.0;
                if (cfg.AmMod != 0) GENERATOR_AmModPhase = 0.0;
                if (cfg.FmMod != 0) GENERATOR_FmModPhase = 0.0;
                StoreFromChain(cfg.Enabled, 1);
            }
        }
        if (locked && cfg.FmMod == 0 && !burst) {
            osc.Phase = static_cast<double>(TimeLockedCycles(t, osc.Frequency)) * kTableSize;
        }
        if (cfg.Enabled != 0) {
            amOn = amOn || cfg.AmMod != 0;
            fmOn = fmOn || cfg.FmMod != 0;
        }
    }
    if (locked) GENERATOR_FmModPhase = static_cast<double>(TimeLockedCycles(t, g.FmModFreq));

    // Frequencies hold for the chunk, so their turns per block are made once.
    T_Rotation oscillatorTurns[CFG_NUM_OSCILLATORS];
    for (int i = 0; i < CFG_NUM_OSCILLATORS; ++i) {
        MakeRotation(GENERATOR_Oscillators[i].Increment / kTableSize, &oscillatorTurns[i]);
    }
    T_Rotation amTurns;
    T_Rotation fmTurns;
    const double amDelta = g.AmModFreq * perSample;
    const double fmDelta = g.FmModFreq * perSample;
    if (amOn) MakeRotation(amDelta, &amTurns);
    if (fmOn) MakeRotation(fmDelta, &fmTurns);

    for (int start = 0; start < n; start += kBlock) {
        const int count = n - start < kBlock ? n - start : kBlock;
        const bool sineTable = g.UseSineTable != 0;
        double w[kBlock];
        float am[kBlock];
        float fm[kBlock];
        if (amOn) {
            // A modulator frequency changed within the chunk has no turns made: step it.
            if (g.AmModWave == CFG_WAVE_SINE && !sineTable && g.AmModFreq * perSample == amDelta) {
                GENERATOR_AmModPhase = SineModulatorBlock(GENERATOR_AmModPhase, amDelta, amTurns, count, w);
            } else {
                GENERATOR_AmModPhase = ModulatorBlock(GENERATOR_AmModPhase, g.AmModFreq * perSample, g.AmModWave,
                                                      amDuty, false, sineTable, count, w);
            }
            for (int j = 0; j < count; ++j) am[j] = static_cast<float>(w[j] * g.AmModFactor + g.AmModCarrier);
        }
        if (fmOn) {
            if (g.FmModWave == CFG_WAVE_SINE && !sineTable && g.FmModFreq * perSample == fmDelta) {
                GENERATOR_FmModPhase = SineModulatorBlock(GENERATOR_FmModPhase, fmDelta, fmTurns, count, w);
            } else {
                GENERATOR_FmModPhase = ModulatorBlock(GENERATOR_FmModPhase, g.FmModFreq * perSample, g.FmModWave,
                                                      fmDuty, true, sineTable, count, w);
            }
            const double scale = g.FmModDeviation * (kTableSize * perSample);
            for (int j = 0; j < count; ++j) fm[j] = static_cast<float>(w[j] * scale);
        }
        double sumI[kBlock];
        double sumQ[kBlock];
        std::fill(sumI, sumI + count, 0.0);
        std::fill(sumQ, sumQ + count, 0.0);
        const T_BlockInput block{count, g.IQOutput != 0, sineTable, amOn ? am : nullptr, fmOn ? fm : nullptr,
                                 sumI, sumQ};
        for (int i = 0; i < CFG_NUM_OSCILLATORS; ++i) {
            T_OscillatorConfig& cfg = g.Osc[i];
            if (cfg.Enabled == 0) continue;
            T_OscillatorState& osc = GENERATOR_Oscillators[i];
            const bool steady = cfg.Wave == CFG_WAVE_SINE && !sineTable && (cfg.FmMod == 0 || !fmOn) &&
                                osc.BurstCounter.load(std::memory_order_relaxed) <= 0;
            if (steady) {
                SteadySineBlock(osc, cfg.AmMod != 0, oscillatorTurns[i], block);
            } else {
                OscillatorBlock(cfg, osc, block);
            }
        }
        if (GENERATOR_NoiseLatch) {
            uint32_t state = GENERATOR_NoiseState;
            for (int j = 0; j < count; ++j) {
                state = state * 3141592621u + 1u;
                const float v = static_cast<float>(static_cast<int32_t>(state)) * noiseScale;
                sumI[j] += v;
                sumQ[j] += v;
            }
            GENERATOR_NoiseState = state;
        }
        for (int j = 0; j < count; ++j) out1[start + j] = static_cast<float>(sumI[j]);
        if (out2 != nullptr) {
            for (int j = 0; j < count; ++j) out2[start + j] = static_cast<float>(sumQ[j]);
        }
    }
}

int GENERATOR_CalcArbitraryWaveform(const char* expression)
{
    const int n = SOUND_ArbitraryWaveformLength;
    if (n < 0 || n > 1024) return 0;
    const char* text = expression != nullptr ? expression : "";
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_EDIT_FIELD, text);
    for (int i = 0; i < n; ++i) {
        context->pszCursor = text;
        context->dblX = static_cast<double>(i) / n;
        double value = 0.0;
        const int error = CLI_EvalDouble(context, &value);
        if (error < 0) {
            value = 0.0;
            std::snprintf(GENERATOR_MessageText, sizeof GENERATOR_MessageText, "CalcError: %s",
                          CLI_ErrorCodeToString(context, error));
        }
        SOUND_ArbitraryWaveform[i] = static_cast<float>(value);
    }
    CLI_ReleaseContext(context);
    return 1;
}

int GENERATOR_LoadArbitraryWaveform(const char* path)
{
    C_AnyAudioFileIO file;
    if (file.InOpen(path, AUDIO_FILE_TYPE_UNKNOWN, 0, nullptr, 0) == 0) {
        std::snprintf(GENERATOR_MessageText, sizeof GENERATOR_MessageText, "%s",
                      file.GetLastErrorText().c_str());
        return 0;
    }
    int64_t n = file.GetParameterByID(AUDIO_PARAM_TOTAL_SAMPLES);
    if (n <= 0) n = 1024;
    if (n > 1024) {
        std::snprintf(GENERATOR_MessageText, sizeof GENERATOR_MessageText,
                      "Waveform truncated from %d to %d samples .", static_cast<int>(n), 1024);
        n = 1024;
    }
    SOUND_ClearArbitraryWaveform(static_cast<int>(n));
    int read = 0;
    T_ChunkInfo chunkInfo;
    ChunkInfo_Init(&chunkInfo);
    while (read < n) {
        float first = 0.0f;
        float second = 0.0f;
        if (file.ReadSamples(0, 1, &first, &second, &chunkInfo, nullptr, 0) <= 0) {
            SOUND_ArbitraryWaveformLength = read;
            break;
        }
        SOUND_ArbitraryWaveform[read++] = first;
    }
    file.CloseFile();
    return read > 0 ? 1 : 0;
}

int GENERATOR_SaveArbitraryWaveform(const char* path)
{
    const int n = SOUND_ArbitraryWaveformLength;
    if (n < 0 || n > 1024) return 0;
    T_ChunkInfo chunkInfo;
    ChunkInfo_Init(&chunkInfo);
    chunkInfo.PrecSamplingRate = SOUND_GetNodeSampleRate(NODE_FFT_INPUT);
    chunkInfo.ValidityFlags |= CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_VALID_DATE;
    chunkInfo.RadioFrequency = 0.0;
    chunkInfo.UnixTime = static_cast<long double>(TIM_GetCurrentUnixTime());
    chunkInfo.NrOfSamplePoints = n;
    chunkInfo.ChannelsPerSample = 1;
    SOUND_SetChunkInfoPosition(&chunkInfo);
    C_AnyAudioFileIO file;
    bool ok = file.OutOpen(path, AUDIO_FILE_TYPE_UNKNOWN, 0, 0, 16, 1, &chunkInfo, 0.0, ' ') != 0;
    if (ok) ok = file.WriteSamples(SOUND_ArbitraryWaveform, &chunkInfo, nullptr) == n;
    if (file.CloseFile() == 0) ok = false;
    if (!ok) {
        std::snprintf(GENERATOR_MessageText, sizeof GENERATOR_MessageText, "Couldn't create %s .", path);
        return 0;
    }
    return 1;
}

void GENERATOR_InitArbitraryWaveform()
{
    const T_GeneratorConfig& g = UConfig.Generator;
    if (static_cast<unsigned char>(g.ArbitraryWaveformFormula[0]) > ' ') {
        GENERATOR_CalcArbitraryWaveform(g.ArbitraryWaveformFormula);
    }
    if (g.LoadAWFromFile != 0 && static_cast<unsigned char>(g.ArbitraryWaveformFile[0]) > ' ') {
        GENERATOR_LoadArbitraryWaveform(g.ArbitraryWaveformFile);
    }
}
