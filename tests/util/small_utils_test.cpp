// CRC-16, processor load, wildcard names, system error texts, text shortening, bounded
// lengths, the double clamp and the record sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "util/cpu_load.h"
#include "util/crc16.h"
#include "util/sort.h"
#include "util/text_utils.h"

namespace small_utils_test {

namespace {

TEST(Crc16, KnownValues)
{
    EXPECT_EQ(UTL_CRC16("abc", 3), 0x0D82);
    EXPECT_EQ(UTL_CRC16("", 0), 0x4846);
    EXPECT_EQ(UTL_CRC16(nullptr, 10), 0x4846);
    // Computed by a separate implementation in Python.
    EXPECT_EQ(UTL_CRC16("123456789", 9), 0xBED2);
    unsigned char all[256];
    for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(UTL_CRC16(all, sizeof all), 0xC5CB);
}

TEST(Crc16, NoticesEveryChangedByte)
{
    std::vector<unsigned char> record(224, 0x55);
    const int32_t original = UTL_CRC16(record.data(), record.size());
    for (size_t i = 0; i < record.size(); ++i) {
        record[i] ^= 0x01;
        EXPECT_NE(UTL_CRC16(record.data(), record.size()), original) << i;
        record[i] ^= 0x01;
    }
}

// The register advanced one bit at a time, as the CRC is defined: each byte enters at the
// bottom after the register was shifted through the polynomial.
int32_t BitwiseCrc16(const unsigned char* data, size_t length)
{
    uint32_t crc = 0x4846;
    for (size_t i = 0; i < length; ++i) {
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000u) ? ((crc << 1) ^ 0x1021u) : (crc << 1);
        crc = (crc ^ data[i]) & 0xFFFFu;
    }
    return static_cast<int32_t>(crc);
}

// Whole blocks, the bytes after the last whole block, and starts at every alignment give the
// value of the bit-by-bit definition.
TEST(Crc16, EveryLengthAndAlignmentMatchesTheBitwiseDefinition)
{
    std::vector<unsigned char> data(4096 + 64);
    uint32_t seed = 12345;
    for (unsigned char& b : data) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<unsigned char>(seed >> 16);
    }
    for (size_t start = 0; start < 17; ++start) {
        for (size_t length = 0; length < 100; ++length) {
            ASSERT_EQ(UTL_CRC16(data.data() + start, length), BitwiseCrc16(data.data() + start, length))
                << "start " << start << ", length " << length;
        }
    }
    EXPECT_EQ(UTL_CRC16(data.data() + 3, 4096 + 29), BitwiseCrc16(data.data() + 3, 4096 + 29));
}

// Points the load at a stat file of the test's own in a temporary folder.
class CpuLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() /
                  ("telvoro_cpu_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        path_ = (folder_ / "stat").string();
        UTL_SetCpuStatFile(path_.c_str());
    }
    void TearDown() override
    {
        UTL_SetCpuStatFile(nullptr);
        std::filesystem::remove_all(folder_);
    }
    void WriteStat(const std::string& firstLine)
    {
        std::ofstream(path_) << firstLine << "\ncpu0 1 2 3 4 5 6 7 8 9 10\nintr 12345\n";
    }

    std::filesystem::path folder_;
    std::string path_;
};

TEST_F(CpuLoadTest, LoadBetweenCalls)
{
    WriteStat("cpu  100 0 100 700 100 0 0 0 0 0");
    EXPECT_DOUBLE_EQ(UTL_GetCpuLoad(), 0.2);  // since start: 800 of 1,000 idle (iowait too)
    EXPECT_DOUBLE_EQ(UTL_GetCpuLoad(), 1.0);  // no time passed
    WriteStat("cpu  250 0 150 850 150 0 0 0 0 0");
    EXPECT_DOUBLE_EQ(UTL_GetCpuLoad(), 0.5);  // 200 busy, 200 idle
}

TEST_F(CpuLoadTest, GuestTimeIsNotCountedTwice)
{
    // Guest time is already part of user time.
    WriteStat("cpu  100 0 100 800 0 0 0 0 50 50");
    EXPECT_DOUBLE_EQ(UTL_GetCpuLoad(), 0.2);
}

TEST_F(CpuLoadTest, OldKernelsWithFourCounts)
{
    WriteStat("cpu  300 0 100 600");
    EXPECT_DOUBLE_EQ(UTL_GetCpuLoad(), 0.4);
}

TEST_F(CpuLoadTest, IdleCountStepsBackStillGivesAFraction)
{
    WriteStat("cpu  100 0 100 700 100 0 0 0 0 0");
    UTL_GetCpuLoad();
    WriteStat("cpu  100 0 100 790 0 0 0 0 0 0");  // iowait fell by more than idle rose
    const double load = UTL_GetCpuLoad();
    EXPECT_GE(load, 0.0);
    EXPECT_LE(load, 1.0);
}

TEST_F(CpuLoadTest, UnreadableCountsGiveMinusOne)
{
    EXPECT_EQ(UTL_GetCpuLoad(), -1.0);  // no file
    WriteStat("intr 12345");
    EXPECT_EQ(UTL_GetCpuLoad(), -1.0);
    WriteStat("cpu  1 2");
    EXPECT_EQ(UTL_GetCpuLoad(), -1.0);
}

TEST(CpuLoad, ReadsTheSystemCounters)
{
    const double load = UTL_GetCpuLoad();
    EXPECT_GE(load, 0.0);
    EXPECT_LE(load, 1.0);
}

TEST(MatchWildcard, Cases)
{
    const struct {
        const char* name;
        const char* pattern;
        int expected;
    } cases[] = {
        {"_SPECTRU1.JPG", "_spectru?.jpg", 1},
        {"_spectru.jpg", "_spectru?.jpg", 0},  // '?' needs a character
        {"_spectru2.bmp", "_spectru?.bmp", 1},
        {"_spectru2.bmp", "_spectru?.jpg", 0},
        {"abc", "abc", 1},
        {"abc", "ab", 0},
        {"ab", "abc", 0},
        {"ab", "ab?", 0},
        {"", "", 1},
        {"a", "?", 1},
        {"a*", "a*", 1},  // '*' is just a character
        {"abc", "a*", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.pattern);
        EXPECT_EQ(UTL_MatchWildcard(c.name, c.pattern), c.expected);
    }
    EXPECT_EQ(UTL_MatchWildcard(nullptr, "a"), 0);
}

TEST(SystemErrorText, TextsOfErrnoValues)
{
    const std::string notFound = UTL_GetSystemErrorText(ENOENT);
    EXPECT_FALSE(notFound.empty());
    EXPECT_NE(notFound.back(), '\n');
    EXPECT_NE(notFound.back(), '\r');
    EXPECT_LE(notFound.size(), 99u);

    EXPECT_STREQ(UTL_GetSystemErrorText(123456), "");  // the system has no text for it
    EXPECT_STREQ(UTL_GetSystemErrorText(-5), "");
    // One shared buffer.
    EXPECT_EQ(UTL_GetSystemErrorText(EACCES), UTL_GetSystemErrorText(ENOENT));
}

std::string Shorten(const char* source, int32_t maxLength, int32_t minChars)
{
    std::vector<char> buffer(static_cast<size_t>(std::max(maxLength, 0)) + 1 + 8, '#');
    UTL_ShortenText(buffer.data(), source, maxLength, minChars);
    EXPECT_EQ(buffer[static_cast<size_t>(std::max(maxLength, 0)) + 1], '#');  // room kept
    return buffer.data();
}

TEST(ShortenText, Cases)
{
    const struct {
        const char* source;
        int32_t maxLength;
        int32_t minChars;
        const char* expected;
    } cases[] = {
        {"alpha beta gamma", 12, 3, "alpha.."},
        {"alpha beta gamma", 12, 7, "alpha beta.."},
        {"alpha beta gamma", 16, 3, "alpha beta gamma"},  // fits: copied
        {"abcdefghijklmnop", 10, 3, "abcdefgh.."},        // no blank: cut at the maximum
        {"a b c d e f g h", 10, 0, "a.."},                // blanks within the minimum copied
        {"a b c d e f g h", 10, 3, "a b.."},
        {"abc", 2, 0, ".."},
        {"abc", 1, 0, "."},  // no room for two dots
        {"abc", 0, 0, ""},
        // Never ends inside a UTF-8 character (each umlaut takes two bytes).
        {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6", 7, 0, "\xC3\xA4\xC3\xB6.."},
        {"", 5, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string result = Shorten(c.source, c.maxLength, c.minChars);
        EXPECT_EQ(result, c.expected);
        EXPECT_LE(result.size(), static_cast<size_t>(std::max(c.maxLength, 0)));
    }
}

TEST(StrLenMax, StopsAtTheMaximum)
{
    EXPECT_EQ(UTL_StrLenMax(nullptr, 5), 0);
    EXPECT_EQ(UTL_StrLenMax("abc", 10), 3);
    EXPECT_EQ(UTL_StrLenMax("abcdef", 4), 4);
    EXPECT_EQ(UTL_StrLenMax("abc", 0), 0);
    const char unterminated[4] = {'w', 'x', 'y', 'z'};
    EXPECT_EQ(UTL_StrLenMax(unterminated, 4), 4);  // reads no further than it may
}

TEST(LimitDouble, Cases)
{
    const struct {
        double value;
        double expected;
        int changed;
    } cases[] = {
        {5.0, 3.0, 1}, {2.0, 2.0, 0}, {-1.0, 0.0, 1}, {0.0, 0.0, 0}, {3.0, 3.0, 0},
        {std::nan(""), 0.0, 1},  // not comparable: the minimum
    };
    for (const auto& c : cases) {
        double value = c.value;
        EXPECT_EQ(UTL_LimitDouble(&value, 0.0, 3.0), c.changed) << c.value;
        EXPECT_EQ(value, c.expected) << c.value;
    }
}

// Records whose payload remembers the key they started with.
std::vector<T_SortRecord> MakeRecords(const std::vector<double>& keys)
{
    std::vector<T_SortRecord> records(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        records[i].dblKey = keys[i];
        records[i].payload.dbl = keys[i] * 2.0;
    }
    return records;
}

void ExpectSorted(const std::vector<T_SortRecord>& records, std::vector<double> keys,
                  bool ascending)
{
    std::sort(keys.begin(), keys.end());
    if (!ascending) std::reverse(keys.begin(), keys.end());
    ASSERT_EQ(records.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(records[i].dblKey, keys[i]) << i;
        EXPECT_EQ(records[i].payload.dbl, records[i].dblKey * 2.0) << i;  // travelled along
    }
}

TEST(SortByDouble, SortsBothWaysAndCarriesThePayload)
{
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> small(0, 20);
    std::normal_distribution<double> spread(0.0, 1e6);
    for (int trial = 0; trial < 50; ++trial) {
        std::vector<double> keys(static_cast<size_t>(trial * 7 + 2));
        for (double& k : keys) k = (trial % 2) ? small(random) : spread(random);  // many ties
        for (int ascending : {1, 0}) {
            auto records = MakeRecords(keys);
            SORT_SortByDouble(records.data(), static_cast<int32_t>(records.size()), ascending);
            ExpectSorted(records, keys, ascending != 0);
        }
    }
}

TEST(SortByDouble, LargeOrderedInputs)
{
    std::vector<double> keys(200000);
    for (size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<double>(i % 1000);
    auto records = MakeRecords(keys);
    SORT_SortByDouble(records.data(), static_cast<int32_t>(records.size()), 1);
    ExpectSorted(records, keys, true);
    SORT_SortByDouble(records.data(), static_cast<int32_t>(records.size()), 0);
    ExpectSorted(records, keys, false);
}

TEST(SortByDouble, CountsBelowTwoChangeNothing)
{
    auto records = MakeRecords({3.0, 1.0});
    SORT_SortByDouble(records.data(), 0, 1);
    SORT_SortByDouble(records.data(), 1, 1);
    SORT_SortByDouble(records.data(), -5, 1);
    EXPECT_EQ(records[0].dblKey, 3.0);
    EXPECT_EQ(records[1].dblKey, 1.0);
    SORT_SortByDouble(nullptr, 10, 1);
}

}  // namespace

}  // namespace small_utils_test
