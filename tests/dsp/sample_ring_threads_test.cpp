// The sample rings with a writer thread and a reader thread: values stay continuous and time
// stamps consistent while both run, and rings that are reconfigured, grown and deleted
// under running threads are never touched after they are freed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "dsp/sample_ring.h"
#include "ring_test_support.h"
#include "util/memory.h"

namespace sample_ring_threads_test {

using ring_test::BlockInfo;

namespace {

constexpr double kRate = 48000.0;
constexpr long double kStart = 1.7e9L;
constexpr int kValueModulus = 1 << 20;  // ramp values stay exact in a float

// The value written for input index i.
float RampValue(int64_t i)
{
    return static_cast<float>(i % kValueModulus);
}

}  // namespace

TEST(SampleRingThreads, ReaderSeesContinuousValuesAndConsistentTimes)
{
    std::atomic<T_BigBuf*> ring{nullptr};
    ASSERT_EQ(BIGBUF_Configure(&ring, 1, 0, kRate, 1, 0.0, 0.0, BIGBUF_TYPE_REAL, 1, 65536), 1);
    constexpr int64_t kTotal = 1500000;
    constexpr int kBlock = 480;
    std::atomic<int64_t> readerPosition{0};
    std::atomic<bool> writerDone{false};

    std::thread writer([&] {
        std::vector<float> block(kBlock);
        for (int64_t first = 0; first < kTotal; first += kBlock) {
            // Stay within half a ring of the reader, so no value is overwritten while it
            // may still be read: what is checked here is the hand-over, not an overrun.
            while (first - readerPosition.load() > 32768) std::this_thread::yield();
            for (int k = 0; k < kBlock; ++k) block[k] = RampValue(first + k);
            T_ChunkInfo ci = BlockInfo(kRate, kBlock, first, kStart);
            if (BIGBUF_WriteSamples(ring.load(), 0, block.data(), kBlock, &ci) != 1) break;
        }
        writerDone.store(true);
    });

    std::vector<float> out(4096);
    uint64_t index = 0;
    int64_t reads = 0;
    int64_t badValues = 0;
    int64_t badTimes = 0;
    int64_t tornStatus = 0;
    while (index < static_cast<uint64_t>(kTotal)) {
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        const uint64_t start = index;
        const bool writerWasDone = writerDone.load();
        const int got = BIGBUF_ReadSamples(ring.load(), 0, 1 + static_cast<int>(reads % 4096),
                                           &index, &ci, out.data());
        ASSERT_GE(got, 0);
        if (got == 0) {
            if (writerWasDone) break;  // everything written has been read
            ASSERT_EQ(index, start);   // caught up with the writer: nothing moved
            T_BigBufStatus status{};
            ASSERT_EQ(BIGBUF_GetStatus(ring.load(), &status), 1);
            // Counter and time come from one block: the newest time matches the counter.
            const long double expected =
                kStart + static_cast<long double>(status.WriteCounter) / kRate;
            if (status.WriteCounter > 0 &&
                std::fabs(static_cast<double>(status.NewestUnixTime - expected)) > 1e-7) {
                ++tornStatus;
            }
            std::this_thread::yield();
            continue;
        }
        ++reads;
        for (int k = 0; k < got; ++k) {
            if (out[k] != RampValue(static_cast<int64_t>(start) + k)) ++badValues;
        }
        const double dt =
            static_cast<double>(static_cast<long double>(ci.UnixTime) - kStart) - start / kRate;
        if (std::fabs(dt) > 1e-7 || ci.TotalSampleCounter != static_cast<int64_t>(start) ||
            ci.PrecSamplingRate != kRate) {
            ++badTimes;
        }
        readerPosition.store(static_cast<int64_t>(index));
    }
    writer.join();
    EXPECT_EQ(index, static_cast<uint64_t>(kTotal));
    EXPECT_GT(reads, 100);
    EXPECT_EQ(badValues, 0);
    EXPECT_EQ(badTimes, 0);
    EXPECT_EQ(tornStatus, 0);
    BIGBUF_Delete(&ring);
}

TEST(SampleRingThreads, PairedIqFromTwoTapsStaysPairedUnderARunningReader)
{
    std::atomic<T_BigBuf*> ring{nullptr};
    ASSERT_EQ(BIGBUF_Configure(&ring, 1, 2, kRate, 1, 0.0, 0.0, BIGBUF_TYPE_IQ, 1, 32768), 1);
    constexpr int64_t kPoints = 1600 * 256;
    constexpr int kBlock = 256;
    std::atomic<int64_t> readerPosition{0};
    std::atomic<bool> writerDone{false};
    std::thread writer([&] {
        std::vector<float> i(kBlock);
        std::vector<float> q(kBlock);
        for (int64_t first = 0; first < kPoints; first += kBlock) {
            while (2 * first - readerPosition.load() > 32768) std::this_thread::yield();
            for (int k = 0; k < kBlock; ++k) {
                i[k] = RampValue(first + k);
                q[k] = -RampValue(first + k);
            }
            T_ChunkInfo ci = BlockInfo(kRate, kBlock, first, kStart);
            if (BIGBUF_WriteSamples(ring.load(), BIGBUF_PART_FIRST, i.data(), kBlock, &ci) != 1 ||
                BIGBUF_WriteSamples(ring.load(), BIGBUF_PART_SECOND, q.data(), kBlock, &ci) != 1) {
                break;
            }
        }
        writerDone.store(true);
    });
    std::vector<float> out(2048);
    uint64_t index = 0;
    int64_t bad = 0;
    while (index < static_cast<uint64_t>(2 * kPoints)) {
        const uint64_t start = index;
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        const bool writerWasDone = writerDone.load();
        const int got = BIGBUF_ReadSamples(ring.load(), 0, 2048, &index, &ci, out.data());
        ASSERT_GE(got, 0);
        if (got == 0) {
            if (writerWasDone) break;  // everything written has been read
            std::this_thread::yield();
            continue;
        }
        for (int k = 0; k < got; k += 2) {
            const int64_t point = static_cast<int64_t>(start / 2) + k / 2;
            if (out[k] != RampValue(point) || out[k + 1] != -RampValue(point)) ++bad;
        }
        const double dt = static_cast<double>(static_cast<long double>(ci.UnixTime) - kStart) -
                          (start / 2) / kRate;
        if (std::fabs(dt) > 1e-7) ++bad;
        readerPosition.store(static_cast<int64_t>(index));
    }
    writer.join();
    EXPECT_EQ(index, static_cast<uint64_t>(2 * kPoints));
    EXPECT_EQ(bad, 0);
    BIGBUF_Delete(&ring);
}

// A writer and a reader hammer the shared entry while the main thread reconfigures, grows,
// resets and deletes the ring under them. Under AddressSanitizer any access to a freed ring
// or value array ends the test; afterwards no block of the rings is left allocated.
TEST(SampleRingThreads, ReconfigureAndDeleteWhileWriterAndReaderRun)
{
    std::atomic<T_BigBuf*>& entry = BigBuffers[7];
    ASSERT_EQ(entry.load(), nullptr);
    const int32_t blocksBefore = UTL_GetAllocatedBlockCount();
    std::atomic<bool> stop{false};
    std::atomic<int64_t> writes{0};
    std::atomic<int64_t> reads{0};

    std::thread writer([&] {
        std::vector<float> values(2 * 512, 0.5f);
        int64_t first = 0;
        while (!stop.load()) {
            T_BigBuf* ring = entry.load();  // may be deleted before it is used
            T_ChunkInfo ci = BlockInfo(kRate, 512, first, kStart);
            ci.GpsSequence = static_cast<int32_t>(first / 5000);
            int taken = BIGBUF_WriteSamples(ring, BIGBUF_PART_FIRST, values.data(), 512, &ci);
            taken += BIGBUF_WriteSamples(ring, BIGBUF_PART_SECOND, values.data(), 512, &ci);
            taken += BIGBUF_WriteSamples(ring, BIGBUF_PART_INTERLEAVED, values.data(), 1024, &ci);
            if (taken > 0) ++writes;
            first += 512;
        }
    });
    std::thread reader([&] {
        std::vector<float> out(8192);
        uint64_t index = 0;
        while (!stop.load()) {
            T_BigBuf* ring = entry.load();
            T_BigBufStatus status{};
            T_ChunkInfo ci;
            ChunkInfo_Init(&ci);
            BIGBUF_GetStatus(ring, &status);
            BIGBUF_IsValid(ring);
            BIGBUF_GetCapacity(ring);
            BIGBUF_GetFrequencyOffset(ring);
            if (BIGBUF_ReadSamples(ring, BIGBUF_READ_FROM_OLDEST, 8192, &index, &ci, out.data()) >
                0)
                ++reads;
        }
    });

    const int lengths[] = {8192, 20000, 9000, 40000, 8192};
    const int ratios[] = {1, 2, 6, 3};
    for (int round = 0; round < 400; ++round) {
        const int type = round % 3;
        ASSERT_EQ(BIGBUF_Configure(&entry, 1, 2, kRate, ratios[round % 4], 1000.0, 0.0, type, 1,
                                   lengths[round % 5]),
                  1);
        T_BigBuf* ring = entry.load();
        if (round % 7 == 3)
            BIGBUF_EnsureCapacity(ring, 30000 + 1000 * static_cast<uint32_t>(round % 5));
        if (round % 11 == 5) BIGBUF_ResetChunkInfos(ring);
        ring->Enabled.store(1);
        if (round % 4 == 1) BIGBUF_Delete(&entry);
        if (round % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Let both threads see a ring for a while before the end.
    // Until both threads got through once (at once on an idle machine, later on a busy one).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until && (writes.load() == 0 || reads.load() == 0)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    BIGBUF_Delete(&entry);
    stop.store(true);
    writer.join();
    reader.join();

    EXPECT_EQ(entry.load(), nullptr);
    EXPECT_GT(writes.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(UTL_GetAllocatedBlockCount(), blocksBefore);
    EXPECT_FALSE(BIGBUF_IsReallocating());
}

// The sound thread aligns two rings and copies one ring's oscillator into the other while the
// main thread reconfigures the first ring: neither step may touch a ring under reconfiguration
// (ThreadSanitizer reports a race otherwise), and aligned counters are the smaller one.
TEST(SampleRingThreads, AlignmentAndOscillatorCopyWhileTheMainThreadReconfigures)
{
    std::atomic<T_BigBuf*>& entry = BigBuffers[7];
    ASSERT_EQ(entry.load(), nullptr);
    ASSERT_EQ(BIGBUF_Configure(&entry, 1, 2, kRate, 1, 0.0, 0.0, BIGBUF_TYPE_REAL, 1, 8192), 1);
    T_BigBuf* partner = BIGBUF_Create(kRate, 1, 8192);
    ASSERT_NE(partner, nullptr);
    ASSERT_EQ(BIGBUF_Configure(&partner, 1, 2, kRate, 3, 0.0, 0.0, BIGBUF_TYPE_REAL, 1, 8192), 1);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> aligned{0};

    std::thread soundThread([&] {
        std::vector<float> values(256, 0.25f);
        int64_t first = 0;
        while (!stop.load()) {
            T_BigBuf* ring = entry.load();
            const T_ChunkInfo ci = BlockInfo(kRate, 256, first, kStart);
            BIGBUF_WriteSamples(ring, BIGBUF_PART_FIRST, values.data(), 256, &ci);
            if (first % 1024 == 0)
                BIGBUF_WriteSamples(partner, BIGBUF_PART_FIRST, values.data(), 256, &ci);
            if (BIGBUF_AlignWriteCounters(ring, partner) == 1) ++aligned;
            BIGBUF_CopyOscillator(ring, partner, (first / 256) % 2 == 0);
            first += 256;
        }
    });
    const int ratios[] = {1, 2, 6, 3};
    for (int round = 0; round < 300; ++round) {
        ASSERT_EQ(BIGBUF_Configure(&entry, 1, 2, kRate, ratios[round % 4], 100.0 * round, 0.0,
                                   BIGBUF_TYPE_MIXED, 1, 8192),
                  1);
        entry.load()->Enabled.store(1);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until && aligned.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop.store(true);
    soundThread.join();
    EXPECT_GT(aligned.load(), 0);

    // With both threads done: the larger counter comes down to the smaller one.
    T_BigBuf* ring = entry.load();
    std::vector<float> values(512, 0.5f);
    const T_ChunkInfo ci = BlockInfo(kRate, 512, 0, kStart);
    ASSERT_EQ(BIGBUF_WriteSamples(ring, BIGBUF_PART_FIRST, values.data(), 512, &ci), 1);
    T_BigBufStatus a{};
    T_BigBufStatus b{};
    ASSERT_EQ(BIGBUF_GetStatus(ring, &a), 1);
    ASSERT_EQ(BIGBUF_GetStatus(partner, &b), 1);
    ASSERT_NE(a.WriteCounter, b.WriteCounter);
    const uint64_t smaller = std::min(a.WriteCounter, b.WriteCounter);
    EXPECT_EQ(BIGBUF_AlignWriteCounters(ring, partner), 1);
    ASSERT_EQ(BIGBUF_GetStatus(ring, &a), 1);
    ASSERT_EQ(BIGBUF_GetStatus(partner, &b), 1);
    EXPECT_EQ(a.WriteCounter, smaller);
    EXPECT_EQ(b.WriteCounter, smaller);
    EXPECT_EQ(BIGBUF_CopyOscillator(ring, partner, true), 1);
    EXPECT_EQ(BIGBUF_GetFrequencyOffset(partner), BIGBUF_GetFrequencyOffset(ring));

    BIGBUF_Delete(&partner);
    BIGBUF_Delete(&entry);
}

}  // namespace sample_ring_threads_test
