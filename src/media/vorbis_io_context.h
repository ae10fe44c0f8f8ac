// The context of an Ogg/Vorbis stream object, shared by its reader (vorbis_file_io.cpp) and
// its writer (vorbis_file_writer.cpp), and the helpers both use. Private to those two files.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstdint>
#include <string>

#include "media/inet_client.h"
#include "media/stream_blocks.h"
#include "media/vorbis_file_io.h"
#include "platform/clock.h"
#include "util/qfile.h"


namespace vorbis_io {

constexpr int kPcmRingValues = 262144;
constexpr int kHeaderStoreSize = 4096;
constexpr int kFirstBytesSize = 4096;
constexpr int kPageIndexSize = 64;
constexpr int kStreamSlots = 10;

using PacketHandler = void (*)(VorbisIO* ctx, int slot, ogg_packet* packet);

struct StreamSlot {
    int Serial = -1;
    ogg_stream_state State{};
    bool StateInit = false;
    PacketHandler Handler = nullptr;
    int Activity = 0;
    bool Fresh = false;
};

struct PageIndexEntry {
    int Offset = 0;
    int Length = 0;
    int64_t Number = 0;
};

}  // namespace vorbis_io

struct VorbisIO {
    C_VorbisFileIO* Owner = nullptr;
    // The owner's count of bytes read or written since the open, and its highest value.
    uint32_t* ByteCounter = nullptr;
    uint32_t* ByteHighest = nullptr;
    T_VorbisMessageCallback Callback = nullptr;
    void* CallbackUser = nullptr;
    T_StreamBlockState Blocks;  // buffer, time-stamp queue, uncompressed reader and writer

    // Feeder's page index.
    vorbis_io::PageIndexEntry Pages[vorbis_io::kPageIndexSize];
    int PageEntries = 0;
    int PageValid = 0;
    int64_t PageCounter = 0;

    int Options = 0;
    uint32_t VtSampleType = VT_SAMPLE_INT16;
    int ChannelsWanted = 1;

    bool VorbisFound = false;
    bool TimestampStreamWanted = false;
    bool TimestampStreamFound = false;
    bool ValidStampSeen = false;
    bool HeadersPending = false;
    bool WaitingForConnection = false;
    bool Receiving = false;
    bool Sending = false;
    bool Network = false;
    bool Feeder = false;
    bool InfoInit = false;
    bool DspInit = false;
    bool BlockInit = false;
    bool CommentInit = false;
    bool SyncInit = false;
    bool WriteStreamsInit[2] = {false, false};
    bool FirstPcmReported = false;
    bool FirstStampReported = false;

    ogg_sync_state Sync{};
    ogg_stream_state Out[2]{};
    vorbis_info Info{};
    vorbis_comment Comment{};
    vorbis_dsp_state Dsp{};
    vorbis_block Block{};
    int HeaderPackets = 0;
    int64_t TsPacketNo = 0;
    vorbis_io::StreamSlot Slots[vorbis_io::kStreamSlots];
    int VorbisSlot = -1;

    uint64_t BitsCounted = 0;
    double BitRate = 0.0;
    double BitRateTime = 0.0;

    float Pcm[vorbis_io::kPcmRingValues];
    int PcmFill = 0;
    int PcmHighest = 0;
    long double StartTime = 0.0L;
    bool StartTimeFromStamp = false;
    // The stream's frame index of the first frame decoded here: a listener that joins a live
    // stream starts in its middle, while the stamps count from the stream's start.
    int64_t FrameIndexOffset = 0;
    bool FirstAudioPageSeen = false;

    T_QFile InFile;
    T_QFile OutFile;
    bool OutFileOpen = false;
    // A write to OutFile failed (a full disk): nothing more is written, and the writer closes
    // the file and reports the system's reason.
    bool OutFileFailed = false;
    // Frames written when the file's pages were last pushed to the disk: a recording reaches the
    // disk every few seconds, not only when the 64 KiB block buffer fills.
    uint64_t FramesAtLastFlush = 0;
    T_QFile LogFile;
    std::string LogName;
    bool LogEnabled = false;
    bool LogOpen = false;
    std::string Password;
    T_INET_CLIENT Client;

    uint8_t HeaderStore[vorbis_io::kHeaderStoreSize];
    int HeaderStoreLength = 0;
    bool CollectingHeaders = false;

    uint8_t FirstBytes[vorbis_io::kFirstBytesSize];
    int FirstBytesCount = 0;

    uint64_t FramesDelivered = 0;
    int ReadTimeLimitMs = 0;
    int64_t ReadStartMs = 0;
    int WaitMs = -1;
    int SendFailures = 0;
    std::string LastClientError;  // the client's latest error line, for the open's failure
    double NominalRate = 0.0;
    int StreamChannels = 0;
};


namespace vorbis_io {

int64_t NowMs();
// A line to the stream's callback with the given time as "hh:mm:ss.s " prefix.
void Message(VorbisIO* ctx, int kind, double time, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
bool CountAndLogBytes(VorbisIO* ctx, const uint8_t* bytes, int count);
void UpdateBitRate(VorbisIO* c, double t);
std::string OpenFailureText(const VorbisIO* ctx, int code);
void QueueForPeer(VorbisIO* ctx, const uint8_t* bytes, int count);
bool VORBIS_WriteRaw(VorbisIO* ctx, const uint8_t* bytes, int count, C_VorbisFileIO* owner,
                   uint32_t* counter);

}  // namespace vorbis_io

#define INFO(ctx, ...) vorbis_io::Message(ctx, 0, PLAT_GetRealtimeSeconds(), __VA_ARGS__)
#define ERROR_LINE(ctx, ...) vorbis_io::Message(ctx, 1, PLAT_GetRealtimeSeconds(), __VA_ARGS__)

