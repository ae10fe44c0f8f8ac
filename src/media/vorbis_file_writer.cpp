// The writer of Ogg/Vorbis and uncompressed streams: opening an output, the encoder, the
// headers, the time-stamp stream, pages to a file, a peer or the feeder's ring, and the close
// that ends both logical streams.
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "media/vorbis_io_context.h"

using namespace vorbis_io;


namespace {

// Writes one page to the file, the stream log, the header store or the feeder's ring.
bool VORBIS_WritePage(VorbisIO* c, const ogg_page* page, uint32_t* byteCounter)
{
    const int length = static_cast<int>(page->header_len + page->body_len);
    // Counts the page whether or not it is later stored. PageCounter is raised before use, so the
    // first page of an output has number 1; header pages take numbers too, which means the first
    // page in a feeder's ring has a higher one.
    c->BitsCounted += 8u * static_cast<uint64_t>(length);
    ++c->PageCounter;
    bool ok = true;
    if (c->OutFileOpen) {
        // A failed write latches OutFileFailed, and later pages then skip the file. It therefore
        // ends at the point of failure instead of going on with a gap in the middle.
        ok = !c->OutFileFailed &&
             QFILE_Write(&c->OutFile, page->header, static_cast<int32_t>(page->header_len)) != 0 &&
             QFILE_Write(&c->OutFile, page->body, static_cast<int32_t>(page->body_len)) != 0;
        if (ok) {
            *byteCounter += static_cast<uint32_t>(length);
        } else {
            c->OutFileFailed = true;
        }
    } else if (c->Network) {
        if (c->LogOpen) {
            CountAndLogBytes(c, page->header, static_cast<int>(page->header_len));
            CountAndLogBytes(c, page->body, static_cast<int>(page->body_len));
            c->BitsCounted -= 8u * static_cast<uint64_t>(length);  // counted once above
        }
        QueueForPeer(c, page->header, static_cast<int>(page->header_len));
        QueueForPeer(c, page->body, static_cast<int>(page->body_len));
    }
    // While headers are collected, their pages go to HeaderStore and not into the ring. The ring
    // overwrites its oldest pages, and a client that joins late still needs the headers to decode
    // anything.
    if (c->CollectingHeaders) {
        if (c->HeaderStoreLength + length < kHeaderStoreSize) {
            std::memcpy(c->HeaderStore + c->HeaderStoreLength, page->header, static_cast<size_t>(page->header_len));
            std::memcpy(c->HeaderStore + c->HeaderStoreLength + page->header_len, page->body,
                        static_cast<size_t>(page->body_len));
            c->HeaderStoreLength += length;
        }
    } else if (c->Feeder) {
        T_StreamBlockState& b = c->Blocks;
        // A page is kept in one piece, so one that would cross the end starts the ring again at
        // offset 0. With Fill at 60000 and a page of 6000 bytes, 66000 exceeds 65535 and the page
        // goes to the front. PageValid remembers how many entries of the previous lap may still be
        // served.
        if (b.Fill + length > 65535 || c->PageEntries >= kPageIndexSize) {
            c->PageValid = c->PageEntries;
            c->PageEntries = 0;
            b.Fill = 0;
        }
        if (b.Fill + length < STREAM_RX_BUFFER_SIZE) {
            // Older pages that the new one overwrites are no longer served.
            for (int k = c->PageEntries; k < c->PageValid; ++k) {
                PageIndexEntry& e = c->Pages[k];
                // Tests two byte ranges for overlap. A new page of 6000 bytes at offset 0 voids
                // old pages at 0 to 4000 and 4000 to 8000, while one that starts at 8000 stays.
                // Length 0 marks a void entry; without it an old page number would lead to bytes
                // of the new page.
                if (e.Offset < b.Fill + length && b.Fill < e.Offset + e.Length) e.Length = 0;
            }
            std::memcpy(b.Buffer + b.Fill, page->header, static_cast<size_t>(page->header_len));
            std::memcpy(b.Buffer + b.Fill + page->header_len, page->body, static_cast<size_t>(page->body_len));
            c->Pages[c->PageEntries] = {b.Fill, length, c->PageCounter};
            ++c->PageEntries;
            // During the first lap PageValid grows with PageEntries. On later laps it stays at the
            // old count until the new lap passes it, which keeps the surviving older entries
            // within range.
            c->PageValid = std::max(c->PageValid, c->PageEntries);
            b.Fill += length;
            // Unlike Fill, this total is not set back when the ring restarts.
            b.ByteIndex += static_cast<uint64_t>(length);
        }
    }
    // The result reflects the file write alone; trouble with the peer or a page left out of the
    // ring does not change it.
    return ok;
}

// Moves finished pages from logical stream s to the output. Without force, libogg hands out a page
// when it has gathered enough data; with force, whatever is pending goes out as a short page. The
// write result is dropped here because OutFileFailed holds it until WriteSamples looks.
void FlushStream(VorbisIO* c, int s, bool force, uint32_t* counter)
{
    ogg_page page;
    while ((force ? ogg_stream_flush(&c->Out[s], &page) : ogg_stream_pageout(&c->Out[s], &page)) != 0) {
        VORBIS_WritePage(c, &page, counter);
    }
}

// Needs Out[1] to be initialised, which VORBIS_WriteHeaders does when time stamps are wanted. The
// record may live on the stack because ogg_stream_packetin copies the packet's bytes.
void VORBIS_WriteTimestampPacket(VorbisIO* c, const T_ChunkInfo* ci, uint32_t* counter, bool endOfStream)
{
    VT_OGG_BLK record;
    VORBIS_MakeTimestampRecord(&c->Blocks, ci, &record);
    ogg_packet op{};
    op.packet = reinterpret_cast<unsigned char*>(&record);
    op.bytes = sizeof record;
    // The granule position is the record's own sample position, which lets a reader line up the
    // stamp page with the audio pages, whose positions also count samples.
    op.granulepos = static_cast<ogg_int64_t>(record.posn);
    op.packetno = c->TsPacketNo++;
    op.e_o_s = endOfStream ? 1 : 0;
    ogg_stream_packetin(&c->Out[1], &op);
    ogg_page page;
    // Each stamp travels in a page of its own.
    while (ogg_stream_pageout(&c->Out[1], &page) != 0) VORBIS_WritePage(c, &page, counter);
    while (ogg_stream_flush(&c->Out[1], &page) != 0) VORBIS_WritePage(c, &page, counter);
}

}  // namespace

int C_VorbisFileIO::OutOpen(const char* destination, int options, int channels, int sampleRate,
                            double quality, long double startTime)
{
    // Ends an output that is still open with its last samples and end pages. This has to come
    // before the fields below are reset, since CloseFile relies on them.
    CloseFile("to re-open output");
    m_errorText.clear();
    if (!CreateContext()) {
        m_errorText = "Could not allocate vorbis 'file helper'";
        return 0;
    }
    VorbisIO* c = m_ctx;
    c->StartTime = startTime;
    m_channels = channels;
    c->StreamChannels = channels;
    c->NominalRate = sampleRate;
    m_sampleRate = sampleRate;  // what the file or stream is written at, for whoever asks
    // The stream kind is a setting that outlives the reset of the block state, so it is saved and
    // put back around the call.
    const int kind = c->Blocks.Kind;
    VORBIS_ResetBlockState(&c->Blocks);
    c->Blocks.Kind = kind;
    c->Blocks.NominalRate = sampleRate;
    c->Blocks.Channels = channels;
    c->Blocks.SampleType = c->VtSampleType;
    c->TsPacketNo = 0;
    c->BitsCounted = 0;
    c->BitRate = 0.0;
    c->BitRateTime = 0.0;
    c->VorbisFound = c->TimestampStreamFound = c->ValidStampSeen = c->HeadersPending = false;
    c->OutFileFailed = false;
    c->FramesAtLastFlush = 0;
    c->WaitingForConnection = c->Receiving = c->Sending = c->Network = c->Feeder = false;
    c->TimestampStreamWanted = (options & VORBIS_OPT_TIMESTAMPS) != 0;
    c->Options = options;
    c->PageEntries = c->PageValid = 0;
    c->PageCounter = 0;
    c->HeaderStoreLength = 0;
    m_expectedTime = 0.0L;
    m_bytesCounted = 0;
    const std::string d = destination != nullptr ? destination : "";
    if (d.empty()) {
        // An empty destination makes this a feeder: pages go to the ring for clients to fetch.
        // Network is set as well, so code that needs a real connection to a peer has to test
        // Network together with !Feeder.
        c->Network = c->Feeder = true;
        c->Sending = true;
    } else if (d.find("://") != std::string::npos) {
        c->Network = true;
        INFO(c, "Trying to connect %s", d.c_str());
        c->LastClientError.clear();
        const int r = OpenAndRead(&c->Client, d.c_str(), 5000, INET_OPEN_HEADER_ONLY, nullptr, 0);
        if (r < 0 || c->Client.Socket < 0) {
            ReportError((std::string("Couldn't open URL: ") + OpenFailureText(c, r)).c_str());
            return 0;
        }
        INFO(c, "Connected to %s", d.c_str());
        // If the file cannot be created, Sending stays false, the encoder setup below is skipped
        // and the result is 0.
        c->Sending = true;
    } else if (QFILE_Create(&c->OutFile, d.c_str(), 0) != 0) {
        c->OutFileOpen = true;
        c->Sending = true;
    }
    if (c->Sending && c->LogEnabled && !c->LogName.empty()) {
        c->LogOpen = QFILE_Create(&c->LogFile, c->LogName.c_str(), 0) != 0;
        if (!c->LogOpen) {
            ReportError("Couldn't create stream log");
            return 0;
        }
        INFO(c, "Created audio logfile");
    }
    m_name = d.substr(0, 255);
    if (c->Blocks.Kind == STREAM_KIND_UNKNOWN) c->Blocks.Kind = STREAM_KIND_OGG;
    if (c->Sending && c->Blocks.Kind != STREAM_KIND_UNCOMPRESSED) {
        vorbis_info_init(&c->Info);
        c->InfoInit = true;
        // libvorbis takes this in three steps: choose the mode, adjust it with vorbis_encode_ctl,
        // then fix it with vorbis_encode_setup_init. Coupling can no longer be changed after the
        // last step, so the order matters.
        int r = vorbis_encode_setup_vbr(&c->Info, channels, sampleRate, static_cast<float>(quality));
        if (r != 0) {
            ReportError((std::string("Error in vorbis_encode_init: ") + VORBIS_ErrorText(r)).c_str());
            return 0;
        }
        // Channels are kept apart: each may carry its own receiver.
        int coupling = 0;
        if (vorbis_encode_ctl(&c->Info, OV_ECTL_COUPLING_GET, &coupling) != 0) {
            ReportError("vorbis_encode_ctr(OV_ECTL_COUPLING_GET) failed");
            return 0;
        }
        if (coupling != 0) {
            int off = 0;
            if (vorbis_encode_ctl(&c->Info, OV_ECTL_COUPLING_SET, &off) != 0) {
                ReportError("OV_ECTL_COUPLING_SET failed");
                return 0;
            }
            // The setting is read back, so that an encoder which still couples channels fails the
            // open instead of quietly mixing receivers.
            if (vorbis_encode_ctl(&c->Info, OV_ECTL_COUPLING_GET, &coupling) != 0) {
                ReportError("OV_ECTL_COUPLING_GET failed");
                return 0;
            }
            if (coupling != 0) {
                ReportError("failed to set independent encoding");
                return 0;
            }
        }
        if (vorbis_encode_setup_init(&c->Info) != 0) {
            ReportError("vorbis_encode_setup_init failed");
            return 0;
        }
        // The headers wait for WriteSamples, because a stream with time stamps may not start
        // before a chunk with a valid date arrives.
        c->HeadersPending = true;
    }
    return c->Sending ? 1 : 0;
}

// Does nothing and reports success, since WriteSamples writes the headers itself when the first
// suitable chunk comes.
int C_VorbisFileIO::WriteHeader(const T_ChunkInfo*)
{
    return 1;
}

namespace {

// Ogg wants each logical stream's serial number to be random, so that streams of different
// files (chained or multiplexed by other tools) do not collide; 0 is what a careless writer uses.
int RandomStreamSerial()
{
    // One generator per thread, seeded on first use, needs no lock. At the highest draw,
    // 0x7FFFFFFE, the time-stamp stream gets 0x7FFFFFFF, which still fits an int.
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> serials(1, 0x7FFFFFFE);  // room for the second stream
    return serials(generator);
}

// Starts the logical streams and writes their headers. Each init flag is set right after its step
// succeeds or runs, so that CloseFile clears exactly what was built when a later step fails.
bool VORBIS_WriteHeaders(VorbisIO* c, uint32_t* counter, std::string* error)
{
    c->CollectingHeaders = true;
    c->HeaderStoreLength = 0;
    const int serial = RandomStreamSerial();
    if (ogg_stream_init(&c->Out[0], serial) != 0) {
        *error = "Can't init ogg-stream #1 (audio): internal fault";
        return false;
    }
    c->WriteStreamsInit[0] = true;
    if (c->TimestampStreamWanted) {
        if (ogg_stream_init(&c->Out[1], serial + 1) != 0) {
            *error = "Can't init ogg-stream #2 (timestamps): internal fault";
            return false;
        }
        c->WriteStreamsInit[1] = true;
        // Ogg requires the first pages of all multiplexed streams to come before any other page.
        // The time-stamp header is therefore flushed here, ahead of the audio headers, and the
        // first stamp follows after both.
        VT_OGG_HDR hdr{VT_OGG_HDR_MAGIC, c->StreamChannels, static_cast<int32_t>(c->NominalRate), 0};
        ogg_packet op{};
        op.packet = reinterpret_cast<unsigned char*>(&hdr);
        op.bytes = sizeof hdr;
        op.b_o_s = 1;
        op.packetno = c->TsPacketNo++;
        ogg_stream_packetin(&c->Out[1], &op);
        FlushStream(c, 1, true, counter);
    }
    vorbis_comment_init(&c->Comment);
    c->CommentInit = true;
    vorbis_comment_add_tag(&c->Comment, "ENCODER", "VorbisFileIO");
    // The analysis state is built on Info, which OutOpen prepared, and the block on the analysis
    // state; neither can be set up earlier.
    vorbis_analysis_init(&c->Dsp, &c->Info);
    c->DspInit = true;
    vorbis_block_init(&c->Dsp, &c->Block);
    c->BlockInit = true;
    ogg_packet h0, h1, h2;
    vorbis_analysis_headerout(&c->Dsp, &c->Comment, &h0, &h1, &h2);
    ogg_stream_packetin(&c->Out[0], &h0);
    ogg_stream_packetin(&c->Out[0], &h1);
    ogg_stream_packetin(&c->Out[0], &h2);
    // The forced flush ends the header pages here, so that audio data begins on a fresh page, as
    // the Vorbis mapping to Ogg demands.
    FlushStream(c, 0, true, counter);
    c->CollectingHeaders = false;
    c->HeadersPending = false;
    if (c->Network && !c->Feeder && INET_SendQueued(&c->Client, 0, 0, nullptr, 0) < 0) {
        *error = "Failed to send headers : connection lost";
        return false;
    }
    return true;
}

// Takes every block the encoder has ready and writes the pages that fill.
void EncodeReadyBlocks(VorbisIO* c, uint32_t* counter, bool flush)
{
    // One submission of samples can yield no block, or several, and a block may yield packets
    // later than it was added, hence the nested loops. Packets gather in Out[0] until a page
    // fills; flush also sends the unfilled rest, which CloseFile needs.
    while (vorbis_analysis_blockout(&c->Dsp, &c->Block) == 1) {
        vorbis_analysis(&c->Block, nullptr);
        vorbis_bitrate_addblock(&c->Block);
        ogg_packet op;
        while (vorbis_bitrate_flushpacket(&c->Dsp, &op) == 1) {
            ogg_stream_packetin(&c->Out[0], &op);
            FlushStream(c, 0, false, counter);
        }
    }
    if (flush) FlushStream(c, 0, true, counter);
}

// How often a file's pages are pushed to the disk: a killed program or a pulled plug then loses
// at most these seconds of a recording, whatever its bit rate.
constexpr double kFileFlushSeconds = 2.0;

// Pushes what the encoder holds for the file (a page of its own, even if short) and the block
// buffer to the disk once the stream has grown by kFileFlushSeconds since the last push.
void FlushFileWhenDue(VorbisIO* c, uint32_t* counter)
{
    // The negated comparison also turns away a rate of zero or below, so the conversion to an
    // unsigned count gets a positive value.
    if (!c->OutFileOpen || c->OutFileFailed || !(c->NominalRate > 0.0)) return;
    const uint64_t due = static_cast<uint64_t>(kFileFlushSeconds * c->NominalRate);
    // At 48000 Hz the limit is 96000 frames. With chunks of 10000 frames, the first push comes at
    // 100000 and the next one at 200000, as counting restarts from the position of the push.
    if (c->Blocks.FramesWritten < c->FramesAtLastFlush + due) return;
    c->FramesAtLastFlush = c->Blocks.FramesWritten;
    if (c->Blocks.Kind == STREAM_KIND_OGG && c->WriteStreamsInit[0]) FlushStream(c, 0, true, counter);
    // A failed push is treated like a failed write: WriteSamples checks the flag right after this
    // call and ends the recording.
    if (!c->OutFileFailed && QFILE_Flush(&c->OutFile) == 0) c->OutFileFailed = true;
}

}  // namespace

void C_VorbisFileIO::FailOnFileWriteError()
{
    VorbisIO* c = m_ctx;
    // The error code is read before ReportError, which closes the file it belongs to.
    const int error = static_cast<int>(c->OutFile.dwLastError);
    const std::string text = error != 0 ? std::string("write failed: ") + std::strerror(error) : "write failed";
    ReportError(text.c_str());  // closes the file: the header pages and what reached the disk stay readable
}

// Returns the number of frames accepted, 0 if the connection is lost or the headers cannot be
// written yet, -1 for a null chunk description or a failed file write, -2 without a context, and
// -3 for unusable parameters or when nothing is open for sending.
int C_VorbisFileIO::WriteSamples(const float* data, const T_ChunkInfo* ci, const char*)
{
    if (ci == nullptr) return -1;
    if (m_ctx == nullptr) return -2;
    VorbisIO* c = m_ctx;
    if (c->Network && !c->Feeder && c->Sending && c->Client.Error != 0) {
        ReportError("Stream connection lost !");
        return 0;
    }
    const int n = ci->NrOfSamplePoints;
    const int comps = ci->ChannelsPerSample;
    // Input may have more or fewer channels than the stream. Surplus input channels are ignored,
    // and stream channels without input are filled with zeros in the loop below.
    const int m = std::min(comps, c->StreamChannels);
    const double chunkTime = static_cast<double>(static_cast<long double>(ci->UnixTime));
    const uint32_t v = ci->ValidityFlags;
    // The expected time is kept if the four flags in 0x1E are all set, or if 0x20 is set; with
    // 0x20 the gap check is skipped.
    if ((v & 0x1E) == 0x1E || (v & 0x20) != 0) {
        if ((v & 0x20) == 0 && m_expectedTime != 0.0L) {
            // A chunk of 4800 frames at 48000 Hz stamped T sets the expected time to T + 0.1 s. If
            // the next one is stamped T + 0.15 s, dt is 0.05 s and is reported. Differences up to
            // 20 microseconds pass as rounding. A gap is only reported; the samples are still
            // written.
            const double dt = static_cast<double>(static_cast<long double>(ci->UnixTime) - m_expectedTime);
            if (dt < -0.00002 || dt > 0.00002) {
                Message(c, 1, chunkTime, "WriteSamples: TS gap, dt=%.3lf sec", dt);
            }
        }
        m_expectedTime = static_cast<long double>(ci->UnixTime) +
                         (ci->PrecSamplingRate > 0 ? n / static_cast<long double>(ci->PrecSamplingRate) : 0.0L);
    } else {
        m_expectedTime = 0.0L;
    }
    if (c->TimestampStreamWanted && (v & CHUNK_INFO_VALID_DATE) != 0) c->ValidStampSeen = true;
    if (c->Blocks.Kind == STREAM_KIND_OGG && c->Sending) {
        // Chunks are refused with 0 until one with a valid date arrives, if time stamps are
        // wanted. ValidStampSeen then stays set, so later chunks without a date are accepted.
        if (c->HeadersPending && (!c->TimestampStreamWanted || c->ValidStampSeen)) {
            std::string error;
            if (!VORBIS_WriteHeaders(c, &m_bytesCounted, &error)) {
                ReportError(error.c_str());
                return 0;
            }
        }
        if (c->HeadersPending) {
            m_errorText = "Cannot send/write, invalid timestamp";
            Message(c, 1, chunkTime, "%s", m_errorText.c_str());
            return 0;
        }
        if (c->TimestampStreamWanted) {
            const uint64_t posn = c->Blocks.FramesWritten;
            // The distance between stamps is one second of frames, but at least 16384. At 48000 Hz
            // with chunks of 4096 frames, stamps fall at 0 and 49152, the first chunk start past
            // 48000; at 8000 Hz the distance is 16384 frames, about 2 seconds.
            const uint64_t every =
                static_cast<uint64_t>(std::max<double>(std::llround(c->NominalRate), 16384.0));
            if (posn == 0 || posn >= c->Blocks.LastStampPosnWritten + every ||
                posn < c->Blocks.LastStampPosnWritten) {
                // The stamp goes out before the chunk's samples are counted, so that it describes
                // the first frame of this chunk.
                VORBIS_WriteTimestampPacket(c, ci, &m_bytesCounted, false);
                c->Blocks.LastStampPosnWritten = posn;
            }
        }
    }
    if (!c->Sending || n <= 0 || m <= 0 || !(ci->SampleValueRange > 0)) {
        m_errorText = "Cannot send, invalid params";
        Message(c, 1, chunkTime, "%s", m_errorText.c_str());
        return -3;
    }
    int accepted = 0;
    if (c->Blocks.Kind == STREAM_KIND_OGG) {
        for (int done = 0; done < n;) {
            // Feeds the encoder in small portions: 2500 frames go in as 1024, 1024 and 452. The
            // buffer must be requested again for each portion, because vorbis_analysis_wrote
            // advances the encoder's write position.
            const int portion = std::min(1024, n - done);
            float** buffer = vorbis_analysis_buffer(&c->Dsp, portion);
            for (int i = 0; i < portion; ++i) {
                for (int j = 0; j < c->StreamChannels; ++j) {
                    // The input is interleaved with comps values per frame, whereas libvorbis
                    // wants one array per channel. The step is comps and not m, or surplus
                    // channels would shift the frames that follow.
                    buffer[j][i] = j < m ? data[static_cast<size_t>(done + i) * comps + j] : 0.0f;
                }
            }
            const int r = vorbis_analysis_wrote(&c->Dsp, portion);
            if (r < 0) {
                Message(c, 1, chunkTime, "Cannot send: %s", VORBIS_ErrorText(r));
                break;
            }
            done += portion;
            accepted += portion;
            c->Blocks.FramesWritten += static_cast<uint64_t>(portion);
        }
        EncodeReadyBlocks(c, &m_bytesCounted, false);
        // Small amounts stay queued until at least 8192 bytes have gathered, which spares a send
        // for each short chunk. A failure here is reported as a message, and the accepted count is
        // returned unchanged.
        if (c->Network && !c->Feeder && c->Client.SendQueueFill > 8191 &&
            INET_SendQueued(&c->Client, 0, 0, nullptr, 0) < 0) {
            Message(c, 1, chunkTime, "Failed to send samples : %s", "connection lost");
        }
    } else if (c->Blocks.Kind == STREAM_KIND_UNCOMPRESSED) {
        // The callback is a lambda without captures, so the object, context and byte counter reach
        // it through this struct, which has to live until the call returns.
        struct Sink {
            C_VorbisFileIO* self;
            VorbisIO* ctx;
            uint32_t* counter;
        } sink{this, c, &m_bytesCounted};
        accepted = VORBIS_WriteUncompressed(
            &c->Blocks, data, ci, c->StreamChannels,
            [](void* user, const uint8_t* bytes, int count) {
                auto* s = static_cast<Sink*>(user);
                s->ctx->BitsCounted += 8u * static_cast<uint64_t>(count);
                if (s->ctx->Network && s->ctx->LogOpen) {
                    CountAndLogBytes(s->ctx, bytes, count);
                    s->ctx->BitsCounted -= 8u * static_cast<uint64_t>(count);
                }
                return VORBIS_WriteRaw(s->ctx, bytes, count, s->self, s->counter);
            },
            &sink);
        c->Blocks.Channels = c->StreamChannels;
    } else {
        accepted = n;  // bare VT_BLOCK output writes no samples
    }
    FlushFileWhenDue(c, &m_bytesCounted);
    // Write errors from the headers, stamps, audio pages or the push above all end up in this
    // flag, so one check covers them.
    if (c->OutFileOpen && c->OutFileFailed) {
        FailOnFileWriteError();
        return -1;
    }
    m_bytesHighest = std::max(m_bytesHighest, m_bytesCounted);
    UpdateBitRate(c, chunkTime);
    return accepted;
}

// Closes whatever is open, input or output, and returns 1 if there was something to close. The
// context itself is kept for the next open, and a repeated call finds nothing open and returns 0.
int C_VorbisFileIO::CloseFile(const char* reason)
{
    if (m_ctx == nullptr) return 0;
    VorbisIO* c = m_ctx;
    bool wasOpen = false;
    // An output ends complete: the encoder's last samples, and an end-of-stream page in both
    // logical streams, so that players and the time-stamp reader see where it ends.
    if (c->Sending && !c->HeadersPending && c->DspInit && c->WriteStreamsInit[0]) {
        if (c->Blocks.Kind == STREAM_KIND_OGG) {
            if (c->WriteStreamsInit[1]) {
                T_ChunkInfo last;
                ChunkInfo_Init(&last);
                // The closing stamp carries the time just after the last frame, or 0 if the last
                // chunk lacked the flags for an expected time.
                last.UnixTime = m_expectedTime;
                last.PrecSamplingRate = c->NominalRate;
                VORBIS_WriteTimestampPacket(c, &last, &m_bytesCounted, true);
            }
            // A count of 0 tells libvorbis that the input has ended. It then releases the samples
            // it held back and marks the final packet as end of stream, which the forced flush
            // carries out in the last page.
            vorbis_analysis_wrote(&c->Dsp, 0);
            EncodeReadyBlocks(c, &m_bytesCounted, true);
        }
    }
    if (c->Sending && c->Blocks.Kind == STREAM_KIND_UNCOMPRESSED) {
        struct Sink {
            C_VorbisFileIO* self;
            VorbisIO* ctx;
            uint32_t* counter;
        } sink{this, c, &m_bytesCounted};
        VORBIS_FlushUncompressed(
            &c->Blocks,
            [](void* user, const uint8_t* bytes, int count) {
                auto* s = static_cast<Sink*>(user);
                return VORBIS_WriteRaw(s->ctx, bytes, count, s->self, s->counter);
            },
            &sink);
    }
    for (int s = 0; s < 2; ++s) {
        if (c->WriteStreamsInit[s]) ogg_stream_clear(&c->Out[s]);
        c->WriteStreamsInit[s] = false;
    }
    // Teardown runs against the order of setup: the block depends on the analysis state, and that
    // on Info, which is cleared last.
    if (c->BlockInit) vorbis_block_clear(&c->Block);
    if (c->DspInit) vorbis_dsp_clear(&c->Dsp);
    if (c->CommentInit) vorbis_comment_clear(&c->Comment);
    if (c->InfoInit) vorbis_info_clear(&c->Info);
    c->BlockInit = c->DspInit = c->CommentInit = c->InfoInit = false;
    if (QFILE_IsOpen(&c->InFile)) {
        QFILE_Close(&c->InFile);
        wasOpen = true;
    }
    if (c->OutFileOpen) {
        // A recording that never got its first samples holds not even the stream headers: an
        // empty file that no player accepts is removed rather than left behind.
        const bool empty = c->HeadersPending;
        QFILE_Close(&c->OutFile);
        // The file is removed after it is closed, since Windows may refuse to delete an open one.
        // Uncompressed output does not set HeadersPending and so is kept.
        if (empty) std::remove(c->OutFile.szFileName);
        c->OutFileOpen = false;
        wasOpen = true;
    }
    if (c->Network) {
        c->Network = false;
        // The last pages are only queued: send them before the socket goes, without waiting,
        // or the receiver never sees the stream's end.
        if (c->Sending && !c->Feeder && c->Client.SendQueueFill > 0) INET_SendQueued(&c->Client, 0, 0, nullptr, 0);
        INET_CloseClient(&c->Client, reason != nullptr ? reason : "");
        wasOpen = true;
    }
    if (c->LogOpen) {
        QFILE_Close(&c->LogFile);
        c->LogOpen = false;
        wasOpen = true;
    }
    // Cleared at the end because the steps above test Sending and Feeder to decide what still has
    // to be written or sent.
    c->Receiving = c->Sending = false;
    c->Feeder = false;
    return wasOpen ? 1 : 0;
}
