// The engine's registry of input sources. A receiver or plug-in host fills one record with what
// the sound thread and the circuit need of it (start, stop, read, rate, tuning) and registers it
// under its name; the engine finds the source of the selected input device here, so a new
// receiver adds no member to the engine's hooks. Records are registered on the main thread at
// start and stay valid until they are unregistered; lookups are lock-free, for the sound thread.
#pragma once

#include <cstdint>

struct T_ChunkInfo;

// What the engine hands a source that opens a device of its own: the rate the chain runs at,
// the chunk length in frames and the name the program shows other programs (JACK, plug-ins).
struct T_InputOpen {
    int SampleRate;
    int ChunkFrames;
    const char* ClientName;
    // Another attempt at a device that would not open: the messages of the attempt go to the
    // debug log only, so that the error history keeps the failure once.
    bool Retry = false;
};

struct T_InputSource {
    const char* Name;    // shown in messages: "Error configuring <Name> !"
    int32_t DeviceType;  // the CFG_INPUT_* value of the device setting that selects it
    void* Context;       // handed to every call

    // The circuit's settings changed (main thread): take them over; a source that runs from
    // them may start itself. Optional.
    void (*ApplySettings)(void* context);
    // Starts delivering (opening the device first when needed); false on failure.
    bool (*Start)(void* context);
    // Stops delivering; the device stays open.
    void (*Stop)(void* context);
    // Releases the device (the sound thread ends). Optional.
    void (*Close)(void* context);
    bool (*IsRunning)(void* context);
    // Up to n sample points into i and q; the number read, 0 when none are ready yet.
    int (*Read)(void* context, float* i, float* q, int n);
    // The rate the source delivers at with its present settings, S/s.
    double (*SampleRate)(void* context);
    // The frequency the front end is tuned to, Hz; null when it does not tell.
    double (*Frequency)(void* context);
    // Retunes the front end; false when it cannot. Optional.
    bool (*Tune)(void* context, double hertz);
    // Frees the source's device objects at the program's end (after Close) and unregisters
    // the source. Optional.
    void (*Release)(void* context);

    // --- Sources that open a device with the chain's format and read it in chunks (the sound
    // card, the low-latency driver, a serial port, an audio-I/O or ExtIO library). All optional;
    // a source with Open is opened with it instead of Start, one with ReadChunk read with it
    // instead of Read. ---

    // Opens the device: 0, or the source's error code (its text then in ErrorText).
    int (*Open)(void* context, const T_InputOpen* open);
    // Up to n frames of up to four channels into destinations, stamping chunkInfo; waits at
    // most timeoutMs (the time waited in *waited). The frames read, below 1 when none (the
    // reason then in ErrorCode).
    int (*ReadChunk)(void* context, float* const* destinations, int channels, int n, int timeoutMs, int* waited,
                     T_ChunkInfo* chunkInfo);
    // The error code of the source's last call (0 none) and its text; the code stays until
    // ClearError, so that the engine judges a run of failures by it.
    int (*ErrorCode)(void* context);
    const char* (*ErrorText)(void* context);
    void (*ClearError)(void* context);
    // The device the source has open, for messages.
    const char* (*DeviceName)(void* context);
    // Among the sources of one device type, whether this one has the device now (a library
    // that turned out to be an ExtIO driver). When none claims it, the first source of the type
    // without this member is taken.
    bool (*Claims)(void* context);
};

inline constexpr int INPUTSRC_MAX = 16;

// Registers a source (a record of static storage: the registry keeps the pointer). A source
// of the same name is replaced. False when the name is empty or the registry is full.
bool INPUTSRC_Register(const T_InputSource* source);
// Removes the source of that name, if registered.
void INPUTSRC_Unregister(const char* name);
const T_InputSource* INPUTSRC_Find(const char* name);
// The source selected by an input device type (CFG_INPUT_*), null when none registered: the
// one that claims the device, else the first without a claim.
const T_InputSource* INPUTSRC_ForDeviceType(int32_t deviceType);
// Calls fn for every registered source, in registration order.
void INPUTSRC_ForEach(void (*fn)(const T_InputSource* source, void* arg), void* arg);

// Closes every source that opened a device of its own (Open) and has it open; `before` and
// `after` (optional) are called around each close, for its messages. Sources that share one
// device see it closed after the first.
void INPUTSRC_CloseDevices(void (*before)(const T_InputSource* source), void (*after)(const T_InputSource* source));

// The record's calls, for callers that need not check the optional members.
inline bool INPUTSRC_IsRunning(const T_InputSource* s)
{
    return s != nullptr && s->IsRunning != nullptr && s->IsRunning(s->Context);
}
inline void INPUTSRC_Stop(const T_InputSource* s)
{
    if (s != nullptr && s->Stop != nullptr) s->Stop(s->Context);
}
inline bool INPUTSRC_Start(const T_InputSource* s)
{
    return s != nullptr && s->Start != nullptr && s->Start(s->Context);
}
// The device a source has open, for messages; its name when it does not tell.
inline const char* INPUTSRC_DeviceName(const T_InputSource* s)
{
    return s->DeviceName != nullptr ? s->DeviceName(s->Context) : s->Name;
}
inline int INPUTSRC_ErrorCode(const T_InputSource* s)
{
    return s->ErrorCode != nullptr ? s->ErrorCode(s->Context) : 0;
}
inline const char* INPUTSRC_ErrorText(const T_InputSource* s)
{
    return s->ErrorText != nullptr ? s->ErrorText(s->Context) : "";
}
