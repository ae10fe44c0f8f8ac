// The one-line text form of the chunk info: writing, reading, partial and odd texts, and the
// decimal point under a German locale.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dsp/chunk_info.h"
#include "support/german_locale.h"

namespace chunk_info_text_test {

namespace {

// The filler is not zero, so if the writer left out the terminator, the returned text would carry
// filler characters and fail the comparison.
std::string Write(const T_ChunkInfo& ci, int size = CHUNK_INFO_TEXT_SIZE)
{
    std::string buffer(static_cast<size_t>(size), '\x7f');
    EXPECT_EQ(ChunkInfo_WriteInfoText(buffer.data(), size, &ci), 1);
    return std::string(buffer.c_str());
}

// Parses text into a freshly initialised record; returns where the cursor stopped.
size_t Parse(const char* text, T_ChunkInfo* ci)
{
    // Fields the text does not name show their defaults afterwards. Parsing returns 1 even when it
    // stops early, so the tests look at the cursor to see how much was read.
    ChunkInfo_Init(ci);
    const char* cursor = text;
    EXPECT_EQ(ChunkInfo_ParseInfoText(&cursor, ci), 1);
    return static_cast<size_t>(cursor - text);
}

// The values carry more digits than most of the text formats keep, so rounding shows.
// ValidityFlags stays 0, and the writer still puts out every key: it goes by the values and not by
// the flags.
T_ChunkInfo FullRecord()
{
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.PrecSamplingRate = 48000.1234567891;
    ci.RadioFrequency = 7040123.5;
    ci.UnixTime = 1700000000.123456789L;
    ci.GpsLatitude = 52.123456;
    ci.GpsLongitude = -13.654321;
    ci.GpsHeightASL = 34.56;
    ci.GpsSpeedKmh = 101.04;
    return ci;
}

TEST(ChunkInfoText, FreshRecordGivesOnlyTheRate)
{
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    // The rate is written even when it is zero; the other keys are left out while they hold their
    // defaults.
    EXPECT_EQ(Write(ci), "sr=0");
}

TEST(ChunkInfoText, AllKeysInOrderWithTheirFormats)
{
    // The rate keeps twelve significant digits without trailing zeros; the other keys have fixed
    // decimals, so 34.56 becomes 34.6 and 101.04 becomes 101.0.
    EXPECT_EQ(Write(FullRecord()),
              "sr=48000.1234568 rf=7040123.500000000 ut=1700000000.123456789"
              " glat=52.12346 glon=-13.65432 masl=34.6 kmh=101.0");
}

TEST(ChunkInfoText, TimeIsZeroPaddedToTwentyCharacters)
{
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.PrecSamplingRate = 8000;
    ci.UnixTime = 12.5L;
    // Ten digits, the point and nine decimals make the twenty characters.
    EXPECT_EQ(Write(ci), "sr=8000 ut=0000000012.500000000");
}

TEST(ChunkInfoText, WriterRespectsTheBufferSize)
{
    T_ChunkInfo ci = FullRecord();
    ci.RadioFrequency = 1e300;  // a very long number
    char buffer[100];
    std::memset(buffer, 'x', sizeof buffer);
    // The writer is told 90 of the 100 bytes: it cuts the text to 89 characters plus the
    // terminator, and the last ten bytes must stay as they were. With only 80 it refuses.
    ASSERT_EQ(ChunkInfo_WriteInfoText(buffer, 90, &ci), 1);
    EXPECT_EQ(std::strlen(buffer), 89U);
    for (int i = 90; i < 100; ++i) EXPECT_EQ(buffer[i], 'x');

    EXPECT_EQ(ChunkInfo_WriteInfoText(buffer, 80, &ci), 0);
    EXPECT_EQ(ChunkInfo_WriteInfoText(nullptr, 1023, &ci), 0);
}

TEST(ChunkInfoText, RoundTripKeepsEveryField)
{
    const T_ChunkInfo source = FullRecord();
    const std::string text = Write(source);
    T_ChunkInfo back;
    EXPECT_EQ(Parse(text.c_str(), &back), text.size());
    EXPECT_NEAR(back.PrecSamplingRate, source.PrecSamplingRate, 1e-6);
    EXPECT_EQ(back.RadioFrequency, source.RadioFrequency);
    // The whole seconds are subtracted in long double, because narrowing to double first would
    // lose the nanoseconds.
    EXPECT_NEAR(static_cast<double>(static_cast<long double>(back.UnixTime) - 1700000000.0L), 0.123456789,
                1e-9);
    // The expected values are the rounded ones from the text, not those of the source.
    EXPECT_NEAR(back.GpsLatitude, 52.12346, 1e-12);
    EXPECT_NEAR(back.GpsLongitude, -13.65432, 1e-12);
    EXPECT_NEAR(back.GpsHeightASL, 34.6, 1e-12);
    EXPECT_NEAR(back.GpsSpeedKmh, 101.0, 1e-12);
    EXPECT_EQ(back.ValidityFlags, 0x1EU);
}

// A positive rate raises 0x06 and a positive time 0x18, which together make 0x1E; frequency and
// latitude raise nothing. A negative rate is stored without flags.
TEST(ChunkInfoText, PartialTextsSetOnlyWhatTheyName)
{
    struct Case {
        const char* text;
        double rate;
        double frequency;
        long double time;
        double latitude;
        uint32_t flags;
    } const cases[] = {
        {"", 0, 0, 0, -999.999999, 0},
        {"sr=11025", 11025, 0, 0, -999.999999, 0x06},
        {"rf=10000000", 0, 1e7, 0, -999.999999, 0},
        {"ut=86400.5", 0, 0, 86400.5L, -999.999999, 0x18},
        {"  glat=-33.5", 0, 0, 0, -33.5, 0},
        {"sr=0 ut=0", 0, 0, 0, -999.999999, 0},  // zero values raise no flags
        {"sr=-5", -5, 0, 0, -999.999999, 0},
        {"sr=8000 rf=1.5 ut=100", 8000, 1.5, 100.0L, -999.999999, 0x1E},
    };
    for (const Case& c : cases) {
        T_ChunkInfo ci;
        Parse(c.text, &ci);
        EXPECT_EQ(ci.PrecSamplingRate, c.rate) << c.text;
        EXPECT_EQ(ci.RadioFrequency, c.frequency) << c.text;
        EXPECT_EQ(static_cast<long double>(ci.UnixTime), c.time) << c.text;
        EXPECT_EQ(ci.GpsLatitude, c.latitude) << c.text;
        EXPECT_EQ(ci.ValidityFlags, c.flags) << c.text;
    }
}

TEST(ChunkInfoText, OddValuesAndUnknownKeys)
{
    T_ChunkInfo ci;
    // An exponent is not part of a number: the letter ends parsing as an unknown word.
    EXPECT_EQ(Parse("sr=1e5 rf=3", &ci), 5U);
    // The number ends at the 1. The cursor stops at offset 5, just behind the e, so the frequency
    // is not read.
    EXPECT_EQ(ci.PrecSamplingRate, 1.0);
    EXPECT_EQ(ci.RadioFrequency, 0.0);

    // Without a digit before the point the field keeps its value.
    ChunkInfo_Init(&ci);
    ci.PrecSamplingRate = 44100;
    const char* text = "sr=.5";
    const char* cursor = text;
    ASSERT_EQ(ChunkInfo_ParseInfoText(&cursor, &ci), 1);
    EXPECT_EQ(ci.PrecSamplingRate, 44100.0);

    // An unknown key at the very start is passed over...
    Parse("xyz=12.5 sr=8000 rf=77", &ci);
    EXPECT_EQ(ci.PrecSamplingRate, 8000.0);
    EXPECT_EQ(ci.RadioFrequency, 77.0);

    // ... but after a blank it ends the text.
    const size_t stop = Parse("sr=8000 auxfile=1 rf=77", &ci);
    // The cursor stays on the blank before the unknown key, so a caller can go on reading from
    // there.
    EXPECT_EQ(stop, 7U);
    EXPECT_EQ(ci.PrecSamplingRate, 8000.0);
    EXPECT_EQ(ci.RadioFrequency, 0.0);

    // Keys are case-sensitive; other characters stop at once.
    EXPECT_EQ(Parse("SR=8000", &ci), 0U);
    EXPECT_EQ(ci.PrecSamplingRate, 0.0);
    EXPECT_EQ(Parse("sr=8000,rf=5", &ci), 7U);
}

// Three different nulls: the address of the cursor, the cursor itself and the record.
TEST(ChunkInfoText, NullArgumentsAreRefused)
{
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    const char* nothing = nullptr;
    const char* text = "sr=1";
    EXPECT_EQ(ChunkInfo_ParseInfoText(nullptr, &ci), 0);
    EXPECT_EQ(ChunkInfo_ParseInfoText(&nothing, &ci), 0);
    EXPECT_EQ(ChunkInfo_ParseInfoText(&text, nullptr), 0);
}

TEST(ChunkInfoText, DecimalPointUnderAGermanLocale)
{
    TELVORO_USE_GERMAN_NUMERIC_LOCALE();
    const std::string text = Write(FullRecord());
    T_ChunkInfo back;
    Parse(text.c_str(), &back);
    // Restored before the checks, so the locale does not reach later tests when one of them fails.
    test_support::RestoreNumericLocale();
    EXPECT_EQ(text,
              "sr=48000.1234568 rf=7040123.500000000 ut=1700000000.123456789"
              " glat=52.12346 glon=-13.65432 masl=34.6 kmh=101.0");
    // A reader that expected a decimal comma would stop at the point and give 7040123.
    EXPECT_EQ(back.RadioFrequency, 7040123.5);
}

}  // namespace

}  // namespace chunk_info_text_test
