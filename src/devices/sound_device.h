// The sound-card device as the sound thread and the device set-up see it. No capture or
// playback path exists yet: the device reads nothing (input not open, code 2111) and writes
// nothing (output not open, 2115). Opening the input only tries the sound card: ALSA opens it
// and it is closed again at once, as the probe of an open with a buffer length of 0 does, and
// the input stays closed. A sound card that cannot be opened fails with the multimedia code
// its ALSA error stands for, so that a machine without one is told so where the input is
// opened. Other kinds of input (plug-in, low-latency driver, serial port) are not tried yet;
// the output opens nothing. The main window creates the one object, SoundDev, at start.
#pragma once

#include <cstdint>

struct T_ChunkInfo;

struct T_SoundFormat {
    int Channels;
    int SampleRate;
    int BitsPerSample;
};

class CSound {
public:
    // A source of input frames while no device path exists (tests set one): it fills the
    // destinations and returns the frames, or a value below 1 with InputErrorCode set.
    using T_Feeder = int (*)(CSound* device, float* const* destinations, int channels, int n,
                             T_ChunkInfo* chunkInfo);
    T_Feeder Feeder = nullptr;
    bool InputOpen = false;
    bool IsInputOpen() const { return InputOpen; }
    bool IsOutputOpen() const { return false; }

    int InOpen(const char* deviceName, const char* parameters, const char* streamId,
               const char* clientName, int sampleRate, int bitsPerSample, int channels,
               int bufferFrames, unsigned sampleLimit, int start);
    int InRead(float* const* destinations, int channels, int n, int timeoutMs, int* waited,
               T_ChunkInfo* chunkInfo);
    int OutOpen(const char* deviceName, const char* streamId, const char* clientName,
                int sampleRate, int bitsPerSample, int channels, int bufferFrames,
                unsigned sampleLimit);
    int OutWrite(const float* left, const float* right, int n, int timeoutMs, int* waited,
                 const T_ChunkInfo* chunkInfo);
    // Starts an ExtIO input or the low-latency driver; neither exists yet.
    void Start() {}
    double GetOutputLatency() const { return 0.0; }
    int GetInputSampleRate() const { return InputFormat.SampleRate; }
    int GetOutputSampleRate() const { return 0; }
    int GetNumInputBuffers() const { return 0; }
    int GetInputBufferSize() const { return 0; }
    int GetNumOutputBuffers() const { return 0; }
    int GetOutputBufferSize() const { return 0; }
    const char* GetInputDeviceName() const { return InputDeviceName; }
    const char* GetOutputDeviceName() const { return OutputDeviceName; }
    void SetInputTimeout(int ms) { InputTimeoutMs = ms < 100 ? 100 : (ms > 5000 ? 5000 : ms); }
    void SetInputChannelMask(int mask) { InputChannelMask = mask; }
    void SetOutputChannelMask(int mask) { OutputChannelMask = mask; }
    // Hands the VFO frequency to an ExtIO input; 0 when it took it. There is none yet.
    int SetInputVFO(int frequency)
    {
        InputVfoFrequency = frequency;
        return -1;
    }
    void InClose() { InputOpen = false; }
    void OutClose() {}
    int InputErrorCode = 0;
    int OutputErrorCode = 0;
    char InputErrorText[256] = "";
    char OutputErrorText[256] = "";
    int32_t InputDeviceId = 0;
    int InputTimeoutMs = 500;
    int InputChannelMask = 3;
    int OutputChannelMask = 3;
    int InputVfoFrequency = 0;
    int OutputBufferFramesAsked = 0;  // the buffer length of the last output open
    T_SoundFormat InputFormat{};
    T_SoundFormat OutputFormat{};

private:
    // The multimedia code that an ALSA open failure stands for.
    static int WaveErrorOfAlsa(int alsaResult);
    char InputDeviceName[256] = "";
    char OutputDeviceName[256] = "";
};

extern CSound* SoundDev;
