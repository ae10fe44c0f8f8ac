// The low-latency driver wrapper over JACK: the driver list, the one driver slot, opening with
// the wanted rate and width, the double buffers in Int32LSB and the buffer switch on JACK's
// process thread.
#include "devices/asio_wrap.h"

#include <time.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/jack_client.h"
#include "platform/jack_servers.h"
#include "util/debug_log.h"

namespace {

// The name under which we appear in the server's graph. It carries the process id: while a
// client connects, the JACK library listens on a socket named after the client alone, so two
// programs connecting under one name at the same moment (to any servers) would cross.
std::string ClientName()
{
    return "Telvoro-" + std::to_string(getpid());
}

struct T_Slot {
    bool InUse;
    bool CallbacksInstalled;
    T_AsioWrapCallback Callback;
    void* UserData;
    T_AsioWrapDriver Driver;
};

struct T_Wrapper {
    bool Initialised;
    bool DriverLoaded;
    bool DriverRunning;
    char LoadedDriverName[ASIOWRAP_TEXT_LENGTH];
    char LastErrorText[ASIOWRAP_TEXT_LENGTH];
    char DriverNames[ASIOWRAP_MAX_DRIVER_NAMES][ASIOWRAP_DRIVER_NAME_LENGTH];
    int NumDriverNames;
    T_Slot Slot;
    T_AsioWrapChannelInfo ScratchChannelInfos[4];
    int NextScratch;

    // The JACK side of the loaded driver.
    PLAT_JackClient Client;
    std::vector<std::string> CapturePorts;   // our inputs, in channel order
    std::vector<std::string> PlaybackPorts;  // our outputs
    std::vector<int32_t> BufferMemory;
    // Written on the process thread only while the client runs; reset while it is stopped.
    long NextBufferIndex;
    uint32_t LastPeriodFrame;
    uint64_t SamplePosition;
};

T_Wrapper& Wrapper()
{
    static T_Wrapper wrapper{};
    return wrapper;
}

void SetLastError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetLastError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(Wrapper().LastErrorText, sizeof Wrapper().LastErrorText, format, args);
    va_end(args);
}

// The driver records have fixed-size text fields: a longer text is cut at the field's end.
void CopyText(char* destination, size_t size, const char* text)
{
    if (size == 0) return;
    const char* source = text != nullptr ? text : "";
    const size_t length = strnlen(source, size - 1);
    std::memcpy(destination, source, length);
    destination[length] = '\0';
}

void ClearDriverRecord(T_AsioWrapDriver& driver)
{
    std::destroy_at(&driver);
    std::construct_at(&driver);
}

int WidthOfSampleType(int32_t type)
{
    switch (type) {
    case ASIOSTInt16MSB:
    case ASIOSTInt16LSB:
        return 16;
    case ASIOSTInt24MSB:
    case ASIOSTInt24LSB:
        return 24;
    case ASIOSTInt32MSB:
    case ASIOSTFloat32MSB:
    case ASIOSTInt32LSB:
    case ASIOSTFloat32LSB:
        return 32;
    case ASIOSTFloat64MSB:
    case ASIOSTFloat64LSB:
        return 64;
    case ASIOSTDSDInt8LSB1:
    case ASIOSTDSDInt8MSB1:
    case ASIOSTDSDInt8NER8:
        return 8;
    default:
        if ((type >= ASIOSTInt32MSB16 && type <= ASIOSTInt32MSB24) ||
            (type >= ASIOSTInt32LSB16 && type <= ASIOSTInt32LSB24)) {
            return 32;
        }
        return 0;
    }
}

// JACK's float samples as full-scale 32-bit integers. Values at or beyond full scale are
// clamped, NaN becomes silence.
inline int32_t FloatToInt32(float sample)
{
    const double scaled = static_cast<double>(sample) * 2147483648.0;
    if (scaled >= 2147483647.0) return INT32_MAX;
    if (scaled <= -2147483648.0) return INT32_MIN;
    if (scaled != scaled) return 0;
    return static_cast<int32_t>(std::lrint(scaled));
}

inline float Int32ToFloat(int32_t sample)
{
    return static_cast<float>(sample) * (1.0F / 2147483648.0F);
}

uint32_t Milliseconds(const timespec& time)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(time.tv_sec) * 1000U +
                                 static_cast<uint64_t>(time.tv_nsec) / 1000000U);
}

double HiLoToDouble(uint32_t hi, uint32_t lo)
{
    return static_cast<double>(hi) * 4294967296.0 + static_cast<double>(lo);
}

// The buffer switch, on JACK's process thread: inputs into half `index`, the user callback,
// half `index` of the outputs out to JACK. Allocates nothing and takes no lock.
void OnJackPeriod(uint32_t frames, void* /*user*/)
{
    timespec arrival{};
    clock_gettime(CLOCK_MONOTONIC, &arrival);
    T_Wrapper& w = Wrapper();
    T_AsioWrapDriver& driver = w.Slot.Driver;
    const int inputs = static_cast<int>(driver.NumInputChannels);
    const int outputs = static_cast<int>(driver.NumOutputChannels);
    const bool buffersReady = driver.NumBuffers == inputs + outputs && driver.NumBuffers > 0;
    if (!buffersReady || static_cast<long>(frames) != driver.BufferSize ||
        driver.Vanished.load(std::memory_order_acquire)) {
        // No buffers (a slot held only to look at the driver), or a period that another client
        // changed: what we would send is silence.
        if (buffersReady) {
            for (int o = 0; o < outputs; ++o) {
                std::memset(w.Client.OutputSamples(o, frames), 0, frames * sizeof(float));
            }
        }
        return;
    }
    const long index = w.NextBufferIndex;
    w.NextBufferIndex = 1 - index;

    for (int i = 0; i < inputs; ++i) {
        const float* source = w.Client.InputSamples(i, frames);
        auto* destination = static_cast<int32_t*>(driver.BufferInfos[i].Buffers[index]);
        for (uint32_t f = 0; f < frames; ++f) destination[f] = FloatToInt32(source[f]);
    }

    // The period's position and time; JACK's 32-bit frame counter is carried on in 64 bits.
    const uint32_t periodFrame = w.Client.PeriodStartFrame();
    w.SamplePosition += static_cast<uint32_t>(periodFrame - w.LastPeriodFrame);
    w.LastPeriodFrame = periodFrame;
    const uint64_t systemNs = static_cast<uint64_t>(arrival.tv_sec) * 1000000000U +
                              static_cast<uint64_t>(arrival.tv_nsec);
    T_AsioWrapTimeRecord& time = driver.Time;
    time.Speed = 1.0;
    time.SystemTimeHi = static_cast<uint32_t>(systemNs >> 32);
    time.SystemTimeLo = static_cast<uint32_t>(systemNs);
    time.SamplePositionHi = static_cast<uint32_t>(w.SamplePosition >> 32);
    time.SamplePositionLo = static_cast<uint32_t>(w.SamplePosition);
    time.SampleRate = driver.SampleRate;
    time.Flags = 3;
    time.TimeCodeFlags = 0;
    driver.SamplePosition = HiLoToDouble(time.SamplePositionHi, time.SamplePositionLo);
    driver.SystemTime = HiLoToDouble(time.SystemTimeHi, time.SystemTimeLo);
    driver.TimeCodeSamples = 0.0;
    driver.TickCountMs = Milliseconds(arrival);

    if (w.Slot.Callback != nullptr) w.Slot.Callback(&driver, index, w.Slot.UserData);

    for (int o = 0; o < outputs; ++o) {
        const auto* source = static_cast<const int32_t*>(driver.BufferInfos[inputs + o].Buffers[index]);
        float* destination = w.Client.OutputSamples(o, frames);
        for (uint32_t f = 0; f < frames; ++f) destination[f] = Int32ToFloat(source[f]);
    }
}

// The server went away. Runs on a JACK thread like a signal handler: flags and one call.
void OnJackShutdown(const char* reason, void* /*user*/)
{
    T_Wrapper& w = Wrapper();
    T_AsioWrapDriver& driver = w.Slot.Driver;
    CopyText(driver.DriverInfo.ErrorMessage, sizeof driver.DriverInfo.ErrorMessage, reason);
    driver.Vanished.store(true, std::memory_order_release);
    if (w.Slot.Callback != nullptr) w.Slot.Callback(&driver, -1, w.Slot.UserData);
}

// Asks the loaded driver what it offers; 0 or a negative step number as the wrapper numbers
// its query failures.
int QueryDriver()
{
    T_Wrapper& w = Wrapper();
    T_AsioWrapDriver& driver = w.Slot.Driver;
    w.CapturePorts = w.Client.PhysicalPorts(true);
    w.PlaybackPorts = w.Client.PhysicalPorts(false);
    if (w.CapturePorts.size() > ASIOWRAP_MAX_CHANNELS) w.CapturePorts.resize(ASIOWRAP_MAX_CHANNELS);
    if (w.PlaybackPorts.size() > ASIOWRAP_MAX_CHANNELS) w.PlaybackPorts.resize(ASIOWRAP_MAX_CHANNELS);
    driver.NumInputChannels = static_cast<long>(w.CapturePorts.size());
    driver.NumOutputChannels = static_cast<long>(w.PlaybackPorts.size());

    // The server's period is the only size there is: we never change it.
    const long period = static_cast<long>(w.Client.Period());
    if (period <= 0) return -2;
    driver.MinBufferSize = driver.MaxBufferSize = driver.PreferredBufferSize = period;
    driver.Granularity = 0;

    driver.SampleRate = static_cast<double>(w.Client.SampleRate());
    if (driver.SampleRate <= 0.0 || driver.SampleRate > 192000.0) {
        // A driver at an unusable rate would be set to 44,100 S/s; a JACK server's rate is
        // fixed when it starts, so such a server cannot be used.
        return -5;
    }
    // JACK takes the outputs when the process callback returns: no extra "outputs ready".
    driver.PostOutput = false;

    driver.DriverInfo.AsioVersion = 2;
    driver.DriverInfo.DriverVersion = 1;
    CopyText(driver.DriverInfo.Name, sizeof driver.DriverInfo.Name, w.LoadedDriverName);
    driver.DriverInfo.ErrorMessage[0] = '\0';
    driver.DriverInfo.SysRef = nullptr;
    return 0;
}

void FillChannelInfo(T_AsioWrapChannelInfo& info, int channel, bool isInput, const std::string& port)
{
    info.Channel = channel;
    info.IsInput = isInput ? 1 : 0;
    info.IsActive = 0;
    info.ChannelGroup = 0;
    info.Type = ASIOSTInt32LSB;
    CopyText(info.Name, sizeof info.Name, port.c_str());
}

long ChooseBufferSize(const T_AsioWrapDriver& driver, const T_AsioWrapFormat* format)
{
    long preferred = driver.PreferredBufferSize;
    if (format != nullptr) {
        long size = static_cast<long>(format->SampleRate * 0.05);  // 50 ms
        if (driver.Granularity > 0) {
            size = (size + driver.Granularity - 1) / driver.Granularity * driver.Granularity;
        }
        if (driver.MaxBufferSize > 0 && driver.MaxBufferSize < size) size = driver.MaxBufferSize;
        if (preferred < size) preferred = size;
    }
    return preferred;
}

// One double buffer per input and per output channel, whatever the channel masks say.
bool CreateBuffers(const T_AsioWrapFormat* format)
{
    T_Wrapper& w = Wrapper();
    T_AsioWrapDriver& driver = w.Slot.Driver;
    const int inputs = static_cast<int>(driver.NumInputChannels);
    const int outputs = static_cast<int>(driver.NumOutputChannels);
    driver.BufferSize = ChooseBufferSize(driver, format);
    // A size other than the server's period would never see a period; the period wins.
    if (driver.BufferSize != driver.PreferredBufferSize) driver.BufferSize = driver.PreferredBufferSize;

    std::string reason;
    if (!w.Client.RegisterPorts(inputs, outputs, &reason)) {
        SetLastError("%s", reason.c_str());
        return false;
    }
    const size_t frames = static_cast<size_t>(driver.BufferSize);
    w.BufferMemory.assign(static_cast<size_t>(inputs + outputs) * 2 * frames, 0);
    for (int c = 0; c < inputs + outputs; ++c) {
        const bool isInput = c < inputs;
        const int channel = isInput ? c : c - inputs;
        T_AsioWrapBufferInfo& buffer = driver.BufferInfos[c];
        buffer.IsInput = isInput ? 1 : 0;
        buffer.ChannelNum = channel;
        buffer.Buffers[0] = w.BufferMemory.data() + static_cast<size_t>(2 * c) * frames;
        buffer.Buffers[1] = w.BufferMemory.data() + static_cast<size_t>(2 * c + 1) * frames;
        FillChannelInfo(driver.ChannelInfos[c], channel, isInput,
                        isInput ? w.CapturePorts[static_cast<size_t>(channel)]
                                : w.PlaybackPorts[static_cast<size_t>(channel)]);
        driver.ChannelInfos[c].IsActive = 1;
    }
    driver.NumBuffers = inputs + outputs;
    return true;
}

void DisposeBuffers()
{
    T_Wrapper& w = Wrapper();
    w.Client.UnregisterPorts();
    w.Slot.Driver.NumBuffers = 0;
    w.BufferMemory.clear();
    w.BufferMemory.shrink_to_fit();
}

void UnloadDriver()
{
    T_Wrapper& w = Wrapper();
    if (!w.DriverLoaded && !w.Client.IsOpen()) return;
    if (w.DriverRunning) {
        w.Client.Deactivate();
        w.DriverRunning = false;
    }
    w.DriverLoaded = false;
    DisposeBuffers();
    w.Client.Close();  // after this no JACK callback comes
    w.LoadedDriverName[0] = '\0';
    w.Slot.CallbacksInstalled = false;
}

}  // namespace

bool AsioWrap_Init()
{
    T_Wrapper& w = Wrapper();
    if (w.Initialised) return true;
    w.Slot.InUse = false;
    w.Slot.CallbacksInstalled = false;
    w.Slot.Callback = nullptr;
    w.Slot.UserData = nullptr;
    ClearDriverRecord(w.Slot.Driver);
    UTL_WriteLog("Creating an instance of class AsioDrivers");
    UTL_WriteLog("Trying to retrieve ASIO driver names");
    // The default server is always offered (it may be started later); then the named servers
    // that run now.
    std::vector<std::string> names{PLAT_DefaultJackServerName()};
    for (const std::string& name : PLAT_FindRunningJackServers()) {
        if (name != names.front()) names.push_back(name);
    }
    w.NumDriverNames = 0;
    for (const std::string& name : names) {
        if (w.NumDriverNames >= ASIOWRAP_MAX_DRIVER_NAMES) break;
        CopyText(w.DriverNames[w.NumDriverNames++], ASIOWRAP_DRIVER_NAME_LENGTH, name.c_str());
    }
    UTL_WriteLog("Retrieved %d ASIO driver name(s)", w.NumDriverNames);
    w.Initialised = true;
    return w.Initialised;
}

void AsioWrap_Exit()
{
    T_Wrapper& w = Wrapper();
    if (w.Slot.InUse) AsioWrap_CloseDriver(0);
    UnloadDriver();
    w.Initialised = false;
}

bool AsioWrap_InitFormat(T_AsioWrapFormat* format, int channels, double sampleRate, int bits)
{
    if (format == nullptr) return false;
    *format = T_AsioWrapFormat{};
    format->SampleRate = sampleRate;
    format->BitsPerSample = bits < 16 ? 16 : (bits > 32 ? 32 : bits);
    const int used = channels < 1 ? 1 : (channels > 32 ? 32 : channels);
    const uint32_t mask = used == 32 ? 0xFFFFFFFFU : ((1U << used) - 1U);
    format->InputChannelMask = mask;
    format->OutputChannelMask = mask;
    return bits >= 16 && bits <= 32 && channels >= 1 && channels <= 32;
}

int AsioWrap_OpenDriver(const char* name, const T_AsioWrapFormat* format,
                        T_AsioWrapCallback callback, void* userData)
{
    T_Wrapper& w = Wrapper();
    if (name == nullptr) name = "";
    if (std::strncmp(name, "A: ", 3) == 0) name += 3;
    if (!w.Initialised) return -1;
    if (w.Slot.InUse) {
        SetLastError("Too many drivers opened");
        return -1;
    }
    w.LastErrorText[0] = '\0';
    if (w.DriverLoaded && std::strcmp(w.LoadedDriverName, name) != 0) UnloadDriver();

    T_AsioWrapDriver& driver = w.Slot.Driver;
    if (!w.DriverLoaded) {
        UnloadDriver();  // a client left open by a failed open
        ClearDriverRecord(driver);
        std::string reason;
        if (w.Client.Open(name, ClientName().c_str(), OnJackPeriod, OnJackShutdown, nullptr, &reason) != 0) {
            UTL_WriteLog("JACK server \"%s\": %s", name, reason.c_str());
            SetLastError("Failed to load driver (%s)", name);
            return -1;
        }
        CopyText(w.LoadedDriverName, sizeof w.LoadedDriverName, name);
        w.DriverLoaded = true;
    }
    const int query = QueryDriver();
    if (query < 0) {
        UTL_WriteLog("JACK server \"%s\" cannot be used (%d)", name, query);
        UnloadDriver();
        return -1;
    }
    w.Slot.CallbacksInstalled = true;

    if (format == nullptr) {
        w.Slot.Callback = nullptr;
        w.Slot.UserData = nullptr;
        w.Slot.InUse = true;
        return 0;
    }
    if (std::llround(format->SampleRate) != std::llround(driver.SampleRate)) {
        // The server's rate is fixed when it starts; there is nothing to set.
        SetLastError("Cannot set %ld samples/second", std::lround(format->SampleRate));
        UnloadDriver();
        return -1;
    }
    const int width = AsioWrap_GetBitsPerSample(0, 0, 1);  // the first input's type
    if (width > 0 && width < format->BitsPerSample) {
        SetLastError("Want %d bits/sample but driver uses %d", format->BitsPerSample, width);
        UnloadDriver();
        return -1;
    }
    if (!CreateBuffers(format)) {
        UnloadDriver();
        return -1;
    }
    w.Slot.Callback = callback;
    w.Slot.UserData = userData;
    w.Slot.InUse = true;
    return 0;
}

int AsioWrap_CanSampleRate(int /*handle*/, double sampleRate)
{
    const T_Wrapper& w = Wrapper();
    if (!w.DriverLoaded) return 1;
    return std::llround(sampleRate) == std::llround(w.Slot.Driver.SampleRate) ? 1 : 0;
}

T_AsioWrapChannelInfo* AsioWrap_GetChannelInfo(int handle, int index, int isInput)
{
    T_Wrapper& w = Wrapper();
    T_AsioWrapDriver& driver = w.Slot.Driver;
    if (handle == 0 && w.Slot.InUse) {
        int k = 0;
        for (int c = 0; c < driver.NumBuffers; ++c) {
            if ((driver.ChannelInfos[c].IsInput != 0) != (isInput != 0)) continue;
            if (k++ == index) return &driver.ChannelInfos[c];
        }
    }
    if (!w.DriverLoaded || index < 0) return nullptr;
    const std::vector<std::string>& ports = isInput != 0 ? w.CapturePorts : w.PlaybackPorts;
    if (static_cast<size_t>(index) >= ports.size()) return nullptr;
    T_AsioWrapChannelInfo& scratch = w.ScratchChannelInfos[w.NextScratch];
    w.NextScratch = (w.NextScratch + 1) % 4;
    FillChannelInfo(scratch, index, isInput != 0, ports[static_cast<size_t>(index)]);
    return &scratch;
}

int AsioWrap_GetBitsPerSample(int handle, int index, int isInput)
{
    const T_AsioWrapChannelInfo* info = AsioWrap_GetChannelInfo(handle, index, isInput);
    return info != nullptr ? WidthOfSampleType(info->Type) : 0;
}

int AsioWrap_ShowControlPanel(int /*handle*/)
{
    return 0;
}

int AsioWrap_SetRunning(int handle, int running)
{
    T_Wrapper& w = Wrapper();
    if (handle != 0 || !w.Slot.InUse || !w.DriverLoaded) return w.DriverRunning ? 1 : 0;
    if (running != 0 && !w.DriverRunning) {
        long code = ASE_OK;
        if (w.Slot.Driver.Vanished.load(std::memory_order_acquire)) {
            code = ASE_NotPresent;
        } else {
            w.NextBufferIndex = 0;
            w.LastPeriodFrame = 0;
            w.SamplePosition = 0;
            if (w.Client.Activate(w.CapturePorts, w.PlaybackPorts) != 0) code = ASE_HWMalfunction;
        }
        if (code != ASE_OK) {
            if (w.LastErrorText[0] == '\0') AsioWrap_ErrorCodeToString(code, w.LastErrorText);
        } else {
            w.DriverRunning = true;
        }
    } else if (running == 0 && w.DriverRunning) {
        w.Client.Deactivate();
        w.DriverRunning = false;
    }
    return w.DriverRunning ? 1 : 0;
}

void AsioWrap_CloseDriver(int handle)
{
    T_Wrapper& w = Wrapper();
    if (handle != 0 || !w.Slot.InUse) return;
    w.Slot.InUse = false;
    UnloadDriver();  // the only slot is free now
    w.Slot.Callback = nullptr;
    w.Slot.UserData = nullptr;
}

int AsioWrap_CountBits(uint32_t mask)
{
    return std::popcount(mask);
}

char* AsioWrap_ErrorCodeToString(long code, char* buffer)
{
    struct T_Name {
        long Code;
        const char* Name;
    };
    static constexpr T_Name kNames[] = {
        {ASE_OK, "ASE_OK"},
        {ASE_SUCCESS, "ASE_SUCCESS"},
        {ASE_NotPresent, "ASE_NotPresent"},
        {ASE_HWMalfunction, "ASE_HWMalfunction"},
        {ASE_InvalidParameter, "ASE_InvalidParameter"},
        {ASE_InvalidMode, "ASE_InvalidMode"},
        {ASE_SPNotAdvancing, "ASE_SPNotAdvancing"},
        {ASE_NoSampleClock, "ASE_NoSampleClock"},
        {ASE_NoMemory, "ASE_NoMemory"},
        {static_cast<int32_t>(0x8000FFFFU), "E_UNEXPECTED"},
        {static_cast<int32_t>(0x8007000EU), "E_OUTOFMEMORY"},
        {static_cast<int32_t>(0x80070057U), "E_INVALIDARG"},
        {static_cast<int32_t>(0x80040110U), "CLASS_E_NOAGGREGATION"},
        {static_cast<int32_t>(0x80040154U), "REGDB_E_CLASSNOTREG"},
        {static_cast<int32_t>(0x800401F0U), "CO_E_NOTINITIALIZED"},
        {static_cast<int32_t>(0x800401F1U), "CO_E_ALREADYINITIALIZED"},
        {static_cast<int32_t>(0x800401F2U), "CO_E_CANTDETERMINECLASS"},
        {static_cast<int32_t>(0x800401F3U), "CO_E_CLASSSTRING"},
        {static_cast<int32_t>(0x800401F4U), "CO_E_IIDSTRING"},
        {static_cast<int32_t>(0x800401F5U), "CO_E_APPNOTFOUND"},
        {static_cast<int32_t>(0x800401F6U), "CO_E_APPSINGLEUSE"},
        {static_cast<int32_t>(0x800401F7U), "CO_E_ERRORINAPP"},
        {static_cast<int32_t>(0x800401F8U), "CO_E_DLLNOTFOUND"},
        {static_cast<int32_t>(0x800401F9U), "CO_E_ERRORINDLL"},
        {static_cast<int32_t>(0x800401FAU), "CO_E_WRONGOSFORAPP"},
        {static_cast<int32_t>(0x800401FBU), "CO_E_OBJNOTREG"},
        {static_cast<int32_t>(0x800401FCU), "CO_E_OBJISREG"},
        {static_cast<int32_t>(0x800401FDU), "CO_E_OBJNOTCONNECTED"},
        {static_cast<int32_t>(0x800401FEU), "CO_E_APPDIDNTREG "},
        {static_cast<int32_t>(0x800401FFU), "CO_E_RELEASED"},
        {static_cast<int32_t>(0x80040200U), "CO_E_FAILEDTOIMPERSONATE"},
        {static_cast<int32_t>(0x80040201U), "CO_E_FAILEDTOGETSECCTX"},
        {static_cast<int32_t>(0x80040202U), "CO_E_FAILEDTOOPENTHREADTOKEN"},
        {static_cast<int32_t>(0x80040203U), "CO_E_FAILEDTOGETTOKENINFO"},
        {static_cast<int32_t>(0x80040204U), "CO_E_TRUSTEEDOESNTMATCHCLIENT"},
    };
    if (buffer == nullptr) return buffer;
    // COM results are 32-bit: a code handed over in a wider long compares by its low 32 bits.
    const long code32 = static_cast<int32_t>(static_cast<uint32_t>(code));
    const char* name = "unknown error code";
    for (const T_Name& entry : kNames) {
        if (entry.Code == code32) {
            name = entry.Name;
            break;
        }
    }
    CopyText(buffer, ASIOWRAP_ERROR_NAME_LENGTH, name);
    return buffer;
}

int AsioWrap_GetDriverNameCount()
{
    return Wrapper().NumDriverNames;
}

const char* AsioWrap_GetDriverName(int index)
{
    const T_Wrapper& w = Wrapper();
    return index >= 0 && index < w.NumDriverNames ? w.DriverNames[index] : "";
}

const char* AsioWrap_GetLastErrorText()
{
    return Wrapper().LastErrorText;
}

T_AsioWrapDriver* AsioWrap_GetDriver(int handle)
{
    T_Wrapper& w = Wrapper();
    return handle == 0 && w.Slot.InUse ? &w.Slot.Driver : nullptr;
}

bool AsioWrap_HasVanished(int handle)
{
    const T_AsioWrapDriver* driver = AsioWrap_GetDriver(handle);
    return driver != nullptr && driver->Vanished.load(std::memory_order_acquire);
}
