// The configuration dialog's page rules without widgets: device-name matching, the spectrum
// buffer's line counts, relative file names, the audio-server check, the calibration store rule,
// the user slot of a typed rate and the limits a typed number is held to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_page_rules.h"
#include "config/device_list_match.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "startup_defaults.h"

namespace config_page_rules_test {

namespace {

struct MatchCase {
    const char* Configured;
    std::vector<std::string> Entries;  // "#<n> <name>" adds a numbered sound card
    int Selected;
    T_DeviceMatch How;
};

int Build(const MatchCase& c, T_DeviceMatch* how)
{
    CDeviceListBuilder list(c.Configured);
    for (const std::string& e : c.Entries) {
        if (e.rfind('#', 0) == 0) {
            const size_t blank = e.find(' ');
            list.AddNumberedDevice(std::stoi(e.substr(1, blank - 1)), e.substr(blank + 1));
        } else {
            list.Add(e);
        }
    }
    return list.Finish(how);
}

TEST(DeviceListMatch, FindsExactNearParenthesisedOrNothing)
{
    const MatchCase cases[] = {
        {"2 hw:CARD=USB,DEV=0", {"-1 Default WAVE input", "#0 default", "#1 null", "#2 hw:CARD=USB,DEV=0"}, 3, T_DeviceMatch::Exact},
        // The card moved from 3 to 2: the name alone finds it, as a near match.
        {"3 Line In (USB Audio)", {"-1 Default WAVE input", "#0 default", "#1 null", "#2 Line In (USB Audio)"}, 3, T_DeviceMatch::Near},
        // The configured name without number appears in parentheses of an entry.
        {"USB Audio", {"-1 Default WAVE input", "#0 Line In (USB Audio)"}, 1, T_DeviceMatch::Exact},
        {"7 gone", {"-1 Default WAVE input", "#0 default"}, -1, T_DeviceMatch::None},
        // ")" before "(": no parenthesised part, and no negative length.
        {"x", {"#0 a)x(b"}, -1, T_DeviceMatch::None},
        {"A: default", {"-1 Default WAVE input", "A: default", "SDR-IQ / SDR-14"}, 1, T_DeviceMatch::Exact},
        // A duplicate entry is not added twice; an empty one not at all.
        {"COM1", {"", "/dev/ttyS0", "/dev/ttyS0", "COM1"}, 1, T_DeviceMatch::Exact},
        // The factory input "-1" is the default entry; a bare card number is that card.
        {"-1", {"-1 Default WAVE input", "#0 default", "#1 null"}, 0, T_DeviceMatch::Exact},
        {"1", {"-1 Default WAVE input", "#0 default", "#1 null"}, 2, T_DeviceMatch::Exact},
        {"-1", {"#0 default", "#1 null", "-10 other"}, -1, T_DeviceMatch::None},
    };
    for (const MatchCase& c : cases) {
        T_DeviceMatch how = T_DeviceMatch::Exact;
        EXPECT_EQ(Build(c, &how), c.Selected) << c.Configured;
        EXPECT_EQ(how, c.How) << c.Configured;
    }
}

TEST(DeviceListMatch, CutsTheNumberAndReadsParentheses)
{
    EXPECT_EQ(CFG_CutDeviceNumber("-1 Default WAVE input"), "Default WAVE input");
    EXPECT_EQ(CFG_CutDeviceNumber("12  Line"), "Line");
    EXPECT_EQ(CFG_CutDeviceNumber("hw:1"), "hw:1");
    std::string inner;
    EXPECT_TRUE(CFG_ParenthesisedPart("Mic (USB (2))", &inner));
    EXPECT_EQ(inner, "USB (2)");
    EXPECT_FALSE(CFG_ParenthesisedPart("a)b(c", &inner));
    EXPECT_FALSE(CFG_ParenthesisedPart(std::string(300, 'x') + "(y)", &inner));  // past 255 characters
}

TEST(DeviceListMatch, DirectEntriesSkipTheDuplicateAndNearTests)
{
    CDeviceListBuilder list("A: other");
    list.Add("A: oth");
    list.AddDirect("A: oth");
    EXPECT_EQ(list.Items().size(), 2u);
    T_DeviceMatch how = T_DeviceMatch::None;
    EXPECT_EQ(list.Finish(&how), 0);  // the near match is the tested entry
    EXPECT_EQ(how, T_DeviceMatch::Near);
}

TEST(SpectrumBufferLines, CountsInSixtyFourBits)
{
    EXPECT_EQ(CFG_SpectraInBufferFile(40, 16384), 638);
    EXPECT_EQ(CFG_SpectraInBufferFile(0, 16384), 0);  // not even the header fits
    EXPECT_EQ(CFG_SpectraInBufferFile(4096, 16384), (4096LL * 1048576 - 1696) / (16384 * 4 + 168));
    EXPECT_EQ(CFG_SpectraInBufferFile(40, -42), 0);  // no division by zero
    int64_t k = 0;
    EXPECT_EQ(CFG_SpectrumBufferLines(64, 8192 + 168, &k), 64 * 1024 / 9);
    EXPECT_EQ(k, 9);
    EXPECT_EQ(CFG_SpectrumBufferLines(64, 0, &k), 64 * 1024);
    EXPECT_EQ(k, 1);
}

TEST(FileNames, RelativeToTheDataFolderAndBack)
{
    struct Case {
        const char* Name;
        const char* Base;
        const char* Relative;
    } cases[] = {
        {"/data/telvoro/ref/reference.txt", "/data/telvoro", "ref/reference.txt"},
        {"/data/telvoro/reference.txt", "/data/telvoro/", "reference.txt"},
        {"/data/other/x.wav", "/data/telvoro", "../other/x.wav"},
        {"/x.wav", "/data/telvoro", "../../x.wav"},
        {"ref/already.txt", "/data/telvoro", "ref/already.txt"},
        {"\\data\\telvoro\\win\\name.txt", "/data/telvoro", "win/name.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CFG_RelativeFileName(c.Name, c.Base), c.Relative) << c.Name;
        if (c.Name[0] == '/') {
            EXPECT_EQ(CFG_FullFileName(CFG_RelativeFileName(c.Name, c.Base), c.Base), c.Name) << c.Name;
        }
    }
    EXPECT_EQ(CFG_FullFileName("../a/./b.txt", "/data/telvoro"), "/data/a/b.txt");
}

TEST(AudioServerNames, TheThreeCases)
{
    // Consumed ADC file without a name.
    T_ServerCheck c = CFG_CheckAudioServerNames(true, "", false, "", false, false);
    EXPECT_FALSE(c.Valid);
    EXPECT_EQ(c.AdcFile, T_ServerMark::LightRed);
    EXPECT_TRUE(c.InputReplaced);
    EXPECT_STREQ(c.InputLabel, "replaced by F-SRV >>");
    // The same name on both sides: the DAC edit is coloured again by its own side.
    c = CFG_CheckAudioServerNames(true, "same.dat", true, "same.dat", false, false);
    EXPECT_FALSE(c.Valid);
    EXPECT_EQ(c.AdcFile, T_ServerMark::LightRed);
    EXPECT_EQ(c.DacFile, T_ServerMark::White);
    c = CFG_CheckAudioServerNames(true, "same.dat", false, "same.dat", false, false);
    EXPECT_EQ(c.DacFile, T_ServerMark::Grey);
    EXPECT_STREQ(c.OutputLabel, "other destinations >>");
    // Nothing consumed: messages replace the input, or nothing does.
    c = CFG_CheckAudioServerNames(false, "", false, "", true, true);
    EXPECT_TRUE(c.Valid);
    EXPECT_STREQ(c.InputLabel, "replaced by AUDIO MSGS >>");
    EXPECT_STREQ(c.OutputLabel, "replaced by MSGS >>");
    c = CFG_CheckAudioServerNames(false, "", false, "", false, false);
    EXPECT_FALSE(c.InputReplaced);
    EXPECT_STREQ(c.InputLabel, "other sources >>");
}

TEST(CalibratedRates, WithinAFifthOfTheNominalRate)
{
    struct Case {
        double Value;
        int32_t Nominal;
        double Stored;
        bool Bad;
    } cases[] = {{48050, 48000, 48050, false}, {60000, 48000, 48000, true}, {0, 48000, 48000, false},
                 {-5, 48000, 48000, false},     {57600, 48000, 57600, false}, {57601, 48000, 48000, true}, {0, 0, 0, false}};
    for (const Case& c : cases) {
        bool bad = false;
        EXPECT_DOUBLE_EQ(CFG_CheckCalibratedRate(c.Value, c.Nominal, &bad), c.Stored) << c.Value;
        EXPECT_EQ(bad, c.Bad) << c.Value;
    }
}

TEST(UserRateSlots, TheHolderElseTheFirstEmptyElseTheLast)
{
    config_test::StartUpDefaults();
    int32_t* rateSlots = MConfig.SampleRateSlots;
    rateSlots[12] = rateSlots[13] = rateSlots[14] = 0;
    EXPECT_EQ(CFG_UserSlotForRate(50000), 12);
    rateSlots[12] = 40000;
    rateSlots[14] = 50000;
    EXPECT_EQ(CFG_UserSlotForRate(50000), 14);  // already held, though 13 is empty
    EXPECT_EQ(CFG_UserSlotForRate(60000), 13);
    rateSlots[13] = 45000;
    EXPECT_EQ(CFG_UserSlotForRate(60000), 14);
}

TEST(FieldLimits, ATypedNumberIsHeldToWhatLoadingAllows)
{
    bool clamped = false;
    EXPECT_EQ(CFG_ClampToFieldRange(&UConfig.ADC_Channels, 9, &clamped), 4);
    EXPECT_TRUE(clamped);
    EXPECT_EQ(CFG_ClampToFieldRange(&UConfig.ADC_Channels, 0, &clamped), 1);
    EXPECT_EQ(CFG_ClampToFieldRange(&UConfig.ADC_Channels, 2, &clamped), 2);
    EXPECT_FALSE(clamped);
    EXPECT_EQ(CFG_ClampToFieldRange(&UConfig.MaxSpectrumBufferFftBins, -42, &clamped), 0);
    EXPECT_TRUE(clamped);
    int32_t unbound = 0;
    EXPECT_EQ(CFG_ClampToFieldRange(&unbound, -42, &clamped), -42);  // no row: as typed
}

}  // namespace

}  // namespace config_page_rules_test
