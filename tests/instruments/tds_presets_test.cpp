// The time-domain scope's presets: the phase meters' decimation by frequency, the Loran
// monitor's input change, and the settings each one leaves.
#include "instruments/tds_presets.h"

#include <gtest/gtest.h>

#include "config/config_store.h"
#include "config/user_config.h"
#include "instruments/tds_acquisition.h"

namespace tds_presets_test {

namespace {

// Runs each scope preset on the program's global configuration and checks the settings it leaves
// in UConfig.TDScope and in the input fields beside it. The fixture saves those globals, loads
// defaults and puts stubs in the acquisition hooks, so the test decides the node rate a preset
// sees. Within a table loop nothing is reset between cases except what the loop sets itself.
double g_nodeRate = 48000.0;
double NodeRate(int) { return g_nodeRate; }
int AllAvailable(int, int) { return 1; }

class TdsPresets : public testing::Test {
protected:
    // The copies are taken before the defaults and stubs go in; otherwise TearDown would put test
    // values back.
    void SetUp() override
    {
        savedScope_ = UConfig.TDScope;
        savedHooks_ = TDS_Hooks;
        savedAdc_ = UConfig.ADC_Channels;
        savedRate_ = UConfig.SampleRate;
        savedDivisor_ = UConfig.SampleRateDivisor;
        savedChain_ = UConfig.ChainBothChannels;
        savedFlags_ = ConfigChangeFlags;
        CFG_SetTDScopeDefaults(&UConfig.TDScope);
        TDS_Hooks = {};
        TDS_Hooks.NodeSampleRate = NodeRate;
        TDS_Hooks.CheckSourceNode = AllAvailable;
        ConfigChangeFlags = 0;
        // Differs from 1, so the first phase meter case shows that the preset itself writes the 1.
        UConfig.SampleRateDivisor = 4;
    }
    void TearDown() override
    {
        UConfig.TDScope = savedScope_;
        TDS_Hooks = savedHooks_;
        UConfig.ADC_Channels = savedAdc_;
        UConfig.SampleRate = savedRate_;
        UConfig.SampleRateDivisor = savedDivisor_;
        UConfig.ChainBothChannels = savedChain_;
        ConfigChangeFlags = savedFlags_;
    }
    T_TDScopeConfig savedScope_{};
    T_TdsHooks savedHooks_{};
    int32_t savedAdc_ = 0, savedRate_ = 0, savedDivisor_ = 0, savedChain_ = 0;
    uint32_t savedFlags_ = 0;
};

TEST_F(TdsPresets, PhaseMetersChooseTheDecimationByFrequency)
{
    // The decimation switches somewhere above 699.9 Hz and no higher than 800 Hz: 699.9 gives
    // 9216, 800 gives 4096. Two channels come from two ADC channels or from chaining, as at 15625
    // Hz with one ADC channel and chain 1.
    struct Case { double f; int adc, chain; int decimation, channels; } cases[] = {
        {650.0, 2, 0, 9216, 2}, {800.0, 1, 0, 4096, 1}, {15625.0, 1, 1, 4096, 2}, {699.9, 1, 0, 9216, 1},
    };
    for (const Case& c : cases) {
        UConfig.ADC_Channels = c.adc;
        UConfig.ChainBothChannels = c.chain;
        TDS_PresetPhaseMeter(c.f);
        const T_TDScopeConfig& s = UConfig.TDScope;
        EXPECT_EQ(s.Decimation, c.decimation) << c.f;
        EXPECT_EQ(s.NrOfChannels, c.channels) << c.f;
        EXPECT_EQ(s.Mode, CFG_TDS_MODE_PHASE);
        EXPECT_EQ(s.Channel[0].RefFrequency, c.f);
        EXPECT_EQ(s.Channel[1].LogScale, 1);
        EXPECT_EQ(s.Channel[0].AmplMin, -200.0);
        EXPECT_EQ(s.Channel[0].AmplMax, 0.0);
        EXPECT_EQ(s.Channel[1].DisplayStyle, CFG_TDS_STYLE_DOTS);
        EXPECT_EQ(UConfig.SampleRateDivisor, 1);
    }
}

TEST_F(TdsPresets, LoranMonitorSwitchesToOneChannelAt48k)
{
    // A low rate or a second channel is each enough for a change: 48000 with two channels raises
    // flags although the rate already fits. 44100 with one channel is kept.
    struct Case { double rate; int adc; bool change; } cases[] = {{32000.0, 1, true}, {48000.0, 2, true}, {44100.0, 1, false}};
    for (const Case& c : cases) {
        g_nodeRate = c.rate;
        UConfig.ADC_Channels = c.adc;
        UConfig.SampleRate = static_cast<int32_t>(c.rate);
        // Cleared for each case, since flags left by the 48000 case would make the 44100 case look
        // like a change.
        ConfigChangeFlags = 0;
        TDS_PresetLoran();
        EXPECT_EQ(ConfigChangeFlags != 0, c.change) << c.rate;
        EXPECT_EQ(UConfig.SampleRate, c.change ? 48000 : 44100);
        EXPECT_EQ(UConfig.ADC_Channels, 1);
        const T_TDScopeConfig& s = UConfig.TDScope;
        EXPECT_EQ(s.TriggerSource, CFG_TDS_SOURCE_SYNC_GENERATOR);
        EXPECT_EQ(s.TriggerMode, CFG_TDS_TRIGGER_NORMAL);
        EXPECT_DOUBLE_EQ(s.TriggerSyncTime, 0.07499);
        EXPECT_EQ(s.Averages, 64);
        EXPECT_EQ(s.HorzScalePercent, 25.0);
        EXPECT_EQ(s.Channel[0].DisplayStyle, CFG_TDS_STYLE_MIXED);
    }
}

TEST_F(TdsPresets, TwoChannelAndLissajous)
{
    TDS_PresetTwoChannel();
    EXPECT_EQ(UConfig.TDScope.NrOfChannels, 2);
    EXPECT_EQ(UConfig.TDScope.TriggerMode, CFG_TDS_TRIGGER_AUTO);
    EXPECT_EQ(UConfig.TDScope.Channel[1].AmplMin, -100.0);
    EXPECT_EQ(UConfig.TDScope.Averages, 1);
    // Runs on top of the two-channel settings, so the trigger mode has to go from automatic to off
    // here.
    TDS_PresetLissajous();
    EXPECT_EQ(UConfig.TDScope.Mode, CFG_TDS_MODE_XY);
    EXPECT_EQ(UConfig.TDScope.TriggerMode, CFG_TDS_TRIGGER_OFF);
    EXPECT_EQ(UConfig.TDScope.TriggerSource, CFG_TDS_SOURCE_CHANNEL_1);
}

}  // namespace

}  // namespace tds_presets_test
