// Ogg/Vorbis files and streams and uncompressed time-stamped streams: the object's context,
// the demultiplexer and decoder of the reader, the parameters, the feeder's page ring and the
// texts. The writer is vorbis_file_writer.cpp.
#include "media/vorbis_file_io.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "dsp/audio_error_codes.h"
#include "media/audio_file_io.h"
#include "media/stream_names.h"
#include "media/vorbis_io_context.h"
#include "util/date_time.h"
#include "util/memory.h"

using namespace vorbis_io;


namespace vorbis_io {

// Comes from a monotonic clock, so a difference of two values stays right when the wall clock is
// set. Use it for waits and time limits, not for dates.
int64_t NowMs()
{
    return PLAT_GetMonotonicNanoseconds() / 1000000;
}

// Builds one line from the time of day and the formatted text and hands it to the object's
// callback. The line holds 255 characters; longer text is cut. Without a context or a callback
// nothing happens.
void Message(VorbisIO* ctx, int kind, double time, const char* format, ...)
{
    if (ctx == nullptr || ctx->Callback == nullptr) return;
    char line[256];
    UTL_FormatDateTime("hh:mm:ss.s ", time, line, sizeof line);
    // The text starts right behind the time, so the space left for it shrinks by the length of
    // that prefix.
    const size_t used = std::strlen(line);
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + used, sizeof line - used, format, args);
    va_end(args);
    ctx->Callback(ctx->CallbackUser, kind, line, 0);
}


// Passes the reader's lines of the block formats on to the object's callback.
void ForwardBlockMessage(void* user, int kind, const char* text, long value)
{
    // CreateContext sets the context as the user pointer of the block reader, which is what makes
    // this cast valid.
    auto* ctx = static_cast<VorbisIO*>(user);
    if (ctx->Callback != nullptr) ctx->Callback(ctx->CallbackUser, kind, text, value);
}

// Adds the bytes to the bit count that UpdateBitRate evaluates and copies them to the stream log
// if one is open. A failed write reports the error and closes the log, so later calls skip it and
// return true again. VORBIS_ReadInput ignores the result: losing the log does not stop the
// reception.
bool CountAndLogBytes(VorbisIO* ctx, const uint8_t* bytes, int count)
{
    ctx->BitsCounted += 8u * static_cast<uint64_t>(count);
    if (ctx->LogOpen && QFILE_Write(&ctx->LogFile, bytes, count) == 0) {
        ERROR_LINE(ctx, "Failed to write %s", ctx->LogName.c_str());
        QFILE_Close(&ctx->LogFile);
        ctx->LogOpen = false;
        return false;
    }
    return true;
}

// The first bytes of an input, whatever reads them: the format detection looks at them, and a
// failed open shows them.
void KeepFirstBytes(VorbisIO* ctx, const uint8_t* bytes, int count)
{
    // Takes no more than still fits. Once the store is full, n is 0 and later input leaves the
    // first bytes as they are; InOpenEx empties the store by resetting the count.
    const int n = std::min(count, kFirstBytesSize - ctx->FirstBytesCount);
    if (n <= 0) return;
    std::memcpy(ctx->FirstBytes + ctx->FirstBytesCount, bytes, static_cast<size_t>(n));
    ctx->FirstBytesCount += n;
}

// Reads input bytes from the file or the network client.
int VORBIS_ReadInput(VorbisIO* ctx, uint8_t* destination, int count, int timeoutMs, bool wholeAmount = false)
{
    // Errors, timeouts and the end of a file come back as 0 here, so callers test for "no bytes"
    // and not for an error code.
    int got;
    if (ctx->Network) {
        const int64_t before = NowMs();
        got = INET_Receive(&ctx->Client, timeoutMs, wholeAmount ? INET_RECV_WAIT_ALL : 0, destination,
                           count, nullptr);
        const int waited = static_cast<int>(NowMs() - before);
        // ReadSamples sets WaitMs to -1 for "did not wait"; the maximum turns that into 0 before
        // adding. Two receives of 40 and 25 ms therefore give 65, not 64.
        ctx->WaitMs = std::max(ctx->WaitMs, 0) + waited;
        if (got < 0) {
            ERROR_LINE(ctx, "Stream read error: %s", SOUND_ErrorCodeToString(-got));
            got = 0;
        }
    } else {
        got = QFILE_Read(&ctx->InFile, destination, count);
        if (got < 0) got = 0;
    }
    // Ogg pages and the block formats both get their input through this function, so the first
    // bytes, the bit count, the log and the byte counters cover either path once.
    if (got > 0) {
        KeepFirstBytes(ctx, destination, got);
        CountAndLogBytes(ctx, destination, got);
        *ctx->ByteCounter += static_cast<uint32_t>(got);
        *ctx->ByteHighest = std::max(*ctx->ByteHighest, *ctx->ByteCounter);
    }
    return got;
}

// Every 10 s of chunk time (or when the time runs back) the bit rate is measured anew.
void UpdateBitRate(VorbisIO* c, double t)
{
    if (t > c->BitRateTime + 10.0 || t < c->BitRateTime) {
        // A rate needs a period that began at a known time and lasted over 1 s. When the time runs
        // back, the difference is negative, so the old rate stays and a new period starts.
        // Example: begun at 1000.0, now 1010.5, with 1344000 bits counted gives 128000 bit/s.
        if (t - c->BitRateTime > 1.0 && c->BitRateTime > 0.0) {
            c->BitRate = static_cast<double>(c->BitsCounted) / (t - c->BitRateTime);
        }
        c->BitsCounted = 0;
        c->BitRateTime = t;
    }
}

// Gives VORBIS_ReadInput the signature of the block reader's read hook, so that uncompressed input
// is logged, counted and timed like Ogg input.
int BlockReadFn(void* user, uint8_t* destination, int count, int timeoutMs, bool wholeAmount)
{
    return VORBIS_ReadInput(static_cast<VorbisIO*>(user), destination, count, timeoutMs, wholeAmount);
}

// The client's request, response header and errors reach the stream's callback.
void ClientMessage(void* user, T_INET_CLIENT*, int category, const char* text, long value)
{
    auto* ctx = static_cast<VorbisIO*>(user);
    // Kept even when no callback is set, because OpenFailureText uses this line as the reason for
    // a failed open.
    if (category == 1) ctx->LastClientError = text;
    if (ctx->Callback == nullptr) return;
    // Categories 0 and 2 pass unchanged with their value; category 1 gets the time of day in front
    // through Message. Other categories are dropped.
    if (category == 0 || category == 2) {
        ctx->Callback(ctx->CallbackUser, category, text, value);
    } else if (category == 1) {
        Message(ctx, 1, PLAT_GetRealtimeSeconds(), "%s", text);
    }
}

// Handler for a logical stream that was not recognised. Having a handler at all keeps
// VORBIS_HandlePage from testing the later packets of that stream again.
void IgnorePacket(VorbisIO*, int, ogg_packet*) {}

// Handler of the slot taken as the timestamp stream: it queues packets of 64 bytes as time stamps
// and drops those of other lengths.
void TimestampPacket(VorbisIO* ctx, int, ogg_packet* op)
{
    if (op->bytes == 64) tq_add(&ctx->Blocks, reinterpret_cast<const VT_OGG_BLK*>(op->packet));
}

// Copies what the decoder offers into the PCM ring until the ring is full.
void DrainDecoder(VorbisIO* ctx)
{
    // The decoder state exists after the third header packet; before that there is nothing to ask.
    if (!ctx->DspInit) return;
    float** pcm = nullptr;
    int offered;
    while ((offered = vorbis_synthesis_pcmout(&ctx->Dsp, &pcm)) > 0) {
        const int wanted = std::max(1, ctx->ChannelsWanted);
        // Room is counted in whole frames, so a frame is never split at the end of the ring: with
        // 11 values free and 2 channels wanted, 5 frames fit and one value stays unused.
        const int room = (kPcmRingValues - ctx->PcmFill) / wanted;
        const int taken = std::min(offered, room);
        // The decoder offers one array per channel, while the ring holds interleaved frames of
        // ChannelsWanted values. If more channels are wanted than the stream has, the extra ones
        // are filled with zeros instead of reading past the decoder's arrays.
        const int channels = std::max(1, std::min(wanted, ctx->Info.channels));
        for (int i = 0; i < taken; ++i) {
            float* out = ctx->Pcm + ctx->PcmFill + static_cast<size_t>(i) * wanted;
            for (int c = 0; c < wanted; ++c) out[c] = c < channels ? pcm[c][i] : 0.0f;
        }
        ctx->PcmFill += taken * wanted;
        ctx->PcmHighest = std::max(ctx->PcmHighest, ctx->PcmFill);
        // Tells the decoder how many frames were consumed. Those not taken stay with it and are
        // offered again at the next call, so a full ring loses nothing here.
        vorbis_synthesis_read(&ctx->Dsp, taken);
        ctx->Blocks.FramesDecoded += static_cast<uint64_t>(taken);
        if (!ctx->FirstPcmReported && taken > 0) {
            ctx->FirstPcmReported = true;
            INFO(ctx, "Vorbis decoded first %ld PCM samples, %ld timestamp(s).", static_cast<long>(taken),
                 static_cast<long>(ctx->Blocks.StampCount));
        }
        // The ring is full. Without this exit the decoder would go on offering the same frames and
        // the loop would not end.
        if (taken < offered) break;
    }
}

// Takes a Vorbis packet; false when it is not one (the first header fails).
bool handle_vorbis_packet(VorbisIO* ctx, int, ogg_packet* op)
{
    // A Vorbis stream begins with three header packets, which must be fed in order before audio
    // can be decoded. HeaderPackets counts those accepted so far; a bad header does not advance
    // it.
    if (ctx->HeaderPackets < 3) {
        if (ctx->HeaderPackets == 0) {
            // Several logical streams may be tried until one has a Vorbis header. The flags keep a
            // second try from initialising the structures again, which would lose what they
            // already own.
            if (!ctx->InfoInit) {
                vorbis_info_init(&ctx->Info);
                ctx->InfoInit = true;
            }
            if (!ctx->CommentInit) {
                vorbis_comment_init(&ctx->Comment);
                ctx->CommentInit = true;
            }
        }
        const int r = vorbis_synthesis_headerin(&ctx->Info, &ctx->Comment, op);
        if (r < 0) {
            if (ctx->HeaderPackets == 0) {
                uint32_t magic = 0;
                if (op->bytes >= 4) std::memcpy(&magic, op->packet, 4);
                if (op->bytes == 16 && magic == VT_OGG_HDR_MAGIC) {
                    INFO(ctx, "handle_vorbis_packet: Early VT_OGG_HDR");
                } else {
                    INFO(ctx, "handle_vorbis_packet: header #%d bad; \"%s\" .", ctx->HeaderPackets + 1,
                         VORBIS_ErrorText(r));
                }
                // Refusing the very first header is the normal way to learn that this stream is
                // something else; the caller then tries it as the timestamp stream.
                return false;
            }
            ERROR_LINE(ctx, "handle_vorbis_packet: header #%d bad; \"%s\" .", ctx->HeaderPackets + 1,
                       VORBIS_ErrorText(r));
            // After a good first header the stream counts as Vorbis, so a bad second or third one
            // is reported but the packet is still treated as taken.
            return true;
        }
        // The third header completes the setup data, and the decoder can be built from it. The
        // block is attached to the decoder state, so that state must be initialised first.
        if (++ctx->HeaderPackets == 3) {
            vorbis_synthesis_init(&ctx->Dsp, &ctx->Info);
            ctx->DspInit = true;
            vorbis_block_init(&ctx->Dsp, &ctx->Block);
            ctx->BlockInit = true;
            ctx->NominalRate = ctx->Info.rate;
            ctx->Blocks.NominalRate = ctx->Info.rate;
            ctx->StreamChannels = ctx->Info.channels;
            // Ends the search in VORBIS_PullPages, which also uses shorter read timeouts from now
            // on and stops keeping copies of the input.
            ctx->Blocks.HeadersComplete = true;
        }
        return true;
    }
    // Decodes the packet into the block and then overlaps the block with the previous one. A
    // packet that the decoder refuses is skipped. The first audio packet yields no frames yet, as
    // Vorbis needs two blocks for an overlap.
    if (vorbis_synthesis(&ctx->Block, op) == 0) vorbis_synthesis_blockin(&ctx->Dsp, &ctx->Block);
    DrainDecoder(ctx);
    return true;
}

// Drops the result of handle_vorbis_packet so that it fits the slot's handler type. It is
// installed after the first header, and so also receives the other two.
void VorbisPacket(VorbisIO* ctx, int slot, ogg_packet* op)
{
    handle_vorbis_packet(ctx, slot, op);
}

// Finds the slot of a logical stream by its serial number, or sets one up for a new number: a free
// slot, marked by a negative serial, or else the one with the lowest activity. It therefore
// returns a valid index whatever the serial is.
int FindSlot(VorbisIO* ctx, int serial)
{
    for (int k = 0; k < kStreamSlots; ++k) {
        if (ctx->Slots[k].Serial == serial) return k;
    }
    int used = 0;
    for (const auto& s : ctx->Slots) used += s.Serial >= 0 ? 1 : 0;
    int k = -1;
    for (int n = 0; n < kStreamSlots; ++n) {
        if (ctx->Slots[n].Serial < 0) {
            k = n;
            break;
        }
    }
    if (k < 0 || used > 9) {
        if (k < 0) {
            k = 0;
            // Activity falls by one for each page of another stream, so the lowest value marks the
            // stream silent for longest. A slot served 300 pages ago stands at 9700 and one served
            // 20 pages ago at 9980; the first is given up.
            for (int n = 1; n < kStreamSlots; ++n) {
                if (ctx->Slots[n].Activity < ctx->Slots[k].Activity) k = n;
            }
        }
    }
    StreamSlot& s = ctx->Slots[k];
    // The Ogg state owns buffers; initialising over it without clearing would leak them.
    if (s.StateInit) ogg_stream_clear(&s.State);
    // The slot now belongs to another stream, whose pages must not be taken for audio pages when
    // the frame offset is worked out.
    if (k == ctx->VorbisSlot) ctx->VorbisSlot = -1;
    ogg_stream_init(&s.State, serial);
    s.StateInit = true;
    s.Serial = serial;
    s.Handler = nullptr;
    s.Activity = 0;
    // Stays set until the first page of the stream has been handled; during that page its packets
    // may be tried as Vorbis even if a Vorbis stream was found before.
    s.Fresh = true;
    return k;
}

// Sorts a page into the slot of its logical stream and passes on each packet that it completes.
// Time stamp packets are recognised by length and magic number, other packets go to the slot's
// handler, and a slot without a handler gets one from its first such packet.
void VORBIS_HandlePage(VorbisIO* ctx, ogg_page* page)
{
    const int serial = ogg_page_serialno(page);
    const int k = FindSlot(ctx, serial);
    for (int n = 0; n < kStreamSlots; ++n) {
        if (n == k) {
            // The current stream goes back to the top value and the others sink by one, down to 0
            // at the least; FindSlot picks the slot to replace by these numbers.
            ctx->Slots[n].Activity = 10000;
        } else if (ctx->Slots[n].Activity > 0) {
            --ctx->Slots[n].Activity;
        }
    }
    StreamSlot& slot = ctx->Slots[k];
    if (ogg_stream_pagein(&slot.State, page) != 0) return;
    // Compared after the loop to see whether this page produced any frames.
    const uint64_t decodedBefore = ctx->Blocks.FramesDecoded;
    ogg_packet op;
    int out;
    while ((out = ogg_stream_packetout(&slot.State, &op)) != 0) {
        if (out < 0) continue;  // a gap: a listener that joined in the middle of a packet
        // The number is copied out because packet data need not be aligned for a 32-bit read. A
        // packet shorter than 4 bytes leaves it 0.
        uint32_t magic = 0;
        if (op.bytes >= 4) std::memcpy(&magic, op.packet, 4);
        // These tests come before the handler, so time stamps are found in whichever logical
        // stream carries them.
        if (op.bytes == 16 && magic == VT_OGG_HDR_MAGIC) {
            const auto* h = reinterpret_cast<const VT_OGG_HDR*>(op.packet);
            INFO(ctx, "Received VT_OGG_HDR, serial %d, %d chans, %d S/s", serial, h->chans, h->rate);
            // Fills in the rate just while none is known. The Vorbis headers replace it with their
            // own when they are complete.
            if (ctx->Blocks.NominalRate <= 0.0) ctx->Blocks.NominalRate = h->rate;
        } else if (op.bytes == 64 && magic == VT_OGG_BLK_MAGIC) {
            if (!ctx->FirstStampReported) {
                ctx->FirstStampReported = true;
                INFO(ctx, "Received 1st VT_OGG_BLK, serial %d", serial);
            }
            tq_add(&ctx->Blocks, reinterpret_cast<const VT_OGG_BLK*>(op.packet));
        } else if (slot.Handler != nullptr) {
            slot.Handler(ctx, k, &op);
        } else if ((!ctx->VorbisFound || slot.Fresh) && handle_vorbis_packet(ctx, k, &op)) {
            ctx->VorbisFound = true;
            ctx->VorbisSlot = k;
            slot.Handler = VorbisPacket;
            INFO(ctx, "Found vorbis stream, serial %d", serial);
        } else if (!ctx->TimestampStreamFound) {
            ctx->TimestampStreamFound = true;
            slot.Handler = TimestampPacket;
            INFO(ctx, "Found timestamp stream, serial %d", serial);
        } else {
            slot.Handler = IgnorePacket;
            INFO(ctx, "Ignoring unrecognised stream, serial %d", serial);
        }
    }
    slot.Fresh = false;
    // The first audio page that yields frames tells where in the stream this reader started.
    if (k == ctx->VorbisSlot && !ctx->FirstAudioPageSeen && ctx->Blocks.HeadersComplete &&
        ctx->Blocks.FramesDecoded > decodedBefore && ogg_page_granulepos(page) >= 0) {
        ctx->FirstAudioPageSeen = true;
        // The granule position counts the stream's frames up to the end of the page. Less the
        // frames decoded here, it gives the stream's number for this reader's frame 0: position
        // 480000 with 1024 frames decoded makes 478976. ReadSamples adds this offset when it looks
        // up time stamps.
        ctx->FrameIndexOffset =
            ogg_page_granulepos(page) - static_cast<int64_t>(ctx->Blocks.FramesDecoded);
    }
}

// Pulls pages until the headers are complete (forRead false) or until the PCM ring holds
// frames (forRead true). Returns the pages taken, or a negative error code.
int VORBIS_PullPages(VorbisIO* ctx, bool forRead)
{
    // The block formats are not made of Ogg pages; ReadAndDecodeNonCompressed reads them.
    if (ctx->Blocks.Kind == STREAM_KIND_UNCOMPRESSED || ctx->Blocks.Kind == STREAM_KIND_VT_BLOCK) {
        return 0;
    }
    int pages = 0;
    // Both limits make a call return after a bounded amount of work, even if the input delivers
    // bytes that do not form a page.
    for (int round = 0; round < 1000 && pages < 10; ++round) {
        ogg_page page;
        // A result other than 1 means that no whole page is at hand, either because bytes are
        // missing or because some were skipped to find the next page. Both cases read on.
        if (ogg_sync_pageout(&ctx->Sync, &page) != 1) {
            if (ctx->Network && round > 10 && NowMs() - ctx->ReadStartMs > ctx->ReadTimeLimitMs) {
                // With at least 64 bytes the format detection below still has something to look
                // at, so the loop just ends. With fewer the call fails with the timeout code.
                if (ctx->FirstBytesCount >= 64) break;
                return -140;
            }
            char* buffer = ogg_sync_buffer(&ctx->Sync, 4096);
            if (buffer == nullptr) return -129;
            // While the headers are awaited a read may take 3 s. Later it is 1 s, or no wait at
            // all for a caller that asked for non-blocking reads.
            int timeout = ctx->Blocks.HeadersComplete
                              ? ((ctx->Options & VORBIS_OPT_NON_BLOCKING) != 0 ? 0 : 1000)
                              : 3000;
            const int got = VORBIS_ReadInput(ctx, reinterpret_cast<uint8_t*>(buffer), 4096, timeout);
            // No bytes is no error here: a file has ended or the network has nothing at the
            // moment. The caller decides which by the source.
            if (got <= 0) break;
            // The Ogg layer consumes its own buffer, so a copy of the start is kept for the format
            // detection below and for a network input, which cannot be read again. What exceeds
            // the buffer is not copied.
            if (!ctx->Blocks.HeadersComplete) {
                T_StreamBlockState& b = ctx->Blocks;
                const int toStore = std::min(got, STREAM_RX_BUFFER_SIZE - b.Fill);
                std::memcpy(b.Buffer + b.Fill, buffer, static_cast<size_t>(toStore));
                b.Fill += toStore;
            }
            // Must name exactly the bytes read: the Ogg layer takes that much of its buffer as
            // valid input.
            ogg_sync_wrote(&ctx->Sync, got);
            continue;
        }
        ++pages;
        VORBIS_HandlePage(ctx, &page);
        // One page with frames is enough. Further pages stay in the Ogg layer for the next call,
        // which keeps the ring from filling up needlessly.
        if (forRead && ctx->PcmFill > 0) break;
        if (!forRead && ctx->Blocks.HeadersComplete) {
            ctx->Blocks.Kind = STREAM_KIND_OGG;
            break;
        }
    }
    // No Vorbis headers were found, so the kept bytes are searched for a sync header and then for
    // a VT block. Just the kind is set here; InOpenEx sees it and starts the block reader.
    if (!ctx->Blocks.HeadersComplete && ctx->Blocks.Fill >= 64) {
        if (VORBIS_FindSyncHeader(ctx->Blocks.Buffer, ctx->Blocks.Fill) >= 0) {
            ctx->Blocks.Kind = STREAM_KIND_UNCOMPRESSED;
        } else if (VORBIS_FindVtBlock(ctx->Blocks.Buffer, ctx->Blocks.Fill) >= 0) {
            ctx->Blocks.Kind = STREAM_KIND_VT_BLOCK;
        }
    }
    return pages;
}

// The client's own error line names the cause best; without one, the text of its code.
std::string OpenFailureText(const VorbisIO* ctx, int code)
{
    if (!ctx->LastClientError.empty()) return ctx->LastClientError;
    if (code == -1) return "invalid URL";  // empty or too long: the code has no text of its own
    // The client's codes are negative and the text table wants them positive. A code of 0 or above
    // arrives here when the open returned no error but left no socket, and is shown as a socket
    // error.
    return SOUND_ErrorCodeToString(code < 0 ? -code : INET_ERR_SOCKET);
}

// Queues bytes for the network peer; only the first failure of the context is reported.
void QueueForPeer(VorbisIO* ctx, const uint8_t* bytes, int count)
{
    // Without a connection the bytes are dropped silently.
    if (ctx->Client.Socket < 0) return;
    if (INET_SendQueued(&ctx->Client, 0, INET_SEND_QUEUE_ONLY, bytes, count) != count) {
        // The counter is shared with the "connection lost" report in VORBIS_WriteRaw, so whichever
        // happens first is the one that gets reported.
        if (ctx->SendFailures++ == 0) ERROR_LINE(ctx, "Failed to send: %s", "send queue full");
    }
}

// Puts finished bytes into the output file if one is open, else into the network connection. False
// is returned for a failed file alone; network trouble is reported as a message and the result
// stays true. The counter rises for file output and not for the network.
bool VORBIS_WriteRaw(VorbisIO* ctx, const uint8_t* bytes, int count, C_VorbisFileIO* owner,
                   uint32_t* counter)
{
    (void)owner;
    if (ctx->OutFileOpen) {
        // The first failure is latched, so nothing is appended behind a gap in the file.
        if (ctx->OutFileFailed) return false;
        if (QFILE_Write(&ctx->OutFile, bytes, count) == 0) {
            ctx->OutFileFailed = true;
            return false;
        }
        *counter += static_cast<uint32_t>(count);
        return true;
    }
    // A feeder does not send from here: its pages are fetched with ReadBufferedPages.
    if (ctx->Network && !ctx->Feeder) {
        QueueForPeer(ctx, bytes, count);
        // This call brings no new bytes and omits the queue-only flag; a negative result is
        // reported as a lost connection.
        if (INET_SendQueued(&ctx->Client, 0, 0, nullptr, 0) < 0 && ctx->SendFailures++ == 0) {
            ERROR_LINE(ctx, "Failed to send: %s", "connection lost");
        }
    }
    return true;
}

}  // namespace vorbis_io

// ---------------------------------------------------------------------------------------------

C_VorbisFileIO::C_VorbisFileIO() = default;

C_VorbisFileIO::~C_VorbisFileIO()
{
    FreeContext();
}

// Creates the context at its first use and does nothing when it exists, so the setters may be
// called before a stream is opened. False means that there was no memory and m_ctx is still null.
bool C_VorbisFileIO::CreateContext()
{
    if (m_ctx != nullptr) return true;
    // The tracked allocator aligns to 8 bytes; the context holds 80-bit values that want 16.
    constexpr size_t align = alignof(VorbisIO);
    m_ctxMemory = UTL_NamedMalloc("VorbisIO", static_cast<int32_t>(sizeof(VorbisIO) + align));
    if (m_ctxMemory == nullptr) return false;
    // Rounds up to the next aligned address, for which the extra bytes were requested. With an
    // alignment of 16, memory at 0x1008 gives (0x1008 + 15) & ~15 = 0x1010. The unrounded pointer
    // is kept in m_ctxMemory, because that is the one to be freed.
    const auto address = (reinterpret_cast<uintptr_t>(m_ctxMemory) + align - 1) & ~(align - 1);
    m_ctx = new (reinterpret_cast<void*>(address)) VorbisIO();
    m_ctx->Owner = this;
    // The byte counters belong to the object; the context reaches them through these pointers, so
    // the free functions can count without knowing the class.
    m_ctx->ByteCounter = &m_bytesCounted;
    m_ctx->ByteHighest = &m_bytesHighest;
    m_ctx->Blocks.MessageFn = ForwardBlockMessage;
    m_ctx->Blocks.MessageUser = m_ctx;
    m_ctx->Blocks.ReadFn = BlockReadFn;
    m_ctx->Blocks.ReadUser = m_ctx;
    // InOpenEx calls the same reset at each open without setting the hooks above again, so the
    // reset has to leave them in place.
    VORBIS_ResetBlockState(&m_ctx->Blocks);
    for (auto& s : m_ctx->Slots) s.Serial = -1;
    INET_InitClient(&m_ctx->Client, ClientMessage, m_ctx);
    return true;
}

// Closing comes first because it still needs the context. The Ogg states are cleared before the
// destructor runs, and the memory goes last. The pointers are set to null, so a second call
// returns at once and a later CreateContext starts afresh.
void C_VorbisFileIO::FreeContext()
{
    if (m_ctx == nullptr) return;
    CloseFile("freeing");
    if (m_ctx->LogOpen) QFILE_Close(&m_ctx->LogFile);
    for (auto& s : m_ctx->Slots) {
        if (s.StateInit) ogg_stream_clear(&s.State);
    }
    if (m_ctx->SyncInit) ogg_sync_clear(&m_ctx->Sync);
    // The context was built by placement new, so its destructor must be called by hand to release
    // its strings.
    m_ctx->~VorbisIO();
    UTL_free(m_ctxMemory);
    m_ctx = nullptr;
    m_ctxMemory = nullptr;
}

// May be called before opening. The context outlives a re-open, so the messages of the opening
// itself already reach the callback.
int C_VorbisFileIO::SetMessageCallback(T_VorbisMessageCallback callback, void* user)
{
    if (!CreateContext()) return 0;
    m_ctx->Callback = callback;
    m_ctx->CallbackUser = user;
    return 1;
}

// Stores the name, cut to 255 characters; InOpenEx creates the file once a network stream is
// connected. A name given during a stream therefore waits for the next open, whereas null or an
// empty name closes a running log at once.
void C_VorbisFileIO::SetStreamLogFile(const char* fileName)
{
    if (!CreateContext()) return;
    if (fileName != nullptr && fileName[0] != '\0') {
        m_ctx->LogEnabled = true;
        m_ctx->LogName = std::string(fileName).substr(0, 255);
    } else {
        m_ctx->LogEnabled = false;
        if (m_ctx->LogOpen) QFILE_Close(&m_ctx->LogFile);
        m_ctx->LogOpen = false;
    }
}

int C_VorbisFileIO::GetStreamLogInfo(T_StreamLogInfo* info) const
{
    if (m_ctx == nullptr || info == nullptr) return 0;
    std::memset(info, 0, sizeof *info);
    std::snprintf(info->LogFileName, sizeof info->LogFileName, "%s", m_ctx->LogName.c_str());
    std::snprintf(info->StreamName, sizeof info->StreamName, "%s", m_name.c_str());
    info->LogOpen = m_ctx->LogOpen ? 1 : 0;
    info->FileType = GetFileType();
    // The size is the current write position in whole units of 1024 bytes, so 2047 bytes are shown
    // as 1. It is 0 while no log is open.
    info->LogSizeKB =
        m_ctx->LogOpen ? static_cast<int32_t>(QFILE_Seek(&m_ctx->LogFile, 0, SEEK_CUR) / 1024) : 0;
    return 1;
}

int C_VorbisFileIO::GetFirstReceivedBytes(uint8_t* buffer, int count) const
{
    // Kept after the close that follows a failed open, until the next open.
    if (m_ctx == nullptr || buffer == nullptr || count <= 0) return 0;
    const int n = std::min(count, m_ctx->FirstBytesCount);
    std::memcpy(buffer, m_ctx->FirstBytes, static_cast<size_t>(n));
    return n;
}

void C_VorbisFileIO::SetPassword(const char* text)
{
    if (!CreateContext()) return;
    // The text is cut to 80 characters; null clears the password.
    m_ctx->Password = text != nullptr ? std::string(text).substr(0, 80) : std::string();
}

void C_VorbisFileIO::ReportError(const char* text)
{
    m_errorText = text;
    ERROR_LINE(m_ctx, "%s", text);
    CloseFile(text);
}

int C_VorbisFileIO::InOpen(const char* name, int options)
{
    return InOpenEx(name, options, 0);
}

// Closes what was open, resets the reader, opens a URL or a file and reads on until the stream's
// format is known. A failure on the normal path ends at the common exit below, which closes again
// and leaves the reason in m_errorText. The result is 1 or 0.
int C_VorbisFileIO::InOpenEx(const char* name, int options, int raw)
{
    CloseFile("to re-open");
    m_endOfInput = false;
    m_framesDelivered = 0;
    m_bytesCounted = 0;
    m_errorText.clear();
    m_totalFrames = 1024;
    if (!CreateContext()) {
        m_errorText = "Could not allocate vorbis 'file helper'";
        return 0;
    }
    VorbisIO* c = m_ctx;
    c->Options = options;
    c->TimestampStreamWanted = (options & VORBIS_OPT_TIMESTAMPS) != 0;
    c->VorbisFound = c->TimestampStreamFound = c->ValidStampSeen = c->HeadersPending = false;
    c->WaitingForConnection = c->Receiving = c->Sending = c->Network = c->Feeder = false;
    c->FirstPcmReported = c->FirstStampReported = false;
    c->HeaderPackets = 0;
    c->TsPacketNo = 0;
    const int kind = c->Blocks.Kind;
    VORBIS_ResetBlockState(&c->Blocks);
    // A block format chosen through SetParameterByID, or found by the previous open, survives the
    // reset and skips the detection. Ogg and unknown go back to 0 and are detected anew.
    c->Blocks.Kind = kind == STREAM_KIND_UNCOMPRESSED || kind == STREAM_KIND_VT_BLOCK ? kind : 0;
    // Must follow the reset of the block state, together with the kind above.
    c->Blocks.NonBlocking = (options & VORBIS_OPT_NON_BLOCKING) != 0;
    c->FirstBytesCount = 0;
    c->PcmFill = c->PcmHighest = 0;
    c->StartTime = 0.0L;
    c->StartTimeFromStamp = false;
    c->FrameIndexOffset = 0;
    c->FirstAudioPageSeen = false;
    c->FramesDelivered = 0;
    c->ReadTimeLimitMs = 0;
    c->ReadStartMs = 0;
    c->NominalRate = 0.0;
    c->StreamChannels = 0;
    c->VorbisSlot = -1;
    for (auto& s : c->Slots) {
        // Overwriting the slot without clearing its Ogg state first would leak the buffers of that
        // state.
        if (s.StateInit) ogg_stream_clear(&s.State);
        s = StreamSlot{};
    }
    bool open = false;
    const std::string n = name != nullptr ? name : "";
    if (raw != 0) {
        // Raw access opens the file and returns: no format is detected and Receiving stays false,
        // so IsInputOpen gives false for it.
        return QFILE_Open(&c->InFile, n.c_str(), 2) != 0 ? 1 : 0;
    }
    if (INET_IsURL(n.c_str())) {
        c->Network = true;
        c->WaitingForConnection = true;
        c->LastClientError.clear();
        // Stops after the response header, so the stream's own bytes are left for the decoder
        // below.
        const int r = OpenAndRead(&c->Client, n.c_str(), 2000, INET_OPEN_HEADER_ONLY, nullptr, 0);
        if (r < 0 || c->Client.Socket < 0) {
            m_errorText = std::string("Couldn't open URL: ") + OpenFailureText(c, r);
        } else {
            c->Receiving = true;
            open = true;
            // Connection time is the first estimate of the start of a live stream; for a file it
            // is the modification time. ReadSamples replaces either one when a time stamp is
            // found.
            c->StartTime = PLAT_GetRealtimeSeconds();
            if (c->LogEnabled && !c->LogName.empty()) {
                c->LogOpen = QFILE_Create(&c->LogFile, c->LogName.c_str(), 0) != 0;
                if (!c->LogOpen) {
                    m_errorText = "Couldn't create stream log";
                    // A log that was asked for but cannot be created makes the whole open fail.
                    open = false;
                }
            }
        }
        c->WaitingForConnection = false;
        c->Blocks.SourceIsFile = false;
    } else if (QFILE_Open(&c->InFile, n.c_str(), 0) != 0) {
        c->Receiving = true;
        open = true;
        c->Blocks.SourceIsFile = true;
        struct stat st {};
        c->StartTime = stat(n.c_str(), &st) == 0 ? static_cast<long double>(st.st_mtime) : 0.0L;
    }
    if (open && (c->Blocks.Kind == STREAM_KIND_UNCOMPRESSED || c->Blocks.Kind == STREAM_KIND_VT_BLOCK)) {
        // Asks for no frames and gives no destination: this call is made for the header alone,
        // which carries the format.
        const int r = ReadAndDecodeNonCompressed(&c->Blocks, 0, 1, nullptr, nullptr);
        if (r < 0 || !c->Blocks.HeadersComplete) {
            m_errorText = std::string("OV error: ") + VORBIS_ErrorText(r < 0 ? r : -133);
            open = false;
        } else {
            TakeBlockFormat();
        }
    } else if (open) {
        // Pages left over from an earlier input must not be mixed with the new one.
        if (c->SyncInit) ogg_sync_clear(&c->Sync);
        if (ogg_sync_init(&c->Sync) != 0) {
            m_errorText = "error in ogg_sync_init";
            open = false;
        } else {
            c->SyncInit = true;
            c->ReadStartMs = NowMs();
            // VORBIS_PullPages applies this limit to a network input which sends bytes but no
            // complete page.
            c->ReadTimeLimitMs = 3000;
            const int r = VORBIS_PullPages(c, false);
            if (r < 0) {
                m_errorText = std::string("OV error: ") + VORBIS_ErrorText(r);
                open = false;
            } else if (c->Blocks.HeadersComplete) {
                m_sampleRate = c->Info.rate;
                m_channels = c->Info.channels;
                c->Blocks.Fill = 0;  // the first bytes were only kept for the format detection
            } else if (c->Blocks.Kind == STREAM_KIND_UNCOMPRESSED || c->Blocks.Kind == STREAM_KIND_VT_BLOCK) {
                // Not Ogg: read the bytes as blocks of that kind, a file from its start again.
                c->Blocks.Offset = 0;
                // A file is read again from the start, so the kept copy and the byte count are
                // dropped to avoid using the bytes twice. A network stream cannot go back: its
                // kept bytes stay and are decoded from offset 0.
                if (!c->Network && QFILE_Seek(&c->InFile, 0, SEEK_SET) == 0) {
                    c->Blocks.Fill = 0;
                    m_bytesCounted = 0;
                }
                const int k = ReadAndDecodeNonCompressed(&c->Blocks, 0, 1, nullptr, nullptr);
                if (k < 0 || !c->Blocks.HeadersComplete) {
                    m_errorText = "OV error: missing headers";
                    open = false;
                } else {
                    TakeBlockFormat();
                }
            } else {
                m_errorText = "OV error: missing headers";
                open = false;
            }
        }
    }
    if (!open) {
        if (m_errorText.empty()) m_errorText = "Couldn't open '" + n + "' for reading";
        // The reason is copied because CloseFile gets a pointer to the text, and it is put back
        // afterwards so that the caller sees why the open failed and not what the close left.
        const std::string text = m_errorText;
        CloseFile(text.c_str());
        m_errorText = text;
        return 0;
    }
    // Set on success alone. Rewind opens the file again by this name.
    m_name = n.substr(0, 255);
    return 1;
}

// The format of an uncompressed or VT_BLOCK stream comes from its first header.
void C_VorbisFileIO::TakeBlockFormat()
{
    VorbisIO* c = m_ctx;
    m_sampleRate = c->Blocks.NominalRate;
    m_channels = c->Blocks.Channels;
    // ReadSamples takes the rate and the channel count from the context, so they must be set there
    // as well as in the object.
    c->NominalRate = c->Blocks.NominalRate;
    c->StreamChannels = c->Blocks.Channels;
    m_bytesPerSample = c->Blocks.BytesPerSample;
    m_dataTypeFlags = c->Blocks.DataTypeFlags;
    INFO(c, "Format=%s, dtype=%s, chns=%d, SR=%ld .", VORBIS_StreamKindName(c->Blocks.Kind),
         AudioSampleTypeName(m_bytesPerSample, m_dataTypeFlags), m_channels, static_cast<long>(m_sampleRate));
}

// Delivers up to count frames from the PCM ring, refilling it from the decoder or the block
// reader, and then dates the chunk. Returns the number delivered, which may be smaller than count
// or 0, -1 without a context, or -2 when no channel is known. The first argument is not used.
int C_VorbisFileIO::ReadSamples(int, int count, float* first, float* second, T_ChunkInfo* ci)
{
    if (m_ctx == nullptr) return -1;
    VorbisIO* c = m_ctx;
    int wanted = second != nullptr ? 2 : 1;
    wanted = std::min(wanted, c->StreamChannels);
    if (wanted <= 0) return -2;
    // The ring is interleaved by the old channel count, so the layout may change only while it is
    // empty. Until then the loop below steps by ringWanted, the layout in use, and not by the
    // number the caller asked for.
    if (c->ChannelsWanted != wanted && c->PcmFill == 0) c->ChannelsWanted = wanted;
    const int ringWanted = c->ChannelsWanted;
    c->WaitMs = -1;
    if (ci != nullptr) {
        ci->SampleValueRange = 1.0;
        ci->TotalSampleCounter = static_cast<int64_t>(c->FramesDelivered);
        ci->ChannelsPerSample = wanted;
        ci->ValidityFlags = c->Blocks.ChunkInfo.ValidityFlags;
        ci->InfoFlags = c->Blocks.ChunkInfo.InfoFlags;
        ci->PrecSamplingRate =
            c->Blocks.ChunkInfo.PrecSamplingRate > 0 ? c->Blocks.ChunkInfo.PrecSamplingRate : m_sampleRate;
    }
    c->ReadStartMs = NowMs();
    // The time limit equals the playing time of the requested frames: 4800 frames at 48000 per
    // second allow 100 ms.
    c->ReadTimeLimitMs = m_sampleRate > 0 ? static_cast<int>(count * 1000.0 / m_sampleRate) : 100;
    c->Blocks.ReadTimeLimitMs = c->ReadTimeLimitMs;
    // The time stamp lookup below is for the first frame of this chunk, so its position is kept
    // before the counter moves.
    const uint64_t deliveredBefore = c->FramesDelivered;
    int delivered = 0;
    for (int round = 0; round < 2000 && delivered < count && !m_endOfInput; ++round) {
        if (c->StreamChannels <= 0) break;
        const int available = c->PcmFill / ringWanted;
        const int n = std::min(available, count - delivered);
        for (int i = 0; i < n; ++i) {
            const float* f = c->Pcm + static_cast<size_t>(i) * ringWanted;
            first[delivered + i] = f[0];
            // A second buffer is filled with zeros while the ring holds one channel.
            if (second != nullptr) second[delivered + i] = ringWanted > 1 ? f[1] : 0.0f;
        }
        delivered += n;
        const int used = n * ringWanted;
        // The remaining values move to the front, so the oldest frame is at index 0 and new frames
        // are appended at PcmFill.
        std::memmove(c->Pcm, c->Pcm + used, sizeof(float) * static_cast<size_t>(c->PcmFill - used));
        c->PcmFill -= used;
        if (delivered >= count) break;
        const int freeFrames = (kPcmRingValues - c->PcmFill) / std::max(1, c->StreamChannels);
        if (freeFrames < 16) break;
        bool got = false;
        if (c->Blocks.Kind == STREAM_KIND_UNCOMPRESSED || c->Blocks.Kind == STREAM_KIND_VT_BLOCK) {
            const int room = (kPcmRingValues - c->PcmFill) / ringWanted;
            int waited = 0;
            const int k = ReadAndDecodeNonCompressed(&c->Blocks, std::min(room, freeFrames), ringWanted,
                                                     c->Pcm + c->PcmFill, &waited);
            if (k > 0) {
                c->PcmFill += k * ringWanted;
                got = true;
            }
        } else {
            // Frames that the decoder held back when the ring was full come before those of new
            // pages.
            DrainDecoder(c);
            const int before = c->PcmFill;
            const int r = VORBIS_PullPages(c, true);
            got = r > 0 || c->PcmFill > before;
        }
        if (got) continue;
        // On a network, no data now does not mean the end. After a short pause the call returns
        // what it has, and the pause is added to the reported waiting time.
        if (c->Network) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            c->WaitMs = std::max(c->WaitMs, 0) + 10;
            break;
        }
        // A file that gives nothing more has ended. The flag stops later calls from reading until
        // the input is opened again, as Rewind does.
        m_endOfInput = true;
    }
    if (ci != nullptr) {
        // The flags are copied once more because the reads above may have brought new chunk
        // information.
        ci->ValidityFlags = c->Blocks.ChunkInfo.ValidityFlags;
        ci->InfoFlags = c->Blocks.ChunkInfo.InfoFlags;
        long double t = 0;
        double cal = 0;
        uint32_t flags = 0;
        VT_OGG_BLK older{};
        int64_t updates = 0;
        // Frame number in the stream's own count, which differs from this reader's count when it
        // joined a running stream.
        const int64_t index = static_cast<int64_t>(deliveredBefore) + c->FrameIndexOffset;
        if (VORBIS_LookupTimestamp(&c->Blocks, static_cast<uint64_t>(std::max<int64_t>(0, index)), &t,
                                   &cal, &flags, &older, &updates) != 0) {
            // The first stamp found becomes the start time, so relative times count from it and
            // the estimate made at opening is given up.
            if (!c->StartTimeFromStamp) {
                c->StartTimeFromStamp = true;
                c->StartTime = t;
            }
            ci->RelativeTime = static_cast<double>(t - c->StartTime);
            ci->UnixTime = t;
            ci->ValidityFlags |= CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_VALID_DATE;
            // A calibration factor is believed within 10 percent of 1. Example: 48000 with a
            // factor of 1.0001 gives 48004.8 samples per second.
            if (c->NominalRate > 0 && cal > 0.9 && cal < 1.1) {
                ci->PrecSamplingRate = c->NominalRate * cal;
                ci->ValidityFlags |= CHUNK_INFO_SAMPLE_RATE_OK;
            }
            ci->GpsSequence = static_cast<int32_t>(updates);
            ci->GpsLatitude = older.glat;
            ci->GpsLongitude = older.glong;
            ci->GpsHeightASL = older.gasl;
            ci->GpsSpeedKmh = 0.0;
            ci->GpsTime = static_cast<double>(t);
        } else {
            ci->ValidityFlags &= ~(CHUNK_INFO_SAMPLE_RATE_OK | CHUNK_INFO_VALID_DATE | CHUNK_INFO_TIME_OK);
            const double rate = c->NominalRate > 0 ? c->NominalRate : m_sampleRate;
            // Without a stamp the time is reckoned from the start time and the frames delivered
            // before this chunk: 96000 frames at 48000 per second lie 2 s after the start.
            ci->UnixTime = c->StartTime + (rate > 0 ? static_cast<long double>(deliveredBefore) / rate : 0.0L);
        }
        ci->NrOfSamplePoints = delivered;
    }
    c->FramesDelivered += static_cast<uint64_t>(delivered);
    m_framesDelivered += delivered;
    if (ci != nullptr) UpdateBitRate(c, static_cast<double>(static_cast<long double>(ci->UnixTime)));
    return delivered;
}

bool C_VorbisFileIO::IsInputOpen() const
{
    return m_ctx != nullptr && m_ctx->Receiving;
}

bool C_VorbisFileIO::IsOutputOpen() const
{
    // An error of the network client makes this false although Sending is still set, so a caller
    // notices a broken connection before the close.
    return m_ctx != nullptr && m_ctx->Sending && m_ctx->Client.Error == 0;
}

bool C_VorbisFileIO::IsStream() const
{
    return m_ctx != nullptr && m_ctx->Network;
}

// The order of the tests decides: waiting (3) hides the rest, and a network error (4) hides
// receiving (1) and sending. A sender that wants time stamps shows 5 until the first valid one has
// come, then 2. 0 means idle.
int C_VorbisFileIO::GetStreamState() const
{
    if (m_ctx == nullptr) return 0;
    if (m_ctx->WaitingForConnection) return 3;
    if (m_ctx->Network && m_ctx->Client.Error != 0) return 4;
    if (m_ctx->Receiving) return 1;
    if (m_ctx->Sending) return m_ctx->TimestampStreamWanted && !m_ctx->ValidStampSeen ? 5 : 2;
    return 0;
}

// These numbers are the ones that SetParameterByID accepts for id 1 and VORBIS_ParseStreamFormat
// produces. They differ from the internal stream kinds; 0 means not known yet.
int C_VorbisFileIO::GetFileType() const
{
    if (m_ctx == nullptr) return 0;
    switch (m_ctx->Blocks.Kind) {
        case STREAM_KIND_OGG: return 3;
        case STREAM_KIND_UNCOMPRESSED: return 7;
        case STREAM_KIND_VT_BLOCK: return 8;
        default: return 0;
    }
}

int64_t C_VorbisFileIO::GetParameterByID(int id) const
{
    // Before the first operation there is no context yet: the answers are a fresh one's.
    const VorbisIO* c = m_ctx;
    switch (id) {
        case 1: return GetFileType();
        case 2: return m_bytesCounted / 1024;
        case 3: return m_channels;
        case 4: return m_framesDelivered;
        case 5: return m_totalFrames;
        // Bytes per frame: 2 bytes per sample in 2 channels give 4.
        case 6: return static_cast<int64_t>(m_bytesPerSample) * m_channels;
        case 10: return c != nullptr && c->Client.Error != 0 ? 1 : 0;
        case 20: return c != nullptr ? static_cast<int64_t>(c->Blocks.StampCount) : 0;
        case 21:
            // Turns the sample size and flags back into a sample type code: without flag 2 the
            // sizes 1, 2 and 4 give 4, 6 and 8, and with it size 4 gives 2. Other combinations
            // give 0.
            if ((m_dataTypeFlags & 2) == 0) {
                return m_bytesPerSample == 1 ? 4 : m_bytesPerSample == 2 ? 6 : m_bytesPerSample == 4 ? 8 : 0;
            }
            return m_bytesPerSample == 4 ? 2 : 0;
        // -1 means that the last read did not wait for the network; the same value is returned for
        // an unknown id.
        case 22: return c != nullptr ? c->WaitMs : -1;
        default: return -1;
    }
}

// -1e20 stands for "no value": it is returned without a context and for an unknown id.
double C_VorbisFileIO::GetParameterDouble(int id) const
{
    if (m_ctx == nullptr) return -1e20;
    if (id == 25) return m_ctx->Blocks.Latency;
    if (id == 26) {
        const double perSecond = m_ctx->NominalRate * m_ctx->ChannelsWanted;
        // Playing time of the audio waiting in the ring. 9600 values at 48000 frames per second
        // and 2 channels are 0.1 s.
        return perSecond > 0 ? m_ctx->PcmFill / perSecond : 0.0;
    }
    return -1e20;
}

int C_VorbisFileIO::SetParameterByID(int id, int64_t value)
{
    if (!CreateContext()) return 0;
    switch (id) {
        case 1:
            // A value other than 3, 7 or 8 leaves the kind as it is, though the call still returns
            // 1. InOpenEx keeps the two block kinds set here.
            m_ctx->Blocks.Kind = value == 3 ? STREAM_KIND_OGG
                                 : value == 7 ? STREAM_KIND_UNCOMPRESSED
                                 : value == 8 ? STREAM_KIND_VT_BLOCK
                                              : m_ctx->Blocks.Kind;
            return 1;
        case 4: return Rewind();
        case 10:
            m_ctx->Client.Error = value != 0 ? 1 : 0;
            return 1;
        case 21: {
            // Clears the lowest bit, so 6 and 7 have the same size and flags. Type 6, for example,
            // gets flags 0, while types up to 2 get flag 2. The full value is what the block state
            // receives.
            const int type = static_cast<int>(value & 0xE);
            if (value > 8 || value < 0) return 0;
            m_ctx->VtSampleType = static_cast<uint32_t>(value);
            m_ctx->Blocks.SampleType = static_cast<uint32_t>(value);
            m_dataTypeFlags = type <= 2 ? 2 : 0;
            m_bytesPerSample = VORBIS_SampleSize(static_cast<uint32_t>(type));
            return 1;
        }
        default: return 0;
    }
}

// Plays a file input again from its start (a file played in a loop). Seeking alone would leave
// the input ended and the decoder past its headers: the file is read as if just opened, from
// the same start time.
int C_VorbisFileIO::Rewind()
{
    VorbisIO* c = m_ctx;
    // A network stream cannot be played again, and there must be an open input file to go back in.
    if (c->Network || !c->Receiving || !QFILE_IsOpen(&c->InFile)) return 0;
    // InOpen closes the current input and sets m_name itself, so it is given a copy of the name.
    const std::string name = m_name;
    const long double start = c->StartTime;
    const bool startFromStamp = c->StartTimeFromStamp;
    if (InOpen(name.c_str(), c->Options) == 0) return 0;
    // InOpen took the start time from the file again. Putting back the earlier one, with its
    // origin, keeps the time base of the first pass.
    m_ctx->StartTime = start;
    m_ctx->StartTimeFromStamp = startFromStamp;
    return 1;
}

// The count cannot change while an output is open; the call then leaves it alone and returns 1.
// Otherwise it returns the new count, or 0 for a number outside 1 to 8.
int C_VorbisFileIO::SetNrChannels(int channels)
{
    if (IsOutputOpen()) return 1;
    if (channels < 1 || channels > 8) return 0;
    m_channels = channels;
    return channels;
}

void C_VorbisFileIO::GetDataType(int* bytesPerSample, int* dataTypeFlags) const
{
    if (bytesPerSample != nullptr) *bytesPerSample = m_bytesPerSample;
    if (dataTypeFlags != nullptr) *dataTypeFlags = m_dataTypeFlags;
}

uint64_t C_VorbisFileIO::GetSamplesSent() const
{
    return m_ctx != nullptr ? m_ctx->Blocks.FramesWritten : 0;
}

double C_VorbisFileIO::GetBitRate() const
{
    return m_ctx != nullptr ? m_ctx->BitRate : 0.0;
}

int C_VorbisFileIO::GetPeakSendWait(bool reset)
{
    if (m_ctx == nullptr) return 0;
    const int peak = m_ctx->Client.PeakSendWaitMs;
    // With reset the next call reports the peak since this one; the old peak is still returned.
    if (reset) m_ctx->Client.PeakSendWaitMs = 0;
    return peak;
}

int C_VorbisFileIO::GetPendingOutputKB() const
{
    return m_ctx != nullptr ? INET_GetQueuedKBytes(&m_ctx->Client) : 0;
}

int C_VorbisFileIO::GetSendWait() const
{
    return m_ctx != nullptr ? m_ctx->Client.SendWaitMs : 0;
}

long double C_VorbisFileIO::GetStartTime() const
{
    return m_ctx != nullptr ? m_ctx->StartTime : 0.0L;
}

void C_VorbisFileIO::SetStartTime(long double unixSeconds)
{
    if (CreateContext()) m_ctx->StartTime = unixSeconds;
}

void C_VorbisFileIO::GetFileName(char* buffer, int size) const
{
    if (buffer == nullptr || size <= 0) return;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", m_name.c_str());
}

// Copies the stored headers whole or not at all: a buffer that is too small gets 0 bytes. The page
// number is set in either case, so a new listener knows where to go on with ReadBufferedPages.
int C_VorbisFileIO::GetStreamHeaders(uint8_t* buffer, int size, int64_t* pageNumber)
{
    if (m_ctx == nullptr) return 0;
    if (pageNumber != nullptr) *pageNumber = m_ctx->PageCounter;
    if (m_ctx->HeaderStoreLength > 0 && m_ctx->HeaderStoreLength <= size) {
        std::memcpy(buffer, m_ctx->HeaderStore, static_cast<size_t>(m_ctx->HeaderStoreLength));
        return m_ctx->HeaderStoreLength;
    }
    return 0;
}

int C_VorbisFileIO::GetNumPagesWaiting(int64_t pageNumber) const
{
    if (m_ctx == nullptr) return 0;
    int n = 0;
    for (int k = 0; k < m_ctx->PageValid; ++k) {
        // Entries with length 0 hold no page.
        if (m_ctx->Pages[k].Number >= pageNumber && m_ctx->Pages[k].Length > 0) ++n;
    }
    return n;
}

// Copies consecutive whole pages from the feeder's ring, starting with the wanted number, and
// moves that number to the page to ask for next. Returns the bytes copied, or 0 when the page is
// not there or does not fit.
int C_VorbisFileIO::ReadBufferedPages(uint8_t* buffer, int size, int64_t* pageNumber)
{
    if (m_ctx == nullptr || !m_ctx->Feeder || pageNumber == nullptr) return 0;
    VorbisIO* c = m_ctx;
    int k = -1;
    for (int n = 0; n < c->PageValid; ++n) {
        if (c->Pages[n].Number == *pageNumber && c->Pages[n].Length > 0) {
            k = n;
            break;
        }
    }
    if (k < 0) {
        // The page after the newest has not been made yet, so the reader keeps its number and asks
        // again. With another missing number it has lost its place and is moved to the newest
        // page: with PageCounter at 50, asking for 51 waits and asking for 12 continues at 50.
        if (*pageNumber != c->PageCounter + 1) *pageNumber = c->PageCounter;
        return 0;
    }
    int copied = 0;
    for (int steps = 0; steps < c->PageValid; ++steps) {
        const PageIndexEntry& e = c->Pages[k];
        // The number must match at each step, because behind the newest page the ring goes on with
        // the oldest. A page that would overflow the buffer stays for the next call.
        if (e.Number != *pageNumber || e.Length <= 0 || copied + e.Length > size) break;
        std::memcpy(buffer + copied, c->Blocks.Buffer + e.Offset, static_cast<size_t>(e.Length));
        copied += e.Length;
        ++*pageNumber;
        // The index wraps at the number of valid entries: with 8 of them, entry 7 is followed by
        // entry 0.
        k = (k + 1) % c->PageValid;
    }
    return copied;
}

const char* VORBIS_ErrorText(int code)
{
    switch (code) {
        case 0: return "ok (no error)";
        case -1: return "FALSE / info not available";
        case -2: return "End of file";
        case -3: return "lost packet(s)";
        case -128: return "media read error";
        case -129: return "internal fault";
        case -130: return "feature not implemented";
        case -131: return "invalid argument value";
        case -132: return "not a Vorbis file/stream/packet";
        case -133: return "invalid Vorbis bitstream header";
        case -134: return "Vorbis version mismatch";
        case -135: return "packet is no audio data";
        case -136: return "invalid packet submitted";
        case -137: return "invalid stream section / bad link";
        case -138: return "bitstream is not seekable";
        case -140: return "timeout";
        default: break;
    }
    // Text for an unknown code is built in a buffer of the calling thread and holds until that
    // thread asks for another unknown code. The texts above are constants and stay valid.
    static thread_local char text[48];
    if (code < 0) {
        std::snprintf(text, sizeof text, "unknown error code (%d)", code);
    } else {
        std::snprintf(text, sizeof text, "Code %d is not an error !", code);
    }
    return text;
}

// Takes the internal kind held in the block state, as TakeBlockFormat passes it, and not the
// number from GetFileType.
const char* VORBIS_StreamKindName(int kind)
{
    switch (kind) {
        case 0: return "unknown";
        case 1: return "OggVorbis";
        case 2: return "NonCompr.";
        case 3: return "VLF-RX";
        default: return "???";
    }
}

int VORBIS_ParseStreamFormat(const char** cursor, int* fileType, int* sampleType)
{
    // A negative value means "not set yet" and gets a default: file type 3 (Ogg) and sample type
    // 6. Values already set stay unless a keyword below changes the file type.
    if (*fileType < 0) *fileType = 3;
    if (*sampleType < 0) *sampleType = 6;
    // The result is the position in the list of names, each ended by a zero byte, so the cases
    // must follow the order of the list. The first two names both mean Ogg/Vorbis; without a match
    // the file type is left alone.
    switch (QFILE_FindKeyword(cursor, "ogg\0vorbis\0uncompressed\0VT_BLOCKs\0")) {
        case 0:
        case 1: *fileType = 3; break;
        case 2: *fileType = 7; break;
        case 3: *fileType = 8; break;
        default: break;
    }
    QFILE_SkipChar(cursor, ',');
    return 0;
}
