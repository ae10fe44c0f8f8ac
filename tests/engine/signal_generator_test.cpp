// The signal generator measured against closed forms: tones by their Fourier coefficients,
// modulation sidebands, the noise level, bursts, time locking and the arbitrary waveform from
// an expression and from real audio files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/defaults.h"
#include "config/user_config.h"
#include "dsp/chunk_info.h"
#include "dsp/cosine_table.h"
#include "engine/signal_generator.h"
#include "engine/sound_module.h"
#include "script/interpreter_context.h"
#include "util/memory.h"

namespace signal_generator_test {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Every test drives the generator through its global state: SetUp puts configuration, phases and
// burst counters back to a known start, the test edits UConfig, Run renders one chunk into out1
// and out2, and Amplitude or Rms measures the result. Tests that try several cases call SetUp
// again between them, because phases and settings otherwise carry over from one Run to the next.
class SignalGeneratorTest : public testing::Test {
protected:
    void SetUp() override
    {
        UTL_Init();
        CFG_LoadDefaults();
        CLI_Init();
        DEC_InitCosTable();
        SOUND_ClearArbitraryWaveform(1024);
        // A non-zero burst counter makes even a disabled oscillator sound, so a burst left by an
        // earlier test would leak into this one.
        for (T_OscillatorState& osc : GENERATOR_Oscillators) osc.BurstCounter.store(0);
        GENERATOR_Init();
        GENERATOR_MessageText[0] = '\0';
        for (T_OscillatorConfig& o : UConfig.Generator.Osc) o.Enabled = 0;
    }

    // Runs one chunk of n samples at fs with the value range 1.
    void Run(int n, double fs, long double unixTime = 1.7e9L, uint32_t infoFlags = 0)
    {
        // Both buffers start at zero, so a sample that the generator skips and one that it sets to
        // 0 look the same to a test.
        out1.assign(n, 0.0f);
        out2.assign(n, 0.0f);
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        ci.NrOfSamplePoints = n;
        ci.PrecSamplingRate = fs;
        // With a range of 1 a configured amplitude of 0.1 appears as 0.1 in the buffers, with no
        // scaling in the expected values.
        ci.SampleValueRange = 1.0;
        ci.UnixTime = unixTime;
        ci.InfoFlags = infoFlags;
        GENERATOR_ProcessChunk(out1.data(), out2.data(), &ci);
    }

    // Peak amplitude of the component at f Hz (a whole number of cycles over the block).
    static double Amplitude(const std::vector<float>& x, double f, double fs)
    {
        // Correlates the block with one complex exponential. A real tone of amplitude A puts A/2
        // per sample at +f and the same at -f, hence the factor 2: 0.1 over 48000 samples sums to
        // 2400, and 2 * 2400 / 48000 is 0.1 again. The factor would be wrong at 0 Hz and at half
        // the rate, where the two halves coincide.
        std::complex<double> sum = 0.0;
        for (size_t k = 0; k < x.size(); ++k) {
            sum += static_cast<double>(x[k]) * std::polar(1.0, -2.0 * kPi * f * k / fs);
        }
        return 2.0 * std::abs(sum) / static_cast<double>(x.size());
    }

    static double Rms(const std::vector<float>& x)
    {
        double sum = 0.0;
        for (float v : x) sum += static_cast<double>(v) * v;
        return std::sqrt(sum / static_cast<double>(x.size()));
    }

    // Relies on SetUp having disabled the other oscillators. It leaves the modulation switches and
    // the running phase as they are, so a test sets those itself.
    void OnlyOscillator0(double freq, double ampl, int wave)
    {
        T_OscillatorConfig& o = UConfig.Generator.Osc[0];
        o.SinFreq = freq;
        o.SinAmpl = ampl;
        o.Wave = wave;
        o.Enabled = 1;
    }

    std::vector<float> out1, out2;
};

TEST_F(SignalGeneratorTest, SineHasItsAmplitudeAndFrequencyAndNothingElse)
{
    OnlyOscillator0(1000.0, 0.1, CFG_WAVE_SINE);
    Run(48000, 48000.0);
    EXPECT_NEAR(Amplitude(out1, 1000.0, 48000.0), 0.1, 1e-5);
    // One second of samples puts whole-hertz frequencies exactly one cycle apart, so even 999 Hz
    // is orthogonal to the 1000 Hz tone and must read zero without any window.
    EXPECT_LT(Amplitude(out1, 999.0, 48000.0), 1e-5);
    EXPECT_LT(Amplitude(out1, 2000.0, 48000.0), 1e-5);
    EXPECT_EQ(UConfig.Generator.Osc[0].ParamsChanged, 0);
}

// The computed sine pair, sample by sample over a second, against cos and sin of the phase:
// frequencies that pass every phase, that land on the eighths of a period (where the quarter
// taken out changes) and that run backwards. Then the sine of the AM modulator alike.
TEST_F(SignalGeneratorTest, ComputedSineIsTheClosedFormAtEveryPhase)
{
    for (const double f : {1234.567, 6000.0, 12000.0, -6000.0, -777.77}) {
        // The closed form below starts at phase 0, so each frequency needs the oscillator
        // restarted; otherwise it would go on from where the previous one stopped.
        SetUp();
        OnlyOscillator0(f, 1.0, CFG_WAVE_SINE);
        UConfig.Generator.IQOutput = 1;
        Run(48000, 48000.0);
        double worst = 0.0;
        for (int j = 0; j < 48000; ++j) {
            // The phase advances before the sample is output, hence j + 1: at 6000 Hz the first
            // sample is already at 6000 / 48000 = 0.125 of a period.
            const double x = f * (j + 1) / 48000.0;
            worst = std::max(worst, std::abs(out1[j] - std::cos(2.0 * kPi * x)));
            worst = std::max(worst, std::abs(out2[j] - std::sin(2.0 * kPi * x)));
        }
        // Float values just below 1 are about 6e-8 apart, so the bound allows roughly three such
        // steps.
        EXPECT_LT(worst, 2e-7) << f;
    }

    SetUp();
    OnlyOscillator0(1000.0, 1.0, CFG_WAVE_SINE);
    UConfig.Generator.Osc[0].AmMod = 1;
    UConfig.Generator.AmModWave = CFG_WAVE_SINE;
    UConfig.Generator.AmModFactor = 1.0;
    // The gain is carrier plus factor times modulator. With a carrier of 0 and a factor of 1 it is
    // the modulator's sine itself, so the output is the plain product of the two waves.
    UConfig.Generator.AmModCarrier = 0.0;
    UConfig.Generator.AmModFreq = 37.3;
    Run(48000, 48000.0);
    double worst = 0.0;
    for (int j = 0; j < 48000; ++j) {
        const double expected =
            std::cos(2.0 * kPi * 1000.0 * (j + 1) / 48000.0) * std::sin(2.0 * kPi * 37.3 * (j + 1) / 48000.0);
        worst = std::max(worst, std::abs(out1[j] - expected));
    }
    EXPECT_LT(worst, 2e-7);
}

// Harmonics k = 1..6 of 100 Hz against the Fourier series of each waveform (amplitude 1).
TEST_F(SignalGeneratorTest, HarmonicsFollowTheFourierSeriesOfEachWaveform)
{
    struct Case {
        int wave;
        double (*coefficient)(int k);
    };
    // For k = 1 and 3 the formulas give 1.273 and 0.424 for the rectangle and 0.811 and 0.090 for
    // the triangle; the sawtooth has the even ones too, 0.637 and 0.318 for k = 1 and 2. Amplitude
    // drops the phase, so neither the starting point nor the direction of a waveform is checked
    // here.
    const Case cases[] = {
        {CFG_WAVE_RECTANGLE, [](int k) { return k % 2 == 1 ? 4.0 / (kPi * k) : 0.0; }},
        {CFG_WAVE_TRIANGLE, [](int k) { return k % 2 == 1 ? 8.0 / (kPi * kPi * k * k) : 0.0; }},
        {CFG_WAVE_SAWTOOTH, [](int k) { return 2.0 / (kPi * k); }},
    };
    for (const Case& c : cases) {
        SetUp();
        OnlyOscillator0(100.0, 1.0, c.wave);
        Run(48000, 48000.0);
        for (int k = 1; k <= 6; ++k) {
            EXPECT_NEAR(Amplitude(out1, 100.0 * k, 48000.0), c.coefficient(k), 0.005)
                << "wave " << c.wave << " harmonic " << k;
        }
    }
}

TEST_F(SignalGeneratorTest, AmplitudeModulationMakesSidebandsOfHalfTheFactor)
{
    OnlyOscillator0(1000.0, 0.1, CFG_WAVE_SINE);
    UConfig.Generator.Osc[0].AmMod = 1;
    UConfig.Generator.AmModFreq = 100.0;
    UConfig.Generator.AmModFactor = 0.5;
    // The gain swings as 1 + 0.5 sin, which leaves the 1000 Hz line at its full 0.1 and puts 0.1 *
    // 0.5 / 2 = 0.025 on each side, 100 Hz away.
    UConfig.Generator.AmModCarrier = 1.0;
    UConfig.Generator.AmModWave = CFG_WAVE_SINE;
    Run(48000, 48000.0);
    EXPECT_NEAR(Amplitude(out1, 1000.0, 48000.0), 0.1, 1e-4);
    EXPECT_NEAR(Amplitude(out1, 900.0, 48000.0), 0.025, 1e-4);
    EXPECT_NEAR(Amplitude(out1, 1100.0, 48000.0), 0.025, 1e-4);
}

// Deviation 240.5 Hz at 100 Hz: modulation index 2.405, the first zero of J0.
TEST_F(SignalGeneratorTest, FrequencyModulationSpectrumFollowsBesselFunctions)
{
    OnlyOscillator0(5000.0, 1.0, CFG_WAVE_SINE);
    UConfig.Generator.Osc[0].FmMod = 1;
    UConfig.Generator.FmModFreq = 100.0;
    UConfig.Generator.FmModDeviation = 240.5;
    UConfig.Generator.FmModWave = CFG_WAVE_SINE;
    Run(48000, 48000.0);
    const double beta = 2.405;
    for (int k = 0; k <= 4; ++k) {
        // The lines k above and k below the carrier have the same size and may differ in sign,
        // which Amplitude cannot show, hence the absolute value. The carrier (k = 0) all but
        // vanishes, while J1 is about 0.519 and J2 about 0.432.
        const double expected = std::abs(std::cyl_bessel_j(static_cast<double>(k), beta));
        EXPECT_NEAR(Amplitude(out1, 5000.0 + 100.0 * k, 48000.0), expected, 2e-3) << k;
        EXPECT_NEAR(Amplitude(out1, 5000.0 - 100.0 * k, 48000.0), expected, 2e-3) << -k;
    }
}

// The noise density per hertz does not depend on the rate: RMS = 0.5335 r sqrt(fs) 10^(L/20).
TEST_F(SignalGeneratorTest, NoiseRmsFollowsTheLevelPerRootHertz)
{
    for (double fs : {8000.0, 48000.0}) {
        SetUp();
        UConfig.Generator.NoiseOn = 1;
        UConfig.Generator.NoiseLevel = -50.0;
        // Two seconds give 16000 and 96000 samples; the RMS of a random signal only settles over a
        // long block.
        Run(static_cast<int>(fs) * 2, fs);
        // At -50 the factor 10^(L/20) is 0.003162, so the RMS is about 0.151 at 8000 and 0.370 at
        // 48000 samples per second.
        const double expected = 0.5335 * std::sqrt(fs) * std::pow(10.0, -50.0 / 20.0);
        EXPECT_NEAR(Rms(out1), expected, expected * 0.02) << fs;
        // Both outputs carry the very same noise samples, not two independent sequences.
        EXPECT_EQ(out1, out2);
        EXPECT_TRUE(GENERATOR_NoiseLatch);
    }
}

// 750 Hz at 48 kS/s is an increment of 512 table units: the third wrap is sample 192.
TEST_F(SignalGeneratorTest, BurstOfThreePeriodsEndsAtSample192)
{
    OnlyOscillator0(750.0, 0.5, CFG_WAVE_SINE);
    // The burst has to sound from its counter alone, with the oscillator switched off.
    UConfig.Generator.Osc[0].Enabled = 0;
    // A leftover phase that the burst must discard: the first sample is expected at table position
    // 512, not at 1234 + 512.
    GENERATOR_Oscillators[0].Phase = 1234.0;
    GENERATOR_Oscillators[0].BurstCounter.store(3);
    Run(400, 48000.0);
    EXPECT_NEAR(out1[0], 0.5 * std::cos(2.0 * kPi * 512.0 / 32768.0), 1e-6);
    // One period is 32768 / 512 = 64 samples. Index 191 is the 192nd sample, where the phase wraps
    // for the third time and the cosine is back at its peak; it still belongs to the burst, and
    // silence begins at index 192.
    EXPECT_NEAR(out1[191], 0.5, 1e-6);
    EXPECT_FLOAT_EQ(out1[192], 0.0f);
    EXPECT_FLOAT_EQ(out1[399], 0.0f);
    EXPECT_EQ(UConfig.Generator.Osc[0].Enabled, 0);
    EXPECT_EQ(GENERATOR_Oscillators[0].BurstCounter.load(), 0);
}

TEST_F(SignalGeneratorTest, LockedPhaseFollowsTheSecondOfTheDay)
{
    OnlyOscillator0(1.0, 1.0, CFG_WAVE_SINE);
    const double increment = 32768.0 / 48000.0;
    Run(4, 48000.0, 86400.25L, CHUNK_INFO_PHASES_LOCKED);
    // 86400.25 s is 0.25 s into a day, a quarter period at 1 Hz, or 8192 of the 32768 table units.
    // Four samples then add 4 * 0.6827 units.
    EXPECT_NEAR(GENERATOR_Oscillators[0].Phase, 8192.0 + 4 * increment, 1e-6);
    EXPECT_NEAR(out1[0], std::cos(2.0 * kPi * (0.25 + 1.0 / 48000.0)), 1e-6);
    // An FM-modulated oscillator is not anchored.
    SetUp();
    OnlyOscillator0(1.0, 1.0, CFG_WAVE_SINE);
    UConfig.Generator.Osc[0].FmMod = 1;
    // With no deviation the frequency stays at 1 Hz, so the missing anchor is the only difference:
    // one sample leaves the phase one increment from 0 instead of near 8192.
    UConfig.Generator.FmModDeviation = 0.0;
    Run(1, 48000.0, 86400.25L, CHUNK_INFO_PHASES_LOCKED);
    EXPECT_NEAR(GENERATOR_Oscillators[0].Phase, increment, 1e-9);
}

// Edge cases: a rate of 0 writes nothing; unknown waveforms are silent; an unknown modulator
// waveform leaves the carrier; I/Q off copies; I/Q on gives the sine; negative frequencies and
// modulator rates stay in range.
TEST_F(SignalGeneratorTest, EdgeCases)
{
    OnlyOscillator0(1000.0, 0.1, CFG_WAVE_SINE);
    // A value that the generator would not produce here, so that any write shows.
    out1.assign(8, 7.0f);
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.NrOfSamplePoints = 8;
    ci.PrecSamplingRate = 0.0;
    GENERATOR_ProcessChunk(out1.data(), nullptr, &ci);
    for (float v : out1) EXPECT_EQ(v, 7.0f);

    for (int wave : {5, -1}) {
        UConfig.Generator.Osc[0].Wave = wave;
        Run(64, 48000.0);
        for (float v : out1) EXPECT_EQ(v, 0.0f) << wave;
    }

    // A rectangle has the same magnitude at every sample, so the gain can be read directly
    // whatever the phase: 0.1 times the carrier of 0.5 gives 0.05.
    UConfig.Generator.Osc[0].Wave = CFG_WAVE_RECTANGLE;
    UConfig.Generator.Osc[0].AmMod = 1;
    UConfig.Generator.AmModWave = 9;
    UConfig.Generator.AmModCarrier = 0.5;
    Run(64, 48000.0);
    for (float v : out1) EXPECT_NEAR(std::abs(v), 0.05f, 1e-7f);
    EXPECT_EQ(out1, out2);

    SetUp();
    OnlyOscillator0(-1000.0, 0.1, CFG_WAVE_SINE);
    UConfig.Generator.IQOutput = 1;
    UConfig.Generator.Osc[0].AmMod = 1;
    // At 48000 samples per second this is -0.625 of a cycle per sample, so the modulator phase
    // keeps crossing 0 and must be wrapped back. That phase counts in cycles, the oscillator's in
    // table units, hence the two different upper limits below.
    UConfig.Generator.AmModFreq = -30000.0;
    Run(480, 48000.0);
    EXPECT_GE(GENERATOR_AmModPhase, 0.0);
    EXPECT_LT(GENERATOR_AmModPhase, 1.0);
    EXPECT_GE(GENERATOR_Oscillators[0].Phase, 0.0);
    EXPECT_LT(GENERATOR_Oscillators[0].Phase, 32768.0);

    SetUp();
    OnlyOscillator0(-1000.0, 0.1, CFG_WAVE_SINE);
    UConfig.Generator.IQOutput = 1;
    Run(48, 48000.0);
    for (int j = 0; j < 48; ++j) {
        const double x = -1000.0 * (j + 1) / 48000.0;
        EXPECT_NEAR(out1[j], 0.1 * std::cos(2.0 * kPi * x), 1e-6) << j;
        // Only this output reveals the direction, since the cosine is the same for both signs: the
        // first value is 0.1 * sin(-2 pi / 48), about -0.013.
        EXPECT_NEAR(out2[j], 0.1 * std::sin(2.0 * kPi * x), 1e-6) << j;
    }
}

// Writes a 16-bit one-channel wave file of n samples of a ramp.
void WriteRampWave(const std::string& path, int n)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_NE(f, nullptr);
    // The integers go out in the host's byte order, and RIFF expects little-endian.
    auto u32 = [f](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [f](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk, 8 for
    // the data header and the samples. For n = 10 that is 56 in a file of 64 bytes.
    u32(36 + 2 * n);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(2 * n);
    for (int i = 0; i < n; ++i) {
        // Climbs from 0 to 9900 in steps of 100 and starts again every 100 samples, so sample 9 is
        // 900 and sample 1023 is 2300.
        const int16_t v = static_cast<int16_t>(i % 100 * 100);
        std::fwrite(&v, 2, 1, f);
    }
    std::fclose(f);
}

TEST_F(SignalGeneratorTest, ArbitraryWaveformFromTheDefaultExpression)
{
    GENERATOR_InitArbitraryWaveform();
    EXPECT_EQ(SOUND_ArbitraryWaveformLength, 1024);
    EXPECT_NEAR(SOUND_ArbitraryWaveform[256], 1.0f, 1e-6f);
    EXPECT_NEAR(SOUND_GetArbitraryWaveformValue(0.25f), 1.0f, 1e-6f);
    // Between the last point and the end of the period the lookup interpolates towards point 0:
    // 0.9999 * 1024 is 1023.8976, so point 0 gets a weight of 0.8976.
    const float f = 1024.0f * 0.9999f - 1023.0f;
    EXPECT_NEAR(SOUND_GetArbitraryWaveformValue(0.9999f),
                (1.0f - f) * SOUND_ArbitraryWaveform[1023] + f * SOUND_ArbitraryWaveform[0], 1e-6f);
    // The waveform drives an oscillator.
    OnlyOscillator0(100.0, 1.0, CFG_WAVE_ARBITRARY);
    Run(48000, 48000.0);
    EXPECT_NEAR(Amplitude(out1, 100.0, 48000.0), 1.0, 1e-3);

    // The call returns 1 although the expression is incomplete; the failure shows in the message
    // text, and the sine from before is gone from the buffer.
    EXPECT_EQ(GENERATOR_CalcArbitraryWaveform("x+"), 1);
    EXPECT_EQ(std::strncmp(GENERATOR_MessageText, "CalcError: ", 11), 0) << GENERATOR_MessageText;
    EXPECT_EQ(SOUND_ArbitraryWaveform[10], 0.0f);
}

TEST_F(SignalGeneratorTest, ArbitraryWaveformFromFilesAndBack)
{
    const std::string dir = testing::TempDir() + "/telvoro_generator_waves";
    std::filesystem::create_directories(dir);
    WriteRampWave(dir + "/long.wav", 3000);
    WriteRampWave(dir + "/short.wav", 10);

    EXPECT_EQ(GENERATOR_LoadArbitraryWaveform((dir + "/long.wav").c_str()), 1);
    EXPECT_EQ(SOUND_ArbitraryWaveformLength, 1024);
    EXPECT_STREQ(GENERATOR_MessageText, "Waveform truncated from 3000 to 1024 samples .");
    // 2300 / 32768 is about 0.0702; the tolerance is some three steps of a 16-bit sample.
    EXPECT_NEAR(SOUND_ArbitraryWaveform[1023], (1023 % 100) * 100 / 32768.0f, 1e-4f);

    EXPECT_EQ(GENERATOR_LoadArbitraryWaveform((dir + "/short.wav").c_str()), 1);
    // A shorter file sets the length to its own 10 samples and is not padded to 1024.
    EXPECT_EQ(SOUND_ArbitraryWaveformLength, 10);
    EXPECT_NEAR(SOUND_ArbitraryWaveform[9], 900 / 32768.0f, 1e-4f);

    EXPECT_EQ(GENERATOR_SaveArbitraryWaveform((dir + "/saved.wav").c_str()), 1);
    // Wipes the samples and the length of 10, so that what is checked next can only come from the
    // saved file.
    SOUND_ClearArbitraryWaveform(1024);
    EXPECT_EQ(GENERATOR_LoadArbitraryWaveform((dir + "/saved.wav").c_str()), 1);
    EXPECT_EQ(SOUND_ArbitraryWaveformLength, 10);
    EXPECT_NEAR(SOUND_ArbitraryWaveform[9], 900 / 32768.0f, 1e-4f);

    EXPECT_EQ(GENERATOR_LoadArbitraryWaveform((dir + "/missing.wav").c_str()), 0);
    // Saving does not create missing parent directories.
    EXPECT_EQ(GENERATOR_SaveArbitraryWaveform((dir + "/no/such/dir.wav").c_str()), 0);
    EXPECT_EQ(std::string(GENERATOR_MessageText), "Couldn't create " + dir + "/no/such/dir.wav .");
    // Only EXPECT checks come before this line in the test, so a failed one does not keep the
    // directory from being removed.
    std::filesystem::remove_all(dir);
}

}  // namespace

}  // namespace signal_generator_test
