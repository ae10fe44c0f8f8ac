// The analyser sections: one harness table per section, and the rules beyond one key per field
// (channel copies, the channel-1 keys, unit names and the older LogSpectrum key).
#include "config/analyser_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/section_harness.h"
#include "config/user_config.h"
#include "platform/ini_file.h"
#include "support/test_support.h"
#include "util/units.h"

namespace analyser_settings_test {

using section_harness::Constant;
using section_harness::Current;
using section_harness::Double12;
using section_harness::Integer;
using section_harness::SectionTable;
using test_support::TempDir;

namespace {

// The same section mask serves twice: the table rows carry it, and the fixture below passes it to
// CFG_LoadConfig and CFG_SaveConfig, so both kinds of test work on the same group of sections.
constexpr uint8_t kUser = CFG_USER_SECTIONS;

// Channel 0's settings while the channel-1 rows run: a missing channel-1 key reads back as
// channel 0's value, of which channel 1 is a copy when the keys are read.
constexpr int32_t kCh0Samples = 4096;
// 4096 samples, divisor 3, centre 1234.5 and output type 3 all differ from the defaults checked
// below (16384 or 8192, 1, 0.0 and 0). A channel-1 field that reads back as one of them therefore
// got it from channel 0 and not from a default.
constexpr int32_t kCh0Divisor = 3;
constexpr int32_t kCh0Window = 7;
constexpr double kCh0Centre = 1234.5;
constexpr int32_t kCh0ComplexFft = 2;
constexpr int32_t kCh0OutputType = 3;

// Reset function of the channel-1 and output tables. It prepares all analysers, so one function
// fits the tables of either index.
void ChannelsDiffer()
{
    for (T_AnalyserConfig& a : UConfig.Analyser) {
        // With this flag at 1 the channel-1 keys are neither written nor read, and rows such as
        // NrOfSamples2 would have nothing to test.
        a.Same4AllChnls = 0;
        a.Channel[0].NrOfSamples = kCh0Samples;
        a.Channel[0].RateDivisor = kCh0Divisor;
        a.Channel[0].WindowFunc = kCh0Window;
        a.Channel[0].CenterFrequency = kCh0Centre;
        a.Channel[0].ComplexFFT = kCh0ComplexFft;
        // Used by the NeedPhaseInfo2 row of the output table; the other values serve the input
        // rows.
        a.Channel[0].NeedPhaseInfo = kCh0OutputType;
    }
}

// Section names and keys must outlive the tables.
const char* Name(const std::string& text)
{
    // Being local to the function, the deque is built at the first call and so is ready while the
    // tables below are initialised at start-up. A vector would move its strings when it grows, and
    // short strings keep their characters inside the object, so pointers handed out earlier would
    // dangle.
    static std::deque<std::string> names;  // never moves its elements
    names.push_back(text);
    return names.back().c_str();
}

// The rows hold addresses of fields in the global UConfig, so building the table reads no
// settings. PhysicalUnit has no row in these tables because it is stored as a name and follows
// rules of its own, tested further down.
SectionTable InputTable(int index)
{
    // Index 0 gives the plain section FFT_INPUT and index 1 gives FFT_INPUT2.
    const char* s = Name(CFG_ChannelKeyName("FFT_INPUT", index));
    T_AnalyserConfig& a = UConfig.Analyser[index];
    // The plain keys belong to channel 0; loading then copies its values to the other channels.
    T_AnalyserChannelConfig& c0 = a.Channel[0];
    SectionTable t;
    // The fifth column says what a missing key leaves behind: Current() keeps the value held
    // before the load, Constant(x) replaces it by x. A file without Same4AllChnls thus switches it
    // to 1 even if it was 0.
    t.rows = {
        {s, "ConnectSpectrumTo", &a.ConnectSpectrumTo, Integer(), Current(), kUser},
        {s, "ConnectSpectrumTo_Q", &a.ConnectSpectrumTo_Q, Integer(), Current(), kUser},
        {s, "ConnectSpectrumCh2To", &a.ConnectSpectrumCh2To, Integer(), Current(), kUser},
        {s, "ConnectSpectrumCh2To_Q", &a.ConnectSpectrumCh2To_Q, Integer(), Current(), kUser},
        {s, "ConnectSpectrumCh3To", &a.ConnectSpectrumCh3To, Integer(), Current(), kUser},
        {s, "ConnectSpectrumCh3To_Q", &a.ConnectSpectrumCh3To_Q, Integer(), Current(), kUser},
        {s, "ConnectSpectrumCh4To", &a.ConnectSpectrumCh4To, Integer(), Current(), kUser},
        {s, "ConnectSpectrumCh4To_Q", &a.ConnectSpectrumCh4To_Q, Integer(), Current(), kUser},
        {s, "Same4AllChnls", &a.Same4AllChnls, Integer(), Constant(1), kUser},
        {s, "RateDivisor", &c0.RateDivisor, Integer(), Current(), kUser},
        {s, "AntiAlias", &a.AntiAlias, Integer(), Constant(1), kUser},
        {s, "ApplyFOCalib", &a.ApplyFOCalib, Integer(), Current(), kUser},
        {s, "TrigOptions", &a.TrigOptions, Integer(), Current(), kUser},
        {s, "TriggeredAverages", &a.TriggeredAverages, Integer(), Current(), kUser},
        {s, "NrOfSamples", &c0.NrOfSamples, Integer(), Current(), kUser},
        {s, "Average", &c0.Average, Integer(), Current(), kUser},
        {s, "BinSmoothing", &c0.BinSmoothing, Integer(), Current(), kUser},
        {s, "WindowFunc", &c0.WindowFunc, Integer(), Current(), kUser},
        {s, "ComplexFFT", &c0.ComplexFFT, Integer(), Current(), kUser},
        {s, "CenterFrequency", &c0.CenterFrequency, Double12(), Current(), kUser},
        {s, "LoSweepRate", &a.LoSweepRate, Double12(), Constant(0.0), kUser},
        {s, "LoSweepMode", &a.LoSweepMode, Integer(), Constant(0.0), kUser},
    };
    return t;
}

// The keys of channel 1 of its own, present while the channels differ.
SectionTable ChannelTwoInputTable(int index)
{
    // Channel 1 shares the section of its analyser. The section's suffix counts analysers and the
    // key's suffix counts channels, so the sample count of Analyser[1].Channel[1] is NrOfSamples2
    // in [FFT_INPUT2].
    const char* s = Name(CFG_ChannelKeyName("FFT_INPUT", index));
    T_AnalyserChannelConfig& c1 = UConfig.Analyser[index].Channel[1];
    SectionTable t;
    // Must clear Same4AllChnls before the rows run, otherwise channel 1 would end as a plain copy
    // of channel 0.
    t.reset = ChannelsDiffer;
    // The loader copies channel 0 to channel 1 before it reads these keys. A missing NrOfSamples2
    // therefore gives 4096, whatever channel 1 held before, which is why the rows use Constant and
    // not Current. Average and BinSmoothing have no rows as they have no channel-1 keys.
    t.rows = {
        {s, "NrOfSamples2", &c1.NrOfSamples, Integer(), Constant(kCh0Samples), kUser},
        {s, "RateDivisor2", &c1.RateDivisor, Integer(), Constant(kCh0Divisor), kUser},
        {s, "WindowFunc2", &c1.WindowFunc, Integer(), Constant(kCh0Window), kUser},
        {s, "CenterFrequency2", &c1.CenterFrequency, Double12(), Constant(kCh0Centre), kUser},
        {s, "ComplexFFT2", &c1.ComplexFFT, Integer(), Constant(kCh0ComplexFft), kUser},
    };
    return t;
}

SectionTable OutputTable(int index)
{
    const char* s = Name(CFG_ChannelKeyName("FFT_OUTPUT", index));
    T_AnalyserConfig& a = UConfig.Analyser[index];
    SectionTable t;
    // Needed for the NeedPhaseInfo2 row; the channel-0 row works with the flag in either state.
    t.reset = ChannelsDiffer;
    t.rows = {
        {s, "NeedPhaseInfo", &a.Channel[0].NeedPhaseInfo, Integer(), Current(), kUser},
        // Without a key of its own, channel 1 takes channel 0's output type.
        {s, "NeedPhaseInfo2", &a.Channel[1].NeedPhaseInfo, Integer(), Constant(kCh0OutputType),
         kUser},
    };
    return t;
}

// Objects at namespace scope in one source file are initialised from top to bottom, so a table has
// to stand above the macro line that names it.
const SectionTable kInput = InputTable(0);
SECTION_HARNESS_TABLE(FftInput, kInput);
const SectionTable kInputChannelTwo = ChannelTwoInputTable(0);
SECTION_HARNESS_TABLE(FftInputChannelTwo, kInputChannelTwo);
const SectionTable kOutput = OutputTable(0);
SECTION_HARNESS_TABLE(FftOutput, kOutput);
// The second analyser runs through the same builders with pointers into Analyser[1]. A loader or
// writer that ignored the analyser's index could pass the tables above but not these.
const SectionTable kInput2 = InputTable(1);
SECTION_HARNESS_TABLE(FftInput2, kInput2);
const SectionTable kInput2ChannelTwo = ChannelTwoInputTable(1);
SECTION_HARNESS_TABLE(FftInput2ChannelTwo, kInput2ChannelTwo);
const SectionTable kOutput2 = OutputTable(1);
SECTION_HARNESS_TABLE(FftOutput2, kOutput2);

// ---- rules beyond one key per field ----

class AnalyserSections : public testing::Test {
  protected:
    void SetUp() override
    {
        // UConfig is global and outlives a test, so the fixture starts from a cleared state and
        // then sets the analyser defaults on top of it.
        CFG_ClearUserConfig();
        // The defaults depend on the index: analyser 0 gets 16384 points and source 1, analyser 1
        // gets 8192 points and source 2.
        for (int a = 0; a < CFG_NUM_ANALYSERS; ++a)
            CFG_SetAnalyserDefaults(&UConfig.Analyser[a], a);
    }
    // Leaves no analyser settings behind for other tests in the same process.
    void TearDown() override { CFG_ClearUserConfig(); }

    // Loads on top of what UConfig holds and does not clear it first. Tests rely on this when they
    // set a value beforehand to see whether a load keeps or replaces it.
    void Load(const std::string& text)
    {
        test_support::WriteFile(path_, text);
        CFG_LoadConfig(path_.c_str(), kUser);
    }
    // The result goes out through a pointer because the ASSERT macros need a function that returns
    // void. When one fails it leaves this helper, not the test that called it.
    void Save(CIniFile* ini)
    {
        ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), kUser));
        ASSERT_TRUE(ini->LoadFromFile(path_));
    }

    // Must be declared before path_, whose initialiser calls dir_.file(); members are initialised
    // in the order of their declaration.
    TempDir dir_;
    std::string path_ = dir_.file("SETTINGS.INI");
};

// The main window's analyser starts as the Quick-Settings presets leave it (16384 points,
// averaged once); the second spectrogram's analyser keeps the smaller plain default. Otherwise
// they differ only in their source.
TEST_F(AnalyserSections, DefaultsDifferInSourceSizeAndAveraging)
{
    const T_AnalyserConfig& a0 = UConfig.Analyser[0];
    const T_AnalyserConfig& a1 = UConfig.Analyser[1];
    for (int ch = 0; ch < CFG_NUM_ANALYSER_CHANNELS; ++ch) {
        const T_AnalyserChannelConfig& c0 = a0.Channel[ch];
        const T_AnalyserChannelConfig& c1 = a1.Channel[ch];
        EXPECT_EQ(c0.NrOfSamples, 16384) << ch;
        EXPECT_EQ(c0.Average, 1) << ch;
        EXPECT_EQ(c1.NrOfSamples, 8192) << ch;
        EXPECT_EQ(c1.Average, 0) << ch;
        // Pointers let both analysers' channel structs share one set of checks without copying
        // them.
        for (const T_AnalyserChannelConfig* c : {&c0, &c1}) {
            EXPECT_EQ(c->RateDivisor, 1);
            EXPECT_EQ(c->WindowFunc, CFG_WINDOW_HANN);
            EXPECT_EQ(c->PhysicalUnit, UNIT_DB);
            EXPECT_EQ(c->NeedPhaseInfo, 0);
            EXPECT_EQ(c->CenterFrequency, 0.0);
        }
    }
    EXPECT_EQ(a0.Same4AllChnls, 1);
    EXPECT_EQ(a0.AntiAlias, 1);
    EXPECT_EQ(a0.ConnectSpectrumTo, 1);
    EXPECT_EQ(a1.ConnectSpectrumTo, 2);
    EXPECT_EQ(a0.ConnectSpectrumCh2To, 0);
    EXPECT_EQ(a1.Same4AllChnls, 1);
    EXPECT_EQ(a1.AntiAlias, 1);
}

TEST_F(AnalyserSections, LoadingMakesChannelsCopiesOfChannelZero)
{
    T_AnalyserConfig& a = UConfig.Analyser[0];
    // Channels 1 to 3 each start with something that differs from the file, so equality after the
    // load proves the copy: 512 must become 2048, 9 must become 4, volts must become dBfs and
    // output type 2 must become 1.
    a.Channel[1].NrOfSamples = 512;
    a.Channel[2].Average = 9;
    a.Channel[3].PhysicalUnit = UNIT_VOLT;
    a.Channel[3].NeedPhaseInfo = 2;
    // Without Same4AllChnls the channels are the same: channel 1's own keys are not read.
    Load(
        "[FFT_INPUT]\nNrOfSamples=2048\nAverage=4\nNrOfSamples2=256\n"
        "[FFT_OUTPUT]\nPhysicalUnit=dBfs\nNeedPhaseInfo=1\n");
    // The file lacks this key, and a missing key counts as 1.
    EXPECT_EQ(a.Same4AllChnls, 1);
    for (int ch = 0; ch < CFG_NUM_ANALYSER_CHANNELS; ++ch) {
        EXPECT_EQ(a.Channel[ch].NrOfSamples, 2048) << ch;
        EXPECT_EQ(a.Channel[ch].Average, 4) << ch;
        // The unit and output type come from [FFT_OUTPUT], so with equal channels the copy has to
        // take in that section as well, not just the input keys.
        EXPECT_EQ(a.Channel[ch].PhysicalUnit, UNIT_DBFS) << ch;
        EXPECT_EQ(a.Channel[ch].NeedPhaseInfo, 1) << ch;
    }
}

TEST_F(AnalyserSections, ChannelOneKeepsItsOwnSettingsWhenTheChannelsDiffer)
{
    T_AnalyserConfig& a = UConfig.Analyser[1];
    a.Same4AllChnls = 0;
    // The values are positional and must follow the field order of the struct. The third and
    // fourth are Average and BinSmoothing, here 3 and 1.
    a.Channel[0] = {4096, 2, 3, 1, CFG_WINDOW_GAUSS, 0, 0.0, UNIT_DBV, 0};
    a.Channel[1] = {1024, 6, 8, 5, CFG_WINDOW_NUTTALL_4B, 1, 1500.25, UNIT_DBFS, 2};
    // Channel 2 has no keys even while the channels differ. Its 32 points, watts and output type 3
    // must give way to channel 0's 4096, dBV and 0 after the reload.
    a.Channel[2] = {32, 1, 0, 0, 0, 0, 0.0, UNIT_WATT, 3};
    CIniFile ini;
    Save(&ini);
    EXPECT_EQ(ini.ReadString("FFT_OUTPUT2", "PhysicalUnit", ""), "dBV");
    EXPECT_EQ(ini.ReadString("FFT_OUTPUT2", "PhysicalUnit2", ""), "dBfs");

    // Without clearing, values still in memory could pass for values read from the file. The
    // reference a stays valid because UConfig itself is not replaced.
    CFG_ClearUserConfig();
    CFG_LoadConfig(path_.c_str(), kUser);
    const T_AnalyserChannelConfig& c0 = a.Channel[0];
    const T_AnalyserChannelConfig& c1 = a.Channel[1];
    EXPECT_EQ(a.Same4AllChnls, 0);
    EXPECT_EQ(c1.NrOfSamples, 1024);
    EXPECT_EQ(c1.RateDivisor, 6);
    EXPECT_EQ(c1.WindowFunc, CFG_WINDOW_NUTTALL_4B);
    // 1500.25 has an exact binary form and few decimal digits, so it survives the trip through
    // text and can be compared exactly.
    EXPECT_EQ(c1.CenterFrequency, 1500.25);
    EXPECT_EQ(c1.ComplexFFT, 1);
    EXPECT_EQ(c1.PhysicalUnit, UNIT_DBFS);
    EXPECT_EQ(c1.NeedPhaseInfo, 2);
    // Average and smoothing have no channel-1 keys.
    EXPECT_EQ(c1.Average, 3);
    // The 8 and 5 given to channel 1 above are not stored, so the reload leaves it with channel
    // 0's 3 and 1.
    EXPECT_EQ(c1.BinSmoothing, 1);
    for (int ch = 2; ch < CFG_NUM_ANALYSER_CHANNELS; ++ch) {
        const T_AnalyserChannelConfig& c = a.Channel[ch];
        EXPECT_EQ(c.NrOfSamples, c0.NrOfSamples) << ch;
        EXPECT_EQ(c.WindowFunc, c0.WindowFunc) << ch;
        EXPECT_EQ(c.PhysicalUnit, UNIT_DBV) << ch;
        EXPECT_EQ(c.NeedPhaseInfo, 0) << ch;
    }
}

TEST_F(AnalyserSections, ChannelOneKeysAreWrittenOnlyWhenTheChannelsDiffer)
{
    CIniFile ini;
    Save(&ini);
    // The lists are compared whole, so they fix the order of the keys as well as their presence. A
    // new key in the writer needs an entry here too.
    const std::vector<std::string> same = {"ConnectSpectrumTo",
                                           "ConnectSpectrumTo_Q",
                                           "ConnectSpectrumCh2To",
                                           "ConnectSpectrumCh2To_Q",
                                           "ConnectSpectrumCh3To",
                                           "ConnectSpectrumCh3To_Q",
                                           "ConnectSpectrumCh4To",
                                           "ConnectSpectrumCh4To_Q",
                                           "Same4AllChnls",
                                           "RateDivisor",
                                           "AntiAlias",
                                           "ApplyFOCalib",
                                           "TrigOptions",
                                           "TriggeredAverages",
                                           "NrOfSamples",
                                           "Average",
                                           "BinSmoothing",
                                           "WindowFunc",
                                           "ComplexFFT",
                                           "CenterFrequency",
                                           "LoSweepRate",
                                           "LoSweepMode"};
    EXPECT_EQ(ini.ReadSectionKeys("FFT_INPUT"), same);
    EXPECT_EQ(ini.ReadSectionKeys("FFT_OUTPUT"),
              (std::vector<std::string>{"PhysicalUnit", "NeedPhaseInfo", "UserDbOffset"}));

    // The second save starts without a file, so the keys found afterwards come from that save
    // alone.
    std::remove(path_.c_str());
    UConfig.Analyser[0].Same4AllChnls = 0;
    Save(&ini);
    std::vector<std::string> differ = same;
    // Index 20 is LoSweepRate: the twenty keys from ConnectSpectrumTo to CenterFrequency fill 0 to
    // 19. The channel-1 keys thus stand between CenterFrequency and the sweep keys.
    differ.insert(differ.begin() + 20, {"NrOfSamples2", "RateDivisor2", "WindowFunc2",
                                        "CenterFrequency2", "ComplexFFT2"});
    EXPECT_EQ(ini.ReadSectionKeys("FFT_INPUT"), differ);
    EXPECT_EQ(ini.ReadSectionKeys("FFT_OUTPUT"),
              (std::vector<std::string>{"PhysicalUnit", "NeedPhaseInfo", "PhysicalUnit2",
                                        "NeedPhaseInfo2", "UserDbOffset"}));
    // The flag counts per analyser. Analyser 1 still has equal channels, so its section gains no
    // keys.
    EXPECT_EQ(ini.ReadSectionKeys("FFT_INPUT2"), same);
    // The other user sections stand around them; the analyser sections keep their order.
    std::vector<std::string> analyserSections;
    for (const std::string& name : ini.ReadSections()) {
        // Searching backwards from position 0 can match at the start only, which makes this a test
        // for the prefix.
        if (name.rfind("FFT_", 0) == 0) analyserSections.push_back(name);
    }
    EXPECT_EQ(ini.ReadSections().front(), "ABOUT");
    EXPECT_EQ(analyserSections, (std::vector<std::string>{"FFT_INPUT", "FFT_OUTPUT", "FFT_INPUT2",
                                                          "FFT_OUTPUT2"}));
}

TEST_F(AnalyserSections, UnitsAreStoredByName)
{
    // These units have a name that reads back as the same unit; UNIT_UNKNOWN and UNIT_LINEAR are
    // left to the LogSpectrum test below.
    const int32_t units[] = {UNIT_PERCENT, UNIT_VOLT, UNIT_WATT, UNIT_DB,
                             UNIT_DBFS,    UNIT_DBV,  UNIT_DBUV, UNIT_DBM};
    for (int32_t unit : units) {
        UConfig.Analyser[0].Channel[0].PhysicalUnit = unit;
        CIniFile ini;
        Save(&ini);
        EXPECT_EQ(ini.ReadString("FFT_OUTPUT", "PhysicalUnit", ""), UTL_UnitName(unit, 1));
        // Puts a different unit in memory before the load, so that a load which changed nothing
        // would fail. Volts are swapped for dB, any other unit for volts.
        UConfig.Analyser[0].Channel[0].PhysicalUnit = UNIT_VOLT == unit ? UNIT_DB : UNIT_VOLT;
        CFG_LoadConfig(path_.c_str(), kUser);
        EXPECT_EQ(UConfig.Analyser[0].Channel[0].PhysicalUnit, unit) << UTL_UnitName(unit, 1);
    }
}

// Older files had only a linear/logarithmic switch; it decides a unit that is unknown or none.
TEST_F(AnalyserSections, OlderLogSpectrumKeyDecidesAMissingUnit)
{
    // One load: the unit held before it, the lines of [FFT_OUTPUT], and the unit expected after
    // it.
    struct Case {
        int32_t before;
        const char* keys;
        int32_t after;
    };
    const Case cases[] = {
        {UNIT_UNKNOWN, "LogSpectrum=0\n", UNIT_VOLT},
        {UNIT_UNKNOWN, "", UNIT_DB},
        {UNIT_LINEAR, "LogSpectrum=1\n", UNIT_DB},
        {UNIT_DBFS, "LogSpectrum=0\n", UNIT_DBFS},               // a known unit stays
        {UNIT_DBM, "PhysicalUnit=\nLogSpectrum=0\n", UNIT_DBM},  // an empty name keeps the unit
        {UNIT_DBM, "PhysicalUnit=dBfs\n", UNIT_DBFS},
        {UNIT_DBM, "PhysicalUnit=???\nLogSpectrum=0\n", UNIT_VOLT},
    };
    for (const Case& c : cases) {
        // Load does not clear UConfig, so this is the unit the loader starts from.
        UConfig.Analyser[0].Channel[0].PhysicalUnit = c.before;
        Load(std::string("[FFT_OUTPUT]\n") + c.keys);
        EXPECT_EQ(UConfig.Analyser[0].Channel[0].PhysicalUnit, c.after)
            << c.before << " " << c.keys;
    }
}

TEST_F(AnalyserSections, ChannelOneUnitHasNoLogSpectrumRule)
{
    T_AnalyserConfig& a = UConfig.Analyser[0];
    // Channel 0 holds dBm before the load while the file says dBV. The two differ so that channel
    // 1's result tells at which moment it was copied.
    a.Channel[0].PhysicalUnit = UNIT_DBM;
    Load(
        "[FFT_INPUT]\nSame4AllChnls=0\n[FFT_OUTPUT]\nPhysicalUnit=dBV\nPhysicalUnit2=\nLogSpectrum="
        "0\n");
    EXPECT_EQ(a.Channel[0].PhysicalUnit, UNIT_DBV);
    // Channel 1 was a copy of channel 0 before the output keys were read; an empty name
    // keeps that.
    EXPECT_EQ(a.Channel[1].PhysicalUnit, UNIT_DBM);
    Load("[FFT_INPUT]\nSame4AllChnls=0\n[FFT_OUTPUT]\nPhysicalUnit2=%\n");
    // A name that is present does apply: "%" replaces the unit copied from channel 0.
    EXPECT_EQ(a.Channel[1].PhysicalUnit, UNIT_PERCENT);
}

}  // namespace

}  // namespace analyser_settings_test
