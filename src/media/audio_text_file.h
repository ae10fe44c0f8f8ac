// The text back end of the audio-file front end: samples as lines of decimal integers, one
// line per frame, after a few header lines ("BITSPERSAMPLE:", "CHANNELS:", "SAMPLERATE:",
// "NORMALIZED:", "SAMPLES:"), for exchanging short recordings with spreadsheets and scripts.
#pragma once

#include <cstdint>
#include <string>

#include "dsp/chunk_info.h"
#include "util/qfile.h"

class C_AudioTextIO {
  public:
    C_AudioTextIO();
    virtual ~C_AudioTextIO();
    C_AudioTextIO(const C_AudioTextIO&) = delete;
    C_AudioTextIO& operator=(const C_AudioTextIO&) = delete;

    // Opens for reading and scans the header lines. 1 on success, 0 with the error text set.
    int InOpen(const char* fileName);

    // Reads up to maxCount sample lines: the first value of a line goes to `first`, the second
    // to `second` (each only when given), scaled so that the full scale of the file's bits per
    // sample reads as 1.0. Returns the lines delivered, 0 at the end, -1 when not open.
    int ReadSamples(int options, int maxCount, float* first, float* second);

    // Creates the file; with headerFlag 1 the header lines are written and values are
    // separated by tabs. 0 when bits, channels (1 or 2) or rate are out of range.
    int OutOpen(const char* fileName, int headerFlag, int bitsPerSample, int channels,
                double sampleRate);

    int WriteHeader(const T_ChunkInfo* /*chunkInfo*/) { return 1; }

    // Writes chunkInfo->NrOfSamplePoints lines from frames of ChannelsPerSample floats, each
    // value times 32767. Returns the lines written, -1 on failure (the file is then closed).
    int WriteSamples(const float* data, const T_ChunkInfo* chunkInfo);

    // 1 when a file was open.
    int CloseFile();

    int64_t GetParameterByID(int id) const;
    double GetParameterDouble(int id) const;
    int SetParameterByID(int /*id*/, int64_t /*value*/) { return 0; }

    double GetSampleRate() const { return m_sampleRate; }
    void SetSampleRate(double rate) { m_sampleRate = rate; }
    int GetNrChannels() const { return m_channels; }
    int GetBitsPerSample() const { return m_bitsPerSample; }
    double GetFrequencyOffset() const { return m_frequencyOffset; }
    int SetFrequencyOffset(double hertz) {
        m_frequencyOffset = hertz;
        return 1;
    }
    double GetCurrentPositionInSeconds() const;
    double GetStartTime() const { return m_startTime; }
    void SetStartTime(double unixSeconds) { m_startTime = unixSeconds; }
    void GetFileName(char* buffer, int size) const;
    bool IsInputOpen() const { return m_inputOpen; }
    bool IsOutputOpen() const { return m_outputOpen; }
    const std::string& GetLastErrorText() const { return m_errorText; }

  private:
    bool ScanHeader();
    float FullScale() const;

    double m_startTime = 0.0;
    int m_headerFlag = 0;
    char m_separator = ' ';
    std::string m_errorText;
    bool m_inputOpen = false;
    bool m_outputOpen = false;
    double m_sampleRate = 0.0;
    double m_frequencyOffset = 0.0;
    int m_channels = 1;
    int m_bitsPerSample = 16;
    T_QFile m_file;
    int64_t m_firstSampleOffset = 0;
    int64_t m_bytePosition = 0;   // bytes read or written, for the kilobyte parameter
    int64_t m_sampleIndex = 0;    // lines delivered or written since the open
    int64_t m_totalSamples = -1;  // from "SAMPLES:", -1 when the file has none
};
