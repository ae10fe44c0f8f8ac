// The wave-file back end of the audio-file front end: RIFF/WAVE files (with the program's
// "inf1" chunk), headerless raw sample files and headerless 8-bit I/Q files, read into and
// written from the float arrays of the processing chain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dsp/chunk_info.h"
#include "util/qfile.h"

// The format block of a wave file, laid out as the WAVEFORMATEXTENSIBLE record (the first 16
// bytes are the plain format; the extension follows when the chunk is 40 bytes long).
struct T_WaveFormatBlock {
    uint16_t FormatTag;
    uint16_t Channels;
    uint32_t SamplesPerSecond;
    uint32_t BytesPerSecond;
    uint16_t BlockAlign;
    uint16_t BitsPerSample;
    uint16_t ExtensionSize;
    uint16_t ValidBitsPerSample;
    uint32_t ChannelMask;
    uint8_t SubFormat[16];
};

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
constexpr uint32_t WAVE_FORMAT_BLOCK_SIZE = 40;  // bytes of the extensible format chunk

// The sub-format GUIDs of WAVE_FORMAT_EXTENSIBLE, as stored in the file.
extern const uint8_t KSDATAFORMAT_SUBTYPE_PCM[16];
extern const uint8_t KSDATAFORMAT_SUBTYPE_IEEE_FLOAT[16];

// A wave file never grows beyond this size: its RIFF and data sizes are 32-bit fields.
constexpr int64_t WAVE_MAX_FILE_SIZE = 0xFFFFFFFFLL;

class C_WaveIO {
  public:
    C_WaveIO();
    virtual ~C_WaveIO();
    C_WaveIO(const C_WaveIO&) = delete;
    C_WaveIO& operator=(const C_WaveIO&) = delete;

    // Opens for reading. typeCode 1 (raw), 2 (wave) or 6 (8-bit I/Q); a file that begins with
    // "RIFF" is read as a wave file whatever the type. The text of an "inf1" chunk goes to
    // infoText when it fits (infoTextSize includes the terminator). 1 on success, 0 with the
    // error text set.
    int InOpen(const char* fileName, int typeCode, char* infoText, int infoTextSize);

    // Opens the file (read-write for appending when readWrite is set) and reads its header;
    // a headerless file takes the raw settings. 1 on success, 0 with the error text set.
    int OpenAndParseHeader(const char* fileName, int readWrite, char* infoText, int infoTextSize);

    // Headerless types only: derives bits, channels and block align from the raw settings.
    void UpdateRawFormat();

    // Reads up to byteCount bytes of sample data at the current position; returns the whole
    // frames read, or -1 when nothing could be read.
    int ReadRawFrames(uint8_t* buffer, int byteCount);

    // Reads up to maxCount frames (in I/Q mode maxCount values, two per frame) as floats.
    // options & AUDIO_READ_CHANNEL_MASK selects the first channel; AUDIO_READ_IQ delivers pairs
    // of channels. The chunk info, when given, receives rate, time and position. Returns the
    // frames (or I/Q values) delivered, 0 at the end of the data, -1 on failure.
    int ReadSamples(int options, int maxCount, float* first, float* second, T_ChunkInfo* chunkInfo);

    // Opens for writing. 1 when the file is open, else 0 (nothing opened).
    int OutOpen(const char* fileName, int typeCode, int append, int options, int bitsPerSample,
                int channels, const T_ChunkInfo* chunkInfo);

    // Writes the header of a wave file (nothing for headerless types) with an "inf1" chunk
    // when option 2 is set: the given text, or the chunk info's text when none is given.
    int WriteHeader(const T_ChunkInfo* chunkInfo, const char* infoText);

    // Writes chunkInfo->NrOfSamplePoints frames of chunkInfo->ChannelsPerSample floats each.
    // Returns the frames written; -1 when nothing could be written or the file had to be
    // closed (a failed write, or a wave file at its size limit), with the error text set.
    int WriteSamples(const float* data, const T_ChunkInfo* chunkInfo);

    // Writes bytes at the current position; -1 (and the file closed) when the write failed,
    // else the frames they hold.
    int WriteRawBytes(const uint8_t* data, int byteCount);

    // Completes the header of a file written and closes. 1 when a file was open for writing.
    int CloseFile();

    int64_t GetParameterByID(int id) const;
    double GetParameterDouble(int id) const;
    int SetParameterByID(int id, int64_t value);

    double GetSampleRate() const { return m_sampleRate; }
    void SetSampleRate(double rate) { m_sampleRate = rate; }
    int GetNrChannels() const { return m_channels; }
    void SetNrChannels(int16_t channels);
    int GetBitsPerSample() const { return m_bitsPerSample; }
    void SetDataType(int bytesPerSample, int dataTypeFlags);
    void GetDataType(int* bytesPerSample, int* dataTypeFlags) const;
    void SetFullScaleValue(double value) { m_fullScale = value; }
    double GetFrequencyOffset() const { return m_frequencyOffset; }
    int SetFrequencyOffset(double hertz) {
        m_frequencyOffset = hertz;
        return 1;
    }
    double GetCurrentPositionInSeconds() const;
    double GetStartTime() const { return m_startTime; }
    void SetStartTime(double unixSeconds);
    void GetFileName(char* buffer, int size) const;
    const std::string& FileName() const { return m_fileName; }
    bool AllParamsIncluded() const { return false; }
    bool IsInputOpen() const { return m_inputOpen; }
    bool IsOutputOpen() const { return m_outputOpen; }
    int GetFileType() const { return m_fileType; }
    // True while the output continues a file that existed (its header stays as it is).
    bool IsAppending() const { return m_appending; }
    const std::string& GetLastErrorText() const { return m_errorText; }
    // For a wave file open for input that ends before its data chunk's size says (it holds
    // only what is there): how much it holds against the size in its header, e.g. "ends
    // early: 5.000 s of the 43200.000 s in its header". Empty for a complete file.
    std::string DescribeMissingData() const;
    // The record made from the "inf1" text of the file read, with its channel count.
    const T_ChunkInfo& GetStoredChunkInfo() const { return m_storedChunkInfo; }

  private:
    bool ParseWaveChunks(int readWrite, char* infoText, int infoTextSize);
    bool ReadInf1Chunk(uint32_t size, char* infoText, int infoTextSize);
    bool CheckFormat();
    void SetIq8Defaults();
    void FillChunkInfo(T_ChunkInfo* chunkInfo) const;
    int64_t CurrentFrameIndex() const;
    bool BuildOutputFormat(int typeCode, int bitsPerSample, int channels, double rate);
    bool WriteAt(int64_t offset, const void* data, int32_t count);
    bool WriteSizes();
    bool RefreshSizesWhenDue();  // false when the refresh failed and closed the file
    void FailWithSystemText(const char* what);
    void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

    T_WaveFormatBlock m_format{};
    T_ChunkInfo m_storedChunkInfo{};
    double m_startTime = 0.0;          // Unix seconds of the first sample
    bool m_startTimeFromFile = false;  // the start time is the file's modification time
    bool m_exactRate = false;          // the "inf1" text gave the rate
    int m_fileType = 1;
    int m_append = 0;
    int m_options = 0;
    std::string m_errorText;
    bool m_inputOpen = false;
    bool m_outputOpen = false;
    bool m_headerPending = false;
    bool m_appending = false;
    double m_sampleRate = 11025.0;
    double m_frequencyOffset = 0.0;
    int m_bytesPerSample = 1;
    int m_dataTypeFlags = 0;
    int m_channels = 1;       // channels of a frame
    int m_blockAlign = 0;     // bytes of a frame
    int m_bitsPerSample = 0;  // bits of one sample as stored
    int m_outBitsPerSample = 16;
    int m_outChannels = 1;
    int16_t m_rawChannels = 1;  // channel count of headerless files
    double m_fullScale = 1.0;   // factor for floating-point samples read
    T_QFile m_file;
    int64_t m_factPosition = 0;  // offset of the frame count in the "fact" chunk, 0 = none
    int64_t m_dataStart = 0;
    int64_t m_position = 0;
    int64_t m_highestPosition = 0;
    int64_t m_dataSize = 0;
    int64_t m_statedDataSize = 0;  // the data chunk's size when the file ends before it; else 0
    int64_t m_sizesWrittenAt = 0;  // m_dataSize when the header's sizes were last written
    T_ChunkInfo m_openChunkInfo{};  // what OutOpen was given: the header of a file left empty
    std::string m_fileName;
    std::vector<uint8_t> m_frameBuffer;  // conversion buffer, kept between calls
};
