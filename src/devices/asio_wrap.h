// The low-latency driver wrapper: a small handle-based interface in front of JACK. Each JACK
// server is one "driver" (the default server and every named server running for this user);
// its channels are the server's physical capture ports (inputs) and playback ports (outputs).
// One driver can be open at a time, shared by the input and output side of the sound device.
//
// Samples: every channel is offered as Int32LSB in two buffers of the server's period (the
// double buffer); JACK's float samples are converted on the way in and out (clamped to the
// 32-bit range). The server's sample rate cannot be changed from here: asking for another rate
// fails with "Cannot set %ld samples/second". The server's period is never changed; it is the
// buffer size in use. Should another JACK client change it, those periods bring no buffer
// switch (their input is dropped, our outputs are silent) until the period is back.
//
// The buffer switch: on every JACK period, on JACK's process thread, the wrapper fills the
// input half `index` of every input channel, calls the user callback (driver record, index,
// user data) and then sends the output half `index` of every output channel to JACK. The index
// alternates 0, 1, 0, 1 ... from the start.
//
// A vanished server (it shut down, was killed or threw this client out): the wrapper sets the
// driver record's Vanished flag (atomic; read it with std::memory_order_acquire) and calls the
// user callback once more with buffer index -1, from a JACK thread, so that a reader waiting
// for input can be woken at once; with index -1 no buffer may be touched. After that no buffer
// switch comes any more. AsioWrap_HasVanished(handle) tells the same from any thread, and the
// driver record's DriverInfo.ErrorMessage holds JACK's reason. The slot stays in use until it
// is closed; starting it again fails (last error text "ASE_NotPresent") and
// AsioWrap_CloseDriver releases it as usual. While the driver is stopped JACK may not tell
// that its server went away; starting it then fails ("ASE_HWMalfunction").
#pragma once

#include <atomic>
#include <cstdint>

// Sample types of a channel and their widths (AsioWrap_GetBitsPerSample).
enum T_AsioSampleType : int32_t {
    ASIOSTInt16MSB = 0,
    ASIOSTInt24MSB = 1,
    ASIOSTInt32MSB = 2,
    ASIOSTFloat32MSB = 3,
    ASIOSTFloat64MSB = 4,
    ASIOSTInt32MSB16 = 8,
    ASIOSTInt32MSB18 = 9,
    ASIOSTInt32MSB20 = 10,
    ASIOSTInt32MSB24 = 11,
    ASIOSTInt16LSB = 16,
    ASIOSTInt24LSB = 17,
    ASIOSTInt32LSB = 18,
    ASIOSTFloat32LSB = 19,
    ASIOSTFloat64LSB = 20,
    ASIOSTInt32LSB16 = 24,
    ASIOSTInt32LSB18 = 25,
    ASIOSTInt32LSB20 = 26,
    ASIOSTInt32LSB24 = 27,
    ASIOSTDSDInt8LSB1 = 32,
    ASIOSTDSDInt8MSB1 = 33,
    ASIOSTDSDInt8NER8 = 40,
};

// Error codes of the driver layer (AsioWrap_ErrorCodeToString names them).
enum : long {
    ASE_OK = 0,
    ASE_SUCCESS = 0x3f4847a0,
    ASE_NotPresent = -1000,
    ASE_HWMalfunction = -999,
    ASE_InvalidParameter = -998,
    ASE_InvalidMode = -997,
    ASE_SPNotAdvancing = -996,
    ASE_NoSampleClock = -995,
    ASE_NoMemory = -994,
};

constexpr int ASIOWRAP_MAX_DRIVER_NAMES = 10;
constexpr int ASIOWRAP_DRIVER_NAME_LENGTH = 256;  // characters per driver name, with the NUL
constexpr int ASIOWRAP_TEXT_LENGTH = 256;         // last error text and loaded driver's name
constexpr int ASIOWRAP_MAX_CHANNELS = 32;         // per direction
// Room a caller gives AsioWrap_ErrorCodeToString.
constexpr int ASIOWRAP_ERROR_NAME_LENGTH = 40;

// Wanted format of an open (AsioWrap_InitFormat).
struct T_AsioWrapFormat {
    double SampleRate;
    int BitsPerSample;
    uint32_t InputChannelMask;
    uint32_t OutputChannelMask;
};

// What the driver tells about itself.
struct T_AsioWrapDriverInfo {
    long AsioVersion;
    long DriverVersion;
    char Name[32];           // the server's name, cut to 31 characters
    char ErrorMessage[124];  // the driver's text of its latest failure
    void* SysRef;
};

// One created channel's double buffer.
struct T_AsioWrapBufferInfo {
    long IsInput;
    long ChannelNum;
    void* Buffers[2];  // each the buffer size in use of int32_t (Int32LSB) samples
};

// One channel as the driver describes it. The name is the JACK port's full name
// ("system:capture_1"), cut to 31 characters.
struct T_AsioWrapChannelInfo {
    long Channel;
    long IsInput;
    long IsActive;
    long ChannelGroup;
    int32_t Type;  // T_AsioSampleType; always ASIOSTInt32LSB here
    char Name[32];
};

// Timing of a buffer switch as the driver delivers it.
struct T_AsioWrapTimeRecord {
    // Time info: flag 1 = system time valid, flag 2 = sample position valid, flag 4 = sample
    // rate valid.
    double Speed;
    uint32_t SystemTimeHi, SystemTimeLo;          // CLOCK_MONOTONIC ns when the period arrived
    uint32_t SamplePositionHi, SamplePositionLo;  // frames since the server started
    double SampleRate;
    unsigned long Flags;
    // Time code: flag 1 = valid. JACK has none: always 0.
    double TimeCodeSpeed;
    uint32_t TimeCodeSamplesHi, TimeCodeSamplesLo;
    unsigned long TimeCodeFlags;
};

// The open driver, as the user callback and the wrapper's callers see it.
struct T_AsioWrapDriver {
    T_AsioWrapDriverInfo DriverInfo;
    long NumInputChannels;   // physical capture ports, at most 32 taken
    long NumOutputChannels;  // physical playback ports, at most 32 taken
    long MinBufferSize, MaxBufferSize, PreferredBufferSize, Granularity;  // frames
    long BufferSize;                                                      // frames in use
    double SampleRate;
    bool PostOutput;  // the driver wants to be told after each switch that outputs are ready
    int NumBuffers;   // created channels: inputs first, then outputs
    T_AsioWrapBufferInfo BufferInfos[2 * ASIOWRAP_MAX_CHANNELS];
    T_AsioWrapChannelInfo ChannelInfos[2 * ASIOWRAP_MAX_CHANNELS];
    T_AsioWrapTimeRecord Time;    // of the latest buffer switch
    double SamplePosition;        // hi x 2^32 + lo, 0 when not valid
    double SystemTime;            // CLOCK_MONOTONIC ns of the period's arrival; 0 when not valid
    double TimeCodeSamples;       // 0 when not valid
    uint32_t TickCountMs;         // millisecond tick (monotonic clock) of the latest switch
    std::atomic<bool> Vanished;   // the server went away: see the top of this file
};

// The user's buffer-switch callback: called with index 0 or 1 on JACK's process thread, or
// once with -1 when the server vanished.
using T_AsioWrapCallback = void (*)(T_AsioWrapDriver* driver, long bufferIndex, void* userData);

// Once per run: builds the driver-name list (the default server, then named servers found
// running). Returns the initialised flag.
bool AsioWrap_Init();
// Releases the slot when in use, unloads the driver, clears the initialised flag.
void AsioWrap_Exit();
// Clears the format, stores the rate, clamps the bits to 16..32 and sets both channel masks to
// the lowest min(max(channels, 1), 32) bits; true when bits lay in 16..32 and channels in 1..32.
bool AsioWrap_InitFormat(T_AsioWrapFormat* format, int channels, double sampleRate, int bits);
// Opens the named server (a leading "A: " is skipped). Without a format the slot is only held
// for looking at channels and rates (no buffers, no callback). Returns the handle 0, or -1 with
// the reason in the last error text.
int AsioWrap_OpenDriver(const char* name, const T_AsioWrapFormat* format,
                        T_AsioWrapCallback callback, void* userData);
// 1 when no driver is loaded or the loaded one runs at that rate, else 0.
int AsioWrap_CanSampleRate(int handle, double sampleRate);
// The index-th created channel of that direction; without one, a scratch record for channel
// `index` of the loaded driver; null when there is no such channel.
T_AsioWrapChannelInfo* AsioWrap_GetChannelInfo(int handle, int index, int isInput);
// Width in bits of that channel's sample type; 0 when unknown or there is no such channel.
int AsioWrap_GetBitsPerSample(int handle, int index, int isInput);
// JACK servers have no control panel of their own: 0.
int AsioWrap_ShowControlPanel(int handle);
// Starts (1) or stops (0) the driver when its state differs; returns the running flag.
int AsioWrap_SetRunning(int handle, int running);
// Marks the slot free and unloads the driver when no slot is in use.
void AsioWrap_CloseDriver(int handle);
// Number of set bits in a 32-bit channel mask.
int AsioWrap_CountBits(uint32_t mask);
// Writes the symbolic name of an error code ("unknown error code" for others) into buffer
// (ASIOWRAP_ERROR_NAME_LENGTH characters); returns buffer.
char* AsioWrap_ErrorCodeToString(long code, char* buffer);

// --- Data read by callers ---
int AsioWrap_GetDriverNameCount();
// The index-th driver name ("" outside the list).
const char* AsioWrap_GetDriverName(int index);
// The reason of the latest failure.
const char* AsioWrap_GetLastErrorText();
// The open driver's record; null without an open slot.
T_AsioWrapDriver* AsioWrap_GetDriver(int handle);
// True when the open driver's server has gone away.
bool AsioWrap_HasVanished(int handle);
