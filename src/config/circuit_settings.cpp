// Defaults of the trigger, counter, circuit, mixer and generator settings and their sections
// [CIRCUIT], [CIRCUIT2], [COUNTER_TIMER] and [SIGNAL_GENERATOR] of the user file.
#include "config/circuit_settings.h"

#include <string>

#include "config/config_store.h"
#include "config/section_io.h"
#include "config/user_config.h"

namespace {

using cfg_io::CopyText;
using cfg_io::ReadDouble;
using cfg_io::ReadInt;
using cfg_io::ReadText;

constexpr const char* kCircuit = "CIRCUIT";
constexpr const char* kCounter = "COUNTER_TIMER";
constexpr const char* kGenerator = "SIGNAL_GENERATOR";

// "Gain0", "Source3", "SinFreq2": keys numbered from 0.
std::string Numbered(const char* key, int index)
{
    return CFG_IndexedKeyName(key, index);
}

// ---- [CIRCUIT] ----

void LoadConnectionsAndTrigger(const CIniFile& ini)
{
    T_UConfig& u = UConfig;
    const char* s = kCircuit;
    ReadInt(ini, s, "ConnectGeneratorToInput", &u.ConnectGeneratorToInput);
    ReadInt(ini, s, "ConnectGeneratorToOutput", &u.ConnectGeneratorToOutput);
    ReadInt(ini, s, "InputMonitorSource", &u.InputMonitorSource);
    ReadInt(ini, s, "OutputMonitorSource", &u.OutputMonitorSource);
    T_TriggerConfig& t = u.Trigger;
    ReadInt(ini, s, "TrigMode", &t.TrigMode);
    ReadInt(ini, s, "TrigSource", &t.TrigSource);
    ReadInt(ini, s, "TrigPolarity", &t.TrigPolarity);
    ReadDouble(ini, s, "TrigLevel", &t.TrigLevel);
    ReadDouble(ini, s, "TrigHysteresis", &t.TrigHysteresis);
    ReadDouble(ini, s, "PretriggerTime", &t.PretriggerTime);
    ReadDouble(ini, s, "TrigTimerIntvl", &t.TrigTimerIntvl);
}

void SaveConnectionsAndTrigger(CIniFile& ini)
{
    const T_UConfig& u = UConfig;
    const char* s = kCircuit;
    CFG_WriteInteger(ini, s, "ConnectGeneratorToInput", u.ConnectGeneratorToInput);
    CFG_WriteInteger(ini, s, "ConnectGeneratorToOutput", u.ConnectGeneratorToOutput);
    CFG_WriteInteger(ini, s, "InputMonitorSource", u.InputMonitorSource);
    CFG_WriteInteger(ini, s, "OutputMonitorSource", u.OutputMonitorSource);
    const T_TriggerConfig& t = u.Trigger;
    CFG_WriteInteger(ini, s, "TrigMode", t.TrigMode);
    CFG_WriteInteger(ini, s, "TrigSource", t.TrigSource);
    CFG_WriteInteger(ini, s, "TrigPolarity", t.TrigPolarity);
    CFG_WriteDouble(ini, s, "TrigLevel", t.TrigLevel);
    CFG_WriteDouble(ini, s, "TrigHysteresis", t.TrigHysteresis);
    CFG_WriteDouble(ini, s, "PretriggerTime", t.PretriggerTime);
    CFG_WriteDouble(ini, s, "TrigTimerIntvl", t.TrigTimerIntvl);
}

// The mixer settings, the value slider, the info box and the gains.
void LoadMixerSlidersAndGains(const CIniFile& ini)
{
    T_UConfig& u = UConfig;
    const char* s = kCircuit;
    ReadInt(ini, s, "MixerHilbertLength", &u.MixerHilbertLength);
    ReadInt(ini, s, "FreqCvtSameLO", &u.FreqCvtSameLO);
    ReadInt(ini, s, "FreqCvtQuadLO", &u.FreqCvtQuadLO);
    ReadInt(ini, s, "ConnectSlider1", &u.ConnectSlider1);
    ReadInt(ini, s, "ConnectInfoText", &u.ConnectInfoText);
    for (int n = 0; n < CFG_NUM_CIRCUIT_GAINS; ++n) {
        ReadDouble(ini, s, Numbered("Gain", n).c_str(), &u.Gain[n]);
    }
}

void SaveMixerSlidersAndGains(CIniFile& ini)
{
    const T_UConfig& u = UConfig;
    const char* s = kCircuit;
    CFG_WriteInteger(ini, s, "MixerHilbertLength", u.MixerHilbertLength);
    CFG_WriteInteger(ini, s, "FreqCvtSameLO", u.FreqCvtSameLO);
    CFG_WriteInteger(ini, s, "FreqCvtQuadLO", u.FreqCvtQuadLO);
    CFG_WriteInteger(ini, s, "ConnectSlider1", u.ConnectSlider1);
    CFG_WriteInteger(ini, s, "ConnectInfoText", u.ConnectInfoText);
    for (int n = 0; n < CFG_NUM_CIRCUIT_GAINS; ++n) {
        CFG_WriteDouble(ini, s, Numbered("Gain", n).c_str(), u.Gain[n]);
    }
}

// ---- the mixers: [CIRCUIT] for mixer 0, [CIRCUIT2] for mixer 1 ----

void LoadMixer(const CIniFile& ini, int m)
{
    const std::string section = CFG_ChannelKeyName(kCircuit, m);
    const char* s = section.c_str();
    T_FreqMixerConfig& x = UConfig.Mixer[m];
    ReadInt(ini, s, "FreqMixerEnabled", &x.FreqMixerEnabled);
    ReadInt(ini, s, "MixerDcReject", &x.MixerDcReject);
    ReadDouble(ini, s, "MixerFrequency", &x.MixerFrequency);
    ReadInt(ini, s, "MixerSideband", &x.MixerSideband);
}

void SaveMixer(CIniFile& ini, int m)
{
    const std::string section = CFG_ChannelKeyName(kCircuit, m);
    const char* s = section.c_str();
    const T_FreqMixerConfig& x = UConfig.Mixer[m];
    CFG_WriteInteger(ini, s, "FreqMixerEnabled", x.FreqMixerEnabled);
    CFG_WriteInteger(ini, s, "MixerDcReject", x.MixerDcReject);
    CFG_WriteDouble(ini, s, "MixerFrequency", x.MixerFrequency);
    CFG_WriteInteger(ini, s, "MixerSideband", x.MixerSideband);
}

// ---- [COUNTER_TIMER] ----

void LoadCounter(const CIniFile& ini)
{
    T_CounterConfig& c = UConfig.Counter;
    const char* s = kCounter;
    ReadInt(ini, s, "Mode", &c.Mode, CFG_COUNTER_OFF);
    ReadInt(ini, s, "Options", &c.Options, 0);
    for (int n = 0; n < CFG_NUM_COUNTER_SOURCES; ++n) {
        ReadInt(ini, s, Numbered("Source", n).c_str(), &c.Source[n]);
    }
    ReadDouble(ini, s, "TriggerLevel", &c.TriggerLevel, 50.0);
    ReadDouble(ini, s, "Hysteresis", &c.Hysteresis, 1.0);
    ReadDouble(ini, s, "GateTime", &c.GateTime, 1.0);
    ReadDouble(ini, s, "HoldoffTime", &c.HoldoffTime, 0.0);
}

void SaveCounter(CIniFile& ini)
{
    const T_CounterConfig& c = UConfig.Counter;
    const char* s = kCounter;
    CFG_WriteInteger(ini, s, "Mode", c.Mode);
    CFG_WriteInteger(ini, s, "Options", c.Options);
    for (int n = 0; n < CFG_NUM_COUNTER_SOURCES; ++n) {
        CFG_WriteInteger(ini, s, Numbered("Source", n).c_str(), c.Source[n]);
    }
    CFG_WriteDouble(ini, s, "TriggerLevel", c.TriggerLevel);
    CFG_WriteDouble(ini, s, "Hysteresis", c.Hysteresis);
    CFG_WriteDouble(ini, s, "GateTime", c.GateTime);
    CFG_WriteDouble(ini, s, "HoldoffTime", c.HoldoffTime);
}

// ---- [SIGNAL_GENERATOR] ----

void LoadOscillator(const CIniFile& ini, int n, T_OscillatorConfig* o)
{
    const char* s = kGenerator;
    ReadInt(ini, s, Numbered("Enabled", n).c_str(), &o->Enabled);
    ReadInt(ini, s, Numbered("AmMod", n).c_str(), &o->AmMod);
    ReadInt(ini, s, Numbered("FmMod", n).c_str(), &o->FmMod);
    ReadInt(ini, s, Numbered("Wave", n).c_str(), &o->Wave);
    ReadDouble(ini, s, Numbered("SinFreq", n).c_str(), &o->SinFreq);
    ReadDouble(ini, s, Numbered("SinAmpl", n).c_str(), &o->SinAmpl);
    // The generator takes over what was loaded, whether or not the keys were there.
    o->ParamsChanged = 1;
}

void SaveOscillator(CIniFile& ini, int n, const T_OscillatorConfig& o)
{
    const char* s = kGenerator;
    CFG_WriteInteger(ini, s, Numbered("Enabled", n).c_str(), o.Enabled);
    CFG_WriteInteger(ini, s, Numbered("AmMod", n).c_str(), o.AmMod);
    CFG_WriteInteger(ini, s, Numbered("FmMod", n).c_str(), o.FmMod);
    CFG_WriteInteger(ini, s, Numbered("Wave", n).c_str(), o.Wave);
    CFG_WriteDouble(ini, s, Numbered("SinFreq", n).c_str(), o.SinFreq);
    CFG_WriteDouble(ini, s, Numbered("SinAmpl", n).c_str(), o.SinAmpl);
}

}  // namespace

void CFG_SetCircuitDefaults()
{
    T_UConfig& u = UConfig;

    u.Trigger = T_TriggerConfig{};
    u.Trigger.TrigMode = CFG_TRIG_NORMAL;
    u.Trigger.TrigSource = 0;  // none
    u.Trigger.TrigPolarity = CFG_TRIG_POSITIVE;
    u.Trigger.TrigHysteresis = 20.0;
    u.Trigger.TrigTimerIntvl = 1.0;
    u.Counter = T_CounterConfig{};

    u.InputMonitorSource = 1;   // L1, the left input
    u.OutputMonitorSource = 3;  // L5, the left output
    u.ConnectGeneratorToInput = CFG_GENERATOR_LEFT | CFG_GENERATOR_RIGHT;
    u.ConnectGeneratorToOutput = 0;
    for (int n = 0; n < CFG_NUM_CIRCUIT_GAINS; ++n) u.Gain[n] = n < 6 ? 1.0 : 0.0;
    u.ConnectSlider1 = 5;
    u.ConnectInfoText = -1;  // none

    T_GeneratorConfig& g = u.Generator;
    g = T_GeneratorConfig{};
    g.NoiseLevel = -50.0;
    g.NoiseOn = 0;
    g.AmModFreq = 1.0;
    g.AmModFactor = 1.0;
    g.AmModCarrier = 1.0;
    g.AmDutyCyclePcnt = 50.0;
    g.AmModWave = CFG_WAVE_SINE;
    g.FmModFreq = 100.0;
    g.FmModDeviation = 240.5;
    g.FmDutyCyclePcnt = 50.0;
    g.FmModWave = CFG_WAVE_SINE;
    g.UseSineTable = 0;
    g.IQOutput = 0;
    for (int n = 0; n < CFG_NUM_OSCILLATORS; ++n) {
        T_OscillatorConfig& o = g.Osc[n];
        o.SinFreq = 900.0 + 100.0 * n;
        o.SinAmpl = 0.1;
        o.Enabled = 1;
        o.AmMod = 0;
        o.FmMod = 0;
        o.Wave = CFG_WAVE_SINE;
        o.ParamsChanged = 1;
    }
    CopyText(g.ArbitraryWaveformFile, sizeof g.ArbitraryWaveformFile, "");
    CopyText(g.ArbitraryWaveformFormula, sizeof g.ArbitraryWaveformFormula, "sin(2*pi*x)");
    g.LoadAWFromFile = 0;

    u.MixerHilbertLength = 37;
    u.FreqCvtSameLO = 0;
    u.FreqCvtQuadLO = 0;
    for (int m = 0; m < CFG_NUM_FREQ_MIXERS; ++m) u.Mixer[m] = T_FreqMixerConfig{};
    u.Mixer[0].MixerFrequency = 700.0;
    u.Mixer[0].MixerSideband = CFG_MIXER_DSB;
    u.Mixer[1].MixerSideband = CFG_MIXER_DSB;
}

void CFG_LoadCircuitSections(const CIniFile& ini)
{
    LoadConnectionsAndTrigger(ini);
    for (int m = 0; m < CFG_NUM_FREQ_MIXERS; ++m) LoadMixer(ini, m);
    LoadMixerSlidersAndGains(ini);
    LoadCounter(ini);
}

void CFG_SaveCircuitSections(CIniFile& ini)
{
    SaveConnectionsAndTrigger(ini);
    SaveMixerSlidersAndGains(ini);
    for (int m = 0; m < CFG_NUM_FREQ_MIXERS; ++m) SaveMixer(ini, m);
    SaveCounter(ini);
}

void CFG_LoadSignalGeneratorSection(const CIniFile& ini)
{
    T_GeneratorConfig& g = UConfig.Generator;
    const char* s = kGenerator;
    ReadInt(ini, s, "UseSineTable", &g.UseSineTable);
    ReadInt(ini, s, "IQOutput", &g.IQOutput);
    ReadDouble(ini, s, "NoiseLevel", &g.NoiseLevel);
    ReadInt(ini, s, "NoiseOn", &g.NoiseOn);
    g.NoiseOn = g.NoiseOn != 0 ? 1 : 0;
    ReadDouble(ini, s, "AmModFreq", &g.AmModFreq);
    ReadDouble(ini, s, "AmModFactor", &g.AmModFactor);
    ReadDouble(ini, s, "AmModCarrier", &g.AmModCarrier);
    ReadInt(ini, s, "AmModWave", &g.AmModWave);
    ReadDouble(ini, s, "AmDutyCyclePcnt", &g.AmDutyCyclePcnt);
    ReadInt(ini, s, "FmModWave", &g.FmModWave);
    ReadDouble(ini, s, "FmModFreq", &g.FmModFreq);
    ReadDouble(ini, s, "FmModDeviation", &g.FmModDeviation);
    ReadDouble(ini, s, "FmDutyCyclePcnt", &g.FmDutyCyclePcnt);
    ReadText(ini, s, "ArbitraryWaveformFile", g.ArbitraryWaveformFile,
             sizeof g.ArbitraryWaveformFile, "");
    ReadText(ini, s, "ArbitraryWaveformFormula", g.ArbitraryWaveformFormula,
             sizeof g.ArbitraryWaveformFormula);
    ReadInt(ini, s, "LoadAWFromFile", &g.LoadAWFromFile, 0);
    for (int n = 0; n < CFG_NUM_OSCILLATORS; ++n) LoadOscillator(ini, n, &g.Osc[n]);
}

void CFG_SaveSignalGeneratorSection(CIniFile& ini)
{
    const T_GeneratorConfig& g = UConfig.Generator;
    const char* s = kGenerator;
    CFG_WriteInteger(ini, s, "UseSineTable", g.UseSineTable);
    CFG_WriteInteger(ini, s, "IQOutput", g.IQOutput);
    CFG_WriteDouble(ini, s, "NoiseLevel", g.NoiseLevel);
    CFG_WriteInteger(ini, s, "NoiseOn", g.NoiseOn);
    CFG_WriteDouble(ini, s, "AmModFreq", g.AmModFreq);
    CFG_WriteDouble(ini, s, "AmModFactor", g.AmModFactor);
    CFG_WriteDouble(ini, s, "AmModCarrier", g.AmModCarrier);
    CFG_WriteInteger(ini, s, "AmModWave", g.AmModWave);
    CFG_WriteDouble(ini, s, "AmDutyCyclePcnt", g.AmDutyCyclePcnt);
    CFG_WriteInteger(ini, s, "FmModWave", g.FmModWave);
    CFG_WriteDouble(ini, s, "FmModFreq", g.FmModFreq);
    CFG_WriteDouble(ini, s, "FmModDeviation", g.FmModDeviation);
    CFG_WriteDouble(ini, s, "FmDutyCyclePcnt", g.FmDutyCyclePcnt);
    CFG_WriteString(ini, s, "ArbitraryWaveformFile", g.ArbitraryWaveformFile);
    CFG_WriteString(ini, s, "ArbitraryWaveformFormula", g.ArbitraryWaveformFormula);
    CFG_WriteInteger(ini, s, "LoadAWFromFile", g.LoadAWFromFile);
    for (int n = 0; n < CFG_NUM_OSCILLATORS; ++n) SaveOscillator(ini, n, g.Osc[n]);
}
