// Defaults of the time-domain scope settings and their sections [TDScope], [TDScope_Chn0] and
// [TDScope_Chn1].
#include "config/tdscope_settings.h"

#include <cstring>

#include "config/setting_limits.h"
#include "config/settings_rows.h"
#include "config/user_config.h"

namespace {

using namespace cfg_rows;
using namespace cfg_limits;

// Amplitude limits beyond which a stored range is taken as damaged.
constexpr double kAmplLimit = 32000.0;
constexpr double kAmplMinFallback = -100.0;
constexpr double kAmplMaxFallback = 100.0;

constexpr auto ScopeRows(T_TDScopeConfig& t)
{
    return Rows(
        Window(UConfig.TDScopeWindow),
        Int("Active", t.Active).Limits(kAnyInteger).Default(0),
        Int("NrOfChannels", t.NrOfChannels).Limits(Between(1, 2)).Default(1),
        Int("Mode", t.Mode).Limits(kAnyInteger).Default(CFG_TDS_MODE_YT),
        Int("DebugMode", t.DebugMode).Limits(kAnyInteger),
        Int("AutoRanging", t.AutoRanging).Limits(kAnyInteger),
        Int("Decimation", t.Decimation).Limits(Between(1, 531441)).Default(1),
        Int("Averages", t.Averages).Limits(kCount).Default(0),
        Int("UseMovingAverage", t.UseMovingAverage).Limits(kAnyInteger).Default(1),
        Int("PeakDetect", t.PeakDetect).Limits(kAnyInteger),
        Int("Persistance", t.Persistance).Limits(kCount),
        Int("SlowFadeImage", t.SlowFadeImage).Limits(kAnyInteger)
            .ReadDefault(CFG_TDS_FADE_NONE).Default(CFG_TDS_FADE_NONE),
        Double("HorzScalePercent", t.HorzScalePercent).Limits(Between(0.0, 1e6)).ReadDefault(100.0)
            .Default(100.0),
        Int("DispBufSamples", t.DispBufSamples).Limits(Between(0, 4194304)).ReadDefault(0),
        Int("DispZoomedStart", t.DispZoomedStart).Limits(Between(0, 4194304)).ReadDefault(0),
        Int("TriggerMode", t.TriggerMode).Limits(kAnyInteger).Default(CFG_TDS_TRIGGER_OFF),
        Int("TriggerSlope", t.TriggerSlope).Limits(kAnyInteger),
        Int("TriggerSource", t.TriggerSource).Limits(kAnyInteger),
        Int("TriggerCoupling", t.TriggerCoupling).Limits(kAnyInteger),
        Int("PretriggerPercent", t.PretriggerPercent).Limits(kPercent).Default(50),
        Double("TriggerLevel", t.TriggerLevel).Limits(kAnyNumber).Default(0.0),
        Double("TriggerSyncTime", t.TriggerSyncTime).Limits(kSeconds).Default(0.07499),
        Double("DispPhaseRange", t.DispPhaseRange).Limits(kAnyNumber).Default(360.0),
        Int("BkgndColor", t.BkgndColor).Limits(kAnyInteger)
            .ReadDefault(CFG_TDS_BACKGROUND_COLOR).Default(CFG_TDS_BACKGROUND_COLOR),
        Int("ScaleColor", t.ScaleColor).Limits(kAnyInteger).ReadDefault(CFG_TDS_SCALE_COLOR)
            .Default(CFG_TDS_SCALE_COLOR),
        Int("LabelColor", t.LabelColor).Limits(kAnyInteger).ReadDefault(CFG_TDS_SCALE_COLOR)
            .Default(CFG_TDS_SCALE_COLOR),
        Int("GridColor", t.GridColor).Limits(kAnyInteger).ReadDefault(CFG_TDS_SCALE_COLOR)
            .Default(CFG_TDS_SCALE_COLOR),
        Int("GridVisible", t.GridVisible).Limits(kAnyInteger).ReadDefault(0).Default(0));
}

// A range far outside full scale (or no number at all) would leave the scope unusable; it
// starts again from plus or minus 100 percent. This holds for the value already in the field
// too.
void LimitAmplitudeRange(const CIniFile&, const char*, T_TDScopeChannelConfig& ch)
{
    if (!(ch.AmplMin > -kAmplLimit)) ch.AmplMin = kAmplMinFallback;
    if (ch.AmplMax >= kAmplLimit) ch.AmplMax = kAmplMaxFallback;
}

constexpr auto ChannelRows(T_TDScopeChannelConfig& ch, int c)
{
    return Rows(
        Int("ShowWhat", ch.ShowWhat).Limits(kAnyInteger).Default(CFG_TDS_SHOW_AVERAGE),
        Int("DisplayStyle", ch.DisplayStyle).Limits(kAnyInteger).Default(CFG_TDS_STYLE_MIXED),
        Int("ConnectTo", ch.ConnectTo).Limits(kCircuitNode)
            .Default(c == 0 ? 1 : 2),  // L1 and R1, the inputs
        Double("RefFrequency", ch.RefFrequency).Limits(kFrequency).Default(c == 0 ? 650.0 : 800.0),
        Double("AmplMin", ch.AmplMin).Limits(kAnyNumber).Default(-1.0),
        Double("AmplMax", ch.AmplMax).Limits(kAnyNumber).Default(1.0),
        Step<LimitAmplitudeRange, nullptr>(ch),
        Int("LogScale", ch.LogScale).Limits(kAnyInteger).Default(0),
        Double("ZeroDecibelValue", ch.ZeroDecibelValue).Limits(kAnyNumber).ReadDefault(100.0)
            .Default(100.0),
        Int("UseFOCalib", ch.UseFOCalib).Limits(kAnyInteger).Default(1),
        Int("PenColor", ch.PenColor).Limits(kAnyInteger)
            .ReadDefault(CFG_TDS_PEN_COLORS[c]).Default(CFG_TDS_PEN_COLORS[c]),
        Int("PhzColor", ch.PhzColor).Limits(kAnyInteger)
            .ReadDefault(CFG_TDS_PHASE_PEN_COLORS[c]).Default(CFG_TDS_PHASE_PEN_COLORS[c]));
}

static_assert(CFG_NUM_TDSCOPE_CHANNELS == 2);
constexpr T_TDScopeConfig& kScope = UConfig.TDScope;
constexpr auto kScopeRows = ScopeRows(kScope);
constexpr auto kChannel0Rows = ChannelRows(kScope.Channel[0], 0);
// The phase meters' switch is kept in the last channel section.
constexpr auto kChannel1Rows = Join(ChannelRows(kScope.Channel[1], 1),
                                    Rows(Int("SameLoForPhaseMeters", kScope.SameLoForPhaseMeters)
                                             .Limits(kAnyInteger)
                                             .Default(0)));

constexpr T_CFG_Section kSections[] = {
    {"TDScope", -1, kScopeRows},
    {"TDScope_Chn", 0, kChannel0Rows},
    {"TDScope_Chn", 1, kChannel1Rows},
};

}  // namespace

void CFG_SetTDScopeDefaults(T_TDScopeConfig* scope)
{
    T_TDScopeConfig& t = *scope;
    std::memset(&t, 0, sizeof t);
    CFG_SetRowDefaults(ScopeRows(t));
    for (int c = 0; c < CFG_NUM_TDSCOPE_CHANNELS; ++c) {
        CFG_SetRowDefaults(ChannelRows(t.Channel[c], c));
    }
}

T_CFG_SectionList CFG_TDScopeSections()
{
    return kSections;
}
