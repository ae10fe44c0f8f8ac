// The frequency mixers by their spectra (sideband suppression of the Hilbert converters, DSB
// symmetry, the complex multiplier's shift), the Hilbert tap counts, the adders' overflow
// counts and the pilot tone's ramps.
#include "devices/serial_ports.h"
#include "engine/frequency_mixers.h"

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "dsp/cosine_table.h"
#include "engine/sound_chunks.h"
#include "engine_test_support.h"

namespace frequency_mixers_test {

namespace {

using engine_test::EngineTest;

constexpr double kFs = 48000.0;
constexpr int kN = 9600;  // 5 Hz per bin

double Amplitude(const std::vector<float>& x, double f, int from = 0)
{
    std::complex<double> sum = 0.0;
    for (size_t k = static_cast<size_t>(from); k < x.size(); ++k) {
        sum += static_cast<double>(x[k]) * std::polar(1.0, -2.0 * M_PI * f * static_cast<double>(k) / kFs);
    }
    return 2.0 * std::abs(sum) / static_cast<double>(x.size() - static_cast<size_t>(from));
}

std::vector<float> Tone(double f, int n, double phase = 0.0)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) x[static_cast<size_t>(k)] = static_cast<float>(std::cos(2.0 * M_PI * f * k / kFs + phase));
    return x;
}

class Mixers : public EngineTest {
protected:
    // Runs a fresh mixer over the samples: two chunks, the second measured (the FIR filled).
    std::vector<float> Mix(std::vector<float> in, double lo, int sideband, int taps = 201)
    {
        UConfig.MixerHilbertLength = taps;
        T_FreqMixer& m = SOUND_FreqMixers[0];
        SOUND_InitFrequencyMixer(&m, static_cast<float>(lo), sideband, false, true);
        EXPECT_FLOAT_EQ(m.SampleRate.load(), static_cast<float>(kFs));
        std::vector<float> out(in.size());
        SOUND_RunFrequencyMixer(&m, in.data(), nullptr, out.data(), nullptr, static_cast<int>(in.size()));
        return out;
    }
};

TEST_F(Mixers, HilbertTapCounts)
{
    const int cases[][2] = {{0, 9}, {9, 9}, {10, 9}, {12, 13}, {15, 13}, {37, 37}, {100, 101}, {201, 201}, {1000, 201}};
    for (const auto& c : cases) {
        EXPECT_EQ(SOUND_HilbertTapCount(c[0]), c[1]) << c[0];
        UConfig.MixerHilbertLength = c[0];
        SOUND_InitFrequencyMixer(&SOUND_FreqMixers[0], 0.0f, CFG_MIXER_USB_UP, false, true);
        EXPECT_EQ(SOUND_HilbertTaps, c[1]) << c[0];
        EXPECT_FLOAT_EQ(SOUND_HilbertCoeffs[(c[1] - 1) / 2], 0.0f);
    }
}

// A mid-band tone (12 kHz, a quarter of the rate) with an LO of 3 kHz: each single-sideband
// converter keeps one of 9 and 15 kHz and suppresses the other by at least 40 dB; the two
// up-converters choose differently, as do the two down-converters, and a negative LO swaps.
TEST_F(Mixers, SingleSidebandConvertersSuppressTheOtherSideband)
{
    struct Case {
        int sideband;
        double lo;
    };
    double kept[5][2] = {};
    for (const Case c : {Case{1, 3000.0}, Case{2, 3000.0}, Case{3, 3000.0}, Case{4, 3000.0}, Case{1, -3000.0}}) {
        const std::vector<float> out = Mix(Tone(12000.0, kN), c.lo, c.sideband);
        const double sum = Amplitude(out, 15000.0, 1000);
        const double diff = Amplitude(out, 9000.0, 1000);
        const double wanted = std::max(sum, diff);
        const double unwanted = std::min(sum, diff);
        EXPECT_GT(wanted, 0.4) << c.sideband << " " << c.lo;
        EXPECT_GT(20.0 * std::log10(wanted / unwanted), 40.0) << c.sideband << " " << c.lo;
        const int row = c.lo < 0 ? 0 : c.sideband;
        kept[row][0] = sum;
        kept[row][1] = diff;
    }
    EXPECT_NE(kept[1][0] > kept[1][1], kept[2][0] > kept[2][1]);
    EXPECT_NE(kept[3][0] > kept[3][1], kept[4][0] > kept[4][1]);
    EXPECT_EQ(kept[0][0] > kept[0][1], kept[2][0] > kept[2][1]);
}

// The single-sample form of a single-sideband converter: a circular FIR line (its non-zero
// taps added in antisymmetric pairs), the other branch through a ring of (taps - 1) / 2, the
// LO stepped per sample.
class ScalarConverter {
public:
    ScalarConverter(int sideband, double increment, int offset)
        : sideband_(sideband), w_(increment), offset_(offset), m_((SOUND_HilbertTaps - 1) / 2),
          line_(static_cast<size_t>(SOUND_HilbertTaps), 0.0f), ring_(static_cast<size_t>(m_), 0.0f)
    {
    }

    float Step(float x)
    {
        phase_ += w_;
        while (phase_ >= 32768.0) phase_ -= 32768.0;
        const int k = static_cast<int>(phase_);
        const float c = DEC_CosTable[k & DEC_COS_TABLE_MASK];
        const float s = DEC_CosTable[(k + offset_) & DEC_COS_TABLE_MASK];
        float a = x;
        float b = x;
        if (sideband_ == CFG_MIXER_LSB_DOWN) {
            a = x * c;
            b = x * s;
        } else if (sideband_ == CFG_MIXER_USB_DOWN) {
            a = x * s;
            b = x * c;
        }
        const int taps = SOUND_HilbertTaps;
        pos_ = pos_ == 0 ? taps - 1 : pos_ - 1;
        line_[static_cast<size_t>(pos_)] = a;
        auto at = [&](int k) { return line_[static_cast<size_t>((pos_ + k) % taps)]; };  // x[n - k]
        float h = 0.0f;
        for (int i = 1; i <= m_; i += 2) h += SOUND_HilbertCoeffs[m_ + i] * (at(m_ + i) - at(m_ - i));
        const float d = ring_[static_cast<size_t>(ringPos_)];
        ring_[static_cast<size_t>(ringPos_)] = b;
        ringPos_ = (ringPos_ + 1) % m_;
        if (sideband_ == CFG_MIXER_LSB_DOWN || sideband_ == CFG_MIXER_USB_DOWN) return h + d;
        return sideband_ == CFG_MIXER_LSB_UP ? h * c - d * s : d * c - h * s;
    }

private:
    int sideband_;
    double w_;
    int offset_;
    int m_;
    double phase_ = 0.0;
    std::vector<float> line_;
    int pos_ = 0;
    std::vector<float> ring_;
    int ringPos_ = 0;
};

// The block-wise converters against the single-sample form on random input in chunks of
// random length, for each single-sideband mode, a long and a short filter and both signs of
// the LO.
TEST_F(Mixers, ConvertersMatchTheSingleSampleFormOnRandomInput)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> chunkLength(1, 1500);
    for (const int taps : {201, 37}) {
        for (const int sideband : {CFG_MIXER_LSB_UP, CFG_MIXER_USB_UP, CFG_MIXER_LSB_DOWN, CFG_MIXER_USB_DOWN}) {
            for (const double lo : {1234.5, -777.0}) {
                UConfig.MixerHilbertLength = taps;
                T_FreqMixer& m = SOUND_FreqMixers[0];
                SOUND_InitFrequencyMixer(&m, static_cast<float>(lo), sideband, false, true);
                const double increment = 32768.0 * std::fabs(static_cast<float>(lo)) / kFs;
                ScalarConverter reference(sideband, increment, lo > 0.0 ? 0x6000 : 0x2000);
                int done = 0;
                while (done < 12000) {
                    const int n = chunkLength(rng);
                    std::vector<float> in(static_cast<size_t>(n));
                    for (float& v : in) v = unit(rng);
                    std::vector<float> out(in.size());
                    SOUND_RunFrequencyMixer(&m, in.data(), nullptr, out.data(), nullptr, n);
                    for (size_t j = 0; j < in.size(); ++j) {
                        const float expected = reference.Step(in[j]);
                        ASSERT_NEAR(out[j], expected, 1e-6f * std::max(std::fabs(expected), 1.0f))
                            << taps << " taps, sideband " << sideband << ", LO " << lo << ", sample " << done + j;
                    }
                    done += n;
                }
            }
        }
    }
}

TEST_F(Mixers, DoubleSidebandIsAlikeForPlusAndMinusLo)
{
    const std::vector<float> up = Mix(Tone(5000.0, kN), 1000.0, CFG_MIXER_DSB);
    const std::vector<float> down = Mix(Tone(5000.0, kN), -1000.0, CFG_MIXER_DSB);
    EXPECT_EQ(up, down);
    EXPECT_NEAR(Amplitude(up, 4000.0), 0.5, 1e-3);
    EXPECT_NEAR(Amplitude(up, 6000.0), 0.5, 1e-3);
}

// I/Q of +2 kHz times an LO of 3 kHz: a single line at +5 kHz.
TEST_F(Mixers, ComplexMultiplierShiftsThePositiveFrequency)
{
    UConfig.MixerHilbertLength = 37;
    T_FreqMixer& m = SOUND_FreqMixers[0];
    SOUND_InitFrequencyMixer(&m, 3000.0f, CFG_MIXER_COMPLEX, false, true);
    std::vector<float> i = Tone(2000.0, kN);
    const std::vector<float> q = Tone(2000.0, kN, -M_PI / 2.0);
    std::vector<float> outI(kN), outQ(kN);
    SOUND_RunFrequencyMixer(&m, i.data(), q.data(), outI.data(), outQ.data(), kN);
    std::complex<double> plus = 0.0;
    std::complex<double> minus = 0.0;
    for (int k = 0; k < kN; ++k) {
        const std::complex<double> z(outI[static_cast<size_t>(k)], outQ[static_cast<size_t>(k)]);
        plus += z * std::polar(1.0, -2.0 * M_PI * 5000.0 * k / kFs);
        minus += z * std::polar(1.0, 2.0 * M_PI * 5000.0 * k / kFs);
    }
    EXPECT_NEAR(std::abs(plus) / kN, 1.0, 1e-3);
    EXPECT_LT(std::abs(minus) / kN, 1e-3);
    // Without the Q arrays nothing is written.
    std::vector<float> untouched(kN, 7.0f);
    SOUND_RunFrequencyMixer(&m, i.data(), nullptr, untouched.data(), nullptr, kN);
    EXPECT_EQ(untouched, std::vector<float>(kN, 7.0f));
}

TEST_F(Mixers, DcRejectRemovesTheInputOffset)
{
    T_FreqMixer& m = SOUND_FreqMixers[0];
    SOUND_InitFrequencyMixer(&m, 0.0f, CFG_MIXER_DSB, true, true);
    std::vector<float> in(200000, 0.5f);
    std::vector<float> out(in.size());
    SOUND_RunFrequencyMixer(&m, in.data(), nullptr, out.data(), nullptr, static_cast<int>(in.size()));
    EXPECT_NEAR(m.DcAverage, 0.5f, 1e-3f);
    EXPECT_LT(std::fabs(in.back()), 1e-3f);
}

// Full scale plus full scale counts one overflow per sample, also below -full scale.
TEST_F(Mixers, AdderCountsOverflowsBothWays)
{
    std::vector<float> src(100, 1.0f);
    std::vector<float> dst(100, 1.0f);
    for (size_t k = 50; k < 100; ++k) src[k] = dst[k] = -1.0f;
    int32_t clips = 0;
    SOUND_AddScaledSamples(src.data(), dst.data(), 100, 1.0, 1.0, &clips);
    EXPECT_EQ(clips, 100);
    std::vector<float> quiet(100, 0.25f);
    SOUND_AddScaledSamples(quiet.data(), quiet.data() + 0, 0, 1.0, 1.0, &clips);
    std::vector<float> d2(100, 0.25f);
    SOUND_AddScaledSamples(quiet.data(), d2.data(), 100, 1.0, 1.0, &clips);
    EXPECT_EQ(clips, 100);
    EXPECT_FLOAT_EQ(d2[0], 0.5f);
}

// 20 ms up after PTT goes on (960 samples at 48 kS/s), 20 ms down after it goes off.
TEST_F(Mixers, PilotToneRampsInAndOutOver20Ms)
{
    MConfig.PTTPilotFreq = 1500;
    SOUND_PilotEnvelope = 0.0f;
    SOUND_PilotPhase = 0.0f;
    T_ChunkInfo ci = engine_test::Chunk(480);
    std::vector<float> out(480, 0.0f);
    SERIAL_SetPTT(0);
    SOUND_AddPttPilotTone(out.data(), &ci);
    EXPECT_EQ(out, std::vector<float>(480, 0.0f));
    SERIAL_SetPTT(1);
    SOUND_AddPttPilotTone(out.data(), &ci);
    EXPECT_NEAR(SOUND_PilotEnvelope, 0.5f, 1e-3f);
    SOUND_AddPttPilotTone(out.data(), &ci);
    EXPECT_NEAR(SOUND_PilotEnvelope, 1.0f, 1e-3f);
    std::vector<float> full(960, 0.0f);
    ci = engine_test::Chunk(960);
    SOUND_AddPttPilotTone(full.data(), &ci);
    float peak = 0.0f;
    for (float v : full) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.1f, 1e-3f);
    EXPECT_NEAR(Amplitude(full, 1500.0), 0.1, 1e-3);
    SERIAL_SetPTT(0);
    SOUND_AddPttPilotTone(full.data(), &ci);
    EXPECT_NEAR(SOUND_PilotEnvelope, 0.0f, 1e-3f);
    MConfig.PTTPilotFreq = 0;
}

}  // namespace

}  // namespace frequency_mixers_test
