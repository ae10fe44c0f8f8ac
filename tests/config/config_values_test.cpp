// The text forms of configuration values: doubles, strings in fixed buffers and the oldest
// format's quoting, window positions, indexed key names, bit lists and the small helpers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "config/config_store.h"
#include "platform/ini_file.h"

namespace config_values_test {

namespace {

// Checks how configuration values turn into text and back, by calling the CFG_ functions directly
// and comparing their results with worked cases. Tests of stored values go through a CIniFile that
// lives only in memory: they write a key, read it back and look at the text or the number. Most
// tests loop over a small local Case table, so a new rule usually needs just a new row. No fixture
// is shared, but the quoting test sets the global CfgFormatVersion for its reads and ends with it
// at 2.
TEST(ConfigValues, StrToFloatDef)
{
    struct Case {
        const char* text;
        double expected;
    };
    // No row with a valid number expects -1, so a result of -1 can only be the default. Blanks
    // around a number are accepted, but anything else left over rejects the whole text. "inf",
    // "nan" and "0x10" are forms that strtod takes, so these rows keep a plain strtod from
    // passing; "1e999" overflows and gives the default, not infinity.
    const Case cases[] = {
        {"1.5", 1.5},       {" -2e3 ", -2000},   {"+.5", 0.5},      {"5.", 5},
        {"1E-3", 0.001},    {"0", 0},            {"-0.25", -0.25},  {"48000.123456789", 48000.123456789},
        // no number: the default
        {"", -1},           {"   ", -1},         {"abc", -1},       {"1,5", -1},
        {"1.5x", -1},       {"inf", -1},         {"nan", -1},       {"-inf", -1},
        {"1e999", -1},      {"0x10", -1},        {"--1", -1},       {"+-1", -1},
        {"1 2", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, CFG_StrToFloatDef(c.text, -1)) << "\"" << c.text << "\"";
    }
    // A different default from the one above shows that the argument itself comes back for null.
    EXPECT_EQ(7.0, CFG_StrToFloatDef(nullptr, 7.0));
}

TEST(ConfigValues, DoublesInTwoPrecisions)
{
    struct Case {
        double value;
        const char* twelve;
        const char* sixteen;
    };
    // The first text keeps 12 significant digits and the second 16: 1234.567890123456 has 16, so
    // the shorter form ends at 1234.56789012. Short values stay short in both, so 0.1 must not
    // gain a tail of digits.
    const Case cases[] = {
        {66666666.667, "66666666.667", "66666666.667"},
        {1234.567890123456, "1234.56789012", "1234.567890123456"},
        {0.1, "0.1", "0.1"},
        {-3600, "-3600", "-3600"},
        {1e-7, "1e-07", "1e-07"},
        {1e20, "1e+20", "1e+20"},
        {44101.5, "44101.5", "44101.5"},
    };
    for (const Case& c : cases) {
        CIniFile ini;
        CFG_WriteDouble(ini, "S", "d", c.value);
        CFG_WriteDoublePrecise(ini, "S", "p", c.value);
        EXPECT_EQ(c.twelve, ini.ReadString("S", "d", ""));
        EXPECT_EQ(c.sixteen, ini.ReadString("S", "p", ""));
        // Compared with the parsed text and not with c.value, because 16 digits do not identify
        // every double exactly.
        EXPECT_EQ(CFG_StrToFloatDef(c.sixteen, 0), CFG_ReadDouble(ini, "S", "p", 0));
    }
    CIniFile ini;
    ini.WriteString("S", "bad", "12,5");
    EXPECT_EQ(3.0, CFG_ReadDouble(ini, "S", "bad", 3.0));
    EXPECT_EQ(4.0, CFG_ReadDouble(ini, "S", "missing", 4.0));
}

TEST(ConfigValues, OldestFormatStripsDollarOrQuotes)
{
    struct Case {
        const char* stored;
        const char* oldest;  // CfgFormatVersion 0
    };
    // Format 0 removes one leading dollar or one enclosing pair of quotes, never both. A single
    // quote character is not a pair and stays.
    const Case cases[] = {
        {"$abc", "abc"},
        {"\"quoted\"", "quoted"},
        {"\"\"", ""},
        {"\"", "\""},
        {"$\"both\"", "\"both\""},  // the dollar goes, the quotes stay
        {"\"$x\"", "$x"},
        {"a\"b\"", "a\"b\""},
        {"plain", "plain"},
    };
    CIniFile ini;
    for (const Case& c : cases) {
        ini.WriteString("S", "k", c.stored);
        // The format version is a global that the read consults, so the same stored text gives two
        // results; from version 2 it comes back unchanged.
        CfgFormatVersion = 0;
        EXPECT_EQ(c.oldest, CFG_ReadString(ini, "S", "k", ""));
        CfgFormatVersion = 2;
        EXPECT_EQ(c.stored, CFG_ReadString(ini, "S", "k", ""));
    }
    EXPECT_EQ("def", CFG_ReadString(ini, "S", "missing", "def"));
}

TEST(ConfigValues, ReadStringBufferCutsBetweenCharacters)
{
    CIniFile ini;
    ini.WriteString("S", "Name3", "\xC3\xA4\xC3\xB6\xC3\xBC");  // three two-byte letters
    ini.WriteString("S", "Plain", "abcdef");
    char buffer[8];
    // Filled with non-zero bytes, so a terminator must come from the function and not from the
    // buffer's earlier content.
    std::memset(buffer, '#', sizeof buffer);

    // Size 4 leaves 3 bytes for text. The first letter takes 2 and the second would need a fourth,
    // so one byte stays unused. Size 5 below fits both letters exactly.
    CFG_ReadStringBuffer(ini, "S", "Name", 3, buffer, 4);
    EXPECT_STREQ("\xC3\xA4", buffer);  // not the first byte of the second letter
    CFG_ReadStringBuffer(ini, "S", "Name", 3, buffer, 5);
    EXPECT_STREQ("\xC3\xA4\xC3\xB6", buffer);
    // The index -999999 means that no number is added, so the key read is "Plain" itself.
    CFG_ReadStringBuffer(ini, "S", "Plain", -999999, buffer, 4);
    EXPECT_STREQ("abc", buffer);
    // Size 1 has room for the terminator alone.
    CFG_ReadStringBuffer(ini, "S", "Plain", -999999, buffer, 1);
    EXPECT_STREQ("", buffer);
    CFG_ReadStringBuffer(ini, "S", "Missing", 0, buffer, 8, "dflt");
    EXPECT_STREQ("dflt", buffer);
    // The buffer still holds "dflt" here, so the empty result shows that a missing key without a
    // given default clears it.
    CFG_ReadStringBuffer(ini, "S", "Missing", 0, buffer, 8);
    EXPECT_STREQ("", buffer);
}

TEST(ConfigValues, WindowPositions)
{
    CIniFile ini;
    const T_WindowPosition pos{10, -20, 300, 400, 1, 3};
    CFG_WriteWindowPosition(ini, "W", &pos);
    EXPECT_THAT(ini.ReadSectionKeys("W"),
                testing::ElementsAre("Left", "Top", "Width", "Height", "Visible", "FormStyle"));
    T_WindowPosition read{};
    CFG_ReadWindowPosition(ini, "W", &read);
    EXPECT_EQ(0, std::memcmp(&pos, &read, sizeof pos));

    // The record still holds Top -20 and Width 300 from the first read, so -9999 shows that a
    // missing key and a text that is no number both replace the old value.
    ini.DeleteKey("W", "Top");
    ini.WriteString("W", "Width", "wide");
    CFG_ReadWindowPosition(ini, "W", &read);
    EXPECT_EQ(-9999, read.Top);
    EXPECT_EQ(-9999, read.Width);
    EXPECT_EQ(10, read.Left);

    T_WindowPosition reset{1, 2, 3, 4, 5, 6};
    // The reset leaves Visible alone: it stays 5 while the other five fields become -1.
    CFG_ResetWindowPosition(&reset);
    EXPECT_EQ(-1, reset.Left);
    EXPECT_EQ(-1, reset.Top);
    EXPECT_EQ(-1, reset.Width);
    EXPECT_EQ(-1, reset.Height);
    EXPECT_EQ(5, reset.Visible);
    EXPECT_EQ(-1, reset.FormStyle);
}

TEST(ConfigValues, KeyNames)
{
    EXPECT_EQ("Key", CFG_IndexedKeyName("Key", -999999));
    EXPECT_EQ("Name0", CFG_IndexedKeyName("Name", 0));
    EXPECT_EQ("SCHEDULE49", CFG_IndexedKeyName("SCHEDULE", 49));
    // Only -999999 suppresses the index; -1 is added like any other number.
    EXPECT_EQ("Key-1", CFG_IndexedKeyName("Key", -1));
    // Channel names count from 1 but leave the first bare: channel 1 gets "2", channel 3 gets "4",
    // and zero or a negative channel gets no suffix.
    EXPECT_EQ("NrOfSamples", CFG_ChannelKeyName("NrOfSamples", 0));
    EXPECT_EQ("NrOfSamples", CFG_ChannelKeyName("NrOfSamples", -3));
    EXPECT_EQ("NrOfSamples2", CFG_ChannelKeyName("NrOfSamples", 1));
    EXPECT_EQ("Key4", CFG_ChannelKeyName("Key", 3));
}

TEST(ConfigValues, BitsToNumberList)
{
    char text[CFG_NUMBER_LIST_SIZE];
    // Bit n is listed as n + 1: 0x5 has bits 0 and 2 set, which gives "1,3".
    CFG_BitsToNumberList(0x5, text);
    EXPECT_STREQ("1,3", text);
    CFG_BitsToNumberList(0, text);
    EXPECT_STREQ("", text);
    CFG_BitsToNumberList(0x80000001u, text);
    EXPECT_STREQ("1,32", text);

    std::memset(text, '#', sizeof text);
    CFG_BitsToNumberList(0xFFFFFFFFu, text);
    std::string all;
    for (int i = 1; i <= 32; ++i) all += (i > 1 ? "," : "") + std::to_string(i);
    EXPECT_EQ(all, text);
    // The full list is the longest: 9 one-digit numbers, 23 two-digit numbers and 31 commas make 9
    // + 46 + 31 = 86 characters, so the size with the terminator is 87.
    EXPECT_EQ(CFG_NUMBER_LIST_SIZE, static_cast<int>(all.size()) + 1);
}

TEST(ConfigValues, NumberListToBits)
{
    struct Case {
        const char* text;
        uint32_t expected;
    };
    // A number n above 0 sets bit (n - 1) modulo 32, so 33 gives bit 0 and 64 gives bit 31. Blanks
    // and empty entries are skipped, while a minus sign ends the list before any number is taken.
    const Case cases[] = {
        {"1, 3,,33", 0x5},           // 33 wraps to bit 0
        {"", 0},
        {"0", 0},                    // 0 sets nothing
        {"0,2", 0x2},
        {" ,\t,5", 0x10},
        {"1;2", 0x1},                // the first other character ends the list
        {"x1", 0},
        {"-1,2", 0},
        {"32", 0x80000000u},
        {"64", 0x80000000u},
        {"4294967297", 0x1},          // any number of digits, taken modulo 32
        {"99999999999999999999999", 1u << 30},  // 10^23 - 1 = 31 modulo 32
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32", 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, CFG_NumberListToBits(c.text)) << "\"" << c.text << "\"";
    }
    // At most 32 numbers are taken: the 33rd (here 7) is not.
    std::string many;
    // The limit counts numbers, not different bits: 32 ones use it up although they set a single
    // bit. If the 7 were taken, the result would be 0x41.
    for (int i = 0; i < 32; ++i) many += "1,";
    EXPECT_EQ(0x1u, CFG_NumberListToBits((many + "7").c_str()));
    EXPECT_EQ(0u, CFG_NumberListToBits(nullptr));

    // The full mask writes 32 numbers, exactly as many as the reader takes, so it also survives
    // the round trip.
    for (uint32_t mask : {0u, 1u, 0x5u, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        char text[CFG_NUMBER_LIST_SIZE];
        CFG_BitsToNumberList(mask, text);
        EXPECT_EQ(mask, CFG_NumberListToBits(text));
    }
}

TEST(ConfigValues, SmallHelpers)
{
    uint32_t flags = 0x10;
    CFG_SetOrClearBits(true, &flags, 0x3);
    EXPECT_EQ(0x13u, flags);
    CFG_SetOrClearBits(false, &flags, 0x11);
    EXPECT_EQ(0x2u, flags);

    struct Case {
        int32_t value, minimum, maximum, expected;
    };
    // The last row has its limits crossed: the upper limit wins, so 5 becomes 3 and not 8.
    const Case cases[] = {{5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {5, 8, 3, 3}};
    for (const Case& c : cases) {
        int32_t v = c.value;
        CFG_LimitInt(&v, c.minimum, c.maximum);
        EXPECT_EQ(c.expected, v);
    }
}

}  // namespace

}  // namespace config_values_test
