// Headerless sample files exchanged with external sample-file server programs: the reader
// takes in a file of samples that such a program left, the writer produces one for such a
// program. Each object handles one file at a time, unbuffered, and holds it locked against
// other programs that lock it (advisory flock) while it is open.
//
// Every format's writer is the exact inverse of its reader: a value read from a file and
// written again gives the same bytes.
#pragma once

#include <cstdint>

// Sample format codes.
constexpr int32_t AUDIO_SAMPLE_FORMAT_U8 = 1;   // unsigned 8 bit, b * 2 / 255 - 1
constexpr int32_t AUDIO_SAMPLE_FORMAT_S16 = 2;  // signed 16 bit little-endian, x / 32767
constexpr int32_t AUDIO_SAMPLE_FORMAT_F32 = 5;  // IEEE single, little-endian
constexpr int32_t AUDIO_SAMPLE_FORMAT_F64 = 6;  // IEEE double, little-endian

// Error codes of the audio layer set here.
constexpr int32_t AUDIO_ERROR_MEMORY = 2100;          // "Memory error"
constexpr int32_t AUDIO_ERROR_CREATE_FAILED = 2138;   // "CreateFile failed"
constexpr int32_t AUDIO_ERROR_FILE_NOT_FOUND = 2139;  // "File doesnt exist"

// Bytes of one sample of a format; 0 for an unknown format.
int32_t AUDIO_SampleFormatSize(int32_t sampleFormat);

class CAudioFileReader {
  public:
    CAudioFileReader() = default;
    virtual ~CAudioFileReader();
    CAudioFileReader(const CAudioFileReader&) = delete;
    CAudioFileReader& operator=(const CAudioFileReader&) = delete;

    // Opens an existing file for reading. 1 on success, else 0 with the error code set (2139
    // unless an earlier code is kept).
    int Open(const char* fileName, int32_t sampleFormat, int32_t reserved = 0);

    // Reads up to count samples into destination; returns the whole samples read, 0 at the
    // end, when closed, for a count of 0 or less, an unknown format or a failure.
    int Read(float* destination, int32_t count);

    // 1 when a file was open.
    int Close();

    bool IsOpen() const { return m_handle >= 0; }
    int32_t GetErrorCode() const { return m_errorCode; }
    int64_t GetBytesRead() const { return m_bytes; }

  private:
    int m_handle = -1;
    int32_t m_sampleFormat = 0;
    int32_t m_errorCode = 0;
    int64_t m_bytes = 0;
};

class CAudioFileWriter {
  public:
    CAudioFileWriter() = default;
    virtual ~CAudioFileWriter();
    CAudioFileWriter(const CAudioFileWriter&) = delete;
    CAudioFileWriter& operator=(const CAudioFileWriter&) = delete;

    // Creates or truncates the file for writing. 1 on success, else 0 with the error code set
    // (2138 unless an earlier code is kept).
    int Open(const char* fileName, int32_t sampleFormat, int32_t reserved = 0);

    // Converts count samples and writes them; 1 when all bytes were written, else 0.
    int Write(const float* source, int32_t count);

    // 1 when a file was open.
    int Close();

    bool IsOpen() const { return m_handle >= 0; }
    int32_t GetErrorCode() const { return m_errorCode; }
    int32_t GetSampleFormat() const { return m_sampleFormat; }
    int64_t GetBytesWritten() const { return m_bytes; }

  private:
    int m_handle = -1;
    int32_t m_sampleFormat = 0;
    int32_t m_errorCode = 0;
    int64_t m_bytes = 0;
};
