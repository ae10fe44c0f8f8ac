// The interface of the audio-file front end's back ends: one object per family of file types
// (wave and raw files, audio text files, Ogg/Vorbis files and streams, files a Winamp-style
// input plug-in decodes) that opens, reads, writes and describes its files. The front end holds
// the back end of the current file type and hands every call to it; what a back end cannot do
// answers as "nothing there" (0, no text, no change).
#pragma once

#include <cstdint>
#include <string>

#include "dsp/chunk_info.h"
#include "media/audio_file_types.h"

struct T_StreamLogInfo;

class C_AudioFileBackEnd {
  public:
    C_AudioFileBackEnd() = default;
    virtual ~C_AudioFileBackEnd() = default;
    C_AudioFileBackEnd(const C_AudioFileBackEnd&) = delete;
    C_AudioFileBackEnd& operator=(const C_AudioFileBackEnd&) = delete;

    // --- Input ---

    // Opens the file for reading as *fileType (the back end may name the type it found
    // instead). The info text stored with a recording goes to infoText, the chunk info stored
    // in the file to *stored. True on success.
    virtual bool InOpen(const char* fileName, int* fileType, int openOptions, char* infoText,
                        int infoTextSize, T_ChunkInfo* stored) = 0;
    // The error text of a failed InOpen when the back end has none of its own, or null.
    virtual const char* OpenFailureText() const { return nullptr; }
    // Reads up to count frames (values in I/Q mode); the count read, 0 at the end, below 0 on
    // failure.
    virtual int ReadSamples(int options, int count, float* first, float* second,
                            T_ChunkInfo* chunkInfo) = 0;
    // The frames a read of that result delivered.
    virtual int FramesRead(int result, int /*options*/) const { return result; }

    // --- Output ---

    virtual int OutOpen(const char* fileName, int fileType, int append, int options,
                        int bitsPerSample, int channels, const T_ChunkInfo* chunkInfo) = 0;
    // After OutOpen: the frames already in the file that the output continues, or -1 when
    // it starts a new one.
    virtual int64_t FramesAlreadyThere() const { return -1; }
    // 1 when the header is written (or the type has none), else 0.
    virtual int WriteHeader(int fileType, const T_ChunkInfo* chunkInfo, const char* infoText) = 0;
    virtual int WriteSamples(const float* data, const T_ChunkInfo* chunkInfo,
                             const char* auxText) = 0;
    // Closes what is open; true when something was.
    virtual bool Close(const char* reason) = 0;

    // --- Parameters and properties ---

    virtual int64_t GetParameterByID(int /*id*/) const { return -1; }
    virtual double GetParameterDouble(int /*id*/) const { return AUDIO_PARAM_NOT_AVAILABLE; }
    virtual int SetParameterByID(int /*id*/, int64_t /*value*/) { return 0; }
    virtual double GetSampleRate() const { return 0.0; }
    virtual void SetSampleRate(double /*rate*/) {}
    virtual int GetNrChannels() const { return 0; }
    virtual void SetNrChannels(int /*channels*/) {}
    virtual int GetBitsPerSample() const { return 0; }
    virtual void SetDataType(int /*bytesPerSample*/, int /*dataTypeFlags*/) {}
    virtual void GetDataType(int* /*bytesPerSample*/, int* /*dataTypeFlags*/) const {}
    virtual void SetFullScaleValue(double /*value*/) {}
    virtual double GetFrequencyOffset() const { return 0.0; }
    virtual int SetFrequencyOffset(double /*hertz*/) { return 0; }
    virtual double GetCurrentPositionInSeconds() const { return 0.0; }
    virtual double GetStartTime() const { return 0.0; }
    virtual void SetStartTime(double /*unixSeconds*/) {}
    virtual void GetFileName(char* /*buffer*/, int /*size*/) const {}
    virtual std::string GetLastErrorText() const = 0;
    virtual bool IsInputOpen() const { return false; }
    virtual bool IsOutputOpen() const { return false; }
    // For an input that ends before its header says: how much it holds; empty otherwise.
    virtual std::string DescribeMissingData() const { return {}; }

    // --- Streams ---
    virtual int GetStreamState() const { return 0; }
    virtual int GetStreamBitRate() const { return 0; }
    virtual int64_t GetSamplesSent() const { return 0; }
    virtual int GetStreamLogInfo(T_StreamLogInfo* /*info*/) const { return 0; }
    // Up to count of the first bytes a network input received; how many were copied.
    virtual int GetFirstReceivedBytes(uint8_t* /*buffer*/, int /*count*/) const { return 0; }
};
