// Sample rates at the nodes through decimation, FFT-filter decimation and output resampling,
// the calibration table, the rate variables and the small component and node maps.
#include "engine/node_rates.h"

#include "analysis/input/analysis_input.h"

#include "engine_test_support.h"

namespace node_rates_test {

namespace {

using engine_test::EngineTest;

class NodeRates : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        UConfig.UseDifferentOutputSR = 0;
        UConfig.ResampleToNominalOutputSR = 0;
        UConfig.StartDigitalFilter = 0;
        UConfig.DigitalFilterBypass = 0;
        for (auto& f : UConfig.FftFilters.Filter) f.DecimateOutputSRateBy = 1;
        const int slot = CFG_SampleRateToIndex(48000);
        MConfig.CalibInputRate[slot] = 48012.5;
    }
};

TEST_F(NodeRates, NominalAndCalibratedRatesAlongTheChain)
{
    EXPECT_DOUBLE_EQ(SOUND_GetNodeSampleRate(NODE_L0), 48000.0);
    EXPECT_DOUBLE_EQ(SOUND_GetCalibratedNodeSampleRate(NODE_L0), 48012.5);
    EXPECT_DOUBLE_EQ(SOUND_GetCalibratedNodeSampleRate(NODE_L5), 48012.5);
    // Divisor 4 and the first FFT filter decimating by 2: L1 a quarter, L4 an eighth.
    UConfig.SampleRateDivisor = 4;
    UConfig.StartDigitalFilter = 1;
    UConfig.FftFilters.Filter[0].DecimateOutputSRateBy = 2;
    EXPECT_DOUBLE_EQ(SOUND_GetNodeSampleRate(NODE_L0), 48000.0);
    EXPECT_DOUBLE_EQ(SOUND_GetNodeSampleRate(NODE_L1), 12000.0);
    EXPECT_DOUBLE_EQ(SOUND_GetNodeSampleRate(NODE_R3), 12000.0);
    EXPECT_DOUBLE_EQ(SOUND_GetNodeSampleRate(NODE_L4), 6000.0);
    EXPECT_DOUBLE_EQ(SOUND_GetNodeSampleRate(NODE_R6), 6000.0);
    // A bypassed filter does not decimate; L6 at the nominal output rate when asked for.
    UConfig.DigitalFilterBypass = 1;
    EXPECT_DOUBLE_EQ(SOUND_GetNodeSampleRate(NODE_L4), 12000.0);
    UConfig.ResampleToNominalOutputSR = 1;
    EXPECT_DOUBLE_EQ(SOUND_GetNodeSampleRate(NODE_L6), CFG_GetOutputSampleRate());
    // The FFT input: analyser 1's source rate divided by its channel 0 divisor.
    UConfig.Analyser[0].ConnectSpectrumTo = NODE_L1;
    UConfig.Analyser[0].Channel[0].RateDivisor = 3;
    EXPECT_DOUBLE_EQ(SOUND_GetNodeSampleRate(NODE_FFT_INPUT), 4000.0);
}

TEST_F(NodeRates, ResampledInputRunsAtTheNominalRate)
{
    UConfig.ResampleInputMode = 2;
    EXPECT_DOUBLE_EQ(SOUND_GetCalibratedNodeSampleRate(NODE_L0), 48012.5);
    EXPECT_DOUBLE_EQ(SOUND_GetCalibratedNodeSampleRate(NODE_L1), 48000.0);
    UConfig.UseDifferentOutputSR = 1;
    UConfig.NominalOutputSampleRate = 44100;
    EXPECT_DOUBLE_EQ(SOUND_GetCalibratedNodeSampleRate(NODE_L2), 44100.0);
}

TEST_F(NodeRates, FileAnalysisUsesTheFileRate)
{
    AudioFileParams.Mode = ANALYSIS_MODE_DIRECT;
    AudioFileParams.FileSampleRate = 22050.0;
    EXPECT_DOUBLE_EQ(SOUND_GetNodeSampleRate(NODE_L0), 22050.0);
    EXPECT_DOUBLE_EQ(SOUND_GetCalibratedSampleRate(48000), 22050.0);
    AudioFileParams.Mode = ANALYSIS_MODE_PLAY;  // played through the output: not a file analysis
    EXPECT_DOUBLE_EQ(SOUND_GetNodeSampleRate(NODE_L0), 48000.0);
    AudioFileParams = T_AudioFileParams{};
}

TEST_F(NodeRates, CalibrationTableAcceptsOnlyPlausibleRates)
{
    EXPECT_FALSE(SOUND_SetCalibratedSampleRate(48000, 60000.0));
    EXPECT_TRUE(SOUND_SetCalibratedSampleRate(48000, 48005.0));
    EXPECT_DOUBLE_EQ(SOUND_GetCalibratedSampleRate(48000), 48005.0);
    // A user slot whose nominal rate lies more than 200 S/s away is not used.
    const int slot = CFG_SampleRateToIndex(50000);
    ASSERT_GE(slot, CFG_FIRST_USER_RATE_SLOT);
    MConfig.SampleRateSlots[slot] = 50000;
    MConfig.CalibInputRate[slot] = 50010.0;
    EXPECT_DOUBLE_EQ(SOUND_GetCalibratedSampleRate(50000), 50010.0);
    EXPECT_DOUBLE_EQ(SOUND_GetCalibratedSampleRate(50250), 50250.0);
}

TEST_F(NodeRates, RateVariablesAndTheProcessingRateHysteresis)
{
    const int slot = CFG_SampleRateToIndex(48000);
    MConfig.CalibInputRate[slot] = 48000.0;
    SOUND_ProcessingSampleRate.store(48000.0);
    EXPECT_DOUBLE_EQ(SOUND_UpdateSampleRates(NODE_L1), 48000.0);
    MConfig.CalibInputRate[slot] = 48100.0;
    SOUND_UpdateSampleRates(NODE_L1);
    EXPECT_DOUBLE_EQ(SOUND_DecimatedSampleRate.load(), 48100.0);
    EXPECT_DOUBLE_EQ(SOUND_ProcessingSampleRate.load(), 48000.0);  // within 250 S/s
    MConfig.CalibInputRate[slot] = 48251.0;
    SOUND_UpdateSampleRates(NODE_L1);
    EXPECT_DOUBLE_EQ(SOUND_ProcessingSampleRate.load(), 48251.0);
    // An implausible calibrated rate gives way to the nominal one.
    MConfig.CalibInputRate[slot] = 50.0;
    SOUND_UpdateSampleRates(NODE_L1);
    EXPECT_DOUBLE_EQ(SOUND_InputSampleRate.load(), 48000.0);
    // Each channel's filter decimates its own side.
    UConfig.StartDigitalFilter = 3;
    UConfig.FftFilters.Filter[0].DecimateOutputSRateBy = 2;
    UConfig.FftFilters.Filter[1].DecimateOutputSRateBy = 4;
    EXPECT_DOUBLE_EQ(SOUND_UpdateSampleRates(NODE_L5), 24000.0);
    EXPECT_DOUBLE_EQ(SOUND_UpdateSampleRates(NODE_R6), 12000.0);
    EXPECT_DOUBLE_EQ(SOUND_UpdateSampleRates(NODE_X1), 48000.0);
}

TEST_F(NodeRates, ComponentAndDiagramMaps)
{
    UConfig.Trigger.TrigSource = NODE_L3;
    UConfig.ConnectGeneratorToInput = 0;
    EXPECT_EQ(SOUND_GetComponentSourceNode(29), NODE_R1);
    EXPECT_EQ(SOUND_GetComponentSourceNode(150), NODE_L5);
    EXPECT_EQ(SOUND_GetComponentSourceNode(206), NODE_R5);
    EXPECT_EQ(SOUND_GetComponentSourceNode(36), NODE_L5);
    EXPECT_EQ(SOUND_GetComponentSourceNode(224), NODE_L3);
    EXPECT_EQ(SOUND_GetComponentSourceNode(99), NODE_L1);
    EXPECT_EQ(SOUND_NodeToDiagramIndex(NODE_X0), 18);
    EXPECT_EQ(SOUND_NodeToDiagramIndex(NODE_FFT_INPUT), 21);
    EXPECT_EQ(SOUND_NodeToDiagramIndex(NODE_L6), -1);
}

TEST_F(NodeRates, RadioFrequencyFallsBackToTheConfiguredOne)
{
    UConfig.NcoFreqHz = 7040000.0;
    SOUND_ReportedNcoFrequency.store(7040005.0);
    EXPECT_DOUBLE_EQ(SOUND_GetRadioFrequency(), 7040005.0);
    SOUND_ReportedNcoFrequency.store(7050000.0);
    EXPECT_DOUBLE_EQ(SOUND_GetRadioFrequency(), 7040000.0);
}

}  // namespace

}  // namespace node_rates_test
