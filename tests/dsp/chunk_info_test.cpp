// The chunk info record: byte layout, defaults, copying, advancing, blending and the history.
#include "dsp/chunk_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace chunk_info_test {

namespace {

// The relative time follows from the index, so the rate must not be zero: index 4800 at 48000 Hz
// gives 0.1 s. The 100 sample points matter to the history tests, because a lookup passes over
// records that have none.
T_ChunkInfo MakeRecord(int64_t index, double rate, long double unixTime)
{
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.TotalSampleCounter = index;
    ci.PrecSamplingRate = rate;
    ci.UnixTime = unixTime;
    ci.RelativeTime = static_cast<double>(index) / rate;
    ci.NrOfSamplePoints = 100;
    return ci;
}

// Views the record itself, not a copy, so the pointer is good only as long as ci lives.
const uint8_t* Bytes(const T_ChunkInfo& ci)
{
    return reinterpret_cast<const uint8_t*>(&ci);
}

TEST(ChunkInfoLayout, FieldsSitAtTheirOffsets)
{
    // Writes a distinct value into each field and finds it at its offset in the raw bytes.
    T_ChunkInfo ci;
    // Clears the reserved bytes and the padding too; the check of bytes 194 to 207 further down
    // relies on it.
    std::memset(static_cast<void*>(&ci), 0, sizeof ci);
    ci.StructSize = 0x11223344;
    ci.ValidityFlags = 0x55667788;
    ci.NrOfSamplePoints = 0x0A0B0C0D;
    ci.ChannelsPerSample = 2;
    ci.TotalSampleCounter = 0x0102030405060708LL;
    ci.PrecSamplingRate = 48000.0;
    ci.RadioFrequency = 7.1e6;
    ci.SampleValueRange = 32768.0;
    ci.GroupDelay = 0.125;
    ci.SampleRateDrift = -0.5;
    ci.InfoFlags = 0x12;
    ci.SampleCapacity = 4096;
    std::strcpy(ci.InfoText, "hello");
    ci.RelativeTime = 3.5;
    ci.UnixTime = 1700000000.25L;
    ci.GpsSequence = 77;
    ci.GpsLatitude = 52.5;
    ci.GpsLongitude = 13.25;
    ci.GpsHeightASL = 34.0;
    ci.GpsSpeedKmh = 88.0;
    ci.GpsTime = 1700000001.0;

    struct Field {
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    // Builds the bytes from shifts, lowest first, so the table demands little-endian storage
    // whatever the host does.
    auto le32 = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    // Takes the host's own representation of a double, so these rows pin down the offset and not
    // the byte order.
    auto f64 = [](double v) {
        std::vector<uint8_t> b(8);
        std::memcpy(b.data(), &v, 8);
        return b;
    };
    const Field fields[] = {
        {0, le32(0x11223344)},
        {4, le32(0x55667788)},
        {8, le32(0x0A0B0C0D)},
        {12, le32(2)},
        {16, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {24, f64(48000.0)},
        {32, f64(7.1e6)},
        {40, f64(32768.0)},
        {48, f64(0.125)},
        {56, f64(-0.5)},
        {80, le32(0x12)},
        {84, le32(4096)},
        {88, {'h', 'e', 'l', 'l', 'o', 0}},
        {176, f64(3.5)},
        // 1700000000.25 as x87 extended: exponent 0x401D, mantissa 0xCAA7E20080000000.
        {184, {0x00, 0x00, 0x00, 0x80, 0x00, 0xE2, 0xA7, 0xCA, 0x1D, 0x40}},
        {208, le32(77)},
        {216, f64(52.5)},
        {224, f64(13.25)},
        {232, f64(34.0)},
        {240, f64(88.0)},
        {248, f64(1700000001.0)},
    };
    for (const Field& f : fields) {
        EXPECT_EQ(0, std::memcmp(Bytes(ci) + f.offset, f.bytes.data(), f.bytes.size()))
            << "field at offset " << f.offset;
    }
    // The 80-bit time takes exactly ten bytes: the reserved bytes behind it stay zero.
    for (size_t i = 194; i < 208; ++i) EXPECT_EQ(Bytes(ci)[i], 0) << i;
    // GpsTime starts at 248 and takes eight bytes, so the record ends right behind it with no tail
    // padding.
    EXPECT_EQ(sizeof(T_ChunkInfo), 256U);
}

TEST(ChunkInfoLayout, ExtendedTimeKeepsMoreThanDoublePrecision)
{
    T_ChunkInfo ci{};
    // Near 1.7e9 neighbouring doubles are about 2.4e-7 apart, while the 80-bit format steps by
    // about 1.2e-10. A detour through double on storing, reading or adding would therefore lose
    // the nanosecond.
    const long double t = 1700000000.0L + 1e-9L;  // a nanosecond is below double's resolution here
    ci.UnixTime = t;
    EXPECT_EQ(static_cast<long double>(ci.UnixTime), t);
    ci.UnixTime += 1e-9L;
    EXPECT_EQ(static_cast<long double>(ci.UnixTime), t + 1e-9L);
}

TEST(ChunkInfo, InitSetsDefaultsAndClearsEverythingElse)
{
    T_ChunkInfo ci;
    // Fills the record with a non-zero pattern so that a byte which Init leaves out shows up in
    // the comparison of the whole record below, reserved bytes included.
    std::memset(static_cast<void*>(&ci), 0xA5, sizeof ci);
    ChunkInfo_Init(&ci);
    EXPECT_EQ(ci.StructSize, 256U);
    EXPECT_EQ(ci.ChannelsPerSample, 1);
    EXPECT_EQ(ci.SampleValueRange, 1.0);
    EXPECT_EQ(ci.GpsLatitude, -999.999999);
    EXPECT_EQ(ci.GpsLongitude, -99.999999);

    T_ChunkInfo expected;
    std::memset(static_cast<void*>(&expected), 0, sizeof expected);
    expected.StructSize = 256;
    expected.ChannelsPerSample = 1;
    expected.SampleValueRange = 1.0;
    expected.GpsLatitude = -999.999999;
    expected.GpsLongitude = -99.999999;
    EXPECT_EQ(0, std::memcmp(&ci, &expected, sizeof ci));
    ChunkInfo_Init(nullptr);  // ignored
}

// The rows follow one rule: the bytes taken are the smallest of the source's StructSize, n and
// 256, and the destination's StructSize becomes the smaller of n and 256. What lies between the
// two is zeroed, and what lies beyond stays untouched.
TEST(ChunkInfo, CopyBySize)
{
    T_ChunkInfo source = MakeRecord(1000, 48000.0, 1e9L);
    // GpsTime fills the last eight bytes, so the source's tail is not all zero. In the row with
    // source size 128, copying too much would break the zero check.
    source.GpsTime = 123.0;

    struct Case {
        uint32_t sourceSize;
        uint32_t n;
        uint32_t copied;            // bytes taken from the source
        uint32_t zeroUpTo;          // destination zero from `copied` up to here
        uint32_t destinationSize;   // StructSize afterwards
    } const cases[] = {
        {256, 256, 256, 256, 256},
        {256, 300, 256, 256, 256},  // more than a record: 256
        {128, 256, 128, 256, 128},  // shorter source: padded with zeros
        {256, 100, 100, 100, 100},  // longer source: cut, size = n
        {100, 100, 100, 100, 100},
    };
    for (const Case& c : cases) {
        // Changes only the size the source claims; its storage stays a full record.
        source.StructSize = c.sourceSize;
        T_ChunkInfo destination;
        std::memset(static_cast<void*>(&destination), 0x5A, sizeof destination);
        ChunkInfo_Copy(&source, &destination, c.n);
        EXPECT_EQ(destination.StructSize, c.destinationSize) << c.sourceSize << "/" << c.n;
        // The first four bytes are StructSize, which the copy sets by its own rule, so the
        // comparison starts behind them.
        EXPECT_EQ(0, std::memcmp(Bytes(destination) + 4, Bytes(source) + 4, c.copied - 4));
        for (uint32_t i = c.copied; i < c.zeroUpTo; ++i) ASSERT_EQ(Bytes(destination)[i], 0) << i;
        for (uint32_t i = c.zeroUpTo; i < 256; ++i) ASSERT_EQ(Bytes(destination)[i], 0x5A) << i;
    }
}

TEST(ChunkInfo, CopyIgnoresNullAndSelf)
{
    T_ChunkInfo a = MakeRecord(5, 100.0, 2.0L);
    const T_ChunkInfo before = a;
    ChunkInfo_Copy(nullptr, &a, 256);
    ChunkInfo_Copy(&a, nullptr, 256);
    // A self-copy with n = 100 would cut StructSize to 100 if it were carried out; the comparison
    // below shows that it is not.
    ChunkInfo_Copy(&a, &a, 100);
    EXPECT_EQ(0, std::memcmp(&a, &before, sizeof a));
}

TEST(ChunkInfo, CopyAndAdvanceMovesBothTimesButNotTheIndex)
{
    const T_ChunkInfo source = MakeRecord(4800, 48000.0, 1700000000.0L);
    T_ChunkInfo destination;
    // 24000 samples at 48000 Hz are half a second, so the relative time goes from 0.1 to 0.6. The
    // destination is not initialised beforehand, so its earlier content must not matter.
    ChunkInfo_CopyAndAdvance(&source, 24000.0, &destination);
    EXPECT_EQ(destination.TotalSampleCounter, 4800);
    EXPECT_DOUBLE_EQ(destination.RelativeTime, source.RelativeTime + 0.5);
    EXPECT_EQ(static_cast<long double>(destination.UnixTime), 1700000000.5L);

    T_ChunkInfo noRate = source;
    // With a rate of zero, samples cannot be turned into seconds, so the time is copied without
    // being advanced.
    noRate.PrecSamplingRate = 0.0;
    ChunkInfo_CopyAndAdvance(&noRate, 24000.0, &destination);
    EXPECT_EQ(static_cast<long double>(destination.UnixTime), 1700000000.0L);

    // In place works too.
    T_ChunkInfo same = source;
    ChunkInfo_CopyAndAdvance(&same, 48000.0, &same);
    EXPECT_EQ(static_cast<long double>(same.UnixTime), 1700000001.0L);
}

TEST(ChunkInfo, InterpolateBlendsTimesAndTakesTheRestFromTheNearerRecord)
{
    T_ChunkInfo a = MakeRecord(1000, 1000.0, 100.0L);
    T_ChunkInfo b = MakeRecord(2000, 1002.0, 101.0L);
    a.ValidityFlags = 0x02;
    b.ValidityFlags = 0x1E;
    a.GpsLatitude = 10.0;
    b.GpsLatitude = 20.0;
    a.GpsSequence = 1;
    b.GpsSequence = 2;
    // As an unsigned value -1 is 4294967295, so the smaller capacity is 512. The result takes it
    // from b even at 0.25, where a is the nearer record.
    a.SampleCapacity = -1;  // compared unsigned: the largest
    b.SampleCapacity = 512;
    std::strcpy(a.InfoText, "first");
    std::strcpy(b.InfoText, "second");

    T_ChunkInfo out;
    // Interpolate checks the destination's StructSize before writing, so the record must be
    // initialised first.
    ChunkInfo_Init(&out);
    out.Reserved168[0] = 0x77;
    // A fraction of 0.25 blends index, rate and times: 1000 + 0.25 * 1000 = 1250. The position is
    // not blended: the latitude stays 10 and does not become 12.5.
    ASSERT_EQ(ChunkInfo_Interpolate(&a, &b, 0.25, &out), 1);
    EXPECT_EQ(out.TotalSampleCounter, 1250);
    EXPECT_DOUBLE_EQ(out.PrecSamplingRate, 1000.5);
    EXPECT_DOUBLE_EQ(out.RelativeTime, 0.75 * 1.0 + 0.25 * (2000.0 / 1002.0));
    EXPECT_NEAR(static_cast<double>(static_cast<long double>(out.UnixTime)), 100.25, 1e-12);
    EXPECT_EQ(out.ValidityFlags, 0x02U);
    EXPECT_EQ(out.GpsLatitude, 10.0);
    EXPECT_STREQ(out.InfoText, "first");
    EXPECT_EQ(out.SampleCapacity, 512);
    EXPECT_EQ(out.Reserved168[0], 0x77);  // left as it was
    EXPECT_EQ(out.StructSize, 256U);

    // Exactly halfway counts as nearer to the second record, so flags, position and text now come
    // from b.
    ASSERT_EQ(ChunkInfo_Interpolate(&a, &b, 0.5, &out), 1);
    EXPECT_EQ(out.ValidityFlags, 0x1EU);
    EXPECT_EQ(out.GpsLatitude, 20.0);
    EXPECT_EQ(out.GpsSequence, 2);
    EXPECT_STREQ(out.InfoText, "second");

    // Beyond the second record the times extrapolate.
    ASSERT_EQ(ChunkInfo_Interpolate(&a, &b, 1.5, &out), 1);
    EXPECT_EQ(out.TotalSampleCounter, 2500);
    EXPECT_NEAR(static_cast<double>(static_cast<long double>(out.UnixTime)), 101.5, 1e-12);
}

TEST(ChunkInfo, InterpolateRefusesAShortDestinationAndAllowsAliasing)
{
    const T_ChunkInfo a = MakeRecord(0, 100.0, 10.0L);
    T_ChunkInfo b = MakeRecord(100, 100.0, 11.0L);
    T_ChunkInfo shortRecord;
    ChunkInfo_Init(&shortRecord);
    // A size of 128 says that the destination cannot hold the whole record; the call returns 0 and
    // leaves the index at zero.
    shortRecord.StructSize = 128;
    EXPECT_EQ(ChunkInfo_Interpolate(&a, &b, 0.5, &shortRecord), 0);
    EXPECT_EQ(shortRecord.TotalSampleCounter, 0);

    // The result must come from the values b had before the call: index (0 + 100) / 2 = 50 and
    // time 10.5.
    ASSERT_EQ(ChunkInfo_Interpolate(&a, &b, 0.5, &b), 1);  // destination is an input
    EXPECT_EQ(b.TotalSampleCounter, 50);
    EXPECT_NEAR(static_cast<double>(static_cast<long double>(b.UnixTime)), 10.5, 1e-12);
}

class ChunkInfoHistoryTest : public ::testing::Test {
protected:
    // Googletest builds a new fixture object for each test, so each one starts with an empty ring.
    void SetUp() override { ChunkInfo_InitHistory(&history_); }
    T_ChunkInfoHistory history_;
};

TEST_F(ChunkInfoHistoryTest, InitialisedHistoryIsEmpty)
{
    // With -1 as the newest slot, the first record added lands in slot 0.
    EXPECT_EQ(history_.NewestSlot, -1);
    EXPECT_EQ(history_.UsedSlots, 0);
    EXPECT_EQ(history_.Slots[31].StructSize, 256U);
    T_ChunkInfo out;
    ChunkInfo_Init(&out);
    EXPECT_EQ(ChunkInfo_GetFromHistory(&history_, &out, 0), 0);
    EXPECT_EQ(ChunkInfo_AddToHistory(nullptr, &out, 1.0), nullptr);
}

// A single record gives no second point to extrapolate from, so index 100000 returns the same
// times as index 500. An index before the record has no answer.
TEST_F(ChunkInfoHistoryTest, OneEntryAnswersAtAndAfterItsIndexOnly)
{
    const T_ChunkInfo entry = MakeRecord(500, 1000.0, 50.0L);
    T_ChunkInfo* slot = ChunkInfo_AddToHistory(&history_, &entry, 1.0);
    ASSERT_EQ(slot, &history_.Slots[0]);
    T_ChunkInfo out;
    ChunkInfo_Init(&out);
    EXPECT_EQ(ChunkInfo_GetFromHistory(&history_, &out, 499), 0);
    for (int64_t index : {500, 501, 100000}) {
        // The comparison covers the whole record, so what the previous pass left in out is cleared
        // first.
        ChunkInfo_Init(&out);
        ASSERT_EQ(ChunkInfo_GetFromHistory(&history_, &out, index), 1) << index;
        EXPECT_EQ(0, std::memcmp(&out, &entry, sizeof out)) << index;  // a plain copy
    }
}

TEST_F(ChunkInfoHistoryTest, TwoEntriesExtrapolateBeyondTheNewest)
{
    const T_ChunkInfo first = MakeRecord(0, 1000.0, 1000.0L);
    const T_ChunkInfo second = MakeRecord(1000, 1000.0, 1001.0L);
    ChunkInfo_AddToHistory(&history_, &first, 1.0);
    ChunkInfo_AddToHistory(&history_, &second, 1.0);
    EXPECT_EQ(history_.UsedSlots, 2);

    T_ChunkInfo out;
    ChunkInfo_Init(&out);
    // Index 1500 is 1.5 times the way from 0 to 1000, so the time is 1000 + 1.5 = 1001.5.
    ASSERT_EQ(ChunkInfo_GetFromHistory(&history_, &out, 1500), 1);
    EXPECT_EQ(out.TotalSampleCounter, 1500);
    EXPECT_NEAR(static_cast<double>(static_cast<long double>(out.UnixTime)), 1001.5, 1e-9);
    EXPECT_NEAR(out.RelativeTime, 1.5, 1e-12);

    ASSERT_EQ(ChunkInfo_GetFromHistory(&history_, &out, 250), 1);  // between the two
    EXPECT_EQ(out.TotalSampleCounter, 250);
    EXPECT_NEAR(static_cast<double>(static_cast<long double>(out.UnixTime)), 1000.25, 1e-9);
}

// Closeness is measured from the record that opened the slot, not from the one that last replaced
// it: far comes only 1 s after close, but 2 s after opening, and gets a new slot. A run of close
// records therefore cannot hold one slot for ever. An index below the opening one also starts a
// new slot, although earlier is just 0.5 s away from far.
TEST_F(ChunkInfoHistoryTest, RecordsWithinAThirtySecondOfThePeriodShareASlot)
{
    const double period = 64.0;  // seconds: 1/32 = 2 s, 1/64 = 1 s
    const T_ChunkInfo opening = MakeRecord(0, 1000.0, 0.0L);
    const T_ChunkInfo close = MakeRecord(1000, 1000.0, 1.0L);    // 1/64 period later
    const T_ChunkInfo far = MakeRecord(2000, 1000.0, 2.0L);      // 1/32 period after opening
    const T_ChunkInfo earlier = MakeRecord(1500, 1000.0, 1.5L);  // below the opening index of far

    ChunkInfo_AddToHistory(&history_, &opening, period);
    EXPECT_EQ(ChunkInfo_AddToHistory(&history_, &close, period), &history_.Slots[0]);
    EXPECT_EQ(history_.Slots[0].TotalSampleCounter, 1000);  // replaced
    EXPECT_EQ(history_.OpeningSampleIndex, 0);
    EXPECT_EQ(ChunkInfo_AddToHistory(&history_, &far, period), &history_.Slots[1]);
    EXPECT_EQ(history_.OpeningSampleIndex, 2000);
    EXPECT_EQ(ChunkInfo_AddToHistory(&history_, &earlier, period), &history_.Slots[2]);
    EXPECT_EQ(history_.UsedSlots, 3);
}

TEST_F(ChunkInfoHistoryTest, RingWrapsAfterThirtyTwoSlots)
{
    // The period of 1 s puts the limit at 1/32 s, so these records, a second apart, each take a
    // slot. The last one lands in slot 39 - 32 = 7, and the ring then holds indices 8000 to 39000.
    for (int i = 0; i < 40; ++i) {
        const T_ChunkInfo entry = MakeRecord(i * 1000, 1000.0, 100.0L + i);
        ChunkInfo_AddToHistory(&history_, &entry, 1.0);
    }
    EXPECT_EQ(history_.UsedSlots, 32);
    EXPECT_EQ(history_.NewestSlot, 7);
    EXPECT_EQ(history_.Slots[7].TotalSampleCounter, 39000);
    T_ChunkInfo out;
    ChunkInfo_Init(&out);
    EXPECT_EQ(ChunkInfo_GetFromHistory(&history_, &out, 7999), 0);  // overwritten long ago
    // The oldest two records, at 8000 and 9000, enclose this index; their times 108 and 109 give
    // 108.5.
    ASSERT_EQ(ChunkInfo_GetFromHistory(&history_, &out, 8500), 1);
    EXPECT_NEAR(static_cast<double>(static_cast<long double>(out.UnixTime)), 108.5, 1e-9);
}

TEST_F(ChunkInfoHistoryTest, SlotsWithoutSamplesAreIgnored)
{
    T_ChunkInfo empty = MakeRecord(0, 1000.0, 10.0L);
    empty.NrOfSamplePoints = 0;
    const T_ChunkInfo real = MakeRecord(1000, 1000.0, 11.0L);
    ChunkInfo_AddToHistory(&history_, &empty, 1.0);
    ChunkInfo_AddToHistory(&history_, &real, 1.0);
    T_ChunkInfo out;
    ChunkInfo_Init(&out);
    // Index 500 lies behind the empty record, which would answer here if its sample count were not
    // looked at.
    EXPECT_EQ(ChunkInfo_GetFromHistory(&history_, &out, 500), 0);
    ASSERT_EQ(ChunkInfo_GetFromHistory(&history_, &out, 1500), 1);
    EXPECT_EQ(out.TotalSampleCounter, 1000);  // copied, nothing to extrapolate from
}

}  // namespace

}  // namespace chunk_info_test
