// Ogg/Vorbis files and streams, and streams of uncompressed time-stamped blocks: reading,
// writing, the logical stream of time stamps beside the audio, the stream log, and the page
// ring of a feeder that serves the newest pages to stream clients.
#pragma once

#include <cstdint>
#include <string>

#include "dsp/chunk_info.h"

struct VorbisIO;

// Called as (user pointer, kind, text, value): kind 0 information, 1 error, 2 a line of the
// network client (flag 8 may be set on those).
using T_VorbisMessageCallback = void (*)(void* user, int kind, const char* text, long value);

// What GetStreamLogInfo reports.
struct T_StreamLogInfo {
    char LogFileName[256];
    char StreamName[256];
    int32_t LogOpen;
    int32_t FileType;
    int32_t LogSizeKB;
};

// Open options: input flag 1 wants the time-stamp stream, input flag 8 reads without blocking;
// output flag 1 writes the time-stamp stream.
inline constexpr int VORBIS_OPT_TIMESTAMPS = 1;
inline constexpr int VORBIS_OPT_NON_BLOCKING = 8;

class C_VorbisFileIO {
  public:
    C_VorbisFileIO();
    virtual ~C_VorbisFileIO();
    C_VorbisFileIO(const C_VorbisFileIO&) = delete;
    C_VorbisFileIO& operator=(const C_VorbisFileIO&) = delete;

    void FreeContext();
    int SetMessageCallback(T_VorbisMessageCallback callback, void* user);
    void SetStreamLogFile(const char* fileName);
    int GetStreamLogInfo(T_StreamLogInfo* info) const;
    // Up to count of the first bytes (at most 4,096 are kept) that the last input received,
    // kept after a failed open for the failure report; how many were copied.
    int GetFirstReceivedBytes(uint8_t* buffer, int count) const;
    void SetPassword(const char* text);

    int InOpen(const char* name, int options);
    int InOpenEx(const char* name, int options, int raw);
    int ReadSamples(int options, int count, float* first, float* second, T_ChunkInfo* chunkInfo);

    int OutOpen(const char* destination, int options, int channels, int sampleRate,
                double quality, long double startTime);
    int WriteHeader(const T_ChunkInfo* chunkInfo);
    int WriteSamples(const float* data, const T_ChunkInfo* chunkInfo, const char* text);
    int CloseFile(const char* reason);

    bool IsInputOpen() const;
    bool IsOutputOpen() const;
    bool IsStream() const;
    int GetStreamState() const;
    int GetFileType() const;
    int64_t GetParameterByID(int id) const;
    double GetParameterDouble(int id) const;
    int SetParameterByID(int id, int64_t value);
    double GetSampleRate() const { return m_sampleRate; }
    void SetSampleRate(double rate) { m_sampleRate = rate; }
    int GetNrChannels() const { return m_channels; }
    int SetNrChannels(int channels);
    void GetDataType(int* bytesPerSample, int* dataTypeFlags) const;
    int GetBitsPerSample() const { return 8 * m_bytesPerSample; }
    double GetFrequencyOffset() const { return m_frequencyOffset; }
    int SetFrequencyOffset(double hertz)
    {
        m_frequencyOffset = hertz;
        return 1;
    }
    uint64_t GetSamplesSent() const;
    double GetBitRate() const;
    int GetPendingOutputKB() const;
    int GetPeakSendWait(bool reset);
    int GetSendWait() const;
    double GetCurrentPositionInSeconds() const { return 0.0; }
    long double GetStartTime() const;
    void SetStartTime(long double unixSeconds);
    void GetFileName(char* buffer, int size) const;
    std::string GetLastErrorText() const { return m_errorText; }

    // The feeder's pages for stream clients.
    int GetStreamHeaders(uint8_t* buffer, int size, int64_t* pageNumber);
    int GetNumPagesWaiting(int64_t pageNumber) const;
    int ReadBufferedPages(uint8_t* buffer, int size, int64_t* pageNumber);

  private:
    bool CreateContext();
    void ReportError(const char* text);
    void FailOnFileWriteError();
    void TakeBlockFormat();
    int Rewind();

    int m_bytesPerSample = 1;
    int m_dataTypeFlags = 0;
    int m_channels = 1;
    uint32_t m_bytesCounted = 0;
    uint32_t m_bytesHighest = 0;
    VorbisIO* m_ctx = nullptr;
    void* m_ctxMemory = nullptr;  // the tracked block that holds m_ctx
    bool m_endOfInput = false;
    double m_sampleRate = 11025.0;
    double m_frequencyOffset = 0.0;
    long double m_expectedTime = 0.0L;
    std::string m_name;
    int64_t m_framesDelivered = 0;
    int64_t m_totalFrames = 0;
    std::string m_errorText;

};

const char* VORBIS_ErrorText(int code);
const char* VORBIS_StreamKindName(int kind);
// Reads "ogg", "vorbis", "uncompressed" or "VT_BLOCKs" (and a following ',') at the cursor.
int VORBIS_ParseStreamFormat(const char** cursor, int* fileType, int* sampleType);
