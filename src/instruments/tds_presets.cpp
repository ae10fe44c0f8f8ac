// The time-domain scope's presets.
#include "instruments/tds_presets.h"

#include "config/config_store.h"
#include "config/user_config.h"
#include "instruments/tds_acquisition.h"

namespace {

// Returns a reference into the global configuration, so presets edit the live settings in place,
// field by field.
T_TDScopeConfig& Cfg() { return UConfig.TDScope; }

// The range is read together with the scale flag: the phase meter passes -200 to 0 with log 1, the
// other presets -100 to 100 with log 0.
void SetBothLimits(double min, double max, int32_t log)
{
    for (T_TDScopeChannelConfig& ch : Cfg().Channel) {
        ch.AmplMin = min;
        ch.AmplMax = max;
        ch.LogScale = log;
    }
    // Only the first input's reference is set, and this happens for linear scales too.
    Cfg().Channel[0].ZeroDecibelValue = 100.0;
}

// The common start of every preset: running, no debug drawing, no averaging, one pixel per
// sample.
void RunPlain(int32_t channels, int32_t mode, int32_t decimation)
{
    // Trigger settings and amplitude limits are left alone here, so callers set them themselves.
    T_TDScopeConfig& c = Cfg();
    TDS_PresetCurveStyles();
    c.Active = 1;
    c.NrOfChannels = channels;
    c.Mode = mode;
    c.DebugMode = 0;
    c.Decimation = decimation;
    c.Averages = 1;
    c.PeakDetect = 0;
    c.HorzScalePercent = 100.0;
}

}  // namespace

// RunPlain calls this, so starting a preset discards the user's curve choices.
void TDS_PresetCurveStyles()
{
    for (T_TDScopeChannelConfig& ch : Cfg().Channel) {
        ch.ShowWhat = CFG_TDS_SHOW_MINIMUM | CFG_TDS_SHOW_MAXIMUM | CFG_TDS_SHOW_AVERAGE;
        ch.DisplayStyle = CFG_TDS_STYLE_DOTS;
    }
}

void TDS_PresetTwoChannel()
{
    T_TDScopeConfig& c = Cfg();
    RunPlain(2, CFG_TDS_MODE_YT, 1);
    c.TriggerMode = CFG_TDS_TRIGGER_AUTO;
    c.TriggerSlope = CFG_TDS_SLOPE_RISING;
    c.TriggerSource = CFG_TDS_SOURCE_CHANNEL_1;
    c.TriggerCoupling = CFG_TDS_COUPLING_DC;
    c.PretriggerPercent = 50;
    c.TriggerLevel = 0.0;
    c.TriggerSyncTime = 0.1;
    TDS_ValidateSources();
    SetBothLimits(-100.0, 100.0, 0);
}

void TDS_PresetLissajous()
{
    // Must come first: it sets the Y/T mode and the auto trigger, which would otherwise overwrite
    // the two values below.
    TDS_PresetTwoChannel();
    Cfg().Mode = CFG_TDS_MODE_XY;
    Cfg().TriggerMode = CFG_TDS_TRIGGER_OFF;
}

// The decimation depends on the frequency: 1000 Hz gets 4096, 440 Hz gets 9216, and exactly 700 Hz
// still gets 4096.
void TDS_PresetPhaseMeter(double frequency)
{
    UConfig.SampleRateDivisor = 1;
    const int32_t channels = (UConfig.ADC_Channels >= 2 || UConfig.ChainBothChannels != 0) ? 2 : 1;
    RunPlain(channels, CFG_TDS_MODE_PHASE, frequency >= 700.0 ? 4096 : 9216);
    Cfg().TriggerMode = CFG_TDS_TRIGGER_OFF;
    TDS_ValidateSources();
    Cfg().Channel[0].RefFrequency = frequency;
    SetBothLimits(-200.0, 0.0, 1);
}

void TDS_PresetLoran()
{
    // An unset hook counts as rate 0 and so forces one channel at 48000. A single-channel input at
    // 44100 is kept, while two channels are reset at any rate.
    T_TDScopeConfig& c = Cfg();
    const double rate = TDS_Hooks.NodeSampleRate ? TDS_Hooks.NodeSampleRate(c.Channel[0].ConnectTo) : 0.0;
    if (rate < 40000.0 || UConfig.ADC_Channels > 1) {
        UConfig.ADC_Channels = 1;
        UConfig.SampleRate = 48000;
        ConfigChangeFlags |= CFG_CHANGE_ALL;
    }
    // RunPlain has to precede the settings below, since it would put 64 averages, the mixed style
    // and the 25 % scale back to 1, dots and 100 %.
    UConfig.SampleRateDivisor = 1;
    RunPlain(1, CFG_TDS_MODE_YT, 1);
    c.Averages = 64;
    c.UseMovingAverage = 1;
    c.Channel[0].DisplayStyle = CFG_TDS_STYLE_MIXED;
    c.HorzScalePercent = 25.0;
    c.TriggerMode = CFG_TDS_TRIGGER_NORMAL;
    c.TriggerSlope = CFG_TDS_SLOPE_RISING;
    c.TriggerSource = CFG_TDS_SOURCE_SYNC_GENERATOR;
    c.TriggerCoupling = CFG_TDS_COUPLING_DC;
    c.PretriggerPercent = 50;
    c.TriggerLevel = 0.0;
    c.TriggerSyncTime = 0.07499;
    SetBothLimits(-100.0, 100.0, 0);
}
