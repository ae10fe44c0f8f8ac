// The audio-via-TCP ring: written by the sound thread a chunk at a time, read by the main
// thread for each raw TCP client. One short lock guards the ring's bytes and positions; the
// conversion itself runs outside it.
#include "media/server/audio_via_tcp_ring.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "config/audio_io_settings.h"
#include "dsp/chunk_info.h"
#include "media/stream_blocks.h"

namespace {

// Shared between the sound thread and the main thread, under g_lock.
std::mutex g_lock;
// Allocated when a known format is first set and kept from then on, so a null pointer means that
// no ring was ever needed.
std::unique_ptr<uint8_t[]> g_ring;
// Counts up without wrapping at the ring's end; only Put and Get reduce it to an offset.
// Differences between positions thus tell directly how far a reader is behind.
uint64_t g_writePosition = 0;  // absolute; the ring holds [g_writePosition - size, g_writePosition)
// (each block as its 4-byte length, then its bytes)
uint32_t g_generation = 0;     // the one asked for
// 0 means that nothing is written to the ring.
int g_format = 0;
uint32_t g_sampleType = VT_SAMPLE_INT16;
uint32_t g_writtenGeneration = 0;  // the one whose data ends at g_writePosition
// Position of the first block of the written generation; a reader made before that block existed
// starts here.
uint64_t g_generationStart = 0;

// The sound thread's converter: the block writer makes one block of every chunk.
struct T_Writer {
    // Compared with the generation asked for, to notice that the block state belongs to an older
    // format. The writer is used outside the lock, so only one thread may enter samples.
    uint32_t Generation = 0;
    T_StreamBlockState Blocks;
    std::vector<float> Interleaved;
    std::vector<uint8_t> Bytes;
};
T_Writer& Writer()
{
    static T_Writer writer;
    return writer;
}

// Bytes of the block header that a format leaves out: all 64 for bare samples, the 16-byte
// sync part for bare VT_BLOCKs.
int HeaderBytesLeftOut(int format)
{
    if (format == CFG_STREAM_FORMAT_UNCOMPRESSED) return STREAM_SYNC_HEADER_SIZE;
    if (format == CFG_STREAM_FORMAT_VT_BLOCKS) return static_cast<int>(sizeof(T_StreamSyncHeader));
    return 0;
}

// The caller holds the lock and keeps count within the ring's size. A block that crosses the end
// is split: with 10 bytes left and 64 to write, 10 go to the end and 54 to the start. When it
// fits, the second copy has length 0.
void Put(const uint8_t* bytes, size_t count)
{
    const uint32_t at = static_cast<uint32_t>(g_writePosition % AUDIO_VIA_TCP_RING_SIZE);
    const size_t first = std::min<size_t>(count, AUDIO_VIA_TCP_RING_SIZE - at);
    std::memcpy(g_ring.get() + at, bytes, first);
    std::memcpy(g_ring.get(), bytes + first, count - first);
    g_writePosition += count;
}

void Get(uint64_t position, uint8_t* bytes, size_t count)
{
    const uint32_t at = static_cast<uint32_t>(position % AUDIO_VIA_TCP_RING_SIZE);
    const size_t first = std::min<size_t>(count, AUDIO_VIA_TCP_RING_SIZE - at);
    std::memcpy(bytes, g_ring.get() + at, first);
    std::memcpy(bytes + first, g_ring.get(), count - first);
}

// The length in front lets readers step from block to block. It is for the ring only: ReadRing
// skips it, and clients never receive it.
void AppendBlock(const uint8_t* bytes, size_t count)
{
    const uint32_t length = static_cast<uint32_t>(count);
    Put(reinterpret_cast<const uint8_t*>(&length), sizeof length);
    Put(bytes, count);
}

uint32_t BlockLength(uint64_t position)
{
    uint32_t length = 0;
    Get(position, reinterpret_cast<uint8_t*>(&length), sizeof length);
    return length;
}

}  // namespace

// Bare samples are always 16-bit, whatever the settings say, and a size without a matching type
// falls back to 16-bit too: a float of size 2 gives INT16.
uint32_t AudioViaTCP_SampleTypeFor(int format, int dataTypeFlags, int sizeOfDataType)
{
    if (format == CFG_STREAM_FORMAT_UNCOMPRESSED) return VT_SAMPLE_INT16;
    if ((dataTypeFlags & CFG_STREAM_DATA_FLOAT) != 0) {
        if (sizeOfDataType == 4) return VT_SAMPLE_FLOAT32;
        if (sizeOfDataType == 8) return VT_SAMPLE_FLOAT64;
        return VT_SAMPLE_INT16;
    }
    switch (sizeOfDataType) {
        case 1: return VT_SAMPLE_INT8;
        case 4: return VT_SAMPLE_INT32;
        default: return VT_SAMPLE_INT16;
    }
}

uint32_t AudioViaTCP_SetRingFormat(int format, int dataTypeFlags, int sizeOfDataType)
{
    const bool known = format == CFG_STREAM_FORMAT_UNCOMPRESSED || format == CFG_STREAM_FORMAT_WITH_INFO_HEADERS ||
                       format == CFG_STREAM_FORMAT_VT_BLOCKS;
    std::lock_guard<std::mutex> hold(g_lock);
    if (known && g_ring == nullptr) g_ring = std::make_unique<uint8_t[]>(AUDIO_VIA_TCP_RING_SIZE);
    // Raised even when the format stays the same. Readers of the previous generation get nothing
    // more, and a chunk being converted at this moment is discarded.
    ++g_generation;
    g_format = known ? format : 0;
    g_sampleType = AudioViaTCP_SampleTypeFor(format, dataTypeFlags, sizeOfDataType);
    return g_generation;
}

// Copies the settings under the lock, converts the chunk without it, then locks again to store the
// block. Readers are therefore held up only by the copying. An unknown time is not checked; it
// goes into the block as given.
void AudioViaTCP_EnterSamples(double rate, double time, int channels, int n, const float* left, const float* right)
{
    if (n <= 0 || left == nullptr || rate <= 0.0) return;
    uint32_t generation = 0;
    int format = 0;
    uint32_t sampleType = 0;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        generation = g_generation;
        format = g_format;
        sampleType = g_sampleType;
    }
    if (format == 0) return;
    const int c = (channels >= 2 && right != nullptr) ? 2 : 1;
    T_Writer& w = Writer();
    if (w.Generation != generation) {
        // Reset only for a new generation; within one, the block state carries on from chunk to
        // chunk.
        VORBIS_ResetBlockState(&w.Blocks);
        w.Generation = generation;
    }
    w.Blocks.SampleType = sampleType;
    w.Blocks.NominalRate = rate;
    w.Blocks.BlockSize = n;  // one block per chunk
    w.Blocks.FramesLeft = 0;
    w.Interleaved.resize(static_cast<size_t>(n) * c);
    for (int i = 0; i < n; ++i) {
        w.Interleaved[static_cast<size_t>(i) * c] = left[i];
        if (c == 2) w.Interleaved[static_cast<size_t>(i) * 2 + 1] = right[i];
    }
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.PrecSamplingRate = rate;
    ci.NrOfSamplePoints = n;
    ci.ChannelsPerSample = c;
    ci.UnixTime = time;
    w.Bytes.clear();
    const auto collect = [](void* user, const uint8_t* bytes, int count) {
        auto* out = static_cast<std::vector<uint8_t>*>(user);
        out->insert(out->end(), bytes, bytes + count);
        return true;
    };
    VORBIS_WriteUncompressed(&w.Blocks, w.Interleaved.data(), &ci, c, collect, &w.Bytes);
    // Completes the chunk's block, so that Bytes holds it whole before it is stored.
    VORBIS_FlushUncompressed(&w.Blocks, collect, &w.Bytes);
    const size_t skip = static_cast<size_t>(HeaderBytesLeftOut(format));
    // Drops a block with nothing behind the omitted header, and one larger than a quarter of the
    // ring. The limit keeps Put within the ring's size and leaves room for several blocks before a
    // reader is overtaken.
    if (w.Bytes.size() <= skip || w.Bytes.size() - skip > AUDIO_VIA_TCP_RING_SIZE / 4) return;
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_generation != generation) return;  // the format changed while this chunk was converted
    if (g_writtenGeneration != generation) {
        g_writtenGeneration = generation;
        g_generationStart = g_writePosition;
    }
    AppendBlock(w.Bytes.data() + skip, w.Bytes.size() - skip);
}

// If the current generation has no block yet, the reader is returned not started, and ReadRing
// finds its position once the first block is there.
T_AudioViaTcpReader AudioViaTCP_NewReader()
{
    std::lock_guard<std::mutex> hold(g_lock);
    T_AudioViaTcpReader reader;
    reader.Generation = g_generation;
    if (g_writtenGeneration == g_generation) {
        reader.Started = true;
        reader.Position = g_writePosition;
    }
    return reader;
}

// Appends to out and does not clear it. A reader of an older generation gets 0 bytes, as does one
// with nothing new, so the return value alone does not tell them apart.
int AudioViaTCP_ReadRing(T_AudioViaTcpReader* reader, std::string* out, size_t room, uint64_t* behind)
{
    if (behind != nullptr) *behind = 0;
    std::lock_guard<std::mutex> hold(g_lock);
    if (reader == nullptr || out == nullptr || g_ring == nullptr || reader->Generation != g_generation) return 0;
    if (!reader->Started) {
        if (g_writtenGeneration != reader->Generation) return 0;
        reader->Started = true;
        // From the generation's first block, unless the ring no longer holds it.
        const bool held = g_writePosition - g_generationStart <= AUDIO_VIA_TCP_RING_SIZE;
        reader->Position = held ? g_generationStart : g_writePosition;
    }
    // More than a ring's size behind means that the reader's next block is at least partly
    // overwritten and its length can't be trusted. Exactly one ring's size behind is still
    // readable.
    if (g_writePosition - reader->Position > AUDIO_VIA_TCP_RING_SIZE) {
        if (behind != nullptr) *behind = g_writePosition - reader->Position;
        reader->Position = g_writePosition;
        return 0;
    }
    size_t appended = 0;
    while (reader->Position < g_writePosition) {
        const uint32_t length = BlockLength(reader->Position);
        // The first block is taken even if it exceeds the room; otherwise a large block would hold
        // the reader up for good. With a room of 65536 and blocks of 30000, two are taken and the
        // third, which would make 90000, waits.
        if (appended > 0 && appended + length > room) break;
        const size_t at = out->size();
        out->resize(at + length);
        Get(reader->Position + sizeof length, reinterpret_cast<uint8_t*>(out->data() + at), length);
        reader->Position += sizeof length + length;
        appended += length;
    }
    return static_cast<int>(appended);
}

int AudioViaTCP_BlocksWaiting(const T_AudioViaTcpReader& reader)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!reader.Started || reader.Generation != g_writtenGeneration || g_ring == nullptr) return 0;
    // Must be checked before the walk: in an overtaken region the bytes read as a length could be
    // audio, and the steps would go astray.
    if (g_writePosition - reader.Position > AUDIO_VIA_TCP_RING_SIZE) return 0;
    int waiting = 0;
    for (uint64_t p = reader.Position; p < g_writePosition; p += sizeof(uint32_t) + BlockLength(p)) ++waiting;
    return waiting;
}
