// Defaults of the time-domain scope settings and their sections [TDScope], [TDScope_Chn0] and
// [TDScope_Chn1].
#include "config/tdscope_settings.h"

#include <cstring>

#include "config/settings_rows.h"
#include "config/user_config.h"

namespace {

using namespace cfg_rows;

// Amplitude limits beyond which a stored range is taken as damaged.
constexpr double kAmplLimit = 32000.0;
constexpr double kAmplMinFallback = -100.0;
constexpr double kAmplMaxFallback = 100.0;

constexpr auto ScopeRows(T_TDScopeConfig& t)
{
    return Rows(
        Window(UConfig.TDScopeWindow),
        Int("Active", t.Active).Default(0),
        Int("NrOfChannels", t.NrOfChannels).Default(1),
        Int("Mode", t.Mode).Default(CFG_TDS_MODE_YT),
        Int("DebugMode", t.DebugMode),
        Int("AutoRanging", t.AutoRanging),
        Int("Decimation", t.Decimation).Default(1),
        Int("Averages", t.Averages).Default(0),
        Int("UseMovingAverage", t.UseMovingAverage).Default(1),
        Int("PeakDetect", t.PeakDetect),
        Int("Persistance", t.Persistance),
        Int("SlowFadeImage", t.SlowFadeImage)
            .ReadDefault(CFG_TDS_FADE_NONE).Default(CFG_TDS_FADE_NONE),
        Double("HorzScalePercent", t.HorzScalePercent).ReadDefault(100.0).Default(100.0),
        Int("DispBufSamples", t.DispBufSamples).ReadDefault(0),
        Int("DispZoomedStart", t.DispZoomedStart).ReadDefault(0),
        Int("TriggerMode", t.TriggerMode).Default(CFG_TDS_TRIGGER_OFF),
        Int("TriggerSlope", t.TriggerSlope),
        Int("TriggerSource", t.TriggerSource),
        Int("TriggerCoupling", t.TriggerCoupling),
        Int("PretriggerPercent", t.PretriggerPercent).Default(50),
        Double("TriggerLevel", t.TriggerLevel).Default(0.0),
        Double("TriggerSyncTime", t.TriggerSyncTime).Default(0.07499),
        Double("DispPhaseRange", t.DispPhaseRange).Default(360.0),
        Int("BkgndColor", t.BkgndColor)
            .ReadDefault(CFG_TDS_BACKGROUND_COLOR).Default(CFG_TDS_BACKGROUND_COLOR),
        Int("ScaleColor", t.ScaleColor).ReadDefault(CFG_TDS_SCALE_COLOR).Default(CFG_TDS_SCALE_COLOR),
        Int("LabelColor", t.LabelColor).ReadDefault(CFG_TDS_SCALE_COLOR).Default(CFG_TDS_SCALE_COLOR),
        Int("GridColor", t.GridColor).ReadDefault(CFG_TDS_SCALE_COLOR).Default(CFG_TDS_SCALE_COLOR),
        Int("GridVisible", t.GridVisible).ReadDefault(0).Default(0));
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
        Int("ShowWhat", ch.ShowWhat).Default(CFG_TDS_SHOW_AVERAGE),
        Int("DisplayStyle", ch.DisplayStyle).Default(CFG_TDS_STYLE_MIXED),
        Int("ConnectTo", ch.ConnectTo).Default(c == 0 ? 1 : 2),  // L1 and R1, the inputs
        Double("RefFrequency", ch.RefFrequency).Default(c == 0 ? 650.0 : 800.0),
        Double("AmplMin", ch.AmplMin).Default(-1.0),
        Double("AmplMax", ch.AmplMax).Default(1.0),
        Step<LimitAmplitudeRange, nullptr>(ch),
        Int("LogScale", ch.LogScale).Default(0),
        Double("ZeroDecibelValue", ch.ZeroDecibelValue).ReadDefault(100.0).Default(100.0),
        Int("UseFOCalib", ch.UseFOCalib).Default(1),
        Int("PenColor", ch.PenColor)
            .ReadDefault(CFG_TDS_PEN_COLORS[c]).Default(CFG_TDS_PEN_COLORS[c]),
        Int("PhzColor", ch.PhzColor)
            .ReadDefault(CFG_TDS_PHASE_PEN_COLORS[c]).Default(CFG_TDS_PHASE_PEN_COLORS[c]));
}

static_assert(CFG_NUM_TDSCOPE_CHANNELS == 2);
constexpr T_TDScopeConfig& kScope = UConfig.TDScope;
constexpr auto kScopeRows = ScopeRows(kScope);
constexpr auto kChannel0Rows = ChannelRows(kScope.Channel[0], 0);
// The phase meters' switch is kept in the last channel section.
constexpr auto kChannel1Rows = Join(ChannelRows(kScope.Channel[1], 1),
                                    Rows(Int("SameLoForPhaseMeters", kScope.SameLoForPhaseMeters)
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
