// Defaults of the black boxes and their sections [CIRCUIT_BLACKBOX0] .. [CIRCUIT_BLACKBOX3].
#include "config/blackbox_settings.h"

#include <cstring>

#include "config/settings_rows.h"
#include "config/user_config.h"

namespace {

using namespace cfg_rows;

constexpr const char* kDefaultHumFreqExpr = "peak_f(#1,49.8,50.2)";

// Each black box falls back to its own current value, or to a constant, never to another
// box's value.
constexpr auto BoxRows(T_BlackboxConfig& b)
{
    return Rows(
        Int("CompType", b.CompType).Default(0),
        Double("BandpassFC", b.BandpassFC).Default(1500.0),
        Double("BandpassBW", b.BandpassBW).Default(1400.0),
        Int("BandpassRespType", b.BandpassRespType).Default(CFG_BB_BANDPASS_BESSEL_10),
        Double("AdderInputGainA", b.AdderInputGainA).ReadDefault(1.0).Default(1.0),
        Double("AdderInputGainB", b.AdderInputGainB).ReadDefault(1.0).Default(1.0),
        Int("AdderMultiplierMode", b.AdderMultiplierMode)
            .ReadDefault(CFG_BB_ADDER_OFF).Default(CFG_BB_ADDER_OFF),
        Double("DCRejectTimeConst", b.DCRejectTimeConst).Default(10.0),
        DoublePrecise("DelaySeconds", b.DelaySeconds).Default(0.5),
        Double("AdderGain", b.AdderGain).Default(0.0),
        Double("InputGain", b.InputGain).Default(1.0),
        Double("FeedbackGain", b.FeedbackGain).Default(0.9),
        Double("BypassGain", b.BypassGain).Default(0.0),
        Int("SignalSource", b.SignalSource).Default(0),
        Int("DeModType", b.DeModType).Default(CFG_BB_DEMOD_OFF),
        Int("DeModOptions", b.DeModOptions).Default(0),
        Double("DeModFC", b.DeModFC).Default(2500.0),
        Double("DeModBW", b.DeModBW).Default(1000.0),
        Double("DeModFact", b.DeModFact).Default(1.0),
        Double("DeModCarr", b.DeModCarr).Default(1.0),
        Double("DeemphTimeConst", b.DeemphTimeConst).ReadDefault(0.00005).Default(0.00005),
        DoublePrecise("ChirpRate", b.ChirpRate).ReadDefault(2000.0).Default(0.0),
        DoublePrecise("ChirpStartFreq", b.ChirpStartFreq).ReadDefault(500.0).Default(0.0),
        DoublePrecise("ChirpLength", b.ChirpLength).ReadDefault(1.0).Default(0.0),
        Int("ChirpFilterOpt", b.ChirpFilterOpt).ReadDefault(0).Default(0),
        Double("Limiter_dB_above_FS", b.Limiter_dB_above_FS).Default(-6.0),
        Double("Limiter_dB_above_AVRG", b.Limiter_dB_above_AVRG).Default(10.0),
        Double("NbRampTime", b.NbRampTime).Default(0.002),
        Double("NbTrigLevel", b.NbTrigLevel).Default(10.0),
        Double("NbAvrgDetTimeConst", b.NbAvrgDetTimeConst).Default(5.0),
        Double("NbAvrgDetFallTimeConst", b.NbAvrgDetFallTimeConst).Default(0.0),
        Double("NbPreTriggerTime", b.NbPreTriggerTime).ReadDefault(0.0005).Default(0.0005),
        Double("NbPostTriggerTime", b.NbPostTriggerTime).ReadDefault(0.0005).Default(0.0005),
        Double("EVE_NB_TrigLevel", b.EVE_NB_TrigLevel).ReadDefault(1500.0).Default(1500.0),
        DoublePrecise("HumFiltFC", b.HumFiltFC).Default(50.0),
        Double("HumFiltEndStop", b.HumFiltEndStop).ReadDefault(0.5).Default(0.5),
        Double("HumFiltTrkCycle", b.HumFiltTrkCycle).ReadDefault(1.0).Default(0.5),
        Double("HumFiltSlewRate", b.HumFiltSlewRate).ReadDefault(0.01).Default(0.01),
        Int("HumFiltStages", b.HumFiltStages).Default(4),
        Int("HumFiltTrackAlgo", b.HumFiltTrackAlgo).Default(CFG_BB_HUM_TRACKING_V11),
        Int("HumFiltFlags", b.HumFiltFlags).Default(0),
        Text("HumFreqExpr", b.HumFreqExpr).Default(kDefaultHumFreqExpr),
        Int("AGCMode", b.AGCMode).Default(CFG_BB_AGC_OFF),
        Int("AGCFlags", b.AGCFlags).Default(0),
        Double("AGCTargetLevel", b.AGCTargetLevel).Default(-3.0),
        Double("AGCMinGain", b.AGCMinGain).Default(-20.0),
        Double("AGCMaxGain", b.AGCMaxGain).Default(80.0),
        Double("AGCCustomAttack", b.AGCCustomAttack).ReadDefault(1.0).Default(1.0),
        Double("AGCCustomDecay", b.AGCCustomDecay).ReadDefault(0.1).Default(0.1));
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
