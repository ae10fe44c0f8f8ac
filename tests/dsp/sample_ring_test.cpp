// The time-stamped sample rings on one thread: creation and configuration, writing with
// oscillator, sweep, decimation and I/Q pairing, reading by 64-bit index with the chunk info
// of the first value, wrap-around and overrun, status and growth.
#include "dsp/sample_ring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <deque>
#include <vector>

#include "dsp/cosine_table.h"
#include "ring_test_support.h"

namespace sample_ring_test {

using ring_test::BlockInfo;
using ring_test::ToneGenerator;

namespace {

// Every decimation ratio in these tests divides 48000 evenly, so expected output rates are whole
// numbers, for example 48000 / 6 = 8000 and 48000 / 8 = 6000.
constexpr double kRate = 48000.0;
// Kept as long double because neighbouring doubles near 1.7e9 lie about 2.4e-7 apart, far too
// coarse for the 1e-9 second tolerances used below.
constexpr long double kStart = 1.7e9L;

// Owns every ring made through Configure and deletes it after the test. WriteRamp stores values
// that equal their own input index, so a test can tell from a value alone which sample it read and
// what time belongs to it.
class SampleRing : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Iterates by reference because BIGBUF_Delete takes the address of the pointer and nulls
        // it. An entry left null by a failed Configure is passed too, and deleting a null ring is
        // ignored.
        for (T_BigBuf*& ring : m_Rings) BIGBUF_Delete(&ring);
    }

    // Returns a reference to the stored entry, not a copy of the pointer: a later BIGBUF_Configure
    // may replace the ring, and both the test and TearDown must then see the new one.
    T_BigBuf*& Configure(int ratio, double nco, int type, int length, double sweep = 0.0)
    {
        // The null entry makes BIGBUF_Configure create a ring instead of reconfiguring one.
        m_Rings.push_back(nullptr);
        T_BigBuf*& ring = m_Rings.back();
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function with a
        // return value does not allow.
        EXPECT_EQ(BIGBUF_Configure(&ring, 1, 2, kRate, ratio, nco, sweep, type, 1, length), 1);
        return ring;
    }

    // Writes `points` real values whose value is their own input index, in blocks.
    void WriteRamp(T_BigBuf* ring, int points, int block, int32_t gpsSequence = 0)
    {
        // Values continue from m_Next across calls, so a second WriteRamp carries on where the
        // first stopped. Floats hold these indices exactly, as they stay far below 2^24.
        std::vector<float> values(static_cast<size_t>(block));
        for (int first = 0; first < points; first += block) {
            // The last block may be shorter: 5000 points in blocks of 700 make seven full blocks
            // and one of 100.
            const int n = std::min(block, points - first);
            for (int k = 0; k < n; ++k)
                values[static_cast<size_t>(k)] = static_cast<float>(m_Next + k);
            // Counter and time stamps are derived from the same index as the values, so sample k
            // always belongs to kStart + k / kRate.
            T_ChunkInfo ci = BlockInfo(kRate, n, m_Next, kStart);
            ci.RadioFrequency = 7.0e6;
            ci.GpsSequence = gpsSequence;
            // A failure here leaves WriteRamp only; the calling test goes on and reports its own
            // mismatches as well.
            ASSERT_EQ(BIGBUF_WriteSamples(ring, BIGBUF_PART_FIRST, values.data(), n, &ci), 1);
            m_Next += n;
        }
    }

    // Zero-initialised, so a refused query gives a failed expectation and zeros rather than
    // leftover memory.
    T_BigBufStatus Status(T_BigBuf* ring)
    {
        T_BigBufStatus status{};
        EXPECT_EQ(BIGBUF_GetStatus(ring, &status), 1);
        return status;
    }

    // Reads complex points from `index` on.
    std::vector<std::complex<double>> ReadComplex(T_BigBuf* ring, uint64_t index, int points,
                                                  T_ChunkInfo* ci = nullptr)
    {
        // The index counts single values, two per complex point: index 2000 starts at point 1000.
        // It is a by-value copy, so the advance made by the read does not reach the caller.
        std::vector<float> values(2 * static_cast<size_t>(points));
        EXPECT_EQ(BIGBUF_ReadSamples(ring, 0, 2 * points, &index, ci, values.data()), 2 * points);
        std::vector<std::complex<double>> z;
        for (int k = 0; k < points; ++k) z.emplace_back(values[2 * k], values[2 * k + 1]);
        return z;
    }

    std::deque<T_BigBuf*> m_Rings;  // references to entries stay valid as rings are added
    // Input index of the next point WriteRamp writes. One counter serves the whole fixture,
    // whichever ring is written.
    int64_t m_Next = 0;
};

double SecondsAfterStart(const T_ChunkInfo& ci)
{
    // The subtraction must happen in long double. Narrowing the absolute time first would round
    // away the sub-microsecond part being tested.
    return static_cast<double>(static_cast<long double>(ci.UnixTime) - kStart);
}

}  // namespace

TEST_F(SampleRing, CreateAppliesItsMinimumsAndDeleteNullsThePointer)
{
    // Zero channels and a length of 100 are both below the minimum, and come out as 1 channel and
    // 8192 values.
    T_BigBuf* ring = BIGBUF_Create(kRate, 0, 100);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->Magic.load(), BIGBUF_MAGIC);
    EXPECT_EQ(ring->DataMarker.load(), BIGBUF_DATA_MARKER);
    EXPECT_EQ(ring->Channels, 1);
    EXPECT_EQ(ring->Length, 8192u);
    EXPECT_EQ(ring->LastWriteCount.load(), 4096);
    EXPECT_EQ(ring->DecimationRatio, 1);
    EXPECT_EQ(ring->OutputSampleRate, kRate);
    EXPECT_EQ(ring->SlotIndex, -1);
    EXPECT_EQ(BIGBUF_IsValid(ring), 1);
    EXPECT_EQ(BIGBUF_GetCapacity(ring), 8192u);

    // BIGBUF_Delete nulls only the pointer it is handed, so this copy keeps the old address for
    // the checks below.
    T_BigBuf* stale = ring;
    BIGBUF_Delete(&ring);
    EXPECT_EQ(ring, nullptr);
    BIGBUF_Delete(&ring);  // ignored
    // A copy of the pointer of a deleted ring is refused everywhere, never followed.
    const float value = 1.0f;
    T_ChunkInfo ci = BlockInfo(kRate, 1);
    uint64_t index = 0;
    float out = 0.0f;
    T_BigBufStatus status{};
    EXPECT_EQ(BIGBUF_IsValid(stale), 0);
    EXPECT_EQ(BIGBUF_WriteSamples(stale, 0, &value, 1, &ci), 0);
    EXPECT_EQ(BIGBUF_ReadSamples(stale, 0, 1, &index, nullptr, &out), 0);
    EXPECT_EQ(BIGBUF_GetStatus(stale, &status), 0);
    EXPECT_EQ(BIGBUF_GetCapacity(stale), 0u);
    EXPECT_EQ(BIGBUF_EnsureCapacity(stale, 10), 0);
    BIGBUF_Delete(&stale);
    EXPECT_NE(stale, nullptr);  // not a ring: left alone
}

TEST_F(SampleRing, ConfigureCreatesAndPlans)
{
    // Length 0 asks for the default length. Ratio 6 is split into a stage of 2 followed by a stage
    // of 3, giving 48000 / 6 = 8000 values per second.
    T_BigBuf*& ring = Configure(6, 1000.0, BIGBUF_TYPE_REAL, 0);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->Length, static_cast<uint32_t>(BIGBUF_DEFAULT_LENGTH));
    EXPECT_EQ(ring->Enabled.load(), 0);
    EXPECT_EQ(ring->SourceNode1.load(), 1);
    EXPECT_EQ(ring->SourceNode2.load(), 2);
    EXPECT_EQ(ring->DecimationRatio, 6);
    EXPECT_EQ(ring->ActiveStages, 2);
    EXPECT_EQ(ring->Stages[0].Ratio, 2);
    EXPECT_EQ(ring->Stages[1].Ratio, 3);
    EXPECT_DOUBLE_EQ(ring->OutputSampleRate, 8000.0);
    EXPECT_DOUBLE_EQ(BIGBUF_GetFrequencyOffset(ring), 1000.0);

    // The requested length is in points. A complex ring stores two values per point, so 10000
    // points need a Length of 20000 while the capacity still reads 10000.
    T_BigBuf*& complexRing = Configure(1, 1000.0, BIGBUF_TYPE_IQ, 10000);
    EXPECT_EQ(complexRing->Channels, 2);
    EXPECT_EQ(complexRing->Length, 20000u);
    EXPECT_EQ(BIGBUF_GetCapacity(complexRing), 10000u);
    EXPECT_DOUBLE_EQ(BIGBUF_GetFrequencyOffset(complexRing), 0.0);  // no decimation: no offset
}

TEST_F(SampleRing, ReconfiguringKeepsOrRestartsAsTheRatioDemands)
{
    T_BigBuf*& ring = Configure(1, 0.0, BIGBUF_TYPE_REAL, 8192);
    // Remembered to tell a ring that was kept from one that was replaced.
    T_BigBuf* const original = ring;
    WriteRamp(ring, 1000, 100);
    // A new ring starts with Enabled at 0, so setting it to 1 makes it visible below whether the
    // flag is kept or inherited.
    ring->Enabled.store(1);

    // The same values: counter and data stay.
    ASSERT_EQ(BIGBUF_Configure(&ring, 1, 2, kRate, 1, 0.0, 0.0, BIGBUF_TYPE_REAL, 1, 8192), 1);
    EXPECT_EQ(ring, original);
    EXPECT_EQ(Status(ring).WriteCounter, 1000u);
    EXPECT_EQ(ring->Enabled.load(), 1);
    std::vector<float> out(10);
    uint64_t index = 990;
    ASSERT_EQ(BIGBUF_ReadSamples(ring, 0, 10, &index, nullptr, out.data()), 10);
    EXPECT_EQ(out.front(), 990.0f);

    // A ratio that plans to the one in use keeps them too (5 requested, 6 achieved, twice).
    ASSERT_EQ(BIGBUF_Configure(&ring, 1, 2, kRate, 5, 0.0, 0.0, BIGBUF_TYPE_REAL, 1, 8192), 1);
    // 600 inputs at ratio 6 give 100 values. Written between the two identical calls, they tell
    // the outcomes apart: a restart at the second call would leave 0, no restart at the first
    // would leave 1100, and a true ratio of 5 would give 120.
    WriteRamp(ring, 600, 600);
    ASSERT_EQ(BIGBUF_Configure(&ring, 1, 2, kRate, 5, 0.0, 0.0, BIGBUF_TYPE_REAL, 1, 8192), 1);
    EXPECT_EQ(Status(ring).WriteCounter, 100u);  // restarted once, at the change from 1 to 6

    // More room than the ring has: a new ring that inherits Enabled.
    ASSERT_EQ(BIGBUF_Configure(&ring, 1, 2, kRate, 6, 0.0, 0.0, BIGBUF_TYPE_REAL, 1, 20000), 1);
    EXPECT_EQ(ring->Length, 20000u);
    EXPECT_EQ(ring->Enabled.load(), 1);
    EXPECT_EQ(Status(ring).WriteCounter, 0u);
}

TEST_F(SampleRing, ReadsBackInOrderWithTheChunkInfoOfTheFirstValue)
{
    T_BigBuf*& ring = Configure(1, 0.0, BIGBUF_TYPE_REAL, 8192);
    WriteRamp(ring, 5000, 700);
    // The counter holds the size of the last block only, here the remaining 100 values.
    EXPECT_EQ(ring->LastWriteCount.load(), 5000 - 7 * 700);
    // The starts cover the very first value, a read that crosses from one block into the next (650
    // to 1149), an exact block boundary (700), and the middle of the block that begins at 4200.
    // The time must belong to the first value read, not to its block.
    for (uint64_t start : {0u, 650u, 700u, 4321u}) {
        uint64_t index = start;
        std::vector<float> out(500);
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        ASSERT_EQ(BIGBUF_ReadSamples(ring, 0, 500, &index, &ci, out.data()), 500) << start;
        EXPECT_EQ(index, start + 500);
        for (int k = 0; k < 500; ++k) ASSERT_EQ(out[k], static_cast<float>(start + k)) << start;
        EXPECT_NEAR(SecondsAfterStart(ci), start / kRate, 1e-9) << start;
        EXPECT_NEAR(ci.RelativeTime, start / kRate, 1e-12) << start;
        EXPECT_DOUBLE_EQ(ci.PrecSamplingRate, kRate);
        EXPECT_DOUBLE_EQ(ci.RadioFrequency, 7.0e6);
        EXPECT_EQ(ci.TotalSampleCounter, static_cast<int64_t>(start));
        EXPECT_EQ(ci.NrOfSamplePoints, 500);
        EXPECT_EQ(ci.ChannelsPerSample, 1);
    }
}

TEST_F(SampleRing, ReadingAtTheWriterOrWithAllOrNothingLeavesTheIndex)
{
    T_BigBuf*& ring = Configure(1, 0.0, BIGBUF_TYPE_REAL, 8192);
    WriteRamp(ring, 300, 300);
    std::vector<float> out(100);
    uint64_t index = 300;
    EXPECT_EQ(BIGBUF_ReadSamples(ring, 0, 100, &index, nullptr, out.data()), 0);
    EXPECT_EQ(index, 300u);
    // Only 50 values remain from 250 on. All-or-nothing returns none and leaves the index; the
    // plain read below returns the 50 and moves it to 300.
    index = 250;
    EXPECT_EQ(
        BIGBUF_ReadSamples(ring, BIGBUF_READ_ALL_OR_NOTHING, 100, &index, nullptr, out.data()), 0);
    EXPECT_EQ(index, 250u);
    EXPECT_EQ(BIGBUF_ReadSamples(ring, 0, 100, &index, nullptr, out.data()), 50);
    EXPECT_EQ(index, 300u);
}

TEST_F(SampleRing, OverwrittenIndexIsMovedToTheNewestOrClampedToTheOldest)
{
    T_BigBuf*& ring = Configure(1, 0.0, BIGBUF_TYPE_REAL, 8192);
    // The ring keeps the newest 8192 of 30000 values, so the oldest index still stored is 21808
    // and index 1000 is long overwritten.
    WriteRamp(ring, 30000, 1000);
    std::vector<float> out(100);

    uint64_t index = 1000;
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    // Nothing is returned, yet the index jumps to the writer and the chunk info is filled for that
    // new position, 30000 / 48000 = 0.625 s after the start.
    EXPECT_EQ(BIGBUF_ReadSamples(ring, 0, 100, &index, &ci, out.data()), 0);
    EXPECT_EQ(index, 30000u);
    EXPECT_EQ(ci.TotalSampleCounter, 30000);
    EXPECT_NEAR(SecondsAfterStart(ci), 30000 / kRate, 1e-9);

    // With the flag the same lost index is moved to 21808 instead, and the read delivers 100
    // values from there, ending at 21908.
    index = 1000;
    ASSERT_EQ(BIGBUF_ReadSamples(ring, BIGBUF_READ_FROM_OLDEST, 100, &index, nullptr, out.data()),
              100);
    EXPECT_EQ(out.front(), static_cast<float>(30000 - 8192));
    EXPECT_EQ(index, 30000u - 8192u + 100u);

    index = 40000;  // ahead of the writer
    EXPECT_EQ(BIGBUF_ReadSamples(ring, 0, 100, &index, nullptr, out.data()), 0);
    EXPECT_EQ(index, 30000u);
}

TEST_F(SampleRing, WrapAroundKeepsTheNewestLengthValuesInOrder)
{
    T_BigBuf*& ring = Configure(1, 0.0, BIGBUF_TYPE_REAL, 8192);
    // 999 does not divide 8192, so blocks straddle the end of the buffer: the ninth covers 7992 to
    // 8990. Both halves of such a write must land in order.
    WriteRamp(ring, 20000, 999);
    const T_BigBufStatus status = Status(ring);
    EXPECT_EQ(status.OldestIndex, 20000u - 8192u);
    std::vector<float> out(8192);
    // Reads the full length at once, starting at 20000 - 8192 = 11808, the limit of what the ring
    // can deliver.
    uint64_t index = status.OldestIndex;
    ASSERT_EQ(BIGBUF_ReadSamples(ring, 0, 8192, &index, nullptr, out.data()), 8192);
    for (int k = 0; k < 8192; ++k) ASSERT_EQ(out[k], static_cast<float>(20000 - 8192 + k)) << k;
}

TEST_F(SampleRing, ReaderBeforeEveryStoredSlotGetsTheOldestSlotExtrapolated)
{
    // Blocks of 16 points: one slot per block, so 256 slots cover only half of the ring.
    T_BigBuf*& ring = Configure(1, 0.0, BIGBUF_TYPE_REAL, 8192);
    // 8192 / 16 makes 512 blocks, and the 256 slots keep the last 256 of them, from value 4096 on.
    // Index 100 still has its data but no slot, so its time must be reckoned backwards from the
    // oldest one.
    WriteRamp(ring, 8192, 16);
    uint64_t index = 100;
    std::vector<float> out(10);
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ASSERT_EQ(BIGBUF_ReadSamples(ring, 0, 10, &index, &ci, out.data()), 10);
    EXPECT_EQ(out.front(), 100.0f);
    EXPECT_NEAR(SecondsAfterStart(ci), 100 / kRate, 1e-9);
}

TEST_F(SampleRing, BlocksOfOneGpsFixShareASlotPerSlice)
{
    // d = 8192 / 256 = 32 values: blocks of 16 open a slot at 0, 48, 96, 144.
    T_BigBuf*& ring = Configure(1, 0.0, BIGBUF_TYPE_REAL, 8192);
    // A block opens a slot only when it starts more than 32 values after the last one. Those at 16
    // and 32 share slot 0, and 48 opens the next. SlotIndex counts from 0, so four slots end at 3.
    WriteRamp(ring, 192, 16, 5);
    EXPECT_EQ(ring->SlotIndex, 3);
    EXPECT_EQ(ring->LastSlotIndex, 144);
    // Without a fix every block gets its slot.
    WriteRamp(ring, 64, 16, 0);
    // Four blocks take four more slots, 3 + 4 = 7, although they start only 16 values apart.
    EXPECT_EQ(ring->SlotIndex, 7);
}

TEST_F(SampleRing, RefusedBlocksChangeNothing)
{
    T_BigBuf*& ring = Configure(1, 0.0, BIGBUF_TYPE_REAL, 8192);
    WriteRamp(ring, 100, 100);
    const T_BigBufStatus before = Status(ring);
    const int32_t slot = ring->SlotIndex;
    std::vector<float> values(50, 9.0f);
    T_ChunkInfo zeroRate = BlockInfo(kRate, 50);
    zeroRate.PrecSamplingRate = 0.0;
    T_ChunkInfo noPoints = BlockInfo(kRate, 0);
    // The count argument is a valid 50 in both of these calls, so it is the rate or the point
    // count in the chunk info that causes the refusal.
    EXPECT_EQ(BIGBUF_WriteSamples(ring, 0, values.data(), 50, &zeroRate), 0);
    EXPECT_EQ(BIGBUF_WriteSamples(ring, 0, values.data(), 50, &noPoints), 0);
    EXPECT_EQ(BIGBUF_WriteSamples(ring, 0, values.data(), 50, nullptr), 0);
    EXPECT_EQ(BIGBUF_WriteSamples(nullptr, 0, values.data(), 50, &noPoints), 0);
    // Counter, newest time and slot must all be unchanged: a refused block may not leave a time
    // stamp behind without its data.
    const T_BigBufStatus after = Status(ring);
    EXPECT_EQ(after.WriteCounter, before.WriteCounter);
    EXPECT_EQ(after.NewestUnixTime, before.NewestUnixTime);
    EXPECT_EQ(ring->SlotIndex, slot);
}

TEST_F(SampleRing, ComplexRingReadsEvenIndicesAndCounts)
{
    T_BigBuf*& ring = Configure(1, 0.0, BIGBUF_TYPE_MIXED, 8192);
    WriteRamp(ring, 100, 100);  // no oscillator: I = x, Q = 0
    EXPECT_EQ(Status(ring).WriteCounter, 200u);
    std::vector<float> out(8, -1.0f);
    uint64_t index = 3;
    ASSERT_EQ(BIGBUF_ReadSamples(ring, 0, 5, &index, nullptr, out.data()), 4);
    EXPECT_EQ(index, 8u);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4),
              (std::vector<float>{2.0f, 0.0f, 3.0f, 0.0f}));
}

TEST_F(SampleRing, IqHalvesFromTwoSourcesArePaired)
{
    T_BigBuf*& ring = Configure(1, 0.0, BIGBUF_TYPE_IQ, 8192);
    const float i[4] = {1, 2, 3, 4};
    const float q[4] = {-1, -2, -3, -4};
    T_ChunkInfo ci = BlockInfo(kRate, 4, 0, kStart);
    const int32_t lastWrite = ring->LastWriteCount.load();

    ASSERT_EQ(BIGBUF_WriteSamples(ring, BIGBUF_PART_FIRST, i, 4, &ci), 1);
    T_BigBufStatus status = Status(ring);
    EXPECT_EQ(status.WriteCounter, 0u);
    EXPECT_EQ(status.NewestUnixTime, 0.0L);
    EXPECT_EQ(ring->LastWriteCount.load(), lastWrite);

    // The second half completes the block: 4 points become 8 values, and the newest time is the
    // end of the block, 4 / 48000 s after its start.
    ASSERT_EQ(BIGBUF_WriteSamples(ring, BIGBUF_PART_SECOND, q, 4, &ci), 1);
    status = Status(ring);
    EXPECT_EQ(status.WriteCounter, 8u);
    EXPECT_EQ(ring->LastWriteCount.load(), 8);
    EXPECT_NEAR(static_cast<double>(status.NewestUnixTime - kStart), 4 / kRate, 1e-9);

    // The halves in the other order, then interleaved pairs from one source.
    T_ChunkInfo next = BlockInfo(kRate, 4, 4, kStart);
    ASSERT_EQ(BIGBUF_WriteSamples(ring, BIGBUF_PART_SECOND, q, 4, &next), 1);
    ASSERT_EQ(BIGBUF_WriteSamples(ring, BIGBUF_PART_FIRST, i, 4, &next), 1);
    const float pairs[4] = {5, -5, 6, -6};
    T_ChunkInfo last = BlockInfo(kRate, 2, 8, kStart);
    // The count argument is in floats, 4, while the chunk info counts 2 points.
    ASSERT_EQ(BIGBUF_WriteSamples(ring, BIGBUF_PART_INTERLEAVED, pairs, 4, &last), 1);

    std::vector<float> out(20);
    uint64_t index = 0;
    ASSERT_EQ(BIGBUF_ReadSamples(ring, 0, 20, &index, nullptr, out.data()), 20);
    EXPECT_EQ(out, (std::vector<float>{1, -1, 2, -2, 3, -3, 4, -4, 1, -1,
                                       2, -2, 3, -3, 4, -4, 5, -5, 6, -6}));
}

TEST_F(SampleRing, ToneAtTheOscillatorFrequencyLandsAtZeroHertz)
{
    // A real tone of amplitude 1 is two half-amplitude parts at +6000 and -6000 Hz. Mixing moves
    // them to 0 and -12000 Hz, and the second would fold onto 0 at the 6000 Hz output rate, so the
    // decimation filters have to remove it before the magnitude can be steady.
    T_BigBuf*& ring = Configure(8, 6000.0, BIGBUF_TYPE_MIXED, 8192);
    std::vector<float> tone(4800);
    ToneGenerator gen({{6000.0 / kRate, 1.0}});
    for (int b = 0; b < 10; ++b) {
        gen.Fill(tone.data(), 4800);
        T_ChunkInfo ci = BlockInfo(kRate, 4800, b * 4800, kStart);
        ci.RadioFrequency = 7.0e6;
        ASSERT_EQ(BIGBUF_WriteSamples(ring, 0, tone.data(), 4800, &ci), 1);
    }
    // 48000 inputs at ratio 8 make 6000 complex points, stored as 12000 values.
    ASSERT_EQ(Status(ring).WriteCounter, 2u * 6000u);
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    // Skips the first 1000 points, where the filters are still settling.
    const auto z = ReadComplex(ring, 2000, 2000, &ci);
    for (const auto& v : z) ASSERT_NEAR(std::abs(v), 0.517, 0.01);
    // Equal phase at both ends of a third of a second shows that no slow rotation is left.
    EXPECT_NEAR(std::arg(z.front()), std::arg(z.back()), 1e-3);
    EXPECT_DOUBLE_EQ(ci.PrecSamplingRate, 6000.0);
    // Zero hertz in the output stands for the oscillator's frequency, so that is added to the
    // radio frequency.
    EXPECT_DOUBLE_EQ(ci.RadioFrequency, 7.0e6 + 6000.0);
    EXPECT_EQ(ci.ChannelsPerSample, 2);
    EXPECT_EQ(ci.NrOfSamplePoints, 2000);
    // Value index 2000 is point 1000, hence 1000 / 6000 s. The time stamp makes no allowance for
    // filter delay.
    EXPECT_NEAR(SecondsAfterStart(ci), 1000 / 6000.0, 1e-9);
}

TEST_F(SampleRing, PositiveOscillatorFrequencyShiftsIqDown)
{
    // The shift is by minus the oscillator frequency for either sign. For -6000 the input tone is
    // at -5000 Hz and must land at +1000; an oscillator that ignored the sign would put it
    // elsewhere.
    for (double nco : {6000.0, -6000.0}) {
        T_BigBuf*& ring = Configure(4, nco, BIGBUF_TYPE_IQ, 8192);
        std::vector<float> pairs(2 * 4800);
        const double g = nco + 1000.0;  // a complex tone 1 kHz above the oscillator
        for (int k = 0; k < 4800; ++k) {
            pairs[2 * k] = static_cast<float>(std::cos(2.0 * ring_test::kPi * g * k / kRate));
            pairs[2 * k + 1] = static_cast<float>(std::sin(2.0 * ring_test::kPi * g * k / kRate));
        }
        T_ChunkInfo ci = BlockInfo(kRate, 4800);
        ASSERT_EQ(BIGBUF_WriteSamples(ring, BIGBUF_PART_INTERLEAVED, pairs.data(), 9600, &ci), 1);
        const auto z = ReadComplex(ring, 200, 1000);
        EXPECT_NEAR(ring_test::MeanFrequency(z) * 12000.0, 1000.0, 0.5) << nco;
    }
}

TEST_F(SampleRing, RatioSixTurns600PointsInto100)
{
    T_BigBuf*& ring = Configure(6, 0.0, BIGBUF_TYPE_MIXED, 8192);
    std::vector<float> values(600, 1.0f);
    T_ChunkInfo ci = BlockInfo(kRate, 600);
    ASSERT_EQ(BIGBUF_WriteSamples(ring, 0, values.data(), 600, &ci), 1);
    // 100 complex points count as 200 values, all available after the first block.
    EXPECT_EQ(Status(ring).WriteCounter, 200u);
    EXPECT_EQ(ring->LastWriteCount.load(), 200);
}

// The sweep moves the oscillator once per block, also when the block came as two halves; within
// a block the frequency moves the sweep's way for a negative oscillator frequency too.
TEST_F(SampleRing, SweepAdvancesOncePerBlock)
{
    struct Case {
        int type;
        double nco;
        double lastBlockHz;  // mean frequency of the constant input over 0.9 .. 1.0 s
    };
    // Blocks of 0.1 s at 100 Hz/s add 10 Hz each. In the tenth block an oscillator at 1000 runs
    // from 1090 to 1100, mean 1095, and a constant input mixed down turns at -1095. From -1000 it
    // runs from -910 to -900, hence +905.
    const Case cases[] = {
        {BIGBUF_TYPE_MIXED, 1000.0, -1095.0},
        {BIGBUF_TYPE_IQ, 1000.0, -1095.0},
        {BIGBUF_TYPE_MIXED, -1000.0, 905.0},
        {BIGBUF_TYPE_IQ, -1000.0, 905.0},
    };
    for (const Case& c : cases) {
        const int type = c.type;
        T_BigBuf*& ring = Configure(1, c.nco, type, 65536, 100.0);
        std::vector<float> ones(4800, 1.0f);
        std::vector<float> zeros(4800, 0.0f);
        for (int b = 0; b < 10; ++b) {
            T_ChunkInfo ci = BlockInfo(kRate, 4800, b * 4800);
            ASSERT_EQ(BIGBUF_WriteSamples(ring, BIGBUF_PART_FIRST, ones.data(), 4800, &ci), 1);
            if (type == BIGBUF_TYPE_IQ) {
                ASSERT_EQ(BIGBUF_WriteSamples(ring, BIGBUF_PART_SECOND, zeros.data(), 4800, &ci),
                          1);
            }
        }
        // Ten blocks of 10 Hz. A sweep that advanced for each half of an I/Q block would show 200
        // here.
        EXPECT_NEAR(ring->SweepOffset, 100.0, 1e-9) << type;  // one second at 100 Hz/s
        // Over the last block the constant input turns at -(nco + 100 t) Hz.
        const auto z = ReadComplex(ring, 2 * 9 * 4800, 4800);
        // The 0.5 Hz tolerance demands a ramp inside the block: a frequency held for the whole
        // block would average 1090 or 1100 instead of 1095.
        EXPECT_NEAR(ring_test::MeanFrequency(z) * kRate, c.lastBlockHz, 0.5) << type << " " << c.nco;
    }
}

// A locked oscillator stands where a continuous one of its frequency stands at the block's time
// of day, for a negative frequency as for a positive one.
TEST_F(SampleRing, LockedPhaseFollowsTheTimeOfDay)
{
    for (double nco : {1000.0, -1000.0, 437.5}) {
        T_BigBuf*& ring = Configure(1, nco, BIGBUF_TYPE_MIXED, 8192);
        std::vector<float> ones(16, 1.0f);
        // For 1000 Hz the whole seconds add only whole cycles, so 0.1234 s leaves a phase of 0.4
        // cycles. The one step of 1000 / 48000 brings it to about 0.4208.
        const long double t = 1.7e9L + 0.1234L;
        T_ChunkInfo ci = BlockInfo(kRate, 16, 0, t);
        ci.InfoFlags |= CHUNK_INFO_PHASES_LOCKED;
        ASSERT_EQ(BIGBUF_WriteSamples(ring, 0, ones.data(), 16, &ci), 1);
        const auto z = ReadComplex(ring, 0, 1);
        // The phase at the block start, plus the one step taken before the first sample.
        const double cycles =
            std::fmod(static_cast<double>(std::fmod(t, 86400.0L) * static_cast<long double>(nco)), 1.0) +
            nco / kRate;
        // The angle is negative because mixing down multiplies by the conjugate oscillator. With
        // an input of 1 and no decimation, the first output is the oscillator itself.
        const std::complex<double> expected = std::polar(1.0, -2.0 * ring_test::kPi * cycles);
        EXPECT_NEAR(std::abs(z[0] - expected), 0.0, 1e-3) << nco;
    }
}

TEST_F(SampleRing, StatusAndTimeToIndex)
{
    T_BigBuf*& ring = Configure(2, 0.0, BIGBUF_TYPE_REAL, 8192);
    WriteRamp(ring, 40000, 4000);  // 20000 values at 24000 S/s
    const T_BigBufStatus s = Status(ring);
    EXPECT_EQ(s.WriteCounter, 20000u);
    EXPECT_EQ(s.OldestIndex, 20000u - 8192u);
    EXPECT_EQ(s.Channels, 1);
    EXPECT_EQ(s.SampleType, 0);
    EXPECT_DOUBLE_EQ(s.OutputSampleRate, 24000.0);
    EXPECT_EQ(s.CapacityPoints, 8192u);
    EXPECT_EQ(s.FilledPoints, 8192);
    // The newest time is the end of the last input block, one step past the last stored value,
    // which is why it pairs with WriteCounter in the conversions below.
    EXPECT_NEAR(static_cast<double>(s.NewestUnixTime - kStart), 40000 / kRate, 1e-9);
    EXPECT_NEAR(static_cast<double>(s.NewestUnixTime - s.OldestUnixTime), 8192 / 24000.0, 1e-9);
    EXPECT_NEAR(s.NewestRelativeTime - s.OldestRelativeTime, 8192 / 24000.0, 1e-9);

    // Times outside the stored stretch are clamped to its two ends. Inside it, the distance from
    // the newest time is converted at the output rate: 0.1 s back is 2400 values, index 17600.
    EXPECT_EQ(BIGBUF_TimeToSampleIndex(&s, s.NewestUnixTime + 5.0L), s.WriteCounter);
    EXPECT_EQ(BIGBUF_TimeToSampleIndex(&s, s.OldestUnixTime - 5.0L), s.OldestIndex);
    EXPECT_EQ(BIGBUF_TimeToSampleIndex(&s, s.NewestUnixTime - 0.1L), 20000u - 2400u);
    EXPECT_EQ(BIGBUF_TimeToSampleIndex(&s, 0.0L), s.OldestIndex);
}

TEST_F(SampleRing, EnsureCapacityGrowsOnlyWhenNeeded)
{
    T_BigBuf*& ring = Configure(1, 0.0, BIGBUF_TYPE_IQ, 8192);
    const float* data = ring->Data;
    // 8000 points need 16000 values and the ring holds 16384, so the data must stay where it is.
    EXPECT_EQ(BIGBUF_EnsureCapacity(ring, 8000), 1);
    EXPECT_EQ(ring->Data, data);
    // The ring is passed by value, so growth has to happen inside the same ring object; the
    // caller's pointer cannot be updated.
    EXPECT_EQ(BIGBUF_EnsureCapacity(ring, 10000), 1);
    EXPECT_EQ(ring->Length, 20000u);  // points doubled to values in a complex ring
    EXPECT_EQ(BIGBUF_IsValid(ring), 1);
    EXPECT_EQ(BIGBUF_EnsureCapacity(nullptr, 10), 0);
}

TEST_F(SampleRing, ResetChunkInfosStartsOver)
{
    T_BigBuf*& ring = Configure(1, 0.0, BIGBUF_TYPE_REAL, 8192);
    WriteRamp(ring, 500, 100);
    BIGBUF_ResetChunkInfos(ring);
    const T_BigBufStatus s = Status(ring);
    EXPECT_EQ(s.WriteCounter, 0u);
    EXPECT_EQ(s.NewestUnixTime, 0.0L);
    // Jumps ahead so that the new block differs from the old ones in value and time. Index 0 must
    // now give 1000 / 48000 s; a slot surviving the reset would give 0.
    m_Next = 1000;
    WriteRamp(ring, 100, 100);
    uint64_t index = 0;
    std::vector<float> out(10);
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ASSERT_EQ(BIGBUF_ReadSamples(ring, 0, 10, &index, &ci, out.data()), 10);
    EXPECT_EQ(out.front(), 1000.0f);
    EXPECT_NEAR(SecondsAfterStart(ci), 1000 / kRate, 1e-9);  // from the new slot, not an old one
}

TEST_F(SampleRing, SharedEntriesOfBigBuffersAreConfiguredAndDeleted)
{
    // This entry is shared by the whole program and not held in m_Rings, so TearDown does not
    // delete it. It has to be empty before the test and is emptied again at its end.
    std::atomic<T_BigBuf*>& entry = BigBuffers[8];
    ASSERT_EQ(entry.load(), nullptr);
    ASSERT_EQ(BIGBUF_Configure(&entry, 11, 12, kRate, 3, 0.0, 0.0, BIGBUF_TYPE_REAL, 1, 9000), 1);
    ASSERT_NE(entry.load(), nullptr);
    EXPECT_EQ(entry.load()->DecimationRatio, 3);
    BIGBUF_Delete(&entry);
    EXPECT_EQ(entry.load(), nullptr);
}

}  // namespace sample_ring_test
