// Time-stamp queue, uncompressed and VT_BLOCK stream reading and writing, and the reader's
// defence against damaged headers from the wire.
#include "media/stream_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace stream_blocks_test {

namespace {

// A byte stream in memory. ReadFromSource takes from it at pos; AppendSent adds to its end, so
// what a writer sent can be handed to a Reader as it is.
struct Source {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

int ReadFromSource(void* user, uint8_t* destination, int count, int, bool)
{
    auto* src = static_cast<Source*>(user);
    // Gives what is left when more is asked for, and 0 once the stream is used up. pos grows only
    // by n and so cannot pass the size, which keeps the subtraction from wrapping.
    const size_t n = std::min<size_t>(static_cast<size_t>(count), src->bytes.size() - src->pos);
    std::memcpy(destination, src->bytes.data() + src->pos, n);
    src->pos += n;
    return static_cast<int>(n);
}

struct Messages {
    std::vector<std::string> lines;
    std::vector<int> kinds;
    // Counts the messages that contain the text, not its occurrences, so a message that repeats it
    // counts once.
    int Count(const std::string& part) const
    {
        int n = 0;
        for (const auto& l : lines) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

void Collect(void* user, int kind, const char* text, long)
{
    static_cast<Messages*>(user)->lines.push_back(text);
    static_cast<Messages*>(user)->kinds.push_back(kind);
}

// A block state wired to its own source and message list. The state keeps pointers to both
// members, so a Reader must stay where it was constructed.
struct Reader {
    std::unique_ptr<T_StreamBlockState> s = std::make_unique<T_StreamBlockState>();
    Source src;
    Messages msgs;
    Reader()
    {
        // The reset comes before the callbacks are set, so that it cannot wipe them.
        VORBIS_ResetBlockState(s.get());
        s->MessageFn = Collect;
        s->MessageUser = &msgs;
        s->ReadFn = ReadFromSource;
        s->ReadUser = &src;
    }
    std::vector<float> Read(int frames, int values)
    {
        // The filler -9 lies outside the range of real samples, so a value the reader counted but
        // did not write shows up in the comparisons. The result is then cut to the frames actually
        // delivered.
        std::vector<float> out(static_cast<size_t>(frames) * values, -9.0f);
        const int got = ReadAndDecodeNonCompressed(s.get(), frames, values, out.data(), nullptr);
        out.resize(static_cast<size_t>(got) * values);
        return out;
    }
};

// Appends the raw bytes of the value in the machine's own byte order, so it suits plain numbers
// and plain structs only.
template <typename T>
void Put(std::vector<uint8_t>* v, T value)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    v->insert(v->end(), p, p + sizeof(T));
}

VT_BLOCK MakeVt(uint32_t type, uint32_t chans, uint32_t rate, uint32_t frames, uint32_t secs = 1000,
                uint32_t valid = 1)
{
    // Starts from all zeros, so fields not set here, such as nsec, are 0. bsize and frames get the
    // same count; a test that wants them to differ changes the block afterwards.
    VT_BLOCK b{};
    b.magic = VT_BLOCK_MAGIC;
    b.flags = type;
    b.bsize = frames;
    b.chans = chans;
    b.sample_rate = rate;
    b.secs = secs;
    b.valid = valid;
    b.frames = frames;
    b.srcal = 1.0;
    return b;
}

// The four words take 16 bytes, so the VT_BLOCK begins 16 bytes behind the sync word. The length
// is written as given and not checked, which lets tests build damaged headers.
void PutSync(std::vector<uint8_t>* v, uint32_t length, const VT_BLOCK& b)
{
    Put<uint32_t>(v, STREAM_SYNC_WORD);
    Put<uint32_t>(v, length);
    Put<uint32_t>(v, 0);
    Put<uint32_t>(v, 1);
    Put(v, b);
}

// An uncompressed block of int16 frames counting 100, 200, ... per frame.
void PutInt16Block(std::vector<uint8_t>* v, int frames, int firstValue, uint32_t secs)
{
    PutSync(v, 64, MakeVt(VT_SAMPLE_INT16, 1, 8000, static_cast<uint32_t>(frames), secs));
    for (int i = 0; i < frames; ++i) Put<int16_t>(v, static_cast<int16_t>(firstValue + 100 * i));
}

T_ChunkInfo WriterChunk(double rate, int frames, long double time)
{
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.PrecSamplingRate = rate;
    ci.NrOfSamplePoints = frames;
    ci.ChannelsPerSample = 1;
    ci.UnixTime = time;
    return ci;
}

// A sink for the writer that accepts everything and never reports a failure.
bool AppendSent(void* user, const uint8_t* b, int n)
{
    auto* s = static_cast<Source*>(user);
    s->bytes.insert(s->bytes.end(), b, b + n);
    return true;
}

VT_OGG_BLK Stamp(uint64_t posn, double t, double cal = 1.0)
{
    VT_OGG_BLK r{};
    r.magic = VT_OGG_BLK_MAGIC;
    r.posn = posn;
    r.secs = static_cast<uint32_t>(std::floor(t));
    // The fraction is rounded, not cut: 1002.0001 has no exact double, and rounding still gives
    // 100000 ns.
    r.nsec = static_cast<uint32_t>(std::llround((t - std::floor(t)) * 1e9));
    r.srcal = cal;
    return r;
}

TEST(StreamBlocksTest, PlausibleStampsPassAndAShiftedOneIsReported)
{
    Reader r;
    r.s->NominalRate = 48000;
    const VT_OGG_BLK first = Stamp(0, 1000.0);
    tq_add(r.s.get(), &first);
    EXPECT_EQ(r.msgs.Count("not plausible"), 0);  // nothing before it to disagree with
    const VT_OGG_BLK good = Stamp(48000, 1001.0);
    tq_add(r.s.get(), &good);
    EXPECT_EQ(r.msgs.Count("not plausible"), 0);
    // At 48000 frames per second frame 96000 is due at 1002.0, so this stamp is 100 microseconds
    // late, and that is already enough for a report.
    const VT_OGG_BLK bad = Stamp(96000, 1002.0001);
    tq_add(r.s.get(), &bad);
    EXPECT_EQ(r.msgs.Count("tq_add: timestamps not plausible"), 1);
    EXPECT_EQ(r.s->QueueCount, 3);  // still queued
    EXPECT_EQ(r.s->StampCount, 3u);
}

TEST(StreamBlocksTest, TheHundredAndFirstStampDropsTheFirst)
{
    Reader r;
    r.s->NominalRate = 1000;
    for (int k = 0; k < 101; ++k) {
        const VT_OGG_BLK st = Stamp(static_cast<uint64_t>(k) * 1000, 50.0 + k);
        tq_add(r.s.get(), &st);
    }
    // The queue holds 100 stamps. The 101st pushes out the one at frame 0, so the oldest is now at
    // 1000 and the newest at 100 * 1000.
    EXPECT_EQ(r.s->QueueCount, 100);
    EXPECT_EQ(r.s->Queue[0].posn, 1000u);
    EXPECT_EQ(r.s->Queue[99].posn, 100000u);
    // A record with the wrong magic is ignored: the count of stamps stays at 101.
    const VT_OGG_BLK foreign = [] { VT_OGG_BLK x = Stamp(1, 1); x.magic = 1; return x; }();
    tq_add(r.s.get(), &foreign);
    EXPECT_EQ(r.s->StampCount, 101u);
}

TEST(StreamBlocksTest, LookupInterpolatesBetweenRunsOnOverAGapAndExtrapolatesFromTheNewest)
{
    Reader r;
    r.s->NominalRate = 1000;
    const VT_OGG_BLK a = Stamp(0, 100.0, 1.0);
    VT_OGG_BLK b = Stamp(1000, 101.0, 1.002);
    b.glat = 52.5;
    tq_add(r.s.get(), &a);
    tq_add(r.s.get(), &b);
    // A stream that lost 48 s (a receiver's dropout, a client that fell behind) goes on at
    // frame 2000.
    const VT_OGG_BLK c = Stamp(2000, 150.0, 1.004);
    long double t = 0;
    double cal = 0;
    // This and the -1 in updates are values the lookup is not expected to return, so the checks
    // show that it really wrote its results.
    uint32_t flags = 9;
    VT_OGG_BLK older{};
    int64_t updates = -1;
    // Frame 250 lies a quarter of the way from 0 to 1000, so the time is 100.25 and the factor 1.0
    // + 0.25 * 0.002 = 1.0005.
    ASSERT_EQ(VORBIS_LookupTimestamp(r.s.get(), 250, &t, &cal, &flags, &older, &updates), 1);
    EXPECT_NEAR(static_cast<double>(t), 100.25, 1e-9);
    EXPECT_NEAR(cal, 1.0005, 1e-12);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(older.posn, 0u);
    EXPECT_EQ(updates, 1);
    tq_add(r.s.get(), &c);
    // Before the gap: from the stamp before it, at its rate, not spread over the lost 48 s.
    ASSERT_EQ(VORBIS_LookupTimestamp(r.s.get(), 1500, &t, &cal, &flags, &older, &updates), 1);
    // The rate after this stamp is 1000 * 1.002 = 1002 frames per second, so 500 frames take about
    // 0.499 s. The factor is the stamp's own, not a mixture with the one behind the gap.
    EXPECT_NEAR(static_cast<double>(t), 101.0 + 500.0 / 1002.0, 1e-9);
    EXPECT_EQ(cal, 1.002);
    EXPECT_EQ(older.posn, 1000u);
    // The first frame behind the gap takes the stamp that begins there.
    ASSERT_EQ(VORBIS_LookupTimestamp(r.s.get(), 2000, &t, &cal, &flags, &older, &updates), 1);
    EXPECT_NEAR(static_cast<double>(t), 150.0, 1e-9);
    EXPECT_EQ(cal, 1.004);
    // Beyond the newest: from the newest record with its own calibration factor, after the gap
    // (from the oldest the time would be 103 s, before the newest stamp's own).
    ASSERT_EQ(VORBIS_LookupTimestamp(r.s.get(), 3004, &t, &cal, &flags, &older, &updates), 1);
    // 3004 is 1004 frames past the newest stamp, and at 1000 * 1.004 = 1004 frames per second that
    // is exactly one second after 150.
    EXPECT_NEAR(static_cast<double>(t), 151.0, 1e-9);
    EXPECT_EQ(cal, 1.004);
    EXPECT_EQ(older.posn, 2000u);
    EXPECT_EQ(updates, 0);
    // With no stamp queued the lookup has nothing to go by and returns 0.
    Reader empty;
    EXPECT_EQ(VORBIS_LookupTimestamp(empty.s.get(), 0, &t, &cal, &flags, &older, &updates), 0);
}

TEST(StreamBlocksTest, UncompressedStreamReadsFramesAndStampsEveryBlock)
{
    Reader r;
    PutInt16Block(&r.src.bytes, 4, 100, 2000);
    PutInt16Block(&r.src.bytes, 4, 1000, 2000);
    // Asking for 0 frames reads just the header, so channels and rate are known before a buffer
    // has to be sized.
    ASSERT_EQ(ReadAndDecodeNonCompressed(r.s.get(), 0, 1, nullptr, nullptr), 0);
    EXPECT_EQ(r.s->Channels, 1);
    EXPECT_EQ(r.s->NominalRate, 8000);
    // A valid VT_BLOCK behind the sync header makes the stream read as the VT_BLOCK kind.
    EXPECT_EQ(r.s->Kind, STREAM_KIND_VT_BLOCK);
    // Asks for two values per frame from a stream with one channel; the second value of each frame
    // must come back as 0.
    const std::vector<float> got = r.Read(8, 2);
    ASSERT_EQ(got.size(), 16u);
    const int expect[8] = {100, 200, 300, 400, 1000, 1100, 1200, 1300};
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(got[2 * i], expect[i] / 32768.0f) << i;
        EXPECT_EQ(got[2 * i + 1], 0.0f);
    }
    EXPECT_EQ(r.s->StampCount, 2u);
    // The second stamp stands at frame 4 because the first block held four frames.
    EXPECT_EQ(r.s->Queue[1].posn, 4u);
}

TEST(StreamBlocksTest, BareVtBlockStreamWithFramesZeroUsesTheBlockSize)
{
    Reader r;
    VT_BLOCK b = MakeVt(VT_SAMPLE_FLOAT32, 2, 1000, 3);
    // With frames at 0 the length has to come from bsize, which is 3. If it were taken as an empty
    // block, the samples would be read as the next header.
    b.frames = 0;
    for (int blk = 0; blk < 2; ++blk) {
        Put(&r.src.bytes, b);
        for (int i = 0; i < 3; ++i) {
            Put<float>(&r.src.bytes, 0.25f * i);
            Put<float>(&r.src.bytes, -0.5f);
        }
    }
    EXPECT_EQ(VORBIS_FindVtBlock(r.src.bytes.data(), static_cast<int>(r.src.bytes.size())), 0);
    const std::vector<float> got = r.Read(6, 2);
    ASSERT_EQ(got.size(), 12u);
    // Values are interleaved by channel: index 2 is frame 1 of the first channel, 0.25 * 1, and
    // index 9 is frame 4 of the second.
    EXPECT_FLOAT_EQ(got[2], 0.25f);
    EXPECT_FLOAT_EQ(got[9], -0.5f);
    EXPECT_EQ(r.s->Kind, STREAM_KIND_VT_BLOCK);
    EXPECT_EQ(r.s->StampCount, 2u);
}

TEST(StreamBlocksTest, FindersTestAlignedOffsetsOnly)
{
    std::vector<uint8_t> v(8, 0);
    PutSync(&v, 64, MakeVt(VT_SAMPLE_INT16, 1, 8000, 4));
    EXPECT_EQ(VORBIS_FindSyncHeader(v.data(), static_cast<int>(v.size())), 8);
    // Starting two bytes later puts the header at offset 6, which is not a multiple of 4, so it is
    // passed over.
    EXPECT_EQ(VORBIS_FindSyncHeader(v.data() + 2, static_cast<int>(v.size()) - 2), -1);
    // The sync header takes 16 bytes; with 15 of them in the buffer it must not be reported yet.
    EXPECT_EQ(VORBIS_FindSyncHeader(v.data(), 8 + 15), -1);
    EXPECT_EQ(VORBIS_FindVtBlock(v.data(), static_cast<int>(v.size())), 24);
    // At offset 0 a VT_BLOCK counts whatever its valid field; elsewhere only valid ones.
    std::vector<uint8_t> w;
    Put(&w, MakeVt(VT_SAMPLE_INT16, 1, 8000, 4, 0, 0));
    EXPECT_EQ(VORBIS_FindVtBlock(w.data(), static_cast<int>(w.size())), 0);
    // Four bytes in front keep the block aligned, so its valid field of 0 is the one reason left
    // for not finding it.
    std::vector<uint8_t> x(4, 0);
    Put(&x, MakeVt(VT_SAMPLE_INT16, 1, 8000, 4, 0, 0));
    EXPECT_EQ(VORBIS_FindVtBlock(x.data(), static_cast<int>(x.size())), -1);
}

// The three fields a case may damage; the rest of the header stays good, so a refusal can be
// traced to one value.
struct DamagedHeader {
    const char* name;
    uint32_t length;
    uint32_t chans;
    uint32_t rate;
};

// A damaged header is refused with one report, and the block behind it still reads.
TEST(StreamBlocksTest, DamagedHeadersAreRefusedAndTheNextHeaderIsFound)
{
    // A good length is 64. 60 is too short, 66 is no multiple of 4, and 4096 is more than the
    // whole source holds. 0x40000000 channels of two bytes each make 0x80000000 bytes per frame,
    // which overflows a signed 32-bit int.
    const DamagedHeader cases[] = {
        {"length 0", 0, 1, 8000},          {"length 60", 60, 1, 8000},
        {"length 66", 66, 1, 8000},        {"length beyond buffer", 0x7FFFFFF0u, 1, 8000},
        {"length past held", 4096, 1, 8000}, {"no channels", 64, 0, 8000},
        {"huge channels", 64, 0x40000000u, 8000}, {"rate 0", 64, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r;
        // The stream is a good block, a damaged header with four samples of 7, a second damaged
        // header without samples, and another good block. The 8 frames must be the four of each
        // good block, with none of the 7s between them.
        PutInt16Block(&r.src.bytes, 4, 100, 3000);
        PutSync(&r.src.bytes, c.length, MakeVt(VT_SAMPLE_INT16, c.chans, c.rate, 4));
        for (int i = 0; i < 4; ++i) Put<int16_t>(&r.src.bytes, 7);
        PutSync(&r.src.bytes, c.length, MakeVt(VT_SAMPLE_INT16, c.chans, c.rate, 4));
        PutInt16Block(&r.src.bytes, 4, 5000, 3000);
        const std::vector<float> got = r.Read(8, 1);
        ASSERT_EQ(got.size(), 8u);
        EXPECT_FLOAT_EQ(got[3], 400 / 32768.0f);
        EXPECT_FLOAT_EQ(got[4], 5000 / 32768.0f);
        EXPECT_FLOAT_EQ(got[7], 5300 / 32768.0f);
        // Two damaged headers in a row still give a single message, so a long run of damage does
        // not flood the log.
        EXPECT_EQ(r.msgs.Count("Damaged stream header"), 1);
        // The refused channel count and rate must not have replaced those of the good block.
        EXPECT_EQ(r.s->Channels, 1);
        EXPECT_EQ(r.s->NominalRate, 8000);
    }
}

TEST(StreamBlocksTest, DamagedFirstHeaderLeavesTheStreamWithoutFrames)
{
    Reader r;
    PutSync(&r.src.bytes, 64, MakeVt(VT_SAMPLE_INT16, 0, 8000, 4));
    for (int i = 0; i < 40; ++i) Put<int16_t>(&r.src.bytes, 7);
    EXPECT_EQ(ReadAndDecodeNonCompressed(r.s.get(), 0, 1, nullptr, nullptr), 0);
    EXPECT_FALSE(r.s->HeadersComplete);
    EXPECT_TRUE(r.Read(10, 1).empty());
    // The read position must not run past the bytes held, or the count of unread bytes would turn
    // negative.
    EXPECT_LE(r.s->Offset, r.s->Fill);
}

struct SampleCase {
    uint32_t type;
    float in;
    double expectRead;
    double tolerance;
};

// Written by our writer and read back by our reader: full scale survives every type, int16
// and int32 keep to their limits and int8 keeps its level.
TEST(StreamBlocksTest, WriterAndReaderAgreeOnEveryScale)
{
    // int8 is scaled by 127 and cut: 0.5 gives 63.5, stored as 63 and read back as 63/127. int16
    // and int32 clip evenly on both sides, so -1.5 becomes -32767 and not -32768. -0.75 is exact
    // in a float, which allows a tolerance of 0.
    const SampleCase cases[] = {
        {VT_SAMPLE_FLOAT64, 0.123456f, 0.123456, 1e-7}, {VT_SAMPLE_FLOAT32, -0.75f, -0.75, 0},
        {VT_SAMPLE_INT8, 0.5f, 63.0 / 127.0, 1e-7},      {VT_SAMPLE_INT8, 1.0f, 1.0, 1e-7},
        {VT_SAMPLE_INT16, 1.5f, 32767.0 / 32768.0, 1e-7}, {VT_SAMPLE_INT16, -1.5f, -32767.0 / 32768.0, 1e-7},
        {VT_SAMPLE_INT32, 1.0f, 2147483647.0 / 2147483648.0, 1e-7},
        {VT_SAMPLE_INT32, -1.0f, -2147483647.0 / 2147483648.0, 1e-7},
        {VT_SAMPLE_INT32, 0.5f, 0.5, 1e-7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(VORBIS_SampleTypeName(c.type)) + " " + std::to_string(c.in));
        auto w = std::make_unique<T_StreamBlockState>();
        VORBIS_ResetBlockState(w.get());
        w->SampleType = c.type;
        w->NominalRate = 8000;
        const T_ChunkInfo ci = WriterChunk(8000, 20, 1700000000.5L);
        std::vector<float> data(20, c.in);
        Source sent;
        ASSERT_EQ(VORBIS_WriteUncompressed(w.get(), data.data(), &ci, 2, AppendSent, &sent), 20);
        ASSERT_TRUE(VORBIS_FlushUncompressed(w.get(), AppendSent, &sent));
        // Checked after the flush, so that nothing is still held back in the writer. The size is
        // one header of 64 bytes and 20 frames of two channels; int16, for example, gives 64 + 80
        // = 144.
        ASSERT_EQ(sent.bytes.size(), 64u + 20u * 2u * VORBIS_SampleSize(c.type));
        if (c.type == VT_SAMPLE_INT32) {
            int32_t raw;
            std::memcpy(&raw, sent.bytes.data() + 64, 4);
            // Looks at the stored integer itself, since a float read back cannot tell 2147483647
            // from 2147483648. 0.5 is 2^30.
            EXPECT_EQ(raw, c.in >= 1.0f ? 2147483647 : (c.in <= -1.0f ? -2147483647 : 1073741824));
        }
        Reader r;
        // Copies into the existing member, so the pointer the state holds to its source stays
        // right.
        r.src = sent;
        const std::vector<float> got = r.Read(20, 2);
        ASSERT_EQ(got.size(), 40u);
        EXPECT_NEAR(got[0], c.expectRead, c.tolerance);
        EXPECT_EQ(got[1], 0.0f);  // the chunk had one channel, the stream two
        EXPECT_NEAR(static_cast<double>(r.s->ChunkInfo.UnixTime), 1700000000.5, 1e-6);
    }
}

TEST(StreamBlocksTest, WriterStartsANewBlockWithTheTimeOfItsFirstFrame)
{
    auto w = std::make_unique<T_StreamBlockState>();
    VORBIS_ResetBlockState(w.get());
    w->NominalRate = 1000;
    T_ChunkInfo ci = WriterChunk(1000, 100, 500.0L);
    std::vector<float> data(100, 0.1f);
    Source sent;
    VORBIS_WriteUncompressed(w.get(), data.data(), &ci, 1, AppendSent, &sent);
    // 100 frames at 1000 per second last 0.1 s, so this chunk follows the first without a gap and
    // still has to start a block of its own.
    ci.UnixTime = 500.1L;
    VORBIS_WriteUncompressed(w.get(), data.data(), &ci, 1, AppendSent, &sent);
    VORBIS_FlushUncompressed(w.get(), AppendSent, &sent);
    ASSERT_EQ(sent.bytes.size(), 2u * (64u + 200u));
    VT_BLOCK second;
    // The first block takes 64 + 200 = 264 bytes, and the second one's VT_BLOCK lies behind its 16
    // bytes of sync header.
    std::memcpy(&second, sent.bytes.data() + 264 + 16, sizeof second);
    EXPECT_EQ(second.bsize, 100u);
    EXPECT_EQ(second.secs, 500u);
    // The 0.1 s past second 500 is 100000000 ns; the margin of 1000 ns leaves room for rounding in
    // the conversion.
    EXPECT_NEAR(second.nsec, 100000000.0, 1000.0);
}

}  // namespace

}  // namespace stream_blocks_test
