// Defaults of the trigger, counter, circuit, mixer and generator settings and their sections
// [CIRCUIT], [CIRCUIT2], [COUNTER_TIMER] and [SIGNAL_GENERATOR] of the user file.
#include "config/circuit_settings.h"

#include "config/setting_limits.h"
#include "config/settings_rows.h"
#include "config/user_config.h"

namespace {

using namespace cfg_rows;
using namespace cfg_limits;

constexpr T_UConfig& u = UConfig;
constexpr T_GeneratorConfig& g = UConfig.Generator;

// ---- [CIRCUIT]: connections, trigger, the mixers' common settings, value slider, info box,
// gains and mixer 0; [CIRCUIT2]: mixer 1 ----

constexpr auto MixerRows(T_FreqMixerConfig& x, int m)
{
    return Rows(Int("FreqMixerEnabled", x.FreqMixerEnabled).Limits(kAnyInteger),
                Int("MixerDcReject", x.MixerDcReject).Limits(kAnyInteger),
                Double("MixerFrequency", x.MixerFrequency).Limits(kFrequency)
                    .Default(m == 0 ? 700.0 : 0.0),
                Int("MixerSideband", x.MixerSideband).Limits(kAnyInteger).Default(CFG_MIXER_DSB));
}

constexpr auto kCircuitRows = Join(
    Rows(Int("ConnectGeneratorToInput", u.ConnectGeneratorToInput).Limits(kAnyInteger)
             .Default(CFG_GENERATOR_LEFT | CFG_GENERATOR_RIGHT).Script("ConnGenToInput"),
         Int("ConnectGeneratorToOutput", u.ConnectGeneratorToOutput).Limits(kAnyInteger).Default(0)
             .Script("ConnGenToOutput"),
         Int("InputMonitorSource", u.InputMonitorSource).Limits(kCircuitNode)
             .Default(1)  // L1, the left input
             .Script("InputMonSource"),
         Int("OutputMonitorSource", u.OutputMonitorSource).Limits(kCircuitNode)
             .Default(3)  // L5, the left output
             .Script("OutputMonSource"),
         Int("TrigMode", u.Trigger.TrigMode).Limits(kAnyInteger).Default(CFG_TRIG_NORMAL),
         Int("TrigSource", u.Trigger.TrigSource).Limits(kCircuitNode).Default(0),  // none
         Int("TrigPolarity", u.Trigger.TrigPolarity).Limits(kAnyInteger).Default(CFG_TRIG_POSITIVE),
         Double("TrigLevel", u.Trigger.TrigLevel).Limits(kAnyNumber),
         Double("TrigHysteresis", u.Trigger.TrigHysteresis).Limits(kAnyNumber).Default(20.0),
         Double("PretriggerTime", u.Trigger.PretriggerTime).Limits(Between(-3600.0, 3600.0)),
         Double("TrigTimerIntvl", u.Trigger.TrigTimerIntvl).Limits(kSeconds).Default(1.0),
         Int("MixerHilbertLength", u.MixerHilbertLength).Limits(Between(9, 201)).Default(37),
         Int("FreqCvtSameLO", u.FreqCvtSameLO).Limits(kAnyInteger).Default(0),
         Int("FreqCvtQuadLO", u.FreqCvtQuadLO).Limits(kAnyInteger).Default(0),
         Int("ConnectSlider1", u.ConnectSlider1).Limits(kAnyInteger).Default(5)
             .Script("ConnSlider1To"),
         Int("ConnectInfoText", u.ConnectInfoText).Limits(kAnyInteger).Default(-1)  // none
             .Script("ConnInfoTextTo")),
    Repeat<CFG_NUM_CIRCUIT_GAINS>([](int n) {
        const T_CFG_SettingRow gain = Double(Key("Gain", n), u.Gain[n]).Limits(kFactor)
                                          .Default(n < 6 ? 1.0 : 0.0);
        return n == 0 ? gain.ScriptArray("AmplifierGain", CFG_NUM_CIRCUIT_GAINS) : gain;
    }),
    MixerRows(u.Mixer[0], 0));

static_assert(CFG_NUM_FREQ_MIXERS == 2);
constexpr auto kCircuit2Rows = MixerRows(u.Mixer[1], 1);

// ---- [COUNTER_TIMER] ----

constexpr auto kCounterRows = Join(
    Rows(Int("Mode", u.Counter.Mode).Limits(kAnyInteger).ReadDefault(CFG_COUNTER_OFF),
         Int("Options", u.Counter.Options).Limits(kAnyInteger).ReadDefault(0)),
    Repeat<CFG_NUM_COUNTER_SOURCES>([](int n) {
        const T_CFG_SettingRow source = Int(Key("Source", n), u.Counter.Source[n])
                                            .Limits(kCircuitNode);
        return n == 0 ? source.Script("CounterSource0") : source;
    }),
    Rows(Double("TriggerLevel", u.Counter.TriggerLevel).Limits(kAnyNumber).ReadDefault(50.0),
         Double("Hysteresis", u.Counter.Hysteresis).Limits(kAnyNumber).ReadDefault(1.0),
         Double("GateTime", u.Counter.GateTime).Limits(kSeconds).ReadDefault(1.0),
         Double("HoldoffTime", u.Counter.HoldoffTime).Limits(kAnyNumber).ReadDefault(0.0)));

constexpr T_CFG_Section kCircuitSections[] = {
    {"CIRCUIT", -1, kCircuitRows},
    {"CIRCUIT", 2, kCircuit2Rows},
    {"COUNTER_TIMER", -1, kCounterRows},
};

// ---- [SIGNAL_GENERATOR] ----

// Read as a switch: any number but 0 is 1.
void LoadSwitch(const CIniFile& ini, const char* s, const T_CFG_SettingRow& row)
{
    CFG_ReadRowValue(ini, s, row);
    int32_t& value = *static_cast<int32_t*>(row.Field);
    value = value != 0 ? 1 : 0;
}

// The generator takes over what was loaded, whether or not the keys were there.
void MarkChanged(const CIniFile&, const char*, T_OscillatorConfig& o)
{
    o.ParamsChanged = 1;
}

constexpr auto OscillatorRows(T_OscillatorConfig& o, int n)
{
    return Rows(Int(Key("Enabled", n), o.Enabled).Limits(kAnyInteger).Default(1),
                Int(Key("AmMod", n), o.AmMod).Limits(kAnyInteger).Default(0),
                Int(Key("FmMod", n), o.FmMod).Limits(kAnyInteger).Default(0),
                Int(Key("Wave", n), o.Wave).Limits(kAnyInteger).Default(CFG_WAVE_SINE),
                Double(Key("SinFreq", n), o.SinFreq).Limits(kFrequency).Default(900.0 + 100.0 * n),
                Double(Key("SinAmpl", n), o.SinAmpl).Limits(kFactor).Default(0.1),
                Step<MarkChanged, nullptr>(o));
}

constexpr auto kGeneratorRows = Join(
    Rows(Int("UseSineTable", g.UseSineTable).Limits(kAnyInteger).Default(0),
         Int("IQOutput", g.IQOutput).Limits(kAnyInteger).Default(0),
         Double("NoiseLevel", g.NoiseLevel).Limits(kDecibels).Default(-50.0)
             .Script("GenNoiseLevel"),
         Int("NoiseOn", g.NoiseOn).Limits(kAnyInteger).Default(0).Script("GenNoiseEnable")
             .LoadWith(LoadSwitch),
         Double("AmModFreq", g.AmModFreq).Limits(kFrequency).Default(1.0).Script("GenAModFrequ"),
         Double("AmModFactor", g.AmModFactor).Limits(kFactor).Default(1.0).Script("GenAModFactor"),
         Double("AmModCarrier", g.AmModCarrier).Limits(kFactor).Default(1.0)
             .Script("GenAModCarrier"),
         Int("AmModWave", g.AmModWave).Limits(kAnyInteger).Default(CFG_WAVE_SINE)
             .Script("GenAModWavefrm"),
         Double("AmDutyCyclePcnt", g.AmDutyCyclePcnt).Limits(kAnyNumber).Default(50.0),
         Int("FmModWave", g.FmModWave).Limits(kAnyInteger).Default(CFG_WAVE_SINE)
             .Script("GenFModWavefrm"),
         Double("FmModFreq", g.FmModFreq).Limits(kFrequency).Default(100.0).Script("GenFModFrequ"),
         Double("FmModDeviation", g.FmModDeviation).Limits(kFrequency).Default(240.5)
             .Script("GenFModDeviatn"),
         Double("FmDutyCyclePcnt", g.FmDutyCyclePcnt).Limits(kAnyNumber).Default(50.0),
         Text("ArbitraryWaveformFile", g.ArbitraryWaveformFile).ReadDefault("").Default(""),
         Text("ArbitraryWaveformFormula", g.ArbitraryWaveformFormula).Default("sin(2*pi*x)"),
         Int("LoadAWFromFile", g.LoadAWFromFile).Limits(kAnyInteger).ReadDefault(0).Default(0)),
    Repeat<CFG_NUM_OSCILLATORS>([](int n) { return OscillatorRows(g.Osc[n], n); }));

constexpr T_CFG_Section kGeneratorSections[] = {{"SIGNAL_GENERATOR", -1, kGeneratorRows}};

}  // namespace

void CFG_SetCircuitDefaults()
{
    u.Trigger = T_TriggerConfig{};
    u.Counter = T_CounterConfig{};
    u.Generator = T_GeneratorConfig{};
    for (int m = 0; m < CFG_NUM_FREQ_MIXERS; ++m) u.Mixer[m] = T_FreqMixerConfig{};
    CFG_SetSectionDefaults(kCircuitSections);
    CFG_SetSectionDefaults(kGeneratorSections);
    for (T_OscillatorConfig& o : g.Osc) o.ParamsChanged = 1;
}

T_CFG_SectionList CFG_CircuitSections()
{
    return kCircuitSections;
}

T_CFG_SectionList CFG_SignalGeneratorSections()
{
    return kGeneratorSections;
}
