// Reading a file that only a Winamp-style input plug-in decodes: the plug-in plays the file on
// its own thread into the plug-in host's byte ring, and this reader takes the PCM bytes from
// there. One such file plays at a time (the host has one ring). Reading only.
#pragma once

#include <cstdint>
#include <string>

struct T_WPH_Plugin;

class C_WPH_IO_Plugin {
public:
    C_WPH_IO_Plugin() = default;
    virtual ~C_WPH_IO_Plugin();
    C_WPH_IO_Plugin(const C_WPH_IO_Plugin&) = delete;
    C_WPH_IO_Plugin& operator=(const C_WPH_IO_Plugin&) = delete;

    // Plays the file through the plug-in that serves its extension (else the one that serves
    // "mp3"); true when playing.
    bool InOpen(const char* fileName);
    // Copies exactly byteCount decoded bytes: the frames they hold, or -1 when not open or
    // not that many bytes are decoded yet (nothing is taken then).
    int ReadRawBytes(uint8_t* buffer, int byteCount);
    int64_t GetParameterByID(int id) const;
    double GetParameterDouble(int id) const;
    int SetParameterByID(int id, int64_t value);
    int WriteHeader() { return 1; }
    int OutOpen();
    int WriteSamples() { return 0; }
    double GetSampleRate() const { return m_sampleRate; }
    int GetNrChannels() const { return m_channels; }
    int GetBitsPerSample() const { return m_bitsPerSample; }
    void SetSampleRate(double) {}
    void SetNrChannels(int) {}
    void SetDataType(int, int) {}
    void GetDataType(int* bytesPerSample, int* flags) const;
    double GetCurrentPositionInSeconds() const;
    double GetStartTime() const { return m_startTime; }
    void SetStartTime(double unixSeconds) { m_startTime = unixSeconds; }
    void GetFileName(char* buffer, int size) const;
    bool CloseFile();
    bool IsInputOpen() const { return m_openForReading; }
    const std::string& GetLastErrorText() const { return m_errorText; }

private:
    // While attached, the plug-in waits in the host's output for room instead of sleeping.
    void AttachToRing(bool attach);

    double m_startTime = 0.0;
    std::string m_errorText;
    bool m_openForReading = false;
    bool m_openForWriting = false;
    double m_sampleRate = 44100.0;
    int m_channels = 1;
    int m_bitsPerSample = 16;
    std::string m_fileName;
    T_WPH_Plugin* m_plugin = nullptr;
    int64_t m_framesRead = 0;
    int m_totalFrames = 0;  // 0 = unknown
    bool m_attachedToRing = false;
};

// The total frames of a file of the given length at the given rate; 0 (unknown) when that
// does not fit an int.
int WPH_TotalFrames(int lengthMs, double sampleRate);
