// The decimating buffer as a FIFO between a writer thread and a reader thread: continuity,
// consistent time stamps, and re-initialisation or freeing while both run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "dsp/decimating_buffer.h"
#include "ring_test_support.h"

namespace decimating_buffer_threads_test {

using ring_test::BlockInfo;

namespace {

// Runs a writer thread against a reader on one shared buffer. In the first test the writer sends a
// ramp whose value and time both follow from the sample index, so the reader can recompute what it
// should get, and an atomic read position flows back to hold the writer at a bounded distance. The
// second test ignores sample contents and keeps re-initialising the buffer while both threads call
// into it.
constexpr double kRate = 8000.0;
constexpr long double kStart = 1.7e9L;
// A float holds integers exactly up to 2^24, so values below 2^20 compare without rounding. The
// 600000 samples sent stay below the modulus, so each has its own value.
constexpr int kValueModulus = 1 << 20;

float RampValue(int64_t i)
{
    return static_cast<float>(i % kValueModulus);
}

}  // namespace

TEST(DecimatingBufferThreads, ReaderSeesContinuousValuesAndConsistentTimes)
{
    CSoundDecimatingBuffer buffer;
    ASSERT_EQ(buffer.Init(16384, kRate, 1, 0.0, DEC_TYPE_REAL, 1), 1);
    constexpr int64_t kTotal = 600000;
    constexpr int kBlock = 333;
    std::atomic<int64_t> readerPosition{0};
    std::atomic<bool> writerDone{false};
    std::thread writer([&] {
        std::vector<float> block(kBlock);
        // A block goes out only when at most 8192 samples are unread, so no more than 8192 + 333 =
        // 8525 are pending, well under the 16384 passed to Init.
        for (int64_t first = 0; first < kTotal; first += kBlock) {
            while (first - readerPosition.load() > 8192) std::this_thread::yield();
            const int n = static_cast<int>(std::min<int64_t>(kBlock, kTotal - first));
            for (int k = 0; k < n; ++k) block[k] = RampValue(first + k);
            T_ChunkInfo ci = BlockInfo(kRate, n, first, kStart);
            if (buffer.EnterSamples(block.data(), nullptr, DEC_TYPE_REAL, &ci) != 1) break;
        }
        // Reached after a failed write too, so the reader still leaves its loop and the final
        // index check reports the shortfall.
        writerDone.store(true);
    });

    std::vector<float> out(2000);
    uint64_t index = 0;
    int64_t badValues = 0;
    int64_t badTimes = 0;
    int64_t reads = 0;
    while (index < static_cast<uint64_t>(kTotal)) {
        const uint64_t start = index;
        // Taken before the read: if it were taken after an empty one, the writer could add its
        // last block in between and the loop would stop with samples left.
        const bool writerWasDone = writerDone.load();
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        const int got = buffer.ReadSamples(1 + static_cast<int>(reads % 2000), &index, out.data(),
                                           nullptr, &ci);
        ASSERT_GE(got, 0);
        // The time of a point comes from one consistent (counter, time) pair.
        if (buffer.GetTotalSampleCount() > 0) {
            const long double t = buffer.GetSampleTime(start);
            // The tolerance is under a hundredth of the 125 microsecond sample period, so a time
            // off by a single sample counts as bad.
            if (std::fabs(static_cast<double>(t - kStart) - start / kRate) > 1e-6) ++badTimes;
        }
        if (got == 0) {
            if (writerWasDone) break;
            std::this_thread::yield();
            continue;
        }
        ++reads;
        for (int k = 0; k < got; ++k) {
            if (out[k] != RampValue(static_cast<int64_t>(start) + k)) ++badValues;
        }
        if (std::fabs(static_cast<double>(static_cast<long double>(ci.UnixTime) - kStart) -
                      start / kRate) > 1e-6 ||
            std::fabs(ci.PrecSamplingRate - kRate) >
                1e-6) {  // blended from two records: not bit-exact
            ++badTimes;
        }
        readerPosition.store(static_cast<int64_t>(index));
    }
    writer.join();
    EXPECT_EQ(index, static_cast<uint64_t>(kTotal));
    EXPECT_GT(reads, 100);
    EXPECT_EQ(badValues, 0);
    EXPECT_EQ(badTimes, 0);
}

// Init and FreeBuffer wait for the calls inside: under AddressSanitizer a FIFO freed under a
// running writer or reader ends the test.
TEST(DecimatingBufferThreads, InitAndFreeWhileWriterAndReaderRun)
{
    CSoundDecimatingBuffer buffer;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> entered{0};
    std::atomic<int64_t> read{0};
    std::thread writer([&] {
        std::vector<float> block(2 * 480, 0.25f);
        int64_t first = 0;
        while (!stop.load()) {
            T_ChunkInfo ci = BlockInfo(kRate, 480, first, kStart);
            // The main thread cycles the buffer's type through 0 to 3, so the block is offered as
            // each of them.
            for (int type = 0; type < 4; ++type) {
                if (buffer.EnterSamples(block.data(), nullptr, type, &ci) == 1) ++entered;
            }
            first += 480;
        }
    });
    std::thread reader([&] {
        std::vector<float> out(4 * 4096);
        uint64_t index = 0;
        while (!stop.load()) {
            T_ChunkInfo ci;
            ChunkInfo_Init(&ci);
            if (buffer.ReadSamples(4096, &index, out.data(), nullptr, &ci) > 0) ++read;
            buffer.GetSampleTime(index);
            buffer.GetFreeSpace(index);
            buffer.GetSecondsAvailable(index);
        }
    });
    for (int round = 0; round < 300; ++round) {
        const int channels = 1 + round % 2;
        // The arguments repeat every 60 rounds, so 300 rounds run the whole pattern five times.
        ASSERT_EQ(buffer.Init(1000 + 997 * (round % 5), kRate, 1 + round % 6,
                              round % 3 == 0 ? 0.0 : 500.0, round % 4, channels),
                  1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        // 299 % 9 is 2, so the last round does not free and the wait below has an initialised
        // buffer to work with.
        if (round % 9 == 4) buffer.FreeBuffer();
    }
    // Until both threads got through once (at once on an idle machine, later on a busy one).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until && (entered.load() == 0 || read.load() == 0)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Comes before stop is set, so this call also meets threads that are still running.
    buffer.FreeBuffer();
    stop.store(true);
    writer.join();
    reader.join();
    EXPECT_GT(entered.load(), 0);
    EXPECT_GT(read.load(), 0);
    EXPECT_EQ(buffer.Fifo, nullptr);
}

}  // namespace decimating_buffer_threads_test
