// The audio-file front end's back ends: each wraps the reader and writer of one family of file
// types behind the back-end interface (media/audio_file_back_end.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/audio_file_back_end.h"
#include "media/audio_text_file.h"
#include "media/vorbis_file_io.h"
#include "media/wave_file.h"
#include "media/winamp_file_source.h"

// What every reader answers alike: parameters, format, position, name, error text.
template <typename Io>
class C_ReadingBackEnd : public C_AudioFileBackEnd {
  public:
    int64_t GetParameterByID(int id) const override { return m_io.GetParameterByID(id); }
    double GetParameterDouble(int id) const override { return m_io.GetParameterDouble(id); }
    int SetParameterByID(int id, int64_t value) override { return m_io.SetParameterByID(id, value); }
    double GetSampleRate() const override { return m_io.GetSampleRate(); }
    int GetNrChannels() const override { return m_io.GetNrChannels(); }
    int GetBitsPerSample() const override { return m_io.GetBitsPerSample(); }
    double GetCurrentPositionInSeconds() const override { return m_io.GetCurrentPositionInSeconds(); }
    double GetStartTime() const override { return static_cast<double>(m_io.GetStartTime()); }
    void SetStartTime(double unixSeconds) override { m_io.SetStartTime(unixSeconds); }
    void GetFileName(char* buffer, int size) const override { m_io.GetFileName(buffer, size); }
    std::string GetLastErrorText() const override { return m_io.GetLastErrorText(); }
    bool IsInputOpen() const override { return m_io.IsInputOpen(); }

  protected:
    Io m_io;
};

// ... and what the readers that also write files answer alike: the rate and the frequency
// offset they are told, and whether an output is open.
template <typename Io>
class C_RecordingBackEnd : public C_ReadingBackEnd<Io> {
  public:
    void SetSampleRate(double rate) override { this->m_io.SetSampleRate(rate); }
    double GetFrequencyOffset() const override { return this->m_io.GetFrequencyOffset(); }
    int SetFrequencyOffset(double hertz) override { return this->m_io.SetFrequencyOffset(hertz); }
    bool IsOutputOpen() const override { return this->m_io.IsOutputOpen(); }
};

// Wave files, headerless raw samples and 8-bit I/Q recordings.
class C_WaveFileBackEnd final : public C_RecordingBackEnd<C_WaveIO> {
  public:
    bool InOpen(const char* fileName, int* fileType, int openOptions, char* infoText,
                int infoTextSize, T_ChunkInfo* stored) override;
    int ReadSamples(int options, int count, float* first, float* second,
                    T_ChunkInfo* chunkInfo) override;
    int FramesRead(int result, int options) const override;
    int OutOpen(const char* fileName, int fileType, int append, int options, int bitsPerSample,
                int channels, const T_ChunkInfo* chunkInfo) override;
    int64_t FramesAlreadyThere() const override;
    int WriteHeader(int fileType, const T_ChunkInfo* chunkInfo, const char* infoText) override;
    int WriteSamples(const float* data, const T_ChunkInfo* chunkInfo,
                     const char* auxText) override;
    bool Close(const char* reason) override;
    void SetNrChannels(int channels) override;
    void SetDataType(int bytesPerSample, int flags) override { m_io.SetDataType(bytesPerSample, flags); }
    void GetDataType(int* bytesPerSample, int* flags) const override
    {
        m_io.GetDataType(bytesPerSample, flags);
    }
    void SetFullScaleValue(double value) override { m_io.SetFullScaleValue(value); }
    std::string DescribeMissingData() const override { return m_io.DescribeMissingData(); }
};

// Samples as lines of text.
class C_TextFileBackEnd final : public C_RecordingBackEnd<C_AudioTextIO> {
  public:
    bool InOpen(const char* fileName, int* fileType, int openOptions, char* infoText,
                int infoTextSize, T_ChunkInfo* stored) override;
    int ReadSamples(int options, int count, float* first, float* second,
                    T_ChunkInfo* chunkInfo) override;
    int OutOpen(const char* fileName, int fileType, int append, int options, int bitsPerSample,
                int channels, const T_ChunkInfo* chunkInfo) override;
    int WriteHeader(int fileType, const T_ChunkInfo* chunkInfo, const char* infoText) override;
    int WriteSamples(const float* data, const T_ChunkInfo* chunkInfo,
                     const char* auxText) override;
    bool Close(const char* reason) override;
};

// Ogg/Vorbis files, uncompressed streams and stream logs, streams of time-stamped blocks and
// network streams whose type is not known yet.
class C_OggFileBackEnd final : public C_RecordingBackEnd<C_VorbisFileIO> {
  public:
    // The reader itself, for the settings that outlive one file (message callback, log file).
    C_VorbisFileIO& Io() { return m_io; }

    bool InOpen(const char* fileName, int* fileType, int openOptions, char* infoText,
                int infoTextSize, T_ChunkInfo* stored) override;
    int ReadSamples(int options, int count, float* first, float* second,
                    T_ChunkInfo* chunkInfo) override;
    int OutOpen(const char* fileName, int fileType, int append, int options, int bitsPerSample,
                int channels, const T_ChunkInfo* chunkInfo) override;
    int WriteHeader(int fileType, const T_ChunkInfo* chunkInfo, const char* infoText) override;
    int WriteSamples(const float* data, const T_ChunkInfo* chunkInfo,
                     const char* auxText) override;
    bool Close(const char* reason) override;
    int GetStreamState() const override { return m_io.GetStreamState(); }
    int GetStreamBitRate() const override;
    int64_t GetSamplesSent() const override { return static_cast<int64_t>(m_io.GetSamplesSent()); }
    int GetStreamLogInfo(T_StreamLogInfo* info) const override { return m_io.GetStreamLogInfo(info); }
    int GetFirstReceivedBytes(uint8_t* buffer, int count) const override
    {
        return m_io.GetFirstReceivedBytes(buffer, count);
    }
};

// Files that a Winamp-style input plug-in decodes (MP3 and others); reading only.
class C_PluginFileBackEnd final : public C_ReadingBackEnd<C_WPH_IO_Plugin> {
  public:
    bool InOpen(const char* fileName, int* fileType, int openOptions, char* infoText,
                int infoTextSize, T_ChunkInfo* stored) override;
    const char* OpenFailureText() const override;
    // Takes whole frames of the PCM bytes the plug-in decoded (audio_file_plugin_read.cpp).
    int ReadSamples(int options, int count, float* first, float* second,
                    T_ChunkInfo* chunkInfo) override;
    int FramesRead(int result, int options) const override;
    int OutOpen(const char* fileName, int fileType, int append, int options, int bitsPerSample,
                int channels, const T_ChunkInfo* chunkInfo) override;
    int WriteHeader(int fileType, const T_ChunkInfo* chunkInfo, const char* infoText) override;
    int WriteSamples(const float* data, const T_ChunkInfo* chunkInfo,
                     const char* auxText) override;
    bool Close(const char* reason) override;
    void GetDataType(int* bytesPerSample, int* flags) const override
    {
        m_io.GetDataType(bytesPerSample, flags);
    }

  private:
    std::vector<uint8_t> m_bytes;  // one read's PCM bytes from the plug-in
};

// The types nothing reads or writes (unknown names, play-list redirectors): every call fails
// or answers "nothing there", and the error text names the reason.
class C_NoFileBackEnd final : public C_AudioFileBackEnd {
  public:
    void SetFileType(int fileType) { m_fileType = fileType; }

    bool InOpen(const char* fileName, int* fileType, int openOptions, char* infoText,
                int infoTextSize, T_ChunkInfo* stored) override;
    const char* OpenFailureText() const override;
    int ReadSamples(int options, int count, float* first, float* second,
                    T_ChunkInfo* chunkInfo) override;
    int OutOpen(const char* fileName, int fileType, int append, int options, int bitsPerSample,
                int channels, const T_ChunkInfo* chunkInfo) override;
    int WriteHeader(int fileType, const T_ChunkInfo* chunkInfo, const char* infoText) override;
    int WriteSamples(const float* data, const T_ChunkInfo* chunkInfo,
                     const char* auxText) override;
    bool Close(const char* reason) override;
    std::string GetLastErrorText() const override;

  private:
    int m_fileType = AUDIO_FILE_TYPE_UNKNOWN;
};
