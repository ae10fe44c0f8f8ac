// The black boxes' stages: a box without stages, the limiter's levels, indicator and average
// cascade, the delay line's length and echo, DC reject measure-only, the AGC's factors and
// gain, the adder, a band-pass at its centre, and the pulse blanker's shared parameters.
#include "engine/blackboxes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dsp/delay_line_blanker.h"
#include "engine/processing_chain.h"
#include "engine/sound_settings.h"
#include "engine_test_support.h"
#include "util/util_hooks.h"

namespace blackboxes_test {

namespace {

using engine_test::EngineTest;

class Blackboxes : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SOUND_ResetBlackboxes();  // each test starts from boxes that another test has not set
    }
    tSoundBlackbox& Box(int i = 0) { return SOUND_Blackboxes[i]; }

    // Gives box i the settings and configures it at the rate of its node.
    void Configure(const T_BlackboxConfig& config, int rate = 48000, int i = 0)
    {
        UConfig.SampleRate = rate;
        SOUND_PublishSettings();
        Box(i).Config = config;
        EXPECT_EQ(SOUND_ConfigureBlackbox(&Box(i)), 1);
    }
    T_BlackboxConfig Plain() const
    {
        T_BlackboxConfig c{};
        c.BypassGain = 1.0;
        return c;
    }
    int Run(const std::vector<float>& in, std::vector<float>& out, double rate = 48000.0, int i = 0,
            const std::vector<float>* other = nullptr)
    {
        out.assign(in.size(), -99.0f);
        T_ChunkInfo ci = engine_test::Chunk(static_cast<int>(in.size()), rate);
        secondary.assign(in.size(), 0.0f);
        return SOUND_RunBlackbox(in.data(), other != nullptr ? other->data() : nullptr, out.data(),
                                 secondary.data(), &ci, &Box(i));
    }
    static std::vector<float> Sine(double amplitude, double f, int n, double rate = 48000.0)
    {
        std::vector<float> x(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) x[static_cast<size_t>(k)] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * f * k / rate));
        return x;
    }
    // Box 0 of the settings becomes a delay line of the given length, published to the chain.
    void SetDelayBoxInSettings(double seconds)
    {
        UConfig.Blackbox[0] = Plain();
        UConfig.Blackbox[0].CompType = CFG_BB_DELAY_LINE;
        UConfig.Blackbox[0].DelaySeconds = seconds;
        SOUND_PublishSettings();
    }
    std::vector<float> secondary;
};

TEST_F(Blackboxes, WithoutStagesTheInputIsCopied)
{
    Configure(Plain());
    const std::vector<float> in = Sine(0.3, 1000.0, 256);
    std::vector<float> out;
    EXPECT_EQ(Run(in, out), 0);
    EXPECT_EQ(out, in);
    EXPECT_EQ(Box().LimiterClipIndicator, '?');
    // A chunk without a usable rate is an error.
    EXPECT_EQ(Run(in, out, 1.0), 3);
}

// 0 dB above full scale and a large average: level 1.0, level A; a sine of 2 comes out clipped
// at +-1 with the sign inverted.
TEST_F(Blackboxes, LimiterClipsAtTheLowerLevelWithInvertedSign)
{
    T_BlackboxConfig c = Plain();
    c.CompType = CFG_BB_HARD_LIMITER;
    c.Limiter_dB_above_FS = 0.0;
    c.Limiter_dB_above_AVRG = 20.0;
    Configure(c);
    const std::vector<float> in = Sine(2.0, 1000.0, 480);
    std::vector<float> out;
    ASSERT_EQ(Run(in, out), 1);
    EXPECT_EQ(Box().LimiterLevelInForce, 'A');
    EXPECT_EQ(Box().LimiterClipIndicator, 'C');
    for (size_t k = 0; k < in.size(); ++k) {
        const float expected = -std::max(-1.0f, std::min(1.0f, in[k]));
        ASSERT_FLOAT_EQ(out[k], expected) << k;
    }
    EXPECT_NEAR(Box().LimiterHeadroom, 20.0 * std::log10(1.0 / 2.0), 0.01);
    // First chunk: every stage of the average holds the chunk's rms (2 x mean square, rooted).
    for (float stage : Box().LimiterAverage) EXPECT_NEAR(stage, 2.0f, 1e-3f);
    // A quiet chunk stays below the level: no clip.
    const std::vector<float> quiet = Sine(0.1, 1000.0, 480);
    ASSERT_EQ(Run(quiet, out), 1);
    EXPECT_EQ(Box().LimiterClipIndicator, '?');
    // Later chunks move each stage by 0.03 % toward its input.
    EXPECT_NEAR(Box().LimiterAverage[0], 0.9997f * 2.0f + 0.0003f * 0.1f, 1e-5f);
    EXPECT_NEAR(Box().LimiterAverage[1], 0.9997f * 2.0f + 0.0003f * Box().LimiterAverage[0], 1e-5f);

    // Level B: 0 dB above an average of 0.5 is below the full-scale level of +20 dB.
    c.Limiter_dB_above_FS = 20.0;
    c.Limiter_dB_above_AVRG = 0.0;
    Configure(c);
    for (float& stage : Box().LimiterAverage) stage = 0.5f;
    ASSERT_EQ(Run(in, out), 1);
    EXPECT_EQ(Box().LimiterLevelInForce, 'B');
    float peak = 0.0f;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    EXPECT_FLOAT_EQ(peak, 0.5f);
}

TEST_F(Blackboxes, DelayLineLengthFollowsTheRate)
{
    struct Case {
        double seconds;
        int rate;
        int length;
        int result;
    };
    const Case cases[] = {{0.5, 8000, 4000, 1}, {0.5, 16000, 8000, 1}, {0.00001, 8000, 0, 3}, {0.001, 48000, 48, 1}};
    for (const Case& k : cases) {
        T_BlackboxConfig c = Plain();
        c.CompType = CFG_BB_DELAY_LINE;
        c.DelaySeconds = k.seconds;
        c.InputGain = 1.0;
        c.BypassGain = 0.0;
        Configure(c, k.rate);
        EXPECT_EQ(Box().DelayLength, k.length) << k.seconds << " " << k.rate;
        std::vector<float> in(100);
        for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i + 1);
        std::vector<float> out;
        EXPECT_EQ(Run(in, out, k.rate), k.result);
        if (k.length == 48) {
            for (int i = 0; i < 48; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], 0.0f);
            for (int i = 48; i < 100; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], static_cast<float>(i - 47));
        }
    }
    // Switching the stage off frees the line.
    Configure(Plain());
    EXPECT_EQ(Box().DelayLine, nullptr);
    EXPECT_EQ(Box().DelayLength, 0);
}

TEST_F(Blackboxes, DcRejectRemovesOrOnlyMeasures)
{
    const std::vector<float> in(48000, 0.25f);
    std::vector<float> out;
    T_BlackboxConfig c = Plain();
    c.CompType = CFG_BB_DC_MEASURE_ONLY;
    c.DCRejectTimeConst = 0.01;
    Configure(c);
    Box().DcAverage = 0.0f;
    EXPECT_EQ(Run(in, out), 0);
    EXPECT_EQ(out, in);
    EXPECT_NEAR(Box().DcAverage, 0.25f, 1e-4f);

    c.CompType = CFG_BB_DC_REJECT;
    Configure(c);
    Box().DcAverage = 0.0f;
    EXPECT_EQ(Run(in, out), 1);
    EXPECT_NEAR(out.back(), 0.0f, 1e-4f);
    EXPECT_NEAR(out.front(), 0.25f - 0.25f * (1.0f / 48000.0f) / (1.0f / 48000.0f + 0.01f), 1e-6f);
}

// Attack and decay by mode, scaled by 11025 / rate; mode 7 acts as slow.
TEST_F(Blackboxes, AgcFactorsByModeAndRate)
{
    struct Case {
        int mode;
        double rate;
        double attack;
        double decay;
    };
    const Case cases[] = {
        {CFG_BB_AGC_FAST, 11025.0, 0.2, 0.01}, {CFG_BB_AGC_FAST, 44100.0, 0.05, 0.0025},
        {CFG_BB_AGC_MID, 11025.0, 0.1, 0.001},  {CFG_BB_AGC_SLOW, 11025.0, 0.02, 0.0001},
        {7, 11025.0, 0.02, 0.0001},             {CFG_BB_AGC_CUSTOM, 11025.0, 0.2 * 0.5, 0.2 * 0.25},
    };
    for (const Case& k : cases) {
        T_BlackboxConfig c = Plain();
        c.AGCMode = k.mode;
        c.AGCCustomAttack = 0.5;
        c.AGCCustomDecay = 0.25;
        c.AGCTargetLevel = 0.0;
        c.AGCMinGain = -40.0;
        c.AGCMaxGain = 40.0;
        Configure(c, static_cast<int>(k.rate));
        Box().AgcEnvelope = 0.0;
        std::vector<float> out;
        ASSERT_EQ(Run({1.0f}, out, k.rate), 1);
        EXPECT_NEAR(Box().AgcEnvelope, k.attack, 1e-9) << k.mode << " " << k.rate;
        Box().AgcEnvelope = 1.0;
        ASSERT_EQ(Run({0.0f}, out, k.rate), 1);
        EXPECT_NEAR(Box().AgcEnvelope, 1.0 - k.decay, 1e-9) << k.mode << " " << k.rate;
    }
}

TEST_F(Blackboxes, AgcBringsATone0dBWithinItsLimits)
{
    T_BlackboxConfig c = Plain();
    c.AGCMode = CFG_BB_AGC_FAST;
    c.AGCTargetLevel = 0.0;
    c.AGCMinGain = -10.0;
    c.AGCMaxGain = 30.0;
    Configure(c);
    Box().AgcEnvelope = 0.0;
    const std::vector<float> in(48000, 0.1f);
    std::vector<float> out;
    ASSERT_EQ(Run(in, out), 1);
    EXPECT_NEAR(out.back(), 1.0f, 1e-3f);
    EXPECT_NEAR(Box().AgcGain.load(), 20.0, 0.01);
    ASSERT_EQ(Run(std::vector<float>(10, 0.0f), out), 1);
    EXPECT_LE(Box().AgcGain.load(), 30.0 + 1e-9);
}

TEST_F(Blackboxes, BandpassPassesItsCentreAtAbout0dB)
{
    T_BlackboxConfig c = Plain();
    c.CompType = CFG_BB_BANDPASS;
    c.BandpassFC = 1000.0;
    c.BandpassBW = 200.0;
    c.BandpassRespType = CFG_BB_BANDPASS_BUTTERWORTH_10;
    Configure(c);
    auto level = [this](double f) {
        std::vector<float> out;
        EXPECT_EQ(Run(Sine(0.5, f, 48000), out), 1);
        float peak = 0.0f;
        for (size_t k = 24000; k < out.size(); ++k) peak = std::max(peak, std::fabs(out[k]));
        return 20.0 * std::log10(peak / 0.5);
    };
    // The digital resonators are a little narrower than their analogue models, so the cascade
    // stays up to about 3 dB below unity at the centre.
    const double centre = level(1000.0);
    EXPECT_GT(centre, -3.5);
    EXPECT_LT(centre, 0.5);
    EXPECT_LT(level(3000.0), -40.0);
}

TEST_F(Blackboxes, AdderAndMultiplierUseBothInputs)
{
    UConfig.ADC_Channels = 2;
    T_BlackboxConfig c = Plain();
    c.AdderMultiplierMode = CFG_BB_ADDER;
    c.AdderInputGainA = 2.0;
    c.AdderInputGainB = -1.0;
    Configure(c);
    const std::vector<float> a = {1.0f, 2.0f, 3.0f};
    const std::vector<float> b = {0.5f, 0.5f, 4.0f};
    std::vector<float> out;
    ASSERT_EQ(Run(a, out, 48000.0, 0, &b), 1);
    EXPECT_EQ(out, (std::vector<float>{1.5f, 3.5f, 2.0f}));
    c.AdderMultiplierMode = CFG_BB_MULTIPLIER;
    Configure(c);
    ASSERT_EQ(Run(a, out, 48000.0, 0, &b), 1);
    EXPECT_EQ(out, (std::vector<float>{-1.0f, -2.0f, -24.0f}));
}

// The pulse blanker is one for the program and follows the first box's settings only.
TEST_F(Blackboxes, FirstBoxSetsThePulseBlankersParameters)
{
    T_BlackboxConfig c = Plain();
    c.NbPreTriggerTime = 0.002;
    c.NbPostTriggerTime = 0.003;
    c.EVE_NB_TrigLevel = 1234.0;
    Configure(c, 48000, 0);
    EXPECT_DOUBLE_EQ(ENB_Params.PreTriggerTime.load(), 0.002);
    EXPECT_DOUBLE_EQ(ENB_Params.PostTriggerTime.load(), 0.003);
    EXPECT_DOUBLE_EQ(ENB_Params.TriggerLevel.load(), 1234.0);
    c.EVE_NB_TrigLevel = 99.0;
    Configure(c, 48000, 1);
    EXPECT_DOUBLE_EQ(ENB_Params.TriggerLevel.load(), 1234.0);
}

// A change of the settings reaches the running box through the chain's comparison.
TEST_F(Blackboxes, ChainReconfiguresAChangedBox)
{
    SetDelayBoxInSettings(0.01);
    T_ChunkInfo ci = engine_test::Chunk(256);
    ASSERT_EQ(SOUND_RunProcessingChain(256, &ci), 1);
    EXPECT_EQ(Box().DelayLength, 480);
    UConfig.Blackbox[0].DelaySeconds = 0.02;
    SOUND_PublishSettings();
    ASSERT_EQ(SOUND_RunProcessingChain(256, &ci), 1);
    EXPECT_EQ(Box().DelayLength, 960);
}

// A restart of the sound module (as a change of the audio settings makes) builds each configured
// box anew, although its settings did not change.
TEST_F(Blackboxes, ARestartedSoundModuleRebuildsTheBoxesItFreed)
{
    SetDelayBoxInSettings(0.01);
    T_ChunkInfo ci = engine_test::Chunk(256);
    ASSERT_EQ(SOUND_RunProcessingChain(256, &ci), 1);
    ASSERT_EQ(Box().DelayLength, 480);
    SOUND_TerminateAll();
    ASSERT_EQ(Box().DelayLine, nullptr);
    SOUND_Init();
    SOUND_PublishSettings();
    ASSERT_EQ(SOUND_RunProcessingChain(256, &ci), 1);
    EXPECT_EQ(Box().DelayLength, 480);
    EXPECT_NE(Box().DelayLine, nullptr);
}

// The sound module's end frees each box's delay line and shows that as a shut-down step, once
// per box that has one.
TEST_F(Blackboxes, ShutDownShowsEachDelayLineItFrees)
{
    T_BlackboxConfig c = Plain();
    c.CompType = CFG_BB_DELAY_LINE;
    c.DelaySeconds = 0.01;
    Configure(c, 48000, 0);
    Configure(c, 48000, 3);
    static std::vector<std::string> steps;
    steps.clear();
    const T_UtilHooks saved = UTL_Hooks;
    UTL_Hooks.ShowCloseProgress = [](const char* step) { steps.emplace_back(step); };
    SOUND_TerminateAll();
    UTL_Hooks = saved;
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "Deleting DSP blackbox"), 2);
    EXPECT_EQ(Box(0).DelayLine, nullptr);
    EXPECT_EQ(Box(3).DelayLine, nullptr);
    SOUND_Init();  // the fixture's tear-down ends it again
}

}  // namespace

}  // namespace blackboxes_test
