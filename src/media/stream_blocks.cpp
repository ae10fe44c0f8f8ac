// Time stamps and block formats of audio streams: the time-stamp queue, the reader of
// uncompressed and VT_BLOCK streams with its header checks, and the uncompressed block writer.
#include "media/stream_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dsp/audio_error_codes.h"
#include "platform/clock.h"
#include "util/date_time.h"

namespace {

// Copying four bytes lets the word be read at any address, which a pointer cast would not allow on
// misaligned data. The value comes out in the byte order of the host.
uint32_t GetU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Puts the clock time in front of the formatted text and hands the line to the message callback;
// without a callback nothing happens. Text beyond the 256-byte buffer is cut. The buffer lives on
// the stack, so a callback that keeps the line must copy it.
void Report(T_StreamBlockState* s, int kind, const char* format, ...)
{
    if (s->MessageFn == nullptr) return;
    char line[256];
    UTL_FormatDateTime("hh:mm:ss.s ", PLAT_GetRealtimeSeconds(), line, sizeof line);
    const size_t used = std::strlen(line);
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + used, sizeof line - used, format, args);
    va_end(args);
    s->MessageFn(s->MessageUser, kind, line, 0);
}

// Monotonic milliseconds, meant only for differences: the read time limit and the waiting times
// must not change when the wall clock is set.
int64_t NowMs()
{
    return PLAT_GetMonotonicNanoseconds() / 1000000;
}

// Reports the first refused header of an open; the reader then searches the next one.
void RefuseHeader(T_StreamBlockState* s, const char* why)
{
    if (!s->BadHeaderReported) {
        s->BadHeaderReported = true;
        Report(s, 1, "Damaged stream header at byte index %llu (%s), searching the next",
               static_cast<unsigned long long>(s->ByteIndex), why);
    }
    // Set on every refusal, also on those no longer reported. While it is set the read loop
    // applies no header and decodes no frame, until SkipToNextHeader finds a new place to start.
    s->SearchingHeader = true;
}

// Refuses header fields that would break the reader: a frame size of 0 or beyond the buffer,
// no channels, no rate. Reports the first refusal of an open.
bool VtBlockIsSane(T_StreamBlockState* s, const VT_BLOCK* h)
{
    // An unknown sample type still counts one byte a sample, so its channel count is bounded.
    const uint64_t frameBytes = static_cast<uint64_t>(h->chans) *
                                static_cast<uint64_t>(std::max(1, VORBIS_SampleSize(h->flags)));
    // The frame size is formed in 64 bits, so a huge channel count cannot wrap to a small product
    // and pass the check. The first failing test gives the reason.
    const char* why = nullptr;
    if (h->chans == 0) {
        why = "no channels";
    } else if (h->sample_rate == 0) {
        why = "sample rate 0";
    } else if (frameBytes > static_cast<uint64_t>(STREAM_RX_BUFFER_SIZE)) {
        why = "frame larger than the receive buffer";
    }
    if (why == nullptr) return true;
    RefuseHeader(s, why);
    return false;
}

// Consumes bytes: Offset counts within the buffer, ByteIndex within the whole stream. Moving the
// held bytes to the front of the buffer lowers Offset alone, so messages still name the stream
// position. Callers make sure the bytes are held.
void Advance(T_StreamBlockState* s, int bytes)
{
    s->Offset += bytes;
    s->ByteIndex += static_cast<uint64_t>(bytes);
}

// After a refused header: skips to the next header candidate among the bytes held, keeping
// the last few bytes when none is there (a header may be arriving in parts).
bool SkipToNextHeader(T_StreamBlockState* s)
{
    const int held = s->Fill - s->Offset;
    if (held < 4) return false;
    // Without stepping over this word the search would find the refused header again at the same
    // place and make no headway.
    const uint8_t* from = s->Buffer + s->Offset + 4;  // past the refused word
    const int length = held - 4;
    int found = VORBIS_FindSyncHeader(from, length);
    if (found < 0) {
        // A VT_BLOCK only counts here with its valid field set, never as "offset 0 as it is".
        for (int k = 0; k + 32 <= length; k += 4) {
            // Byte 28 holds the valid field, hence the 32 bytes demanded by the loop. The 16-bit
            // magic alone would match audio data too easily.
            if ((GetU32(from + k) & 0xFFFF) == VT_BLOCK_MAGIC && GetU32(from + k + 28) == 1) {
                found = k;
                break;
            }
        }
    }
    if (found >= 0) {
        // The search began four bytes after Offset, so those four are added to the result. Offset
        // then stands on the candidate, which still has to pass the header checks and may be
        // refused in turn.
        Advance(s, 4 + found);
        s->SearchingHeader = false;
        return true;
    }
    const int keep = std::min(held, STREAM_SYNC_HEADER_SIZE) & ~3;
    Advance(s, held - keep);
    // True only when bytes were dropped. The reader counts that as progress, and a false here lets
    // it stop instead of spinning on the same few bytes.
    return held > keep;
}

float ConvertSample(const uint8_t* p, uint32_t type)
{
    // Only bits 1 to 3 select the sample type; the other flag bits are ignored here, in
    // StoreSample and in VORBIS_SampleSize alike.
    switch (type & 0xE) {
        case VT_SAMPLE_FLOAT64: {
            double v;
            std::memcpy(&v, p, 8);
            return static_cast<float>(v);
        }
        case VT_SAMPLE_FLOAT32: {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
        case VT_SAMPLE_INT8:
            // The peer tools write int8 as x * 127: reading with the same scale keeps the level.
            return static_cast<float>(static_cast<int8_t>(*p)) / 127.0f;
        // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under +1.0.
        case VT_SAMPLE_INT16: {
            int16_t v;
            std::memcpy(&v, p, 2);
            return static_cast<float>(v) / 32768.0f;
        }
        case VT_SAMPLE_INT32: {
            int32_t v;
            std::memcpy(&v, p, 4);
            return static_cast<float>(static_cast<double>(v) / 2147483648.0);
        }
        // An unknown type reads as silence.
        default:
            return 0.0f;
    }
}

void StoreSample(uint8_t* p, uint32_t type, float x)
{
    switch (type & 0xE) {
        case VT_SAMPLE_FLOAT64: {
            const double v = x;
            std::memcpy(p, &v, 8);
            break;
        }
        case VT_SAMPLE_FLOAT32:
            std::memcpy(p, &x, 4);
            break;
        case VT_SAMPLE_INT8: {
            // The cast drops the fraction toward zero: 0.5 gives 63.5 and is stored as 63. Values
            // beyond full scale are limited first, because they would not fit the byte.
            const double v = std::clamp(static_cast<double>(x) * 127.0, -127.0, 127.0);
            *p = static_cast<uint8_t>(static_cast<int8_t>(v));
            break;
        }
        case VT_SAMPLE_INT16: {
            double v = std::trunc(static_cast<double>(x) * 32767.0);
            if (!(v <= 32767.0)) v = 32767.0;  // NaN too
            if (v < -32768.0) v = -32767.0;
            const int16_t i = static_cast<int16_t>(v);
            std::memcpy(p, &i, 2);
            break;
        }
        case VT_SAMPLE_INT32: {
            // Full scale +1.0 would be 2^31, one beyond the type: limit as the peer tools do.
            double v = std::trunc(static_cast<double>(x) * 2147483648.0);
            // Written as a negated comparison so that NaN, which fails every comparison, also ends
            // at the maximum. Converting NaN or 2^31 to int32_t would be undefined behaviour.
            if (!(v <= 2147483647.0)) v = 2147483647.0;
            if (v < -2147483647.0) v = -2147483647.0;
            const int32_t i = static_cast<int32_t>(v);
            std::memcpy(p, &i, 4);
            break;
        }
        // Leaves the output bytes as they were. VORBIS_WriteUncompressed turns away types of size
        // 0 before it stores a sample.
        default:
            break;
    }
}

}  // namespace

// The 0 for an unknown type matters to callers: it makes the frame size 0, which keeps the reader
// from decoding and the writer from writing.
int VORBIS_SampleSize(uint32_t sampleTypeFlags)
{
    switch (sampleTypeFlags & 0xE) {
        case VT_SAMPLE_FLOAT64: return 8;
        case VT_SAMPLE_FLOAT32: return 4;
        case VT_SAMPLE_INT8: return 1;
        case VT_SAMPLE_INT16: return 2;
        case VT_SAMPLE_INT32: return 4;
        default: return 0;
    }
}

const char* VORBIS_SampleTypeName(uint32_t sampleTypeFlags)
{
    switch (sampleTypeFlags & 0xE) {
        case VT_SAMPLE_FLOAT64: return "float64";
        case VT_SAMPLE_FLOAT32: return "float32";
        case VT_SAMPLE_INT8: return "int8";
        case VT_SAMPLE_INT16: return "int16";
        case VT_SAMPLE_INT32: return "int32";
        default: return "unknown";
    }
}

// Clears what belongs to one open: queue, buffer positions, counters, report flags and chunk info.
// Callbacks, stream kind, sample type, channels, nominal rate and time limits stay as the caller
// set them. FramesDecoded at 0 gives the first reads their long timeout, and ByteIndex at 0 lets a
// VT_BLOCK at the very start be recognised for any stream kind.
void VORBIS_ResetBlockState(T_StreamBlockState* s)
{
    s->QueueCount = 0;
    s->LastStampPosn = 0;
    s->LastStampTime = 0.0L;
    s->StampCount = 0;
    s->FirstStampTime = 0.0L;
    // Marks the latency as not yet known; tq_add replaces it with the first stamp.
    s->Latency = -1e20;
    s->Fill = 0;
    s->Offset = 0;
    s->ByteIndex = 0;
    s->BlockSize = 0;
    s->FramesLeft = 0;
    s->FramesDecoded = 0;
    s->HeadersComplete = false;
    s->MissingVtBlockReported = false;
    s->BadHeaderReported = false;
    s->SearchingHeader = false;
    s->ReadCallCount = 0;
    s->ReadInfoLines = 0;
    s->FramesWritten = 0;
    s->LastStampPosnWritten = 0;
    ChunkInfo_Init(&s->ChunkInfo);
}

// Appends a stamp, oldest first, and drops the oldest when the queue is full. StampCount goes on
// counting past the queue size. A stamp that fails the plausibility test is reported but stays
// queued.
void tq_add(T_StreamBlockState* s, const VT_OGG_BLK* record)
{
    if (record->magic != VT_OGG_BLK_MAGIC) return;
    if (s->QueueCount >= STREAM_TIMESTAMP_QUEUE_SIZE) {
        std::memmove(&s->Queue[0], &s->Queue[1], sizeof(VT_OGG_BLK) * (STREAM_TIMESTAMP_QUEUE_SIZE - 1));
        s->QueueCount = STREAM_TIMESTAMP_QUEUE_SIZE - 1;
    }
    s->Queue[s->QueueCount++] = *record;
    // Seconds since 1970 need about 31 bits and nanoseconds 30 more. A double would resolve only
    // some 240 ns at present-day times, so the sum is kept in long double.
    const long double t =
        static_cast<long double>(record->secs) + static_cast<long double>(record->nsec) * 1e-9L;
    if (s->StampCount == 0) s->FirstStampTime = t;
    // The first stamp of an open has no predecessor to agree with: compared with time 0 it
    // would be reported as implausible on every open.
    if (s->StampCount > 0 && record->posn >= s->LastStampPosn) {
        // d1 is the time between the two stamps, d2 the time the frames between them should last.
        // With 48000 frames at a rate of 48000, d2 is 1.0 s; a d1 of 1.00002 s differs by 20
        // microseconds and is reported, the limit being 15. The position test above keeps the
        // unsigned difference from wrapping.
        const double d1 = static_cast<double>(t - s->LastStampTime);
        const double rate = record->srcal * s->NominalRate;
        const double d2 = static_cast<double>(record->posn - s->LastStampPosn) / rate;
        if (std::fabs(d1 - d2) > 0.000015) {
            Report(s, 1, "tq_add: timestamps not plausible: d1=%lf, d2=%lf [sec]", d1, d2);
        }
    }
    s->LastStampPosn = record->posn;
    s->LastStampTime = t;
    // Local wall clock minus stamp time, so any offset between the sender's clock and this one is
    // part of the value.
    s->Latency = static_cast<double>(static_cast<long double>(PLAT_GetRealtimeSeconds()) - t);
    ++s->StampCount;
}

// Ties the header's time to the number of frames decoded so far, which is the index of the first
// frame of the block that follows. It therefore has to run before any frame of that block is
// decoded.
void VORBIS_AddTimestampFromVtBlock(T_StreamBlockState* s, const VT_BLOCK* header)
{
    VT_OGG_BLK record{};
    record.magic = VT_OGG_BLK_MAGIC;
    record.posn = s->FramesDecoded;
    record.secs = header->secs;
    record.nsec = header->nsec;
    record.srcal = header->srcal;
    tq_add(s, &record);
}

namespace {

// Two stamps further apart in time than the frames between them last (by more than a per cent
// and a millisecond) enclose a gap: blocks were lost (a receiver's dropout, a server that left
// blocks out for a client that fell behind). Interpolated across it, the frames before the gap
// would take times inside it.
bool GapBetween(const T_StreamBlockState* s, const VT_OGG_BLK& a, const VT_OGG_BLK& b)
{
    const long double rate = static_cast<long double>(a.srcal > 0.0 ? a.srcal : 1.0) * s->NominalRate;
    // Without a usable rate the expected duration cannot be computed, so no gap is assumed. The
    // negated form covers NaN as well.
    if (!(rate > 0.0L)) return false;
    const long double ta = static_cast<long double>(a.secs) + static_cast<long double>(a.nsec) * 1e-9L;
    const long double tb = static_cast<long double>(b.secs) + static_cast<long double>(b.nsec) * 1e-9L;
    // The positions are unsigned: b must lie after a, which VORBIS_LookupTimestamp checks before
    // it calls.
    const long double span = static_cast<long double>(b.posn - a.posn) / rate;
    // For 4800 frames at 48000 the span is 0.1 s and the tolerance 0.002 s: stamps 0.15 s apart
    // enclose a gap, stamps 0.1015 s apart do not.
    return std::fabs(static_cast<double>((tb - ta) - span)) > static_cast<double>(0.01L * span + 0.001L);
}

}  // namespace

// Finds the time of frame i by interpolating between the two stamps around it, or by counting
// frames from one stamp at its calibrated rate. Returns 0 with the outputs untouched when no stamp
// is queued. Each output pointer may be null.
int VORBIS_LookupTimestamp(const T_StreamBlockState* s, uint64_t i, long double* time,
                           double* calibration, uint32_t* flags, VT_OGG_BLK* older,
                           int64_t* updateCount)
{
    if (s->QueueCount <= 0) return 0;
    int k = -1;
    // Starting at 1 guarantees a predecessor for the stamp found. A frame before the oldest stamp
    // thus gets the first pair and is extrapolated backwards from it.
    for (int n = 1; n < s->QueueCount; ++n) {
        if (s->Queue[n].posn >= i) {
            k = n;
            break;
        }
    }
    // Beyond the newest stamp the time runs on from the newest one: from an older one it would
    // leave out every gap in the stream since then.
    const VT_OGG_BLK& newest = s->Queue[s->QueueCount - 1];
    const VT_OGG_BLK& a = k > 0 ? s->Queue[k - 1] : newest;
    const VT_OGG_BLK& b = k > 0 ? s->Queue[k] : newest;
    const int64_t updates = k > 0 ? static_cast<int64_t>(s->StampCount) - k : 0;
    const long double ta = static_cast<long double>(a.secs) + static_cast<long double>(a.nsec) * 1e-9L;
    const long double tb = static_cast<long double>(b.secs) + static_cast<long double>(b.nsec) * 1e-9L;
    long double t;
    double cal;
    uint32_t f;
    if (b.posn > a.posn && !GapBetween(s, a, b)) {
        // Both positions are converted before the subtraction, so a frame before a gives a
        // negative fraction instead of an unsigned wrap. With stamps at frame 48000 (10 s) and
        // 96000 (11 s), frame 60000 has the fraction 0.25 and the time 10.25 s.
        const long double frac = (static_cast<long double>(i) - static_cast<long double>(a.posn)) /
                                 static_cast<long double>(b.posn - a.posn);
        t = (1.0L - frac) * ta + frac * tb;
        cal = static_cast<double>((1.0L - frac) * a.srcal + frac * b.srcal);
        f = (a.flags != 0 || b.flags != 0) ? 1u : 0u;
    } else {
        // Across a gap a frame belongs to the stamp at or before it.
        const VT_OGG_BLK& from = i >= b.posn ? b : a;
        const long double tf = i >= b.posn ? tb : ta;
        const long double rate = static_cast<long double>(from.srcal) * s->NominalRate;
        const long double frames = static_cast<long double>(i) - static_cast<long double>(from.posn);
        // Frame 72000 counted from a stamp at frame 48000 with rate 48000 lies 0.5 s after it. A
        // rate of 0 yields the stamp's own time.
        t = rate > 0.0L ? tf + frames / rate : tf;
        cal = from.srcal;
        f = from.flags;
    }
    if (time != nullptr) *time = t;
    if (calibration != nullptr) *calibration = cal;
    if (flags != nullptr) *flags = f;
    if (older != nullptr) *older = a;
    if (updateCount != nullptr) *updateCount = updates;
    return 1;
}

// Bytes of one frame over all channels, 0 while the sample type is unknown.
int VORBIS_FrameSize(const T_StreamBlockState* s)
{
    return VORBIS_SampleSize(s->SampleType) * s->Channels;
}

// Takes over the format of a block header and consumes it. The header must be the one at the
// current Offset, since the function advances past it; callers pass an aligned copy. Returns 0
// without consuming anything for a wrong magic or refused fields, and the latter also start the
// search for the next header.
int VORBIS_ApplyVtBlock(T_StreamBlockState* s, const VT_BLOCK* h)
{
    if ((h->magic & 0xFFFF) != VT_BLOCK_MAGIC) return 0;
    if (!VtBlockIsSane(s, h)) return 0;
    s->SampleType = h->flags;
    switch (h->flags & 0xE) {
        case VT_SAMPLE_FLOAT64: s->BytesPerSample = 8; s->DataTypeFlags = 2; break;
        case VT_SAMPLE_INT8: s->BytesPerSample = 1; s->DataTypeFlags = 0; break;
        case VT_SAMPLE_INT16: s->BytesPerSample = 2; s->DataTypeFlags = 0; break;
        case VT_SAMPLE_INT32: s->BytesPerSample = 4; s->DataTypeFlags = 0; break;
        default: s->BytesPerSample = 4; s->DataTypeFlags = 2; break;
    }
    s->Channels = static_cast<int>(h->chans);
    s->BlockSize = static_cast<int>(h->bsize);
    // A frame count of 0 falls back to the block size. Both are limited to the int range, as a
    // count of 0xFFFFFFFF would otherwise turn negative and look like a finished block.
    s->FramesLeft = h->frames > 0 ? static_cast<int>(std::min<uint32_t>(h->frames, 0x7FFFFFFF))
                                   : static_cast<int>(std::min<uint32_t>(h->bsize, 0x7FFFFFFF));
    s->NominalRate = h->sample_rate;
    s->ChunkInfo.PrecSamplingRate = h->sample_rate;
    const long double t = static_cast<long double>(h->secs) + static_cast<long double>(h->nsec) * 1e-9L;
    s->ChunkInfo.UnixTime = t;
    if (h->valid != 0) {
        s->Kind = STREAM_KIND_VT_BLOCK;
        s->ChunkInfo.ValidityFlags |= CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_VALID_DATE;
        // A calibration factor far from 1 is ignored and the nominal rate stays in use. Within the
        // range, 48000 with a factor of 1.0001 gives 48004.8.
        if (h->srcal >= 0.9 && h->srcal <= 1.1) {
            s->ChunkInfo.PrecSamplingRate = h->sample_rate * h->srcal;
            s->ChunkInfo.ValidityFlags |= CHUNK_INFO_SAMPLE_RATE_OK;
        }
        if (t > 0.0L) s->ChunkInfo.ValidityFlags |= CHUNK_INFO_VALID_DATE | CHUNK_INFO_TIME_OK;
        // Only a valid time becomes a stamp: the reader marks the times it looks up as valid.
        VORBIS_AddTimestampFromVtBlock(s, h);
    } else {
        // The chunk info outlives the block, so the date flag set by an earlier valid block has to
        // be taken back.
        s->ChunkInfo.ValidityFlags &= ~CHUNK_INFO_VALID_DATE;
    }
    s->HeadersComplete = true;
    Advance(s, static_cast<int>(sizeof(VT_BLOCK)));
    return 1;
}

int VORBIS_ApplyUncompressedHeader(T_StreamBlockState* s)
{
    const int held = s->Fill - s->Offset;
    // Too little for the sync header is no refusal: the 0 makes the reader wait for more bytes.
    if (held < 16) return 0;
    T_StreamSyncHeader sync;
    std::memcpy(&sync, s->Buffer + s->Offset, sizeof sync);
    // The length comes from the wire: it must cover the VT_BLOCK, keep the frames aligned and
    // lie within what has arrived, else the read offset would leave the buffer.
    if (sync.HeaderLength < static_cast<uint32_t>(STREAM_SYNC_HEADER_SIZE)) {
        RefuseHeader(s, "header length below 64");
        return 0;
    }
    if (sync.HeaderLength % 4 != 0) {
        RefuseHeader(s, "header length not a multiple of 4");
        return 0;
    }
    if (sync.HeaderLength > static_cast<uint32_t>(held)) {
        RefuseHeader(s, "header length beyond the bytes held");
        return 0;
    }
    if (sync.BlockType == 1) {
        VT_BLOCK block;
        std::memcpy(&block, s->Buffer + s->Offset + 16, sizeof block);
        if ((block.magic & 0xFFFF) == VT_BLOCK_MAGIC) {
            // Checked before anything is consumed, so that after a refusal Offset still stands on
            // the sync word and the search goes on from there.
            if (!VtBlockIsSane(s, &block)) return 0;
            Advance(s, 16);  // VORBIS_ApplyVtBlock advances past the VT_BLOCK
            VORBIS_ApplyVtBlock(s, &block);
            // Skips what the sender put between the VT_BLOCK and the frames. A header length of 80
            // is consumed as 16 + 48 + 16.
            Advance(s, static_cast<int>(sync.HeaderLength) - 64);
            return 1;
        }
    }
    // Other block types, and headers without a VT_BLOCK, are stepped over whole; the stream format
    // stays as it was.
    Advance(s, static_cast<int>(sync.HeaderLength));
    return 1;
}

// Delivers up to framesWanted frames in rounds of refill, header and decode, and returns how many
// it got, which may be fewer. It stops when a round makes no progress or the time limit has
// passed; unread bytes stay buffered for the next call. With framesWanted 0 it only works on
// headers and leaves output alone. Otherwise output needs room for framesWanted * valuesPerFrame
// floats.
int ReadAndDecodeNonCompressed(T_StreamBlockState* s, int framesWanted, int valuesPerFrame,
                               float* output, int* waitAccumulatorMs)
{
    const int64_t started = NowMs();
    int delivered = 0;
    long bytesRead = 0;
    int waitedMs = 0;
    const bool decodedBefore = s->FramesDecoded > 0;
    ++s->ReadCallCount;
    for (int round = 0; round < 2000; ++round) {
        bool progress = false;
        // Refill.
        const int free = STREAM_RX_BUFFER_SIZE - (s->Fill - s->Offset);
        // Bytes already consumed count as free, since the move below reclaims them. Other sources
        // are asked only once more than 16384 bytes are free, files whenever there is room.
        if (s->ReadFn != nullptr && (free > 16384 || (s->SourceIsFile && free > 0))) {
            // An Offset of 21 moves the data down by 16 and becomes 5. The header loop tests
            // Offset % 4, so a move by any other amount could make an aligned header look
            // misaligned.
            const int keepFrom = s->Offset & ~7;  // the offset keeps its value modulo 8
            if (keepFrom > 0) {
                std::memmove(s->Buffer, s->Buffer + keepFrom, static_cast<size_t>(s->Fill - keepFrom));
                s->Fill -= keepFrom;
                s->Offset -= keepFrom;
            }
            const int count = ((STREAM_RX_BUFFER_SIZE - s->Fill) / 8) * 8;
            if (count > 0) {
                int timeout = 0;
                bool whole = false;
                if (!s->SourceIsFile) {
                    if (s->FramesDecoded == 0) {
                        // Until the first frame is decoded the read gets a long timeout and asks
                        // for the whole count, even in non-blocking mode.
                        timeout = 3000;
                        whole = true;
                    } else if (!s->NonBlocking) {
                        // Only what this call has left of its time limit, and not below 0.
                        timeout = std::max<int>(0, s->ReadTimeLimitMs -
                                                       static_cast<int>(NowMs() - started));
                    }
                }
                const int64_t before = NowMs();
                int got = s->ReadFn(s->ReadUser, s->Buffer + s->Fill, count, timeout, whole);
                if (!s->SourceIsFile) waitedMs += static_cast<int>(NowMs() - before);
                if (got < 0) {
                    // A read error counts as no data, so frames already in the buffer are still
                    // delivered.
                    Report(s, 1, "Stream read error: %s", SOUND_ErrorCodeToString(-got));
                    got = 0;
                }
                // Keeps a callback that returns more than it was asked for from pushing Fill past
                // the buffer.
                got = std::min(got, count);
                if (got > 0) {
                    s->Fill = std::min(s->Fill + got, STREAM_RX_BUFFER_SIZE);
                    bytesRead += got;
                    progress = true;
                }
            }
        }
        // Header.
        if (s->SearchingHeader && SkipToNextHeader(s)) progress = true;
        // Headers are looked for only at a block's end and at an aligned offset. 48 bytes is the
        // size of a VT_BLOCK, the smaller of the two headers. Several headers may follow each
        // other, for instance when one announces no frames.
        while (!s->SearchingHeader && s->FramesLeft <= 0 && s->Fill - s->Offset >= 48 &&
               s->Offset % 4 == 0) {
            const uint32_t word = GetU32(s->Buffer + s->Offset);
            const int held = s->Fill - s->Offset;
            int applied = 0;
            if (word == STREAM_SYNC_WORD && held >= 64) {
                applied = VORBIS_ApplyUncompressedHeader(s);
            } else if ((word & 0xFFFF) == VT_BLOCK_MAGIC &&
                       (s->Kind == STREAM_KIND_VT_BLOCK || (s->Offset == 0 && s->ByteIndex == 0))) {
                // A bare VT_BLOCK is accepted only in a stream of that kind or as the very first
                // bytes; anywhere else its 16-bit magic could be part of the samples.
                VT_BLOCK block;
                std::memcpy(&block, s->Buffer + s->Offset, sizeof block);
                applied = VORBIS_ApplyVtBlock(s, &block);
            } else if (s->Kind == STREAM_KIND_VT_BLOCK && !s->MissingVtBlockReported) {
                s->MissingVtBlockReported = true;
                Report(s, 0, "Missing VT_BLOCK at byte index %llu",
                       static_cast<unsigned long long>(s->ByteIndex));
            }
            if (applied == 0) break;
            progress = true;
            if (framesWanted == 0) break;
        }
        // A header refused in the loop above is followed by a search in the same round, and a find
        // counts as progress, so the next round can try the new candidate.
        if (s->SearchingHeader && SkipToNextHeader(s)) progress = true;
        if (framesWanted == 0) {
            // A header-only call ends with the first complete header, or when the source has
            // nothing more to offer.
            if (s->HeadersComplete || !progress) break;
            continue;
        }
        // Frames.
        const int frameSize = VORBIS_FrameSize(s);
        while (!s->SearchingHeader && frameSize > 0 && s->Fill - s->Offset >= frameSize &&
               delivered < framesWanted) {
            bool take = s->FramesLeft > 0;
            if (!take && s->Kind == STREAM_KIND_UNCOMPRESSED) {
                // In the uncompressed kind, data beyond the announced frames still counts as audio
                // until the next sync word appears at an aligned offset. In other kinds a block
                // ends strictly with its frame count.
                take = !(s->Offset % 4 == 0 && GetU32(s->Buffer + s->Offset) == STREAM_SYNC_WORD);
            }
            if (!take) break;
            const uint8_t* p = s->Buffer + s->Offset;
            float* out = output + static_cast<size_t>(delivered) * valuesPerFrame;
            // Surplus stream channels are dropped and missing ones filled with 0. The whole frame
            // is consumed either way, which keeps the reader aligned.
            const int n = std::min(s->Channels, valuesPerFrame);
            const int size = VORBIS_SampleSize(s->SampleType);
            for (int c = 0; c < n; ++c) out[c] = ConvertSample(p + c * size, s->SampleType);
            for (int c = n; c < valuesPerFrame; ++c) out[c] = 0.0f;
            if (s->FramesLeft > 0) --s->FramesLeft;
            Advance(s, frameSize);
            ++s->FramesDecoded;
            ++delivered;
            progress = true;
        }
        if (delivered >= framesWanted) break;
        if (!progress) break;
        // Tested after decoding, so even a call with a very short limit delivers what is already
        // buffered.
        if (NowMs() - started > s->ReadTimeLimitMs) break;
    }
    // Added to the caller's value, which can so gather the waiting time of several calls.
    if (waitAccumulatorMs != nullptr) *waitAccumulatorMs += waitedMs;
    if (delivered > 0 && (s->ReadInfoLines < 5 || !decodedBefore)) {
        ++s->ReadInfoLines;
        Report(s, 0,
               "ReadAndDecode #%d: %ld samples, %ld timestamp(s), flags:%s, %ld bytes read in THIS "
               "call, took %ld ms, %d ms spent WAITING for input .",
               s->ReadCallCount, static_cast<long>(delivered), static_cast<long>(s->StampCount),
               VORBIS_SampleTypeName(s->SampleType), bytesRead,
               static_cast<long>(NowMs() - started), waitedMs);
        if (s->StampCount > 0) {
            char local[32];
            char remote[32];
            UTL_FormatDateTime("hh:mm:ss.s", PLAT_GetRealtimeSeconds(), local, sizeof local);
            UTL_FormatDateTime("hh:mm:ss.s", static_cast<double>(s->LastStampTime), remote,
                               sizeof remote);
            Report(s, 0, "Time local,remote: %s,%s", local, remote);
        }
    }
    return delivered;
}

// Builds the 64 bytes in front of a block: a 16-byte sync header, then the VT_BLOCK. The output
// must have room for all 64.
int VORBIS_MakeUncompressedBlockHeader(const T_StreamBlockState* s, const T_ChunkInfo* ci,
                                       int frameOffset, uint8_t* header64)
{
    T_StreamSyncHeader sync{STREAM_SYNC_WORD, 64, 0, 1};
    VT_BLOCK block{};
    block.magic = VT_BLOCK_MAGIC;
    block.flags = s->SampleType;
    block.bsize = static_cast<uint32_t>(s->BlockSize);
    block.chans = static_cast<uint32_t>(s->Channels);
    block.sample_rate = static_cast<uint32_t>(s->NominalRate);
    long double x = static_cast<long double>(ci->UnixTime);
    // The chunk's time belongs to its first frame. A block that begins 480 frames into the chunk
    // at 48000 starts 10 ms later.
    if (ci->PrecSamplingRate > 0.0) x += static_cast<long double>(frameOffset) / ci->PrecSamplingRate;
    const long double secs = std::floor(x);
    block.secs = static_cast<uint32_t>(secs);
    // Limited because rounding could bring the fraction up to a full 1000000000 ns, which is no
    // valid nanosecond count.
    block.nsec = static_cast<uint32_t>(std::min(999999999.0L, (x - secs) * 1e9L));
    block.valid = 1;
    block.frames = static_cast<uint32_t>(s->BlockSize);
    block.srcal = 1.0;
    std::memcpy(header64, &sync, sizeof sync);
    std::memcpy(header64 + 16, &block, sizeof block);
    return 64;
}

// Stamps the frame to be written next, so it belongs before the chunk's frames are added to
// FramesWritten. It also counts the stamp in the state.
void VORBIS_MakeTimestampRecord(T_StreamBlockState* s, const T_ChunkInfo* ci, VT_OGG_BLK* r)
{
    *r = VT_OGG_BLK{};
    r->magic = VT_OGG_BLK_MAGIC;
    r->posn = s->FramesWritten;
    const long double t = static_cast<long double>(ci->UnixTime);
    const long double secs = std::floor(t);
    r->secs = static_cast<uint32_t>(secs);
    r->nsec = static_cast<uint32_t>(std::min(999999999.0L, (t - secs) * 1e9L));
    // Measured rate over nominal rate: 48004.8 over 48000 gives 1.0001. Without a nominal rate the
    // factor is neutral.
    r->srcal = s->NominalRate > 0.0 ? ci->PrecSamplingRate / s->NominalRate : 1.0;
    r->glat = ci->GpsLatitude;
    r->glong = ci->GpsLongitude;
    r->gasl = ci->GpsHeightASL;
    ++s->StampCount;
}

int VORBIS_FindSyncHeader(const uint8_t* bytes, int length)
{
    for (int k = 0; k + 16 <= length; k += 4) {
        // The fourth word must be block type 1 as well, which makes a chance match of the sync
        // word within the samples less likely. The result is a byte offset, a multiple of 4.
        if (GetU32(bytes + k) == STREAM_SYNC_WORD && GetU32(bytes + k + 12) == 1) return k;
    }
    return -1;
}

int VORBIS_FindVtBlock(const uint8_t* bytes, int length)
{
    for (int k = 0; k + 32 <= length; k += 4) {
        if ((GetU32(bytes + k) & 0xFFFF) != VT_BLOCK_MAGIC) continue;
        // At offset 0 the magic is enough, since a stream may begin with a block whose time is not
        // valid. Further on the valid field must be 1.
        if (k == 0 || GetU32(bytes + k + 28) == 1) return k;
    }
    return -1;
}

// Empties the buffer whether or not the send succeeds, so the writer has room again in any case;
// bytes that could not be sent are dropped. An empty buffer counts as success.
bool VORBIS_FlushUncompressed(T_StreamBlockState* s, T_StreamSendFn send, void* sendUser)
{
    bool ok = true;
    if (s->Fill > 0 && send != nullptr) ok = send(sendUser, s->Buffer, s->Fill);
    s->Fill = 0;
    return ok;
}

// Writes a chunk as blocks of BlockSize frames, independent of the chunk size, because FramesLeft
// carries over between calls. With a block size of 1024 and 1500 frames, headers go before frames
// 0 and 1024, and the next call owes the second block 548 frames. The last bytes stay buffered, so
// the stream's end needs a VORBIS_FlushUncompressed.
int VORBIS_WriteUncompressed(T_StreamBlockState* s, const float* data, const T_ChunkInfo* ci,
                             int streamChannels, T_StreamSendFn send, void* sendUser)
{
    const int n = ci->NrOfSamplePoints;
    const int c = ci->ChannelsPerSample;
    s->Channels = streamChannels;
    if (s->BlockSize < 16) s->BlockSize = n;
    const int size = VORBIS_SampleSize(s->SampleType);
    const int frameSize = size * streamChannels;
    // A header and one frame must fit together: after a flush there is then room for the next
    // frame without a further check.
    if (size == 0 || frameSize <= 0 || frameSize + 64 > STREAM_RX_BUFFER_SIZE) return 0;
    const int m = std::min(c, streamChannels);
    for (int t = 0; t < n; ++t) {
        if (s->FramesLeft <= 0) {
            s->FramesLeft = s->BlockSize;
            // The header is written to the start of the buffer, so the rest of the previous block
            // has to leave first.
            VORBIS_FlushUncompressed(s, send, sendUser);
            s->Fill = VORBIS_MakeUncompressedBlockHeader(s, ci, t, s->Buffer);
            s->LastStampPosnWritten = s->FramesWritten;
        }
        --s->FramesLeft;
        // A block larger than the buffer goes out in pieces. No new header is written here, as the
        // block itself continues.
        if (s->Fill + frameSize > STREAM_RX_BUFFER_SIZE) VORBIS_FlushUncompressed(s, send, sendUser);
        uint8_t* p = s->Buffer + s->Fill;
        for (int j = 0; j < streamChannels; ++j) {
            // The input is interleaved with c values a frame, so the step stays c even when fewer
            // channels are written. Stream channels without a source get silence.
            const float x = j < m ? data[static_cast<size_t>(t) * c + j] : 0.0f;
            StoreSample(p + j * size, s->SampleType, x);
        }
        s->Fill += frameSize;
        ++s->FramesWritten;
    }
    return n;
}
