// Defaults of the black boxes and their sections [CIRCUIT_BLACKBOX0] .. [CIRCUIT_BLACKBOX3].
#include "config/blackbox_settings.h"

#include <cstring>

#include "config/setting_limits.h"
#include "config/settings_rows.h"
#include "config/user_config.h"

namespace {

using namespace cfg_rows;
using namespace cfg_limits;

constexpr const char* kDefaultHumFreqExpr = "peak_f(#1,49.8,50.2)";

// Each black box falls back to its own current value, or to a constant, never to another
// box's value.
constexpr auto BoxRows(T_BlackboxConfig& b)
{
    return Rows(
        Int("CompType", b.CompType).Limits(kAnyInteger).Default(0),
        Double("BandpassFC", b.BandpassFC).Limits(kFrequency).Default(1500.0),
        Double("BandpassBW", b.BandpassBW).Limits(kFrequency).Default(1400.0),
        Int("BandpassRespType", b.BandpassRespType).Limits(kAnyInteger)
            .Default(CFG_BB_BANDPASS_BESSEL_10),
        Double("AdderInputGainA", b.AdderInputGainA).Limits(kFactor).ReadDefault(1.0).Default(1.0),
        Double("AdderInputGainB", b.AdderInputGainB).Limits(kFactor).ReadDefault(1.0).Default(1.0),
        Int("AdderMultiplierMode", b.AdderMultiplierMode).Limits(kAnyInteger)
            .ReadDefault(CFG_BB_ADDER_OFF).Default(CFG_BB_ADDER_OFF),
        Double("DCRejectTimeConst", b.DCRejectTimeConst).Limits(kSeconds).Default(10.0),
        DoublePrecise("DelaySeconds", b.DelaySeconds).Limits(Between(0.0, 3600.0)).Default(0.5),
        Double("AdderGain", b.AdderGain).Limits(kFactor).Default(0.0),
        Double("InputGain", b.InputGain).Limits(kFactor).Default(1.0),
        Double("FeedbackGain", b.FeedbackGain).Limits(kFactor).Default(0.9),
        Double("BypassGain", b.BypassGain).Limits(kFactor).Default(0.0),
        Int("SignalSource", b.SignalSource).Limits(kCircuitNode).Default(0),
        Int("DeModType", b.DeModType).Limits(kAnyInteger).Default(CFG_BB_DEMOD_OFF),
        Int("DeModOptions", b.DeModOptions).Limits(kAnyInteger).Default(0),
        Double("DeModFC", b.DeModFC).Limits(kFrequency).Default(2500.0),
        Double("DeModBW", b.DeModBW).Limits(kFrequency).Default(1000.0),
        Double("DeModFact", b.DeModFact).Limits(kFactor).Default(1.0),
        Double("DeModCarr", b.DeModCarr).Limits(kFactor).Default(1.0),
        Double("DeemphTimeConst", b.DeemphTimeConst).Limits(kSeconds).ReadDefault(0.00005)
            .Default(0.00005),
        DoublePrecise("ChirpRate", b.ChirpRate).Limits(kFrequency).ReadDefault(2000.0).Default(0.0),
        DoublePrecise("ChirpStartFreq", b.ChirpStartFreq).Limits(kFrequency).ReadDefault(500.0)
            .Default(0.0),
        DoublePrecise("ChirpLength", b.ChirpLength).Limits(Between(0.0, 3600.0)).ReadDefault(1.0)
            .Default(0.0),
        Int("ChirpFilterOpt", b.ChirpFilterOpt).Limits(kAnyInteger).ReadDefault(0).Default(0),
        Double("Limiter_dB_above_FS", b.Limiter_dB_above_FS).Limits(kDecibels).Default(-6.0),
        Double("Limiter_dB_above_AVRG", b.Limiter_dB_above_AVRG).Limits(kDecibels).Default(10.0),
        Double("NbRampTime", b.NbRampTime).Limits(Between(0.0, 3600.0)).Default(0.002),
        Double("NbTrigLevel", b.NbTrigLevel).Limits(kAnyNumber).Default(10.0),
        Double("NbAvrgDetTimeConst", b.NbAvrgDetTimeConst).Limits(kSeconds).Default(5.0),
        Double("NbAvrgDetFallTimeConst", b.NbAvrgDetFallTimeConst).Limits(kSeconds).Default(0.0),
        Double("NbPreTriggerTime", b.NbPreTriggerTime).Limits(Between(0.0, 3600.0))
            .ReadDefault(0.0005).Default(0.0005),
        Double("NbPostTriggerTime", b.NbPostTriggerTime).Limits(Between(0.0, 3600.0))
            .ReadDefault(0.0005).Default(0.0005),
        Double("EVE_NB_TrigLevel", b.EVE_NB_TrigLevel).Limits(kAnyNumber).ReadDefault(1500.0)
            .Default(1500.0),
        DoublePrecise("HumFiltFC", b.HumFiltFC).Limits(kFrequency).Default(50.0),
        Double("HumFiltEndStop", b.HumFiltEndStop).Limits(kAnyNumber).ReadDefault(0.5).Default(0.5),
        Double("HumFiltTrkCycle", b.HumFiltTrkCycle).Limits(kSeconds).ReadDefault(1.0).Default(0.5),
        Double("HumFiltSlewRate", b.HumFiltSlewRate).Limits(kAnyNumber).ReadDefault(0.01)
            .Default(0.01),
        Int("HumFiltStages", b.HumFiltStages).Limits(Between(0, 64)).Default(4),
        Int("HumFiltTrackAlgo", b.HumFiltTrackAlgo).Limits(kAnyInteger)
            .Default(CFG_BB_HUM_TRACKING_V11),
        Int("HumFiltFlags", b.HumFiltFlags).Limits(kAnyInteger).Default(0),
        Text("HumFreqExpr", b.HumFreqExpr).Default(kDefaultHumFreqExpr),
        Int("AGCMode", b.AGCMode).Limits(kAnyInteger).Default(CFG_BB_AGC_OFF),
        Int("AGCFlags", b.AGCFlags).Limits(kAnyInteger).Default(0),
        Double("AGCTargetLevel", b.AGCTargetLevel).Limits(kDecibels).Default(-3.0),
        Double("AGCMinGain", b.AGCMinGain).Limits(kDecibels).Default(-20.0),
        Double("AGCMaxGain", b.AGCMaxGain).Limits(kDecibels).Default(80.0),
        Double("AGCCustomAttack", b.AGCCustomAttack).Limits(kSeconds).ReadDefault(1.0).Default(1.0),
        Double("AGCCustomDecay", b.AGCCustomDecay).Limits(kSeconds).ReadDefault(0.1).Default(0.1));
}

constexpr auto kBoxRows =
    Instances<CFG_NUM_BLACKBOXES>([](int n) { return BoxRows(UConfig.Blackbox[n]); });
constexpr auto kSections = IndexedSections("CIRCUIT_BLACKBOX", kBoxRows);

}  // namespace

void CFG_SetBlackboxDefaults(T_BlackboxConfig* box)
{
    // Padding included, so that the sound thread's whole-record comparison with its running
    // copy sees equal settings as equal.
    std::memset(box, 0, sizeof *box);
    CFG_SetRowDefaults(BoxRows(*box));
}

T_CFG_SectionList CFG_BlackboxSections()
{
    return kSections;
}
