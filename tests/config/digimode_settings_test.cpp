// The digimode channels' sections: one harness table per channel (its ten sections), and the
// rules beyond one key per field: the channel suffixes, the guessed bit encoding, the step
// width floor and the defaults that make all channels alike.
#include "config/digimode_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/section_harness.h"
#include "config/user_config.h"
#include "platform/ini_file.h"
#include "support/test_support.h"

namespace digimode_settings_test {

using section_harness::Constant;
using section_harness::Current;
using section_harness::Double12;
using section_harness::Flag;
using section_harness::Integer;
using section_harness::SectionTable;
using section_harness::String;
using section_harness::Text;
using section_harness::Use;
using test_support::TempDir;

namespace {

// Checks how the settings of the digimode channels are loaded from an INI file, saved to it and
// given their defaults. ChannelTable ties each section and key of one channel to a field of the
// global DigiModeSettings, and the shared section harness runs one such table per channel. The
// DigimodeSections tests cover what a table row cannot express: they load text from a temporary
// file and look at the fields, or save the fields and look at the file. Both kinds of test work on
// the same global array, so the fixture clears it before and after each of its tests.
constexpr uint8_t kUser = CFG_USER_SECTIONS;

// The order matters: it is the order in which one channel's sections are expected in a saved file.
// The test of the suffixed sections compares against it and also relies on there being ten names.
const char* const kBaseNames[] = {"DIGIMODE",        "MODES",           "AUDIO_FREQUENCIES",
                                  "MODULATION",      "DETECTOR",        "SERIAL_DECODER",
                                  "RX_CHAR_DISPLAY", "RX_TX_SWITCHING", "MODE_DLL",
                                  "HELL_FONT"};

// Section names and texts must outlive the tables.
const char* Name(const std::string& text)
{
    // A vector would move its strings as it grows, and the text of a short string usually lies
    // inside the string object, so pointers handed out earlier would dangle. Being local to the
    // function, the list is also ready when the tables below are built during static
    // initialisation.
    static std::deque<std::string> names;  // never moves its elements
    names.push_back(text);
    return names.back().c_str();
}

const char* SectionOf(const char* base, int channel)
{
    // The name is built as a temporary, so it has to go through Name() before its pointer can be
    // kept in a table. Channel 0 gives the bare base name and channel 1 gives "MODES2".
    return Name(CFG_ChannelKeyName(base, channel));
}

// Builds the harness rows for channel ch, which must be a valid index of DigiModeSettings. A
// setting that gains a key in the file needs a row here, in the section where it is stored.
SectionTable ChannelTable(int ch)
{
    // A reference into the global array, not a copy: the rows keep the addresses of the real
    // fields, which stay valid after this function returns.
    t_DigM_Settings& d = DigiModeSettings[ch];
    const char* digimode = SectionOf("DIGIMODE", ch);
    const char* modes = SectionOf("MODES", ch);
    const char* freq = SectionOf("AUDIO_FREQUENCIES", ch);
    const char* modulation = SectionOf("MODULATION", ch);
    const char* detector = SectionOf("DETECTOR", ch);
    const char* serial = SectionOf("SERIAL_DECODER", ch);
    const char* display = SectionOf("RX_CHAR_DISPLAY", ch);
    const char* switching = SectionOf("RX_TX_SWITCHING", ch);
    const char* dll = SectionOf("MODE_DLL", ch);
    const char* font = SectionOf("HELL_FONT", ch);
    // Unlike the section names, the log file is numbered for the first channel too: channel 0 has
    // "Term1.txt" and channel 3 has "Term4.txt".
    const char* logfile = Name("Term" + std::to_string(ch + 1) + ".txt");
    using section_harness::kRoundTrip;

    SectionTable t;
    // Each row gives section, key, field, kind of value, read default and section group. Current()
    // means that a missing key leaves the field as it was, and Constant() that it sets the given
    // value. The number in String() is the longest text in bytes, without the terminator.
    t.rows = {
        {digimode, "Active", &d.Active, Integer(), Current(), kUser},
        {digimode, "DemodSource1", &d.DemodSource1, Integer(), Current(), kUser},
        {digimode, "ComplexInput", &d.ComplexInput, Integer(), Current(), kUser},
        {digimode, "ModulatorDest1", &d.ModulatorDest1, Integer(), Current(), kUser},
        {digimode, "ModulatorDest2", &d.ModulatorDest2, Integer(), Current(), kUser},
        {digimode, "DecoderLogfile", Text(d.DecoderLogfile), String(255), Constant(logfile),
         kUser},

        {modes, "OperMode", &d.OperMode, Integer(), Current(), kUser},
        {modes, "Modulation", &d.Modulation, Integer(), Current(), kUser},
        {modes, "CodesetNr", &d.CodesetNr, Integer(), Current(), kUser},
        // A missing or zero encoding is guessed from the code set (tested below).
        {modes, "BitEncoding", &d.BitEncoding, Integer(), Constant(0), kUser, {}, {}, kRoundTrip},
        {modes, "UseDecoderNr", &d.UseDecoderNr, Integer(), Current(), kUser},
        {modes, "BitSyncAlgo", &d.BitSyncAlgo, Integer(), Current(), kUser},
        {modes, "DisableFilters", &d.DisableFilters, Integer(), Constant(0), kUser},
        {modes, "SpecialFlags", &d.SpecialFlags, Integer(), Constant(0), kUser},
        {modes, "ScopeMode", &d.ScopeMode, Integer(), Current(), kUser},
        {modes, "ScopeTrigger", &d.ScopeTrigger, Integer(), Current(), kUser},
        {modes, "ScopeUpdateTime", &d.ScopeUpdateTime, Integer(), Current(), kUser},
        {modes, "ScopeHorzSecPerDiv", &d.ScopeHorzSecPerDiv, Double12(), Current(), kUser},
        {modes, "ScopeHorzPixelPerDiv", &d.ScopeHorzPixelPerDiv, Integer(), Constant(20), kUser},
        {modes, "ScopeHorzOpt", &d.ScopeHorzOpt, Integer(), Current(), kUser},
        {modes, "ScopeVertOpt", &d.ScopeVertOpt, Integer(), Current(), kUser},
        {modes, "AutoSwitch2Rx", &d.AutoSwitch2Rx, Flag(), Constant(0), kUser},
        {modes, "AutoSwitch2Tx", &d.AutoSwitch2Tx, Flag(), Constant(0), kUser},
        {modes, "HalfDuplex", &d.HalfDuplex, Flag(), Current(), kUser},
        {modes, "FlipMainAnalyser", &d.FlipMainAnalyser, Flag(), Current(), kUser},
        {modes, "BeaconMode", &d.BeaconMode, Integer(), Current(), kUser},

        {freq, "fc_rx", &d.fc_rx, Double12(), Current(), kUser},
        {freq, "fc_tx", &d.fc_tx, Double12(), Current(), kUser},
        {freq, "f_shift", &d.f_shift, Double12(), Current(), kUser},
        // The field holds a usable step while the file loads (a step below 0.001 is raised).
        {freq, "fc_stepwidth", &d.fc_stepwidth, Double12(), Current(), kUser, {}, Use(77.5)},

        {modulation, "symbol_rate", &d.symbol_rate, Double12(), Current(), kUser},
        {modulation, "rev_keying", &d.rev_keying, Flag(), Current(), kUser},
        {modulation, "tx_freq_multiplier", &d.tx_freq_multiplier, Integer(), Current(), kUser},
        {modulation, "pulse_shaping", &d.pulse_shaping, Integer(), Current(), kUser},
        {modulation, "shape_percent", &d.shape_percent, Double12(), Current(), kUser},
        {modulation, "output_level", &d.output_level, Double12(), Current(), kUser},
        {modulation, "special_options", &d.special_options, Integer(), Current(), kUser},

        {detector, "use_afc", &d.use_afc, Flag(), Current(), kUser},
        {detector, "narrow_afc", &d.narrow_afc, Flag(), Current(), kUser},
        {detector, "afc_tune_range", &d.afc_tune_range, Double12(), Current(), kUser},
        {detector, "squelch_thrsh", &d.squelch_thrsh, Integer(), Current(), kUser},

        {serial, "AsyncStartBit", &d.AsyncStartBit, Integer(), Current(), kUser},
        {serial, "AsyncDataBits", &d.AsyncDataBits, Integer(), Current(), kUser},
        {serial, "AsyncParityBit", &d.AsyncParityBit, Integer(), Current(), kUser},
        {serial, "AsyncStopBit", &d.AsyncStopBit, Integer(), Current(), kUser},
        {serial, "AsyncMsbFirst", &d.AsyncMsbFirst, Integer(), Current(), kUser},

        {display, "ChrDisplayMode", &d.ChrDisplayMode, Integer(), Current(), kUser},
        {display, "LinefeedAfterPause", &d.LinefeedAfterPause, Integer(), Current(), kUser},
        {display, "UseSlashZero", &d.UseSlashZero, Integer(), Constant(1), kUser},
        {display, "PrintDateOrTime", &d.PrintDateOrTime, Integer(), Constant(0), kUser},
        {display, "RejectedMessages", Text(d.RejectedMessages), String(79), Constant(""), kUser},

        {switching, "TxDelay_ms", &d.TxDelay_ms, Integer(), Current(), kUser},
        {switching, "TxIdleTone_Hz", &d.TxIdleTone_Hz, Integer(), Current(), kUser},

        {dll, "name", Text(d.ModeDllName), String(255), Constant(""), kUser},
        {dll, "use_it", &d.ModeDllUseIt, Flag(), Constant(0), kUser},

        {font, "name", Text(d.HellFontName), String(79), Constant("Arial"), kUser},
        {font, "height", &d.HellFontHeight, Integer(), Constant(-11), kUser},
        {font, "style", &d.HellFontStyle, Integer(), Constant(0), kUser},
        {font, "cut_top", &d.HellFontCutTop, Integer(), Constant(0), kUser},
    };
    return t;
}

// Each channel has its own table and test name, so a failure shows which channel is wrong. The
// loops further down follow CFG_NUM_DIGIMODE_CHANNELS, but these pairs do not: another channel
// needs another pair here.
const SectionTable kChannel0 = ChannelTable(0);
SECTION_HARNESS_TABLE(DigimodeChannel0, kChannel0);
const SectionTable kChannel1 = ChannelTable(1);
SECTION_HARNESS_TABLE(DigimodeChannel1, kChannel1);
const SectionTable kChannel2 = ChannelTable(2);
SECTION_HARNESS_TABLE(DigimodeChannel2, kChannel2);
const SectionTable kChannel3 = ChannelTable(3);
SECTION_HARNESS_TABLE(DigimodeChannel3, kChannel3);

// ---- rules beyond one key per field ----

class DigimodeSections : public testing::Test {
  protected:
    // The harness tests above and each test below change the same globals, so every test has to
    // start from zeroed channels whatever ran before it.
    void SetUp() override { ClearChannels(); }
    void TearDown() override { ClearChannels(); }

    static void ClearChannels()
    {
        // Clearing the raw bytes also zeroes the padding, which the memcmp of whole channels in
        // the defaults test depends on.
        std::memset(DigiModeSettings, 0, sizeof DigiModeSettings);
        // A load or save of the user sections is not limited to the digimode ones, so the user
        // record is cleared along with the channels.
        CFG_ClearUserConfig();
    }

    // Writes the text to the temporary file and loads the user sections from it. The channels are
    // not cleared first: a field whose key is missing may keep the value that the test gave it,
    // and several tests rely on that.
    void Load(const std::string& text)
    {
        test_support::WriteFile(path_, text);
        CFG_LoadConfig(path_.c_str(), kUser);
    }
    // Saves the user sections and reads the file back into ini. The result goes through a pointer
    // because the ASSERT macros need a function that returns void; a failure here ends Save but
    // not the test that called it.
    void Save(CIniFile* ini)
    {
        ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), kUser));
        ASSERT_TRUE(ini->LoadFromFile(path_));
    }

    TempDir dir_;
    // Members are initialised in the order of their declaration, so dir_ must stay above this
    // line.
    std::string path_ = dir_.file("SETTINGS.INI");
};

TEST_F(DigimodeSections, EachChannelHasItsOwnSuffixedSections)
{
    // Each channel gets its own values, so one that is written to another channel's section shows
    // up in the texts read below.
    for (int ch = 0; ch < CFG_NUM_DIGIMODE_CHANNELS; ++ch) {
        DigiModeSettings[ch].OperMode = 10 + ch;
        DigiModeSettings[ch].TxDelay_ms = 100 + ch;
    }
    CIniFile ini;
    Save(&ini);

    // The ten sections of channel 0, then of channel 1 ("MODES2"), 2 and 3; never "MODES1".
    std::vector<std::string> expected;
    for (int ch = 0; ch < CFG_NUM_DIGIMODE_CHANNELS; ++ch) {
        for (const char* base : kBaseNames) expected.push_back(CFG_ChannelKeyName(base, ch));
    }
    std::vector<std::string> written;
    // The file also holds other user sections, so only the expected names are kept, in file order.
    // Comparing the two lists then finds a missing section, a repeated one and a wrong order.
    for (const std::string& section : ini.ReadSections()) {
        for (const std::string& name : expected) {
            if (section == name) written.push_back(section);
        }
    }
    EXPECT_EQ(written, expected);
    // With ten sections per channel, index 10 is the first section of channel 1 and index 39 the
    // last section of channel 3.
    EXPECT_EQ(expected[10], "DIGIMODE2");
    EXPECT_EQ(expected[39], "HELL_FONT4");
    for (const char* base : kBaseNames) {
        EXPECT_FALSE(ini.SectionExists(std::string(base) + "1")) << base;
    }
    // The suffix is one more than the channel: "MODES3" belongs to channel 2, which was given 10 +
    // 2 = 12, and "RX_TX_SWITCHING4" to channel 3 with 100 + 3.
    EXPECT_EQ(ini.ReadString("MODES", "OperMode", ""), "10");
    EXPECT_EQ(ini.ReadString("MODES3", "OperMode", ""), "12");
    EXPECT_EQ(ini.ReadString("RX_TX_SWITCHING4", "TxDelay_ms", ""), "103");
}

TEST_F(DigimodeSections, ChannelTwoReadsTheThirdSectionAndNeverAOneSuffix)
{
    // Every section holds a different number, so the value shows where it came from. If the suffix
    // were the channel index itself, channel 1 would read 91 from "MODES1" instead of 92. The bare
    // section stands last to show that the order in the file does not matter.
    Load(
        "[MODES1]\nOperMode=91\n[MODES2]\nOperMode=92\n[MODES3]\nOperMode=93\n"
        "[MODES4]\nOperMode=94\n[MODES]\nOperMode=90\n");
    EXPECT_EQ(DigiModeSettings[0].OperMode, 90);
    EXPECT_EQ(DigiModeSettings[1].OperMode, 92);
    EXPECT_EQ(DigiModeSettings[2].OperMode, 93);
    EXPECT_EQ(DigiModeSettings[3].OperMode, 94);
}

TEST_F(DigimodeSections, AnOpenBitEncodingIsGuessedFromTheCodeSet)
{
    struct Case {
        const char* keys;
        int32_t expected;
    };
    // An encoding of 0 is open, and so is a missing key or a text that is no number. It is then
    // guessed from the code set: 5 gives the differential encoding whether the modulation is 8 or
    // 2, while 1 and 12 give none. A stored 1 or 2 is a choice and is kept, even where the guess
    // for code set 5 would differ.
    const Case cases[] = {
        {"CodesetNr=5\nModulation=8\n", DIGIM_BITENC_DIFFERENTIAL},  // missing key
        {"CodesetNr=5\nModulation=2\nBitEncoding=0\n", DIGIM_BITENC_DIFFERENTIAL},
        {"CodesetNr=1\nModulation=8\nBitEncoding=0\n", DIGIM_BITENC_NONE},
        {"CodesetNr=12\nModulation=4\n", DIGIM_BITENC_NONE},
        {"CodesetNr=5\nBitEncoding=junk\n", DIGIM_BITENC_DIFFERENTIAL},
        {"CodesetNr=5\nBitEncoding=1\n", DIGIM_BITENC_NONE},  // a chosen encoding stays
        {"CodesetNr=3\nBitEncoding=2\n", DIGIM_BITENC_DIFFERENTIAL},
    };
    for (const Case& c : cases) {
        for (int ch = 0; ch < CFG_NUM_DIGIMODE_CHANNELS; ++ch) {
            DigiModeSettings[ch].BitEncoding = 7;  // the read default is 0, not the current
            const std::string section = "[" + CFG_ChannelKeyName("MODES", ch) + "]\n";
            // Only the section of channel ch is in the file, so each channel has to make the guess
            // from its own code set.
            Load(section + c.keys);
            EXPECT_EQ(DigiModeSettings[ch].BitEncoding, c.expected) << ch << ": " << c.keys;
        }
    }
}

TEST_F(DigimodeSections, TuningStepBelowOneMilliHertzBecomesOneHertz)
{
    struct Case {
        const char* value;  // null = no key
        double before;
        double expected;
    };
    // The lower limit is applied after the read default: "junk" is no number, so the field falls
    // back to its earlier 0.0005, which is then raised to 1. A step of exactly 0.001 is kept, and
    // zero or a negative step becomes 1 as well.
    const Case cases[] = {
        {"0.0005", 10.0, 1.0}, {"0.001", 10.0, 0.001}, {"0", 10.0, 1.0},
        {"-25", 10.0, 1.0},    {"2.5", 10.0, 2.5},     {nullptr, 0.0, 1.0},
        {nullptr, 5.0, 5.0},   {"junk", 0.0005, 1.0},
    };
    for (const Case& c : cases) {
        DigiModeSettings[1].fc_stepwidth = c.before;
        // Without a value the section is written with no key in it, so the step already in the
        // field serves as the default.
        Load(c.value == nullptr ? std::string("[AUDIO_FREQUENCIES2]\n")
                                : std::string("[AUDIO_FREQUENCIES2]\nfc_stepwidth=") + c.value);
        EXPECT_EQ(DigiModeSettings[1].fc_stepwidth, c.expected)
            << (c.value != nullptr ? c.value : "(missing)") << " from " << c.before;
    }
}

TEST_F(DigimodeSections, AnEmptyFileClearsThePlugInAndChoosesArial)
{
    // Each field gets a value that differs from its read default, so the checks below cannot pass
    // on the zeros left by SetUp.
    for (t_DigM_Settings& d : DigiModeSettings) {
        std::strcpy(d.ModeDllName, "DemoDll.dll");
        d.ModeDllUseIt = 1;
        std::strcpy(d.HellFontName, "Courier");
        d.HellFontHeight = -20;
        d.UseSlashZero = 0;
        std::strcpy(d.DecoderLogfile, "old.txt");
        d.OperMode = 3;
    }
    // The file has no sections at all, and still the read defaults must reach every channel.
    Load("");
    for (int ch = 0; ch < CFG_NUM_DIGIMODE_CHANNELS; ++ch) {
        const t_DigM_Settings& d = DigiModeSettings[ch];
        EXPECT_STREQ(d.ModeDllName, "") << ch;
        EXPECT_EQ(d.ModeDllUseIt, 0) << ch;
        EXPECT_STREQ(d.HellFontName, "Arial") << ch;
        EXPECT_EQ(d.HellFontHeight, -11) << ch;
        EXPECT_EQ(d.UseSlashZero, 1) << ch;
        EXPECT_EQ(std::string(d.DecoderLogfile), "Term" + std::to_string(ch + 1) + ".txt");
        EXPECT_EQ(d.OperMode, 3) << ch;  // keys without a read default keep the value
    }
}

TEST_F(DigimodeSections, TextsAreCutBetweenCharacters)
{
    // 78 ASCII characters and a two-byte character would end at byte 80: the whole character
    // goes, so the field never holds half of it.
    const std::string text = std::string(78, 'a') + "\xC3\xA9" + "tail";
    // The two fields belong to different sections and channels ("HELL_FONT2" is channel 1), and
    // both have room for 79 bytes of text. The first byte of the two-byte character would still
    // fit as byte 79, which is why cutting by length alone is not enough.
    Load("[RX_CHAR_DISPLAY]\nRejectedMessages=" + text + "\n[HELL_FONT2]\nname=" + text + "\n");
    EXPECT_EQ(std::string(DigiModeSettings[0].RejectedMessages), std::string(78, 'a'));
    EXPECT_EQ(std::string(DigiModeSettings[1].HellFontName), std::string(78, 'a'));
}

TEST_F(DigimodeSections, DefaultsMakeEveryChannelACopyOfChannelZero)
{
    t_DigM_Settings& first = DigiModeSettings[0];
    // What the digimode engine set at its start stays; the configuration adds its part.
    first.OperMode = DIGIM_OPMODE_CHARACTERS;
    first.Modulation = DIGIM_MOD_BPSK;
    first.fc_rx = 2200.0;
    first.use_afc = 1;
    std::strcpy(first.ModeDllName, "DemoDll.dll");
    // These two differ from what the configuration sets, so they must change in the call below,
    // whereas the mode, the frequency and the plug-in name above must survive it.
    first.Active = 1;
    first.ScopeHorzOpt = 0;
    // Channel 3 gets values of its own to show that the copy replaces them, including the
    // operating mode, which the defaults do not set themselves.
    DigiModeSettings[3].Active = 1;
    DigiModeSettings[3].OperMode = DIGIM_OPMODE_HELL;

    CFG_SetDigimodeDefaults();

    EXPECT_EQ(first.Active, 0);
    EXPECT_EQ(first.DemodSource1, 1);
    EXPECT_EQ(first.ComplexInput, 0);
    EXPECT_EQ(first.ModulatorDest1, 3);
    EXPECT_EQ(first.ModulatorDest2, 0);
    EXPECT_EQ(first.ScopeHorzOpt, DIGIM_SCOPE_HORZ_SLOW_FADE);
    EXPECT_EQ(first.OperMode, DIGIM_OPMODE_CHARACTERS);
    EXPECT_STREQ(first.ModeDllName, "DemoDll.dll");
    // Starts at 1 because channel 0 is the source of the copies. Comparing whole records also
    // covers the fields that are not named above, such as fc_rx and use_afc.
    for (int ch = 1; ch < CFG_NUM_DIGIMODE_CHANNELS; ++ch) {
        EXPECT_EQ(std::memcmp(&DigiModeSettings[ch], &first, sizeof first), 0) << ch;
    }
}

TEST_F(DigimodeSections, FlagsReadAnyNumberButZeroAsOne)
{
    // The "4" sections belong to channel 3. A flag has to be tested against zero before it is
    // stored in its field; a plain narrowing of the number would lose some values.
    Load("[MODES4]\nHalfDuplex=5\nFlipMainAnalyser=-1\nAutoSwitch2Rx=0\n[DETECTOR4]\nuse_afc=256\n");
    const t_DigM_Settings& d = DigiModeSettings[3];
    EXPECT_EQ(d.HalfDuplex, 1);
    EXPECT_EQ(d.FlipMainAnalyser, 1);
    EXPECT_EQ(d.AutoSwitch2Rx, 0);
    EXPECT_EQ(d.use_afc, 1);  // 256 would be 0 in one byte
    CIniFile ini;
    Save(&ini);
    // The file gets the flag and not the number it was read from: 5 was loaded, and "1" is saved.
    EXPECT_EQ(ini.ReadString("MODES4", "HalfDuplex", ""), "1");
    EXPECT_EQ(ini.ReadString("DETECTOR4", "use_afc", ""), "1");
}

TEST_F(DigimodeSections, FrequenciesAreWrittenWithTheStepLast)
{
    CIniFile ini;
    // All channels are zero here. Only the names and the order of the keys are checked, not their
    // values.
    Save(&ini);
    EXPECT_EQ(ini.ReadSectionKeys("AUDIO_FREQUENCIES3"),
              (std::vector<std::string>{"fc_rx", "fc_tx", "f_shift", "fc_stepwidth"}));
    // The bare section name is channel 0, while the suffixed ones around it are channels 2 and 1,
    // so the key order is seen on more than one channel.
    EXPECT_EQ(ini.ReadSectionKeys("MODE_DLL"), (std::vector<std::string>{"name", "use_it"}));
    EXPECT_EQ(ini.ReadSectionKeys("HELL_FONT2"),
              (std::vector<std::string>{"name", "height", "style", "cut_top"}));
}

}  // namespace

}  // namespace digimode_settings_test
