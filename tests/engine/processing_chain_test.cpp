// The processing chain against recording consumers: which taps run with which samples, what
// one channel leaves untouched, the checks that stop it, the filter and output routing, the
// decimation and resampling of the rate, and the L6/R6 growth.
#include "engine/blackboxes.h"
#include "engine/processing_chain.h"

#include "config/digimode_settings.h"
#include "engine/fft_filter_setup.h"

#include "engine_test_support.h"

namespace processing_chain_test {

namespace {

using engine_test::Chunk;
using engine_test::EngineTest;

constexpr int kN = 256;

class Chain : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        UConfig.ChainBothChannels = 0;
        UConfig.StartDigitalFilter = 0;
        UConfig.DigitalFilterBypass = 3;
        UConfig.DAC_Switches = 1 | 8;  // left from L5, right from R5
        UConfig.DAC_Channels = 2;
        UConfig.UseDifferentOutputSR = 0;
        UConfig.ResampleToNominalOutputSR = 0;
        UConfig.SrCalEnabled = 0;
        UConfig.FoCalEnabled = 0;
        UConfig.TestPulseOutput = 0;
        UConfig.Trigger.TrigSource = 0;
        UConfig.RecorderFlags = 0;
        for (double& g : UConfig.Gain) g = 0.0;
        UConfig.Gain[0] = UConfig.Gain[1] = 1.0;
        for (auto& d : DigiModeSettings) d.ModulatorDest1 = 0, d.Active = 0;
        MConfig.PTTPilotFreq = 0;
        SOUND_OutputEnabled.store(1);
        FillInput();
    }
    void FillInput()
    {
        for (int i = 0; i < kN; ++i) {
            SndChunks[SND_L0][i] = 0.001f * (i + 1);
            SndChunks[SND_R0][i] = -0.002f * (i + 1);
        }
    }
    int Run(int n = kN)
    {
        ci = Chunk(n);
        return SOUND_RunProcessingChain(n, &ci);
    }
    T_ChunkInfo ci{};
};

struct TapCase {
    int node;
    bool right;  // expects the right input's samples
};

TEST_F(Chain, EveryTapCarriesItsChannel)
{
    const TapCase cases[] = {{NODE_L0, false}, {NODE_R0, true}, {NODE_L1, false}, {NODE_R1, true},
                             {NODE_L2, false}, {NODE_R2, true}, {NODE_L3, false}, {NODE_R3, true},
                             {NODE_L4, false}, {NODE_R4, true}, {NODE_L5, false}, {NODE_R5, true},
                             {NODE_L6, false}, {NODE_R6, true}};
    for (const TapCase& c : cases) {
        BIGBUF_ResetChunkInfos(BigBuffers[0].load());
        FeedRing(0, c.node, 0);
        FillInput();
        ASSERT_EQ(Run(), 1);
        ASSERT_EQ(Written(0), static_cast<uint64_t>(kN)) << SOUND_GetNodeShortName(c.node);
        std::vector<float> values(kN);
        uint64_t index = 0;
        T_ChunkInfo read;
        ChunkInfo_Init(&read);
        BIGBUF_ReadSamples(BigBuffers[0].load(), 0, kN, &index, &read, values.data());
        EXPECT_FLOAT_EQ(values[9], c.right ? -0.02f : 0.01f) << SOUND_GetNodeShortName(c.node);
    }
}

TEST_F(Chain, OneChannelLeavesTheRightSideAlone)
{
    UConfig.ADC_Channels = 1;
    for (int i = SND_R2; i <= SND_R6; i += 2) SndChunks[i][0] = 42.0f;
    FeedRing(0, NODE_R2, 0);
    FeedRing(1, NODE_R0, 0);
    FeedRing(4, NODE_R6, 0);
    FeedRing(5, NODE_L1 + NODE_STEREO_PAIR, -1);
    ASSERT_EQ(Run(), 1);
    for (int i = SND_R2; i <= SND_R6; i += 2) EXPECT_EQ(SndChunks[i][0], 42.0f) << i;
    EXPECT_EQ(Written(0), 0u);
    EXPECT_EQ(Written(1), 0u);
    EXPECT_EQ(Written(4), 0u);
    EXPECT_EQ(Written(5), static_cast<uint64_t>(kN));  // the pair's left node still taps
}

TEST_F(Chain, IllegalChunkSizesStopBeforeAnyTap)
{
    FeedRing(0, NODE_L0, 0);
    EXPECT_EQ(Run(0), 0);
    EXPECT_EQ(Run(AllocdChunkSize.load() + 1), 0);
    ci = Chunk(kN);
    ci.SampleCapacity = AllocdChunkSize.load() + 1;
    EXPECT_EQ(SOUND_RunProcessingChain(kN, &ci), 0);
    EXPECT_EQ(Written(0), 0u);
}

TEST_F(Chain, ComplexFilterOutputFillsTheRightFilterOutput)
{
    UConfig.StartDigitalFilter = 1;
    UConfig.DigitalFilterBypass = 0;
    UConfig.FftFilters.Filter[0].FftFilterOptions = 0x300;  // complex in and out
    // Filter 0 built as an all-pass of one chunk's length: once it has seen the same chunk a
    // few times, its output is that chunk again.
    T_FftFilterConfig& filter = UConfig.FftFilters.Filter[0];
    filter.FftSame4All = 0;
    filter.FftFilterResponse[0] = '\0';
    filter.FftFilterPlugin[0] = '\0';
    filter.FilterFftSize = kN;
    filter.FftFilterType = 0;
    for (int i = 0; i < kN; ++i) FftFilterResponses[0].ResponseRe[i] = 1.0f;
    FFTFILT_ApplyConfig();
    for (int i = 0; i < 3; ++i) {
        FillInput();
        ASSERT_EQ(Run(), 1);
    }
    FillInput();
    ASSERT_EQ(Run(), 1);
    // Filter 1 is off and not bypassed, yet R4 keeps filter 0's second output.
    EXPECT_FLOAT_EQ(SndChunks[SND_R4][9], -0.02f);
    EXPECT_EQ(SOUND_PrivateComponentStates[15], COMPONENT_ACTIVE);
    // Without the complex output the right filter output is silence.
    UConfig.FftFilters.Filter[0].FftFilterOptions = 0;
    ASSERT_EQ(Run(), 1);
    EXPECT_FLOAT_EQ(SndChunks[SND_R4][9], 0.0f);
    FFTFILT_CloseAll();
}

TEST_F(Chain, OutputSwitchesGainsAndCrossAdders)
{
    UConfig.DAC_Switches = 0;
    ASSERT_EQ(Run(), 1);
    EXPECT_FLOAT_EQ(SndChunks[SND_L5][9], 0.01f);
    EXPECT_FLOAT_EQ(SndChunks[SND_L6][9], 0.0f);  // silence to the output
    UConfig.DAC_Switches = 2 | 4;  // swapped
    UConfig.Gain[0] = 2.0;
    UConfig.Gain[6] = 0.5;  // left filter output into the right output
    ASSERT_EQ(Run(), 1);
    EXPECT_FLOAT_EQ(SndChunks[SND_L5][9], 0.02f);
    EXPECT_FLOAT_EQ(SndChunks[SND_R5][9], -0.02f + 0.005f);
    EXPECT_FLOAT_EQ(SndChunks[SND_L6][9], SndChunks[SND_R5][9]);
    EXPECT_FLOAT_EQ(SndChunks[SND_R6][9], 0.02f);
}

TEST_F(Chain, OutputDisabledKeepsL6ButItsTapsRun)
{
    SOUND_OutputEnabled.store(0);
    SndChunks[SND_L6][9] = 7.0f;
    FeedRing(0, NODE_L6, 0);
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(SndChunks[SND_L6][9], 7.0f);
    EXPECT_EQ(Written(0), static_cast<uint64_t>(kN));
}

TEST_F(Chain, RightOutputBlackboxRunsWithTheRightChunkInfo)
{
    // A stage that writes the output (bit 0 alone is no stage, and such a box reports passive).
    UConfig.Blackbox[3].CompType = CFG_BB_DC_REJECT;
    UConfig.Blackbox[2].CompType = CFG_BB_DC_REJECT;
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(SOUND_Blackboxes[3].LastRunInfo.NrOfSamplePoints, kN);
    EXPECT_EQ(SOUND_PrivateComponentStates[58], COMPONENT_ACTIVE);
    // The right record is a copy: a change to the left one after the copy does not reach it.
    UConfig.ResampleInputMode = 0;
    UConfig.SampleRateDivisor = 2;
    SOUND_InputDecimator.Init(0, 48000.0, 2, 0.0, 0, 2);
    ASSERT_EQ(Run(), 1);
    EXPECT_DOUBLE_EQ(SOUND_Blackboxes[2].LastRunInfo.PrecSamplingRate, 24000.0);
    EXPECT_DOUBLE_EQ(SOUND_Blackboxes[3].LastRunInfo.PrecSamplingRate, 24000.0);
    EXPECT_EQ(&SOUND_Blackboxes[3].LastRunInfo != &SOUND_Blackboxes[2].LastRunInfo, true);
}

TEST_F(Chain, InputDecimatorHalvesRateAndCount)
{
    UConfig.SampleRateDivisor = 2;
    UConfig.InputPreprocNCOFreq = 0.0;
    SOUND_InputDecimator.Init(0, 48000.0, 2, 0.0, 0, 2);
    FeedRing(0, NODE_L2, 0);
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(ci.NrOfSamplePoints, kN / 2);
    EXPECT_DOUBLE_EQ(ci.PrecSamplingRate, 24000.0);
    EXPECT_EQ(Written(0), static_cast<uint64_t>(kN / 2));
    const T_ChunkInfo l2 = SOUND_NodeChunkInfo[SOUND_NodeToDiagramIndex(NODE_L2)].Read();
    EXPECT_DOUBLE_EQ(l2.PrecSamplingRate, 24000.0);
    const T_ChunkInfo l0 = SOUND_NodeChunkInfo[SOUND_NodeToDiagramIndex(NODE_L0)].Read();
    EXPECT_DOUBLE_EQ(l0.PrecSamplingRate, 48000.0);
}

TEST_F(Chain, OutputResamplerChangesRateAndCount)
{
    const double ratio = 0.5;
    SOUND_OutputResampleRatio.store(ratio);
    UConfig.UseDifferentOutputSR = 1;
    UConfig.NominalOutputSampleRate = 24000;
    UConfig.DAC_Channels = 2;
    for (auto& slot : SOUND_OutputResampler) slot.store(RESAMPLE_Open(UConfig.ResampleQuality1, 0.475, 0.525));
    int produced = 0;
    for (int pass = 0; pass < 8; ++pass) {
        FillInput();
        ASSERT_EQ(Run(), 1);
        produced += ci.NrOfSamplePoints;
        EXPECT_DOUBLE_EQ(ci.PrecSamplingRate, 24000.0);
    }
    EXPECT_GT(produced, 8 * kN / 2 - 200);  // the filter's delay holds a few back
    EXPECT_LE(produced, 8 * kN / 2 + 1);
}

TEST_F(Chain, FailedGrowthOfL6LeavesNoStaleLength)
{
    UConfig.UseDifferentOutputSR = 1;
    UConfig.DAC_Channels = 1;
    SOUND_OutputResampler[0].store(RESAMPLE_Open(UConfig.ResampleQuality1, 0.95, 1.05));
    SOUND_OutputResampleRatio.store(1e7);  // far beyond what can be had
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(SndChunks[SND_L6], nullptr);
    EXPECT_EQ(SndChunkLength[SND_L6].load(), 0);
    // The next pass finds L6 missing and leaves it, rather than writing through a stale length.
    SOUND_OutputResampleRatio.store(1.0);
    FeedRing(0, NODE_L6, 0);
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(Written(0), 0u);
}

}  // namespace

namespace {

double ToneAmplitude(const float* x, int n, double f, double fs)
{
    double re = 0.0;
    double im = 0.0;
    for (int k = 0; k < n; ++k) {
        re += x[k] * std::cos(2.0 * M_PI * f * k / fs);
        im -= x[k] * std::sin(2.0 * M_PI * f * k / fs);
    }
    return 2.0 * std::hypot(re, im) / n;
}

}  // namespace

// With a silent input, the generator's default tones (900, 1000, 1100 Hz, 0.1 each) reach both
// channels' L1/R1 through the input adders.
TEST_F(Chain, GeneratorDefaultTonesReachTheInputAdders)
{
    constexpr int kTone = 4800;  // 10 Hz per bin at 48 kS/s
    UConfig.StartSignalGenerator = 1;
    for (int i = 0; i < kTone; ++i) SndChunks[SND_L0][i] = SndChunks[SND_R0][i] = 0.0f;
    ASSERT_EQ(Run(kTone), 1);
    for (int c : {SND_L0, SND_R0}) {
        for (double f : {900.0, 1000.0, 1100.0}) {
            EXPECT_NEAR(ToneAmplitude(SndChunks[c], kTone, f, 48000.0), 0.1, 1e-3) << c << " " << f;
        }
        EXPECT_LT(ToneAmplitude(SndChunks[c], kTone, 950.0, 48000.0), 1e-3);
    }
}

// A clipping adder latches its error for the circuit window's next refresh, which takes it in
// one step: shown once, then clear until the adder clips again.
TEST_F(Chain, ClippingAdderLatchesItsErrorUntilTaken)
{
    for (int i = 0; i < 4; ++i) SOUND_TakeAdderErrorLatch(i);
    UConfig.Gain[6] = 1e6;  // the left filter output, hugely amplified, into the right output
    ASSERT_EQ(Run(), 1);
    EXPECT_FALSE(SOUND_TakeAdderErrorLatch(2));
    EXPECT_TRUE(SOUND_TakeAdderErrorLatch(3));
    EXPECT_FALSE(SOUND_TakeAdderErrorLatch(3));
    UConfig.Gain[6] = 0.0;
    ASSERT_EQ(Run(), 1);
    EXPECT_FALSE(SOUND_TakeAdderErrorLatch(3));
    EXPECT_FALSE(SOUND_TakeAdderErrorLatch(-1));
    EXPECT_FALSE(SOUND_TakeAdderErrorLatch(4));
}

}  // namespace processing_chain_test
