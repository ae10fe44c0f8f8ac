// The FIFO between an ExtIO driver's thread and the sound thread: the shapes it accepts, the
// converting writers, all-or-nothing writes with one frame kept free, wrapping, and a writer
// thread against the reader and against re-opens.
#include "devices/aio_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace aio_buffer_test {

namespace {

// Frees the FIFO at the end of the scope, also when a failed ASSERT leaves the test early. Delete
// therefore also runs on FIFOs whose Init was refused or that the test has already deleted.
struct ScopedFifo {
    T_AIO_Buffer fifo;
    ~ScopedFifo() { AIOBUF_Delete(&fifo); }
};

TEST(AioBufferInit, AcceptsOnlyUsableShapes)
{
    struct Case {
        int frames;
        int channels;
        int result;
    };
    // The cases sit on both sides of each limit: at least 16 frames, 1 to 8 channels, and at most
    // 20000000 samples in total. 10000000 frames pass with two channels but not with three, which
    // would make 30000000.
    const Case cases[] = {
        {16, 1, 1},        {15, 1, 0},       {16, 0, 0},       {16, 9, 0},
        {16, 8, 1},        {20000000, 1, 1}, {20000001, 1, 0}, {10000000, 2, 1},
        {10000000, 3, 0},  {-5, 2, 0},
    };
    for (const Case& c : cases) {
        ScopedFifo s;
        EXPECT_EQ(AIOBUF_Init(&s.fifo, c.frames, c.channels), c.result) << c.frames << "x" << c.channels;
        EXPECT_EQ(AIOBUF_IsValid(&s.fifo), c.result == 1);
    }
    EXPECT_EQ(AIOBUF_Init(nullptr, 16, 2), 0);
}

TEST(AioBufferWrite, SixteenFramesHoldFifteenAndAFullWriteStoresNothing)
{
    ScopedFifo s;
    ASSERT_EQ(AIOBUF_Init(&s.fifo, 16, 2), 1);
    std::vector<int16_t> block(32, 1000);
    EXPECT_EQ(AIOBUF_GetFreeSpace(&s.fifo), 15);
    // One frame more than fits: the whole block is refused and the fill level stays 0, rather than
    // 15 of the 16 frames going in.
    EXPECT_EQ(AIOBUF_WriteInt16(&s.fifo, block.data(), 16, 2), 0);
    EXPECT_EQ(AIOBUF_GetFillLevel(&s.fifo), 0);
    EXPECT_EQ(AIOBUF_WriteInt16(&s.fifo, block.data(), 15, 2), 1);
    EXPECT_EQ(AIOBUF_GetFillLevel(&s.fifo), 15);
    EXPECT_EQ(AIOBUF_GetFreeSpace(&s.fifo), 0);
    EXPECT_EQ(AIOBUF_WriteInt16(&s.fifo, block.data(), 1, 2), 0);
    EXPECT_EQ(AIOBUF_GetFillLevel(&s.fifo), 15);
}

TEST(AioBufferWrite, ScalesEachFormatToFullScale)
{
    ScopedFifo s;
    ASSERT_EQ(AIOBUF_Init(&s.fifo, 64, 2), 1);
    // Each integer format is divided by its own full scale: 16384 / 2^15, 2^22 / 2^23 and 2^30 /
    // 2^31 all give 0.5, and the most negative value gives exactly -1.
    const int16_t i16[] = {16384, -32768};
    // Three bytes per sample with the lowest byte first, so the last byte carries the sign.
    const uint8_t i24[] = {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0};  // 2^22, -2^22
    const int32_t i32[] = {1 << 30, INT32_MIN};
    // Floats pass through unscaled and unclipped, which -3.5 shows.
    const float f32[] = {0.25f, -3.5f};
    ASSERT_EQ(AIOBUF_WriteInt16(&s.fifo, i16, 1, 2), 1);
    ASSERT_EQ(AIOBUF_WriteInt24(&s.fifo, i24, 1, 2), 1);
    ASSERT_EQ(AIOBUF_WriteInt32(&s.fifo, i32, 1, 2), 1);
    ASSERT_EQ(AIOBUF_WriteRaw32(&s.fifo, f32, 1, 2), 1);
    float out[8] = {};
    // The read asks for more than is stored and gets the four frames there are, which is also all
    // that out has room for.
    ASSERT_EQ(AIOBUF_Read(&s.fifo, out, 8, 2), 4);
    const float expected[8] = {0.5f, -1.0f, 0.5f, -0.5f, 0.5f, -1.0f, 0.25f, -3.5f};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

TEST(AioBufferWrite, TakesTheFifosChannelsOfEachSourceFrame)
{
    ScopedFifo s;
    ASSERT_EQ(AIOBUF_Init(&s.fifo, 16, 2), 1);
    const float source[] = {1, 2, 3, 4, 5, 6};  // two frames of three channels
    ASSERT_EQ(AIOBUF_WriteRaw32(&s.fifo, source, 2, 3), 1);
    // The -9 marks what a read leaves alone: destination channels beyond the FIFO's two are not
    // written, not even with zeros. Source samples 3 and 6 were dropped on writing.
    std::vector<float> out(8, -9.0f);  // two frames of four channels
    ASSERT_EQ(AIOBUF_Read(&s.fifo, out.data(), 2, 4), 2);
    EXPECT_EQ(out, (std::vector<float>{1, 2, -9, -9, 4, 5, -9, -9}));
    // One destination channel takes the first of each frame.
    ASSERT_EQ(AIOBUF_WriteRaw32(&s.fifo, source, 2, 3), 1);
    float mono[2] = {};
    // Five frames are asked for but two are stored, so a short read returns the smaller count.
    ASSERT_EQ(AIOBUF_Read(&s.fifo, mono, 5, 1), 2);
    EXPECT_EQ(mono[0], 1.0f);
    EXPECT_EQ(mono[1], 4.0f);
    EXPECT_EQ(AIOBUF_Read(&s.fifo, mono, 1, 0), 0);
}

// Frames keep their order and channels across the wrap, whether their layout matches the
// FIFO's (copied in runs) or not (frame by frame). Value of frame f, channel c: 10 * f + c.
TEST(AioBufferRead, KeepsOrderAcrossTheWrap)
{
    struct Shape {
        int fifo, source, destination;
    };
    for (const Shape shape : {Shape{1, 1, 1}, Shape{2, 2, 2}, Shape{2, 3, 2}, Shape{2, 2, 1}, Shape{3, 2, 4}}) {
        SCOPED_TRACE(testing::Message() << shape.fifo << " " << shape.source << " " << shape.destination);
        ScopedFifo s;
        ASSERT_EQ(AIOBUF_Init(&s.fifo, 16, shape.fifo), 1);
        // Only channels present in all three layouts carry a known value from end to end.
        const int checked = std::min({shape.fifo, shape.source, shape.destination});
        int written = 0;
        int expected = 0;
        for (int round = 0; round < 20; ++round) {
            // Blocks of 1 to 11 frames are each read back before the next is written, so the 15
            // usable frames never run out. The 20 rounds move 111 frames through 16 places, which
            // puts the wrap at varying points within a block.
            const int n = 1 + round % 11;
            std::vector<float> block(static_cast<size_t>(n * shape.source));
            for (int f = 0; f < n; ++f) {
                for (int c = 0; c < shape.source; ++c) block[static_cast<size_t>(f * shape.source + c)] = 10.0f * (written + f) + c;
            }
            written += n;
            ASSERT_EQ(AIOBUF_WriteRaw32(&s.fifo, block.data(), n, shape.source), 1);
            std::vector<float> out(static_cast<size_t>(n * shape.destination), -1.0f);
            ASSERT_EQ(AIOBUF_Read(&s.fifo, out.data(), n, shape.destination), n);
            for (int f = 0; f < n; ++f, ++expected) {
                for (int c = 0; c < checked; ++c) {
                    ASSERT_EQ(out[static_cast<size_t>(f * shape.destination + c)], 10.0f * expected + c);
                }
            }
        }
    }
}

TEST(AioBufferInit, SameShapeEmptiesAndAnotherShapeStartsAfresh)
{
    ScopedFifo s;
    ASSERT_EQ(AIOBUF_Init(&s.fifo, 32, 2), 1);
    const float source[] = {1, 2, 3, 4};
    ASSERT_EQ(AIOBUF_WriteRaw32(&s.fifo, source, 2, 2), 1);
    // Opening again with the same shape drops the two stored frames, so no old samples reach the
    // next reader.
    ASSERT_EQ(AIOBUF_Init(&s.fifo, 32, 2), 1);
    EXPECT_EQ(AIOBUF_GetFillLevel(&s.fifo), 0);
    ASSERT_EQ(AIOBUF_WriteRaw32(&s.fifo, source, 2, 2), 1);
    ASSERT_EQ(AIOBUF_Init(&s.fifo, 64, 1), 1);
    EXPECT_EQ(AIOBUF_GetFillLevel(&s.fifo), 0);
    EXPECT_EQ(AIOBUF_GetFreeSpace(&s.fifo), 63);
    AIOBUF_Delete(&s.fifo);
    EXPECT_FALSE(AIOBUF_IsValid(&s.fifo));
    // A deleted FIFO refuses writes and reads with 0 until it is initialised again.
    EXPECT_EQ(AIOBUF_WriteRaw32(&s.fifo, source, 1, 2), 0);
    float out[2];
    EXPECT_EQ(AIOBUF_Read(&s.fifo, out, 1, 2), 0);
}

// One writer thread and one reader: every frame arrives once, in order.
TEST(AioBufferThreads, ReaderSeesTheWritersSequenceUnbroken)
{
    ScopedFifo s;
    ASSERT_EQ(AIOBUF_Init(&s.fifo, 256, 2), 1);
    constexpr int kFrames = 200000;
    std::thread writer([&] {
        int32_t next = 0;
        // Writes of 37 frames and reads of 50 divide neither each other nor 256, so the wrap keeps
        // moving through the blocks.
        int32_t block[2 * 37];
        while (next < kFrames) {
            const int n = std::min(37, kFrames - next);
            for (int k = 0; k < n; ++k) {
                // The largest value, 199999 * 256, fits 32 bits. Divided by 2^31 it is 199999 /
                // 2^23, which a float holds exactly, so the reader can compare with ==.
                block[2 * k] = (next + k) * 256;
                block[2 * k + 1] = -(next + k) * 256;
            }
            // A refused write stored nothing, so next stays put and the same frames are built and
            // offered again.
            if (AIOBUF_WriteInt32(&s.fifo, block, n, 2) == 1) {
                next += n;
            } else {
                std::this_thread::yield();
            }
        }
    });
    int64_t expected = 0;
    float out[2 * 50];
    // Mismatches are gathered in a flag because a failing ASSERT would return while the writer is
    // still joinable, and destroying a joinable std::thread ends the program.
    bool ordered = true;
    while (expected < kFrames) {
        const int n = AIOBUF_Read(&s.fifo, out, 50, 2);
        for (int k = 0; k < n; ++k, ++expected) {
            const float want = static_cast<float>(static_cast<double>(expected * 256) / 2147483648.0);
            ordered = ordered && out[2 * k] == want && out[2 * k + 1] == -want;
        }
        if (n == 0) std::this_thread::yield();
    }
    writer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(AIOBUF_GetFillLevel(&s.fifo), 0);
}

// A writer that keeps writing while the FIFO is re-opened in other shapes and deleted never
// writes into freed or reset memory (the sanitizers watch).
TEST(AioBufferThreads, ReopenAndDeleteWaitForTheWriter)
{
    ScopedFifo s;
    ASSERT_EQ(AIOBUF_Init(&s.fifo, 1024, 2), 1);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> written{0};
    std::thread writer([&] {
        const int16_t block[2 * 64] = {};
        while (!stop.load()) {
            // Write returns 1 or 0, so the sum counts the blocks that were accepted.
            written.fetch_add(AIOBUF_WriteInt16(&s.fifo, block, 64, 2));
            float drop[2 * 64];
            // The writer empties the FIFO itself, since otherwise it would soon be full and writes
            // would stop.
            AIOBUF_Read(&s.fifo, drop, 64, 2);
        }
    });
    for (int round = 0; round < 200; ++round) {
        // Sizes go from 512 to 608 frames, or 1024 every third round, with one or two channels in
        // turn, so most rounds change the shape under the running writer.
        const int frames = round % 3 == 0 ? 1024 : 512 + 16 * (round % 7);
        ASSERT_EQ(AIOBUF_Init(&s.fifo, frames, 1 + round % 2), 1);
        if (round % 5 == 0) AIOBUF_Delete(&s.fifo);
        // Waits until another accepted block is counted, so the re-opened FIFO is in use before
        // the next round. After a Delete no write can succeed until the next Init, so those rounds
        // must not wait.
        const int64_t before = written.load();
        while (round % 5 != 0 && written.load() == before) std::this_thread::yield();
    }
    stop.store(true);
    writer.join();
    EXPECT_GT(written.load(), 0);
}

}  // namespace

}  // namespace aio_buffer_test
