// The circuit, counter and signal-generator sections: harness tables per section, and the rules
// beyond one key per field (the mixers' two sections, the counter's constant defaults, the
// oscillators marked changed after every load, the defaults and the saver's key order).
#include "config/circuit_settings.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/section_harness.h"
#include "config/user_config.h"
#include "platform/ini_file.h"
#include "support/test_support.h"

namespace circuit_settings_test {

using section_harness::Constant;
using section_harness::Current;
using section_harness::Double12;
using section_harness::Flag;
using section_harness::Integer;
using section_harness::Row;
using section_harness::SectionTable;
using section_harness::String;
using section_harness::Text;
using section_harness::Use;

namespace {

constexpr uint8_t kUser = CFG_USER_SECTIONS;

// A reference, not a copy: the addresses taken through it for the tables are those of the fields
// that the loader writes. It stands before the tables because their builders use it.
T_UConfig& u = UConfig;

// Keys must outlive the tables.
const char* Name(const std::string& text)
{
    static std::deque<std::string> names;  // never moves its elements
    names.push_back(text);
    return names.back().c_str();
}

// Joins a key and its index, as "Gain" and 3 to "Gain3", and stores the result through Name, since
// the row keeps just the pointer.
const char* Numbered(const char* key, int index)
{
    return Name(CFG_IndexedKeyName(key, index));
}

// Builds 24 rows, 16 single keys and the eight gains, all of which keep their current value when
// the key is missing. The four keys of mixer 0 are in the same section of the file but belong to
// MixerTable(0), so this table is not the full key list of [CIRCUIT].
SectionTable CircuitTable()
{
    const char* s = "CIRCUIT";
    SectionTable t;
    t.rows = {
        {s, "ConnectGeneratorToInput", &u.ConnectGeneratorToInput, Integer(), Current(), kUser},
        {s, "ConnectGeneratorToOutput", &u.ConnectGeneratorToOutput, Integer(), Current(), kUser},
        {s, "InputMonitorSource", &u.InputMonitorSource, Integer(), Current(), kUser},
        {s, "OutputMonitorSource", &u.OutputMonitorSource, Integer(), Current(), kUser},
        {s, "TrigMode", &u.Trigger.TrigMode, Integer(), Current(), kUser},
        {s, "TrigSource", &u.Trigger.TrigSource, Integer(), Current(), kUser},
        {s, "TrigPolarity", &u.Trigger.TrigPolarity, Integer(), Current(), kUser},
        {s, "TrigLevel", &u.Trigger.TrigLevel, Double12(), Current(), kUser},
        {s, "TrigHysteresis", &u.Trigger.TrigHysteresis, Double12(), Current(), kUser},
        {s, "PretriggerTime", &u.Trigger.PretriggerTime, Double12(), Current(), kUser},
        {s, "TrigTimerIntvl", &u.Trigger.TrigTimerIntvl, Double12(), Current(), kUser},
        {s, "MixerHilbertLength", &u.MixerHilbertLength, Integer(), Current(), kUser},
        {s, "FreqCvtSameLO", &u.FreqCvtSameLO, Integer(), Current(), kUser},
        {s, "FreqCvtQuadLO", &u.FreqCvtQuadLO, Integer(), Current(), kUser},
        {s, "ConnectSlider1", &u.ConnectSlider1, Integer(), Current(), kUser},
        {s, "ConnectInfoText", &u.ConnectInfoText, Integer(), Current(), kUser},
    };
    for (int n = 0; n < CFG_NUM_CIRCUIT_GAINS; ++n) {
        t.rows.push_back({s, Numbered("Gain", n), &u.Gain[n], Double12(), Current(), kUser});
    }
    return t;
}

// Mixer m lives in [CIRCUIT] (m = 0) or [CIRCUIT2] (m = 1) under the same key names.
SectionTable MixerTable(int m)
{
    // The section names go from "CIRCUIT" for 0 straight to "CIRCUIT2" for 1; there is no
    // "CIRCUIT1".
    const char* s = Name(CFG_ChannelKeyName("CIRCUIT", m));
    T_FreqMixerConfig& x = u.Mixer[m];
    SectionTable t;
    t.rows = {
        {s, "FreqMixerEnabled", &x.FreqMixerEnabled, Integer(), Current(), kUser},
        {s, "MixerDcReject", &x.MixerDcReject, Integer(), Current(), kUser},
        {s, "MixerFrequency", &x.MixerFrequency, Double12(), Current(), kUser},
        {s, "MixerSideband", &x.MixerSideband, Integer(), Current(), kUser},
    };
    return t;
}

// Mixes both kinds of read default: the six single values fall back to constants, the sources to
// what they held. The row order is not the order in the file, where the saver puts Source0 to
// Source3 between Options and TriggerLevel, so KeysAreWrittenInTheirOrder spells out its list
// instead of using these rows.
SectionTable CounterTable()
{
    const char* s = "COUNTER_TIMER";
    T_CounterConfig& c = u.Counter;
    SectionTable t;
    t.rows = {
        {s, "Mode", &c.Mode, Integer(), Constant(0), kUser},
        {s, "Options", &c.Options, Integer(), Constant(0), kUser},
        {s, "TriggerLevel", &c.TriggerLevel, Double12(), Constant(50.0), kUser},
        {s, "Hysteresis", &c.Hysteresis, Double12(), Constant(1.0), kUser},
        {s, "GateTime", &c.GateTime, Double12(), Constant(1.0), kUser},
        {s, "HoldoffTime", &c.HoldoffTime, Double12(), Constant(0.0), kUser},
    };
    for (int n = 0; n < CFG_NUM_COUNTER_SOURCES; ++n) {
        t.rows.push_back({s, Numbered("Source", n), &c.Source[n], Integer(), Current(), kUser});
    }
    return t;
}

// Builds 16 single rows and then six per oscillator, 34 in all for three oscillators.
// ParamsChanged has no row because it is not a key of the file: a load sets it, as
// EveryLoadMarksTheOscillatorsChanged checks.
SectionTable GeneratorTable()
{
    const char* s = "SIGNAL_GENERATOR";
    T_GeneratorConfig& g = u.Generator;
    SectionTable t;
    // The two text fields differ when their key is missing: the file name takes a constant, as
    // LoadAWFromFile does, while the formula keeps its current text.
    t.rows = {
        {s, "UseSineTable", &g.UseSineTable, Integer(), Current(), kUser},
        {s, "IQOutput", &g.IQOutput, Integer(), Current(), kUser},
        {s, "NoiseLevel", &g.NoiseLevel, Double12(), Current(), kUser},
        // Kept as 0 or 1: any other number loads as 1.
        {s, "NoiseOn", &g.NoiseOn, Flag(), Current(), kUser, Use(1)},
        {s, "AmModFreq", &g.AmModFreq, Double12(), Current(), kUser},
        {s, "AmModFactor", &g.AmModFactor, Double12(), Current(), kUser},
        {s, "AmModCarrier", &g.AmModCarrier, Double12(), Current(), kUser},
        {s, "AmModWave", &g.AmModWave, Integer(), Current(), kUser},
        {s, "AmDutyCyclePcnt", &g.AmDutyCyclePcnt, Double12(), Current(), kUser},
        {s, "FmModWave", &g.FmModWave, Integer(), Current(), kUser},
        {s, "FmModFreq", &g.FmModFreq, Double12(), Current(), kUser},
        {s, "FmModDeviation", &g.FmModDeviation, Double12(), Current(), kUser},
        {s, "FmDutyCyclePcnt", &g.FmDutyCyclePcnt, Double12(), Current(), kUser},
        {s, "ArbitraryWaveformFile", Text(g.ArbitraryWaveformFile), String(255), Constant(""),
         kUser},
        {s, "ArbitraryWaveformFormula", Text(g.ArbitraryWaveformFormula), String(255),
         Current(), kUser},
        {s, "LoadAWFromFile", &g.LoadAWFromFile, Integer(), Constant(0), kUser},
    };
    for (int n = 0; n < CFG_NUM_OSCILLATORS; ++n) {
        T_OscillatorConfig& o = g.Osc[n];
        // The block itself is temporary, but its rows are copied into the table and their key
        // texts live on in Name's deque.
        const std::vector<Row> rows = {
            {s, Numbered("Enabled", n), &o.Enabled, Integer(), Current(), kUser},
            {s, Numbered("AmMod", n), &o.AmMod, Integer(), Current(), kUser},
            {s, Numbered("FmMod", n), &o.FmMod, Integer(), Current(), kUser},
            {s, Numbered("Wave", n), &o.Wave, Integer(), Current(), kUser},
            {s, Numbered("SinFreq", n), &o.SinFreq, Double12(), Current(), kUser},
            {s, Numbered("SinAmpl", n), &o.SinAmpl, Double12(), Current(), kUser},
        };
        t.rows.insert(t.rows.end(), rows.begin(), rows.end());
    }
    return t;
}

const SectionTable kCircuit = CircuitTable();
SECTION_HARNESS_TABLE(Circuit, kCircuit);
// The mixers have a table each because their key names are equal; the section alone tells which
// mixer a key belongs to.
const SectionTable kMixer0 = MixerTable(0);
SECTION_HARNESS_TABLE(CircuitMixer0, kMixer0);
const SectionTable kMixer1 = MixerTable(1);
SECTION_HARNESS_TABLE(CircuitMixer1, kMixer1);
const SectionTable kCounter = CounterTable();
SECTION_HARNESS_TABLE(CounterTimer, kCounter);
const SectionTable kGenerator = GeneratorTable();
SECTION_HARNESS_TABLE(SignalGenerator, kGenerator);

// ---- rules beyond one key per field ----

class CircuitSections : public testing::Test {
  protected:
    // The configuration is global, so each test starts from cleared data plus the circuit
    // defaults. The Defaults test checks exactly this state, and other tests rely on it for fields
    // they do not set, such as the sideband of mixer 0.
    void SetUp() override
    {
        CFG_ClearUserConfig();
        CFG_SetCircuitDefaults();
    }
    void TearDown() override { CFG_ClearUserConfig(); }

    // Writes the text as the whole file and loads it over the present values without a reset.
    // Tests set fields first to see which ones a load keeps, and repeated calls within one test
    // build on each other.
    void Load(const std::string& text)
    {
        test_support::WriteFile(path_, text);
        CFG_LoadConfig(path_.c_str(), kUser);
    }
    // Writes UConfig to the file and parses that file afresh, so the tests look at what is really
    // on disk.
    void Save(CIniFile* ini)
    {
        ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), kUser));
        ASSERT_TRUE(ini->LoadFromFile(path_));
    }

    // path_ is initialised from dir_, so this order of declaration must stay.
    test_support::TempDir dir_;
    std::string path_ = dir_.file("SETTINGS.INI");
};

// No file is loaded here, so these are the values of CFG_SetCircuitDefaults and not the read
// defaults. The two can differ: GateTime is 0 here but becomes 1 when a file without that key is
// loaded.
TEST_F(CircuitSections, Defaults)
{
    EXPECT_EQ(u.Trigger.TrigMode, CFG_TRIG_NORMAL);
    EXPECT_EQ(u.Trigger.TrigSource, 0);
    EXPECT_EQ(u.Trigger.TrigPolarity, CFG_TRIG_POSITIVE);
    EXPECT_EQ(u.Trigger.TrigLevel, 0.0);
    EXPECT_EQ(u.Trigger.TrigHysteresis, 20.0);
    EXPECT_EQ(u.Trigger.PretriggerTime, 0.0);
    EXPECT_EQ(u.Trigger.TrigTimerIntvl, 1.0);
    EXPECT_EQ(u.Counter.Mode, CFG_COUNTER_OFF);
    EXPECT_EQ(u.Counter.GateTime, 0.0);
    EXPECT_EQ(u.ConnectGeneratorToInput, 3);
    EXPECT_EQ(u.ConnectGeneratorToOutput, 0);
    EXPECT_EQ(u.InputMonitorSource, 1);
    EXPECT_EQ(u.OutputMonitorSource, 3);
    // The first six gains are 1, the last two 0. The array has the size of the constant, so if
    // that grows, the new elements are expected to be 0 until they are listed here.
    const double gains[CFG_NUM_CIRCUIT_GAINS] = {1, 1, 1, 1, 1, 1, 0, 0};
    for (int n = 0; n < CFG_NUM_CIRCUIT_GAINS; ++n) EXPECT_EQ(u.Gain[n], gains[n]) << n;
    EXPECT_EQ(u.ConnectSlider1, 5);
    EXPECT_EQ(u.ConnectInfoText, -1);
    EXPECT_EQ(u.MixerHilbertLength, 37);
    EXPECT_EQ(u.Mixer[0].MixerFrequency, 700.0);
    EXPECT_EQ(u.Mixer[1].MixerFrequency, 0.0);
    EXPECT_EQ(u.Mixer[0].FreqMixerEnabled, 0);
    const T_GeneratorConfig& g = u.Generator;
    EXPECT_EQ(g.NoiseLevel, -50.0);
    EXPECT_EQ(g.AmModFreq, 1.0);
    EXPECT_EQ(g.AmDutyCyclePcnt, 50.0);
    EXPECT_EQ(g.FmModFreq, 100.0);
    EXPECT_EQ(g.FmModDeviation, 240.5);
    EXPECT_STREQ(g.ArbitraryWaveformFormula, "sin(2*pi*x)");
    EXPECT_STREQ(g.ArbitraryWaveformFile, "");
    const double freqs[CFG_NUM_OSCILLATORS] = {900.0, 1000.0, 1100.0};
    for (int n = 0; n < CFG_NUM_OSCILLATORS; ++n) {
        EXPECT_EQ(g.Osc[n].SinFreq, freqs[n]) << n;
        EXPECT_EQ(g.Osc[n].SinAmpl, 0.1) << n;
        EXPECT_EQ(g.Osc[n].Enabled, 1) << n;
        EXPECT_EQ(g.Osc[n].Wave, CFG_WAVE_SINE) << n;
        // The defaults already mark the oscillators changed, before any load.
        EXPECT_EQ(g.Osc[n].ParamsChanged, 1) << n;
    }
}

TEST_F(CircuitSections, EachMixerIsReadOnlyFromItsOwnSection)
{
    // Each mixer gets a frequency of its own, and the file then gives one key per section. Mixer 0
    // must take the sideband from [CIRCUIT] and keep 111, while mixer 1 must take 456.5 from
    // [CIRCUIT2] and keep its sideband. A loader that mixed up the sections would change one of
    // the kept values.
    u.Mixer[0].MixerFrequency = 111.0;
    u.Mixer[1].MixerFrequency = 222.0;
    u.Mixer[1].MixerSideband = CFG_MIXER_USB_DOWN;
    // Mixer 1's keys in [CIRCUIT] and mixer 0's in [CIRCUIT2] are not theirs.
    Load("[CIRCUIT]\nMixerSideband=3\n[CIRCUIT2]\nMixerFrequency=456.5\n");
    EXPECT_EQ(u.Mixer[0].MixerFrequency, 111.0);
    // The file says 3, so this also pins the stored number of the constant.
    EXPECT_EQ(u.Mixer[0].MixerSideband, CFG_MIXER_LSB_DOWN);
    EXPECT_EQ(u.Mixer[1].MixerFrequency, 456.5);
    EXPECT_EQ(u.Mixer[1].MixerSideband, CFG_MIXER_USB_DOWN);
}

TEST_F(CircuitSections, FileWithoutMixerTwoOrCounterSections)
{
    // These initialisers go by position, so reordering the members of either struct changes what
    // is set here. The counter's single values all differ from the constants expected below, which
    // makes a field that was wrongly kept visible.
    u.Mixer[1] = {1, 1, 1234.0, CFG_MIXER_COMPLEX};
    u.Counter = {CFG_COUNTER_PULSE_DIFFERENCE, 1, {11, 12, 13, 14}, 5.0, 6.0, 7.0, 8.0};
    Load("[CIRCUIT]\nFreqMixerEnabled=1\n");
    EXPECT_EQ(u.Mixer[1].FreqMixerEnabled, 1);
    EXPECT_EQ(u.Mixer[1].MixerDcReject, 1);
    EXPECT_EQ(u.Mixer[1].MixerFrequency, 1234.0);
    EXPECT_EQ(u.Mixer[1].MixerSideband, CFG_MIXER_COMPLEX);
    const T_CounterConfig& c = u.Counter;
    // The file has no [COUNTER_TIMER] at all, and still these six fields change: a missing section
    // counts as one in which all keys are missing.
    EXPECT_EQ(c.Mode, CFG_COUNTER_OFF);
    EXPECT_EQ(c.Options, 0);
    EXPECT_EQ(c.TriggerLevel, 50.0);
    EXPECT_EQ(c.Hysteresis, 1.0);
    EXPECT_EQ(c.GateTime, 1.0);
    EXPECT_EQ(c.HoldoffTime, 0.0);
    // The sources have no constant to fall back to, so they keep 11 to 14 even though the mode has
    // gone back to off.
    const int32_t sources[CFG_NUM_COUNTER_SOURCES] = {11, 12, 13, 14};
    for (int n = 0; n < CFG_NUM_COUNTER_SOURCES; ++n) EXPECT_EQ(c.Source[n], sources[n]) << n;
}

TEST_F(CircuitSections, EveryLoadMarksTheOscillatorsChanged)
{
    // The three files are empty, have an oscillator key, and have just an unrelated section. The
    // mark must be set in all three cases, and for all oscillators, although the second file names
    // only one of them.
    for (const char* text : {"", "[SIGNAL_GENERATOR]\nSinFreq1=1234\n", "[OTHER]\nx=1\n"}) {
        // Cleared before each load, since the defaults and the previous pass leave it at 1.
        for (T_OscillatorConfig& o : u.Generator.Osc) o.ParamsChanged = 0;
        Load(text);
        for (int n = 0; n < CFG_NUM_OSCILLATORS; ++n) {
            EXPECT_EQ(u.Generator.Osc[n].ParamsChanged, 1) << n << " after \"" << text << "\"";
        }
    }
    // The second file set this value. The third has no such key, so the last load kept it.
    EXPECT_EQ(u.Generator.Osc[1].SinFreq, 1234.0);
}

TEST_F(CircuitSections, NoiseSwitchLoadsAsZeroOrOne)
{
    // Any number other than zero becomes 1, negative ones too. The "0x10" case shows that
    // hexadecimal text is understood: a decimal reading that stopped at the x would give 0.
    const struct {
        const char* value;
        int32_t expected;
    } cases[] = {{"5", 1}, {"-1", 1}, {"0", 0}, {"1", 1}, {"0x10", 1}};
    for (const auto& c : cases) {
        // Without this, the 1 from "5" would still be there for "-1", and that case would pass
        // even if nothing had been read.
        u.Generator.NoiseOn = 0;
        Load(std::string("[SIGNAL_GENERATOR]\nNoiseOn=") + c.value + "\n");
        EXPECT_EQ(u.Generator.NoiseOn, c.expected) << c.value;
    }
}

TEST_F(CircuitSections, KeysAreWrittenInTheirOrder)
{
    CIniFile ini;
    Save(&ini);
    // The first and the third block of [CIRCUIT], then mixer 0's keys; mixer 1 in [CIRCUIT2].
    EXPECT_EQ(ini.ReadSectionKeys("CIRCUIT"),
              (std::vector<std::string>{
                  "ConnectGeneratorToInput", "ConnectGeneratorToOutput", "InputMonitorSource",
                  "OutputMonitorSource", "TrigMode", "TrigSource", "TrigPolarity", "TrigLevel",
                  "TrigHysteresis", "PretriggerTime", "TrigTimerIntvl", "MixerHilbertLength",
                  "FreqCvtSameLO", "FreqCvtQuadLO", "ConnectSlider1", "ConnectInfoText", "Gain0",
                  "Gain1", "Gain2", "Gain3", "Gain4", "Gain5", "Gain6", "Gain7",
                  "FreqMixerEnabled", "MixerDcReject", "MixerFrequency", "MixerSideband"}));
    // The second section holds the mixer's keys and nothing else; the other circuit settings are
    // written once, to [CIRCUIT].
    EXPECT_EQ(ini.ReadSectionKeys("CIRCUIT2"),
              (std::vector<std::string>{"FreqMixerEnabled", "MixerDcReject", "MixerFrequency",
                                        "MixerSideband"}));
    EXPECT_EQ(ini.ReadSectionKeys("COUNTER_TIMER"),
              (std::vector<std::string>{"Mode", "Options", "Source0", "Source1", "Source2",
                                        "Source3", "TriggerLevel", "Hysteresis", "GateTime",
                                        "HoldoffTime"}));
    const std::vector<std::string> generator = ini.ReadSectionKeys("SIGNAL_GENERATOR");
    // 16 single keys and six for each oscillator, 34 with three. This has to be an ASSERT, because
    // the lines below index the vector and take iterators up to position 28.
    ASSERT_EQ(generator.size(), 16u + 6u * CFG_NUM_OSCILLATORS);
    EXPECT_EQ(generator[0], "UseSineTable");
    EXPECT_EQ(generator[15], "LoadAWFromFile");
    // Oscillator by oscillator.
    EXPECT_EQ(std::vector<std::string>(generator.begin() + 16, generator.begin() + 28),
              (std::vector<std::string>{"Enabled0", "AmMod0", "FmMod0", "Wave0", "SinFreq0",
                                        "SinAmpl0", "Enabled1", "AmMod1", "FmMod1", "Wave1",
                                        "SinFreq1", "SinAmpl1"}));

    // The generator follows the counter, with the filters between them (when they exist).
    const std::vector<std::string> sections = ini.ReadSections();
    // Gives the position of a section in the file, or -1 when it is not there.
    const auto at = [&](const char* name) {
        for (size_t i = 0; i < sections.size(); ++i) {
            if (sections[i] == name) return static_cast<int>(i);
        }
        return -1;
    };
    EXPECT_LT(at("ColorDF"), at("CIRCUIT"));
    // Adding 1 demands direct neighbours, so a new section written between these three makes the
    // test fail, while EXPECT_LT fixes just the relative order.
    EXPECT_EQ(at("CIRCUIT") + 1, at("CIRCUIT2"));
    EXPECT_EQ(at("CIRCUIT2") + 1, at("COUNTER_TIMER"));
    EXPECT_LT(at("COUNTER_TIMER"), at("SIGNAL_GENERATOR"));
}

}  // namespace

}  // namespace circuit_settings_test
