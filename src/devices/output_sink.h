// The engine's registry of output sinks, beside the one of input sources. A device that plays
// the chain's output fills one record with what the engine's output steps need of it (open,
// write a chunk, close, its state and errors) and registers it under its name; the engine finds
// the sink of the configured output device here by its device type, so that it reaches no
// output device directly. Records are registered on the main thread at start and stay valid
// until they are unregistered; lookups are lock-free, for the sound thread.
#pragma once

#include <cstdint>

struct T_ChunkInfo;

// What the engine hands a sink that opens its device: the rate, sample width and channels it
// plays, the chunk length in frames it writes, and the name the program shows other programs.
struct T_OutputOpen {
    int SampleRate;
    int BitsPerSample;
    int Channels;
    int ChunkFrames;
    const char* ClientName;
};

// Every call but Release must be filled in.
struct T_OutputSink {
    const char* Name;    // the registry's key, and what messages call the sink
    int32_t DeviceType;  // the CFG_INPUT_* value of the output device setting that selects it
    void* Context;       // handed to every call

    // Opens the device: 0, or the sink's error code (its text then in ErrorText).
    int (*Open)(void* context, const T_OutputOpen* open);
    // Up to n frames of `channels` channels (sources[c], one buffer per channel) to the device,
    // waiting at most timeoutMs for room (the time waited in *waited). The frames written; fewer
    // than n, or below 0, when the write failed (the reason then in ErrorCode and ErrorText).
    int (*Write)(void* context, const float* const* sources, int channels, int n, int timeoutMs, int* waited,
                 const T_ChunkInfo* chunkInfo);
    // Releases the device (a sink that is not open stays closed).
    void (*Close)(void* context);
    bool (*IsOpen)(void* context);
    // The error code of the sink's last call (0 none) and its text (may be empty); the code
    // stays until ClearError, so that the engine judges a run of failures by it.
    int (*ErrorCode)(void* context);
    const char* (*ErrorText)(void* context);
    void (*ClearError)(void* context);
    // The device the sink has open (or last tried to), for messages.
    const char* (*DeviceName)(void* context);
    // The rate the device was opened at, S/s; 0 before an open.
    int (*SampleRate)(void* context);
    // How long a sample written now takes to be heard, seconds.
    double (*Latency)(void* context);
    // Unregisters the sink at the program's end (after its device is closed). Optional.
    void (*Release)(void* context);
};

inline constexpr int OUTSINK_MAX = 8;

// Registers a sink (a record of static storage: the registry keeps the pointer). A sink of the
// same name is replaced. False when the name is empty or the registry is full.
bool OUTSINK_Register(const T_OutputSink* sink);
// Removes the sink of that name, if registered.
void OUTSINK_Unregister(const char* name);
const T_OutputSink* OUTSINK_Find(const char* name);
// The first sink registered for an output device type (CFG_INPUT_*), null when none.
const T_OutputSink* OUTSINK_ForDeviceType(int32_t deviceType);
// Calls fn for every registered sink, in registration order.
void OUTSINK_ForEach(void (*fn)(const T_OutputSink* sink, void* arg), void* arg);

// The record's calls, for callers that may hold no sink.
inline bool OUTSINK_IsOpen(const T_OutputSink* s)
{
    return s != nullptr && s->IsOpen(s->Context);
}
inline int OUTSINK_ErrorCode(const T_OutputSink* s)
{
    return s != nullptr ? s->ErrorCode(s->Context) : 0;
}
inline const char* OUTSINK_ErrorText(const T_OutputSink* s)
{
    return s != nullptr ? s->ErrorText(s->Context) : "";
}
inline const char* OUTSINK_DeviceName(const T_OutputSink* s)
{
    return s != nullptr ? s->DeviceName(s->Context) : "";
}
