// The sound-card device, the one audio device object of the program (SoundDev): it opens,
// reads, writes and closes every input and output that behaves like a sound card. Sound cards
// are ALSA PCMs, each direction moved by a driver thread of its own that fills (capture) or
// drains (playback) a ring of byte buffers; the sound thread empties or fills the ring with
// InRead and OutWrite. "A: <server>" names the low-latency driver (a JACK server), "COMn" or a
// device path a serial port, a library file an audio-I/O plug-in.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/aio_host.h"
#include "devices/asio_wrap.h"
#include "devices/device_names.h"
#include "devices/serial_audio.h"
#include "dsp/extended_float.h"
#include "platform/alsa_pcm.h"

struct T_ChunkInfo;

struct T_SoundFormat {
    int Channels;
    int SampleRate;
    int BitsPerSample;
};

// The format of one side, as the Windows wave interface recorded it.
struct T_WaveFormat {
    uint16_t FormatTag;  // 1 = PCM
    uint16_t Channels;
    uint32_t SamplesPerSec;
    uint32_t AvgBytesPerSec;
    uint16_t BlockAlign;
    uint16_t BitsPerSample;
    uint16_t ExtraSize;
};

// One direction's ring of N byte buffers. The driver thread owns one index, the sound thread
// the other; a buffer changes hands only through its index, stored after the buffer. The ring
// never fills up to head = tail: that would read as empty, so one buffer always stays free.
struct T_SoundRing {
    uint8_t* Memory = nullptr;  // Count x Size bytes
    int Count = 0;              // N, 4..16
    int Size = 0;               // B bytes, whole frames
    std::atomic<int> Head{0};
    std::atomic<int> Tail{0};
    int Position = 0;  // bytes read (input) or written (output) within the sound thread's buffer
    T_Float80 Times[16]{};  // input: Unix time at which the driver handed each buffer over
    std::mutex Lock;        // only to hand the condition over without a lost wake-up
    std::condition_variable Changed;
    int Used() const { return Count > 0 ? ((Head.load() - Tail.load()) % Count + Count) % Count : 0; }
    void Notify()
    {
        { const std::lock_guard<std::mutex> guard(Lock); }
        Changed.notify_all();
    }
};

// The ring of one side: count (4..16) and size in bytes of its buffers for a buffer length in
// frames, the rate and the bytes per frame.
void SOUND_RingSize(bool input, int bufferFrames, unsigned rate, int bytesPerFrame, int* count, int* size);

class CSound;
// The low-latency driver's buffer switch (on JACK's process thread): moves one period between
// the driver's double buffers and the rings. Index -1: the server has gone.
void CSound_AsioCallback(T_AsioWrapDriver* driver, long bufferIndex, void* userData);

class CSound {
    friend void CSound_AsioCallback(T_AsioWrapDriver* driver, long bufferIndex, void* userData);

public:
    CSound();
    virtual ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // A source of input frames in place of the ring (the sound thread's tests drive the
    // thread with one): it fills the destinations and returns the frames, or a value below 1
    // with InputErrorCode set. Used only while set and the input is marked open.
    using T_Feeder = int (*)(CSound* device, float* const* destinations, int channels, int n,
                             T_ChunkInfo* chunkInfo);
    T_Feeder Feeder = nullptr;

    int InOpen(const char* deviceName, const char* parameters, const char* streamId,
               const char* clientName, int sampleRate, int bitsPerSample, int channels,
               int bufferFrames, unsigned sampleLimit, int start);
    int InRead(float* const* destinations, int channels, int n, int timeoutMs, int* waited,
               T_ChunkInfo* chunkInfo);
    void InClose();
    int OutOpen(const char* deviceName, const char* streamId, const char* clientName,
                int sampleRate, int bitsPerSample, int channels, int bufferFrames,
                unsigned sampleLimit);
    int OutWrite(const float* left, const float* right, int n, int timeoutMs, int* waited,
                 const T_ChunkInfo* chunkInfo);
    void OutClose();
    // Starts an ExtIO input library and the low-latency driver when a side uses it; Stop stops
    // only the ExtIO library.
    void Start();
    void Stop();

    bool IsInputOpen() const { return InputOpen.load(); }
    bool IsOutputOpen() const { return OutputOpen.load(); }
    const char* GetInputDeviceName() const { return InputDeviceName; }
    const char* GetOutputDeviceName() const { return OutputDeviceName; }
    int GetInputSampleRate() const { return static_cast<int>(InputWaveFormat.SamplesPerSec); }
    int GetOutputSampleRate() const { return static_cast<int>(OutputWaveFormat.SamplesPerSec); }
    int GetNumInputBuffers() const { return InputRing.Count; }
    int GetNumOutputBuffers() const { return OutputRing.Count; }
    int GetInputBufferSize() const { return FramesOf(InputRing.Size, InputBytesPerFrame); }
    int GetOutputBufferSize() const { return FramesOf(OutputRing.Size, OutputBytesPerFrame); }
    int GetInputBufferUsagePercent() const;
    // Output buffers handed to the driver thread and not yet played.
    int GetOutputBuffersQueued() const { return OutputRing.Used(); }
    int GetOutputBufferUsagePercent() const;
    double GetOutputLatency() const { return OutputLatency.load(); }
    bool GetInputFormat(T_SoundFormat* format) const;
    bool GetOutputFormat(T_SoundFormat* format) const;
    // Whether the input library tunes a radio (an ExtIO driver that reports its LO).
    bool InputHasVFO() const { return AIO_Host_CanGetHWLO(&InputHost); }
    int GetInputVFO() const { return InputHasVFO() ? AIO_Host_GetHWLO(&InputHost) : InputVfoFrequency; }
    int GetAsioHandle() const { return AsioHandle; }
    bool IsReaderWaiting() const { return ReaderWaiting.load(); }
    bool IsWriterWaiting() const { return WriterWaiting.load(); }
    int GetOverrunCount() const { return OverrunCount.load(); }
    int GetUnderflowCount() const { return UnderflowCount.load(); }
    int GetTimeJumpCount() const { return TimeJumps; }

    void SetInputChannelMask(int mask) { InputChannelMask = static_cast<uint32_t>(mask); }
    void SetOutputChannelMask(int mask) { OutputChannelMask = static_cast<uint32_t>(mask); }
    void SetInputTimeout(int ms) { InputTimeoutMs = ms < 100 ? 100 : (ms > 5000 ? 5000 : ms); }
    // Stores the VFO frequency and hands it to the input library; the library's answer.
    int SetInputVFO(int frequency)
    {
        InputVfoFrequency = frequency;
        return AIO_Host_SetHWLO(&InputHost, frequency);
    }

    // Read and cleared by the callers after each call. Atomic because the sound and
    // output threads set them while the main loop's debug window reads and clears them.
    std::atomic<int> InputErrorCode{0};
    std::atomic<int> OutputErrorCode{0};
    char InputErrorText[256] = "";
    char OutputErrorText[256] = "";
    // Set by the opens; the sound thread's tests also mark a fed input open.
    std::atomic<bool> InputOpen{false};
    std::atomic<bool> OutputOpen{false};
    int32_t InputDeviceId = 0;
    int32_t OutputDeviceId = 0;
    int InputTimeoutMs = 500;
    uint32_t InputChannelMask = 3;
    uint32_t OutputChannelMask = 3;
    int InputVfoFrequency = 0;
    int OutputBufferFramesAsked = 0;  // the buffer length of the last output open
    T_WaveFormat InputWaveFormat{};
    T_WaveFormat OutputWaveFormat{};
    double InputPreciseRate = 0.0;
    // The hosts of the input and the output library (devices named "x.so" or "x.dll").
    mutable T_AIO_Host InputHost;
    mutable T_AIO_Host OutputHost;
    // The input is an ExtIO receiver's sound card (the receiver itself runs through InputHost).
    bool ExtIOWithSoundCard = false;
    int SerialSampleFormat() const { return SerialInput.FormatCode(); }  // low 10 bits the format, bit 10 "SYNC"

private:
    static int FramesOf(int bytes, int frameBytes) { return frameBytes > 0 ? bytes / frameBytes : bytes; }
    static bool AllocateRing(T_SoundRing* ring, const char* tag, int count, int size);
    static void FreeRing(T_SoundRing* ring);
    void SetInputError(int code, const char* text);
    void SetOutputError(int code, const char* text);

    // The library devices (devices/sound_device_plugins.cpp).
    int OpenLibraryInput(const char* name, const char* streamId, const char* clientName,
                         int sampleRate, int channels);
    int ReadLibrary(float* const* destinations, int channels, int n, int timeoutMs, int* waited,
                    T_ChunkInfo* chunkInfo);
    int OpenLibraryOutput(const char* name, const char* streamId, int sampleRate, int channels);
    int WriteLibrary(const float* left, const float* right, int n, int timeoutMs, int* waited,
                     const T_ChunkInfo* chunkInfo);
    // An ExtIO receiver of hardware type 4: tuned through its library, heard through a sound
    // card; the card's name from the driver parameters, else guessed.
    bool LibraryDeliversThroughSoundCard() const;
    std::string ExtIOSoundCardName(const char* parameters) const;
    bool UsesInputLibrary() const
    {
        return InputDeviceId == DEVICE_ID_AUDIO_IO_DLL && AIO_Host_IsLoaded(&InputHost);
    }

    // The sample path.
    bool StartInputThread();
    void InputDriverLoop();
    void OutputDriverLoop();
    void StopInputThread();
    void StopOutputThread();
    int ReadRing(float* const* destinations, int channels, int n, int timeoutMs, int* waited,
                 T_ChunkInfo* chunkInfo);
    int WriteRing(const float* left, const float* right, int n, int timeoutMs, int* waited,
                  const T_ChunkInfo* chunkInfo);
    bool WaitForInputBuffer(int timeoutMs, int* waited);
    bool NextInputBuffer(bool wait, int* waited);
    void StampInputChunk(T_ChunkInfo* chunkInfo);
    void TakeRateFrom(T_ChunkInfo* chunkInfo);
    int WriteOutputBlock(int timeoutMs);
    void ReportInputVanished();
    void ReportOutputVanished();
    int OpenAsio(bool input, const char* driverName, int channels, int sampleRate, int bitsPerSample);
    void ReleaseAsio(int usageBit);
    void AsioInput(const T_AsioWrapDriver* driver, long index);
    void AsioOutput(const T_AsioWrapDriver* driver, long index);

    char InputDeviceName[256] = "";
    char OutputDeviceName[256] = "";
    char InputPcmName[256] = "";
    char OutputPcmName[256] = "";
    int InputBytesPerFrame = 0;
    int OutputBytesPerFrame = 0;

    CSerialAudioInput SerialInput;  // audio via a serial port
    T_SoundRing InputRing;
    T_SoundRing OutputRing;
    CAlsaPcm InputPcm;
    CAlsaPcm OutputPcm;
    std::thread InputThread;
    std::thread OutputThread;
    std::atomic<bool> InputStopRequest{false};
    std::atomic<bool> OutputStopRequest{false};
    std::atomic<int> InputVanished{0};  // the errno that ended the capture thread
    std::atomic<int> OutputVanished{0};
    bool InputStarted = false;

    std::atomic<int> ReadersInside{0};
    std::atomic<int> WritersInside{0};
    bool CloseAfterWrite = false;  // the writer's own close, done once it is out
    std::atomic<bool> ReaderWaiting{false};
    std::atomic<bool> WriterWaiting{false};
    std::atomic<bool> OutputPaused{false};  // until half the ring is queued
    std::atomic<bool> OverrunFlag{false};
    std::atomic<int> OverrunCount{0};
    std::atomic<bool> UnderflowFlag{false};
    std::atomic<int> UnderflowCount{0};
    std::atomic<double> OutputLatency{0.0};

    unsigned InputSampleLimit = 0;
    unsigned OutputSampleLimit = 0;
    int64_t InputFramesRead = 0;
    int64_t OutputFramesWritten = 0;
    long double RunningTime = 0.0L;
    int TimeJumps = 0;
    int AsioHandle = -1;
    std::atomic<int> AsioUsage{0};  // 1 the input, 2 the output
    int AsioInFill = 0;              // bytes the driver side wrote into the input's head buffer
    int AsioOutRead = 0;             // bytes the driver side took from the output's tail buffer
    float* InterleaveBuffer = nullptr;
    int InterleaveFrames = 0;
    std::vector<float> LibraryInputFrames;  // interleaved frames read from the input library
};

extern CSound* SoundDev;
