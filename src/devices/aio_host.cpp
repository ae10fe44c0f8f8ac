// The host of audio-I/O and ExtIO plug-in libraries: loading by dlopen, binding the entry points
// by their plain C names, and the calls the sound device makes through them.
#include "devices/aio_host.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/library_names.h"
#include "platform/program_folders.h"
#include "util/debug_log.h"
#include "util/error_history.h"

// Lets the sound device use two kinds of plug-in through one T_AIO_Host: audio-I/O libraries,
// called by stream handle under the host's lock, and ExtIO drivers, which push I/Q blocks from
// their own thread. Driver blocks go from AIO_Host_ExtIOCallback into the host's Fifo, and
// AIO_Host_ReadInputSamplePoints takes them out, both without the lock. The callback has no
// argument that names its host, so this pointer does, and at most one host has the ExtIO role at a
// time. A host must be initialised first, then loaded, then opened; unloading clears this pointer
// and waits for running callbacks before the module is closed.
std::atomic<T_AIO_Host*> AIO_ActiveExtIOHost{nullptr};

namespace {

// Driver threads inside AIO_Host_ExtIOCallback now. A host that stops being the active one
// waits until this is 0, so no callback still acts on it afterwards.
std::atomic<int> g_callbacksInside{0};

// The host's lock with its nesting counter.
class T_HostLock {
public:
    // The lock has to be recursive: AIO_Host_StartHW holds it while it calls AIO_Host_GetHWLO,
    // which takes it again on the same thread. The host must outlive this guard, because the
    // destructor still uses it.
    explicit T_HostLock(T_AIO_Host* host) : m_host(host)
    {
        // Counted before locking and uncounted after unlocking, so the number covers threads still
        // waiting as well as nested holders. One holder that has nested once and one waiting
        // thread give 3.
        m_host->LockNesting.fetch_add(1);
        m_host->Lock.lock();
    }
    ~T_HostLock()
    {
        m_host->Lock.unlock();
        m_host->LockNesting.fetch_sub(1);
    }
    T_HostLock(const T_HostLock&) = delete;
    T_HostLock& operator=(const T_HostLock&) = delete;

private:
    T_AIO_Host* m_host;
};

// Tested before the lock is touched, so a null or uninitialised host is refused without locking
// anything.
bool Usable(const T_AIO_Host* host)
{
    return host != nullptr && host->Initialised.load() != 0;
}

// Logs the code and hands it back, so a caller can report and return in one statement.
int Critical(int code)
{
    UTL_WriteLog("AIO/ExtIO-Host: Critical error (%d) !", code);
    return code;
}

// A name that the library does not export leaves the entry null. That is how the rest of the code
// learns what a library can do, so a missing function is no error at this point.
template <typename T>
void Bind(void* module, T* entry, const char* name)
{
    *entry = reinterpret_cast<T>(dlsym(module, name));
}

void BindAudioIo(T_AIO_Host* h, void* m)
{
    Bind(m, &h->ErrorCodeToString, "AIO_ErrorCodeToString");
    Bind(m, &h->GetWinampParams, "AIO_GetWinampParams");
    Bind(m, &h->GetOutputParams, "AIO_GetOutputParams");
    Bind(m, &h->ShowAboutBox, "AIO_ShowAboutBox");
    Bind(m, &h->ShowControlPanel, "AIO_ShowControlPanel");
    Bind(m, &h->OpenAudioOutput, "AIO_OpenAudioOutput");
    Bind(m, &h->CloseAudioOutput, "AIO_CloseAudioOutput");
    Bind(m, &h->CanWriteOutput, "AIO_CanWriteOutput");
    Bind(m, &h->WriteOutputSamplePoints, "AIO_WriteOutputSamplePoints");
    Bind(m, &h->OpenAudioInput, "AIO_OpenAudioInput");
    Bind(m, &h->CloseAudioInput, "AIO_CloseAudioInput");
    Bind(m, &h->ReadInputSamplePoints, "AIO_ReadInputSamplePoints");
    Bind(m, &h->CanReadInput, "AIO_CanReadInput");
}

// Both sets of names are looked up in every library; HasMandatoryExtIo then judges from the
// pointers found here whether it can be an ExtIO driver.
void BindExtIo(T_AIO_Host* h, void* m)
{
    Bind(m, &h->InitHW, "InitHW");
    Bind(m, &h->OpenHW, "OpenHW");
    Bind(m, &h->CloseHW, "CloseHW");
    Bind(m, &h->StartHW, "StartHW");
    Bind(m, &h->StopHW, "StopHW");
    Bind(m, &h->SetCallback, "SetCallback");
    Bind(m, &h->SetHWLO, "SetHWLO");
    Bind(m, &h->GetHWLO, "GetHWLO");
    Bind(m, &h->GetStatus, "GetStatus");
    Bind(m, &h->GetHWSR, "GetHWSR");
    Bind(m, &h->RawDataReady, "RawDataReady");
    Bind(m, &h->ShowGUI, "ShowGUI");
    Bind(m, &h->HideGUI, "HideGUI");
    Bind(m, &h->TuneChanged, "TuneChanged");
    Bind(m, &h->GetTune, "GetTune");
    Bind(m, &h->ModeChanged, "ModeChanged");
    Bind(m, &h->GetMode, "GetMode");
    Bind(m, &h->IFLimitsChanged, "IFLimitsChanged");
    Bind(m, &h->FiltersChanged, "FiltersChanged");
    Bind(m, &h->GetFilters, "GetFilters");
}

// Callers test these pointers under the lock, so they have to be null before the module is closed;
// a stale one would jump into unmapped code.
void ClearAudioIo(T_AIO_Host* h)
{
    h->ErrorCodeToString = nullptr;
    h->GetWinampParams = nullptr;
    h->GetOutputParams = nullptr;
    h->ShowAboutBox = nullptr;
    h->ShowControlPanel = nullptr;
    h->OpenAudioOutput = nullptr;
    h->CloseAudioOutput = nullptr;
    h->CanWriteOutput = nullptr;
    h->WriteOutputSamplePoints = nullptr;
    h->OpenAudioInput = nullptr;
    h->CloseAudioInput = nullptr;
    h->ReadInputSamplePoints = nullptr;
    h->CanReadInput = nullptr;
}

// Kept apart from ClearAudioIo because FreeLocked still needs StopHW and CloseHW after the
// audio-I/O entries are gone.
void ClearExtIo(T_AIO_Host* h)
{
    h->InitHW = nullptr;
    h->OpenHW = nullptr;
    h->CloseHW = nullptr;
    h->StartHW = nullptr;
    h->StopHW = nullptr;
    h->SetCallback = nullptr;
    h->SetHWLO = nullptr;
    h->GetHWLO = nullptr;
    h->GetStatus = nullptr;
    h->GetHWSR = nullptr;
    h->RawDataReady = nullptr;
    h->ShowGUI = nullptr;
    h->HideGUI = nullptr;
    h->TuneChanged = nullptr;
    h->GetTune = nullptr;
    h->ModeChanged = nullptr;
    h->GetMode = nullptr;
    h->IFLimitsChanged = nullptr;
    h->FiltersChanged = nullptr;
    h->GetFilters = nullptr;
}

// InitHW, SetCallback, OpenHW and StartHW are called elsewhere on the strength of this test. The
// optional entries, such as GetHWLO, GetHWSR and ShowGUI, need their own null test at each call.
bool HasMandatoryExtIo(const T_AIO_Host* h)
{
    return h->InitHW && h->OpenHW && h->CloseHW && h->StartHW && h->StopHW && h->SetCallback &&
           h->SetHWLO && h->GetStatus;
}

// Stops being the active ExtIO host and waits until no callback acts on this host any more.
void LeaveActive(T_AIO_Host* host)
{
    // The exchange overwrites its first argument when it fails, hence the copy. It clears the
    // pointer only if this host holds it, so a passive host cannot take the role away from the
    // active one.
    T_AIO_Host* expected = host;
    // The pointer is cleared before the counter is read, while a callback counts itself in before
    // it reads the pointer. A callback therefore either sees null or is seen by the wait below;
    // swapping either pair of steps would let one slip through.
    AIO_ActiveExtIOHost.compare_exchange_strong(expected, nullptr);
    while (g_callbacksInside.load() != 0) std::this_thread::yield();
    host->IsExtIO.store(0);
}

// Opens the first candidate file that exists: the module, or null with *result -12 (no
// candidate exists) or -2 (one exists but did not load).
void* OpenLibrary(const char* path, int* result)
{
    *result = AIO_ERROR_FILE_NOT_FOUND;
    // An empty path is reported like a missing file, without trying any candidate.
    if (path == nullptr || path[0] == '\0') return nullptr;
    for (const std::string& candidate : PLAT_LibraryCandidatePaths(path, PLAT_GetProgramDirectory())) {
        if (access(candidate.c_str(), F_OK) != 0) continue;
        // RTLD_NOW makes a library with unresolved functions fail here rather than in the middle
        // of a later call. RTLD_LOCAL keeps its symbols out of the lookup for other libraries,
        // which matters because plug-ins export the same plain names.
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        // *result is not reset on success and still holds an error code, so the caller must judge
        // by the returned pointer alone.
        if (module != nullptr) return module;
        // dlerror describes the latest failure only, so it is fetched before anything else can
        // call into the loader. The loop then goes on: a later candidate may still load.
        const char* why = dlerror();
        UTL_WriteLog("AIO/ExtIO-Host: LoadLibrary(%s) failed: %s", candidate.c_str(),
                     why != nullptr ? why : "?");
        *result = AIO_ERROR_DLL_NOT_LOADED;
    }
    if (*result == AIO_ERROR_FILE_NOT_FOUND) {
        UTL_WriteLog("AIO/ExtIO-Host: LoadLibrary(%s) failed: file not found", path);
    }
    return nullptr;
}

// Makes the freshly loaded driver the active ExtIO driver: InitHW and SetCallback.
void TakeAsExtIo(T_AIO_Host* host)
{
    // The caller has already put the host into AIO_ActiveExtIOHost, so a callback finds it from
    // the moment SetCallback hands over the function.
    host->IsExtIO.store(1);
    std::memset(host->HardwareName, 0, sizeof host->HardwareName);
    std::memset(host->HardwareModel, 0, sizeof host->HardwareModel);
    int type = 0;
    UTL_WriteLog("ExtIO-Host: Calling InitHW() in the DLL...");
    // Only the low byte of the answer counts: 0x101 gives 1, 0x100 gives 0. With 0 the driver
    // still gets its callback and the load succeeds, but AIO_Host_OpenAudioInput will refuse to
    // open it.
    const int ready = host->InitHW(host->HardwareName, host->HardwareModel, &type) & 0xFF;
    // A driver may fill all 128 characters: the texts are printed with %s later.
    host->HardwareName[sizeof host->HardwareName - 1] = '\0';
    host->HardwareModel[sizeof host->HardwareModel - 1] = '\0';
    // Stored before SetCallback, because the callback picks the sample format of each block by
    // this type.
    host->HardwareType.store(type);
    host->Ready.store(ready);
    UTL_WriteLog("InitHW returned: HW=\"%s\", Model=\"%s\", Type=%d, Rdy=0x%lX", host->HardwareName,
                 host->HardwareModel, type, static_cast<unsigned long>(ready));
    UTL_WriteLog("ExtIO-Host: Calling 'SetCallback' in the DLL");
    host->SetCallback(AIO_Host_ExtIOCallback);
    UTL_WriteLog("ExtIO-Host: Returned from SetCallback.");
}

// Calls StartHW when not running; false when it failed.
bool StartRunning(T_AIO_Host* host)
{
    // Makes a second start harmless: StartHW is not called again and the pairs count stays as it
    // was.
    if (host->Running.load() != 0) return true;
    UTL_WriteLog("ExtIO-Host: Calling 'StartHW' in the DLL.");
    const int pairs = host->StartHW(host->LoFrequency);
    host->PairsPerCallback.store(pairs);
    UTL_WriteLog("ExtIO-Host: Back from 'StartHW', which promised to deliver %d I/Q-pairs per "
                 "callback .",
                 pairs);
    // A negative count means that the start failed. Zero counts as running, although the callback
    // stores no data as long as the count is 0.
    if (pairs < 0) return false;
    host->Running.store(1);
    return true;
}

// The caller must hold the lock. The order matters: hardware is stopped and closed while its entry
// points are still bound, then the pointers are cleared, then LeaveActive waits for callbacks, and
// only then may the module go. It also works on a host with nothing loaded, which AIO_Host_LoadDLL
// relies on.
void FreeLocked(T_AIO_Host* host)
{
    // Cleared first, because some callers test Loaded before they wait for the lock and should be
    // turned away from now on.
    host->Loaded.store(0);
    ClearAudioIo(host);
    const bool active = AIO_ActiveExtIOHost.load() == host;
    // Only the active host drives the hardware: another host holding the same library must not
    // stop or close it.
    if (active && host->Running.load() != 0 && host->StopHW) {
        UTL_WriteLog("ExtIO-Host/FreeDLL: Calling StopHW in the DLL...");
        host->StopHW();
        UTL_WriteLog("ExtIO-Host/FreeDLL: Back from StopHW .");
    }
    host->Running.store(0);
    if (active && host->CloseHW) {
        UTL_WriteLog("ExtIO-Host/FreeDLL: Calling CloseHW in the DLL...");
        host->CloseHW();
        UTL_WriteLog("ExtIO-Host/FreeDLL: Back from CloseHW .");
    }
    ClearExtIo(host);
    host->Opened.store(0);
    host->Ready.store(0);
    // Must come before dlclose: a callback still running would otherwise return into driver code
    // that may already be unmapped.
    LeaveActive(host);
    host->InputHandle.store(AIO_INVALID_HANDLE);
    host->OutputHandle.store(AIO_INVALID_HANDLE);
    if (host->Module != nullptr) {
        UTL_WriteLog("AIO/ExtIO-Host: Calling FreeLibrary...");
        // dlclose drops one reference only, so a library that another host has loaded too stays
        // mapped for that host.
        dlclose(host->Module);
        host->Module = nullptr;
        UTL_WriteLog("AIO/ExtIO-Host: Survived 'FreeLibrary', hooray.");
    }
}

}  // namespace

// Has to run before any other call on the host. It forgets Module without closing it, so a host
// that has a library loaded must go through AIO_Host_Exit first.
void AIO_Host_Init(T_AIO_Host* host)
{
    if (host == nullptr) return;
    host->LockNesting.store(0);
    host->LoFrequency = -1;
    host->InputHandle.store(AIO_INVALID_HANDLE);
    host->OutputHandle.store(AIO_INVALID_HANDLE);
    host->Module = nullptr;
    host->Loaded.store(0);
    ClearAudioIo(host);
    ClearExtIo(host);
    // Set last, so the host passes Usable only when its fields are ready.
    host->Initialised.store(1);
}

// Calling it twice is harmless, since the second call fails the Usable test. Initialised is
// cleared at the end because AIO_Host_FreeDLL would refuse an uninitialised host.
void AIO_Host_Exit(T_AIO_Host* host)
{
    if (!Usable(host)) return;
    if (host->Loaded.load() != 0 || AIO_ActiveExtIOHost.load() == host || host->Module != nullptr) {
        AIO_Host_FreeDLL(host);
    }
    host->Loaded.store(0);
    // The FIFO goes after the unload, when no callback can reach this host any more.
    AIOBUF_Delete(&host->Fifo);
    host->Initialised.store(0);
}

// Replaces whatever was loaded: the old library is freed even if the new one then fails to load.
// On failure the host stays initialised and empty, and another load may be tried.
int AIO_Host_LoadDLL(T_AIO_Host* host, const char* path)
{
    if (!Usable(host)) return Critical(AIO_ERROR_HOST_NOT_INITIALISED);
    T_HostLock lock(host);
    FreeLocked(host);
    std::snprintf(host->DllPath, sizeof host->DllPath, "%s", path != nullptr ? path : "");
    int result = 0;
    void* module = OpenLibrary(path, &result);
    if (module == nullptr) return result;
    host->Module = module;
    UTL_WriteLog("AIO/ExtIO-Host: LoadLibrary(%s) ok, looking for functions..", host->DllPath);
    BindAudioIo(host, module);
    BindExtIo(host, module);
    // Old requests are dropped before the new driver gets the callback, so a flag it raises during
    // SetCallback is kept.
    host->SampleRateChanged.store(0);
    host->LoChanged.store(0);
    host->StopRequested.store(0);
    host->StartRequested.store(0);
    if (HasMandatoryExtIo(host)) {
        UTL_WriteLog("AIO/ExtIO-Host: %s contains all mandatory ExtIO-functions; ok..", host->DllPath);
        T_AIO_Host* expected = nullptr;
        // Takes the role only if it is free. A second host that loads an ExtIO driver meanwhile
        // keeps IsExtIO at 0 and never calls InitHW.
        if (AIO_ActiveExtIOHost.compare_exchange_strong(expected, host)) TakeAsExtIo(host);
    } else {
        UTL_WriteLog("AIO/ExtIO-Host: %s doesn't seem to be an ExtIO-DLL..", host->DllPath);
        host->IsExtIO.store(0);
        host->Ready.store(0);
    }
    // Either audio output or the ExtIO role makes a library usable. One that exports only audio
    // input is unloaded again, and so is a pure ExtIO driver while another host is active.
    if (host->OpenAudioOutput != nullptr || host->IsExtIO.load() != 0) {
        host->Loaded.store(1);
        return AIO_NO_ERROR;
    }
    FreeLocked(host);
    return AIO_ERROR_DLL_NOT_LOADED;
}

int AIO_Host_FreeDLL(T_AIO_Host* host)
{
    if (!Usable(host)) return Critical(AIO_ERROR_HOST_NOT_INITIALISED);
    T_HostLock lock(host);
    FreeLocked(host);
    return AIO_NO_ERROR;
}

bool AIO_Host_IsLoaded(const T_AIO_Host* host)
{
    return Usable(host) && host->Loaded.load() != 0;
}

const char* AIO_Host_ErrorCodeToString(T_AIO_Host* host, int code)
{
    // Loaded is read without the lock, so the entry is tested again under it: the library may have
    // been freed in between. A null text from the library falls through to the table below.
    if (Usable(host) && host->Loaded.load() != 0) {
        T_HostLock lock(host);
        if (host->ErrorCodeToString) {
            const char* text = host->ErrorCodeToString(code);
            if (text != nullptr) return text;
        }
    }
    switch (code) {
    case AIO_NO_ERROR: return "no error";
    case AIO_GENERAL_ERROR: return "general error";
    case AIO_ERROR_DLL_NOT_LOADED: return "DLL not loaded";
    case AIO_ERROR_DLL_NOT_COMPATIBLE: return "DLL not compatible";
    case AIO_ERROR_NOT_IMPLEMENTED: return "function not implemented";
    case AIO_ERROR_INVALID_PARAMETER: return "invalid parameter";
    case AIO_ERROR_OUT_OF_RESOURCES: return "out of resources";
    case AIO_ERROR_FORMAT_NOT_SUPPORTED: return "format not supported";
    case AIO_ERROR_SAMPRATE_NOT_SUPPORTED: return "samplerate not supported";
    case AIO_ERROR_FILE_NOT_FOUND: return "file not found";
    case AIO_ERROR_INPUT_NOT_OPEN: return "input not open";
    case AIO_ERROR_OUTPUT_NOT_OPEN: return "output not open";
    case AIO_INVALID_HANDLE: return "invalid handle";
    case AIO_ERROR_CANCELLED: return "cancelled by user";
    case AIO_ERROR_CANNOT_WRITE_YET: return "cannot write yet";
    case AIO_ERROR_CANNOT_READ_YET: return "cannot read yet";
    default: break;
    }
    // Reached for codes that the table does not know; handles and frame counts are positive
    // results, not errors.
    return code < 0 ? "unknown error code - DLL unloaded ?" : "positive results are no errors";
}

// A library with its own OpenAudioInput returns a handle or a negative error. An ExtIO driver
// returns AIO_NO_ERROR, leaves InputHandle alone and ignores the stream, client, channel, timeout
// and option arguments.
int AIO_Host_OpenAudioInput(T_AIO_Host* host, const char* streamId, const char* clientName,
                            double nominalRate, double* actualRate, int channels, int timeoutMs,
                            int options, int reserved)
{
    if (!Usable(host)) return Critical(AIO_ERROR_HOST_NOT_INITIALISED);
    if (host->Loaded.load() == 0) return Critical(AIO_ERROR_DLL_NOT_LOADED);
    T_HostLock lock(host);
    host->InputSampleRate = nominalRate;
    if (host->OpenAudioInput) {
        const int handle = host->OpenAudioInput(streamId, clientName, nominalRate, actualRate,
                                                channels, timeoutMs, options, reserved);
        host->InputHandle.store(handle < 0 ? AIO_INVALID_HANDLE : handle);
        return handle;
    }
    if (host->IsExtIO.load() == 0 || host->Ready.load() == 0) return AIO_ERROR_DLL_NOT_LOADED;
    // OpenHW runs once per load: Opened survives AIO_Host_CloseAudioInput and is cleared by
    // FreeLocked.
    if (host->Opened.load() == 0 && host->Running.load() == 0) {
        if ((host->OpenHW() & 0xFF) == 0) return AIO_ERROR_INPUT_NOT_OPEN;
        host->Opened.store(1);
    }
    if (host->GetHWSR) host->InputSampleRate = host->GetHWSR();
    // One second of I/Q pairs; a rate the FIFO cannot take leaves it invalid (reads give 0).
    if (AIOBUF_Init(&host->Fifo, static_cast<int>(host->InputSampleRate), 2) == 0) {
        AIOBUF_Delete(&host->Fifo);
    }
    // StartRunning makes the same test, but testing here spares a running driver the half second
    // of waiting, during which the lock is held.
    if (host->Running.load() == 0) {
        // Some drivers need a moment between opening the hardware and starting it.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (!StartRunning(host)) {
            // Opened stays 1 after this failure, so the next attempt skips OpenHW and goes on to
            // StartHW.
            DEBUG_EnterErrorHistory(20, 0, -1, "ExtIO-Host: StartHW() failed !");
            return AIO_ERROR_INPUT_NOT_OPEN;
        }
    }
    if (actualRate != nullptr) *actualRate = host->InputSampleRate;
    return AIO_NO_ERROR;
}

// May return fewer frames than asked for, even 0, when an ExtIO driver does not deliver in time.
// On that path extra receives the milliseconds waited and chunkInfo is left untouched.
int AIO_Host_ReadInputSamplePoints(T_AIO_Host* host, float* destination, int frames,
                                   int channelsPerFrame, int timeoutMs, T_ChunkInfo* chunkInfo,
                                   int* extra)
{
    if (!Usable(host)) return Critical(AIO_ERROR_HOST_NOT_INITIALISED);
    if (host->Loaded.load() == 0) return AIO_ERROR_DLL_NOT_LOADED;
    if (host->IsExtIO.load() != 0) {
        if (host->Opened.load() == 0) return AIO_ERROR_INPUT_NOT_OPEN;
        int waited = 0;
        // The driver's thread fills the FIFO without the lock; the reader only waits for it.
        while (timeoutMs > 0 && AIOBUF_GetFillLevel(&host->Fifo) < frames) {
            // The wait goes in whole steps of 20 ms and can overrun the timeout: 50 leads to three
            // sleeps, so 60 is reported. A timeout of 0 reads at once whatever is there.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            waited += 20;
            timeoutMs -= 20;
        }
        if (extra != nullptr) *extra = waited;
        return AIOBUF_Read(&host->Fifo, destination, frames, channelsPerFrame);
    }
    if (host->InputHandle.load() < 0) return AIO_ERROR_INPUT_NOT_OPEN;
    T_HostLock lock(host);
    // Tested under the lock, because the library may have been freed after the checks above.
    if (!host->ReadInputSamplePoints) return AIO_ERROR_DLL_NOT_LOADED;
    return host->ReadInputSamplePoints(host->InputHandle.load(), destination, frames,
                                       channelsPerFrame, timeoutMs, chunkInfo, extra);
}

// Serves both kinds of library. The FIFO is neither emptied nor freed, so samples left in it stay
// readable until the next open or AIO_Host_Exit.
void AIO_Host_CloseAudioInput(T_AIO_Host* host)
{
    if (!Usable(host)) return;
    T_HostLock lock(host);
    if (host->Loaded.load() != 0 && host->CloseAudioInput && host->InputHandle.load() >= 0) {
        UTL_WriteLog("AIO/ExtIO-Host: Calling 'CloseAudioInput' in the DLL");
        host->CloseAudioInput(host->InputHandle.load());
        UTL_WriteLog("AIO/ExtIO-Host: Survived 'CloseAudioInput' in the DLL");
    }
    host->InputHandle.store(AIO_INVALID_HANDLE);
    // The driver stays opened: a later input open goes straight to StartHW.
    if (host->IsExtIO.load() != 0 && host->Running.load() != 0 && host->StopHW) {
        host->Running.store(0);
        UTL_WriteLog("ExtIO-Host: Calling 'StopHW' in the DLL. This often crashed !");
        host->StopHW();
        UTL_WriteLog("ExtIO-Host: Survived 'StopHW' in the DLL. Hooray.");
    }
}

// Only audio-I/O libraries offer output. The library's negative error goes back to the caller,
// while OutputHandle stores AIO_INVALID_HANDLE, so later writes are refused.
int AIO_Host_OpenAudioOutput(T_AIO_Host* host, const char* streamId, const char* clientName,
                             double sampleRate, int channels, int timeoutMs, int options)
{
    if (!Usable(host)) return Critical(AIO_ERROR_HOST_NOT_INITIALISED);
    T_HostLock lock(host);
    if (host->Loaded.load() == 0 || !host->OpenAudioOutput) return AIO_ERROR_DLL_NOT_LOADED;
    const int handle =
        host->OpenAudioOutput(streamId, clientName, sampleRate, channels, timeoutMs, options);
    host->OutputHandle.store(handle < 0 ? AIO_INVALID_HANDLE : handle);
    return handle;
}

int AIO_Host_WriteOutputSamplePoints(T_AIO_Host* host, const float* samples, int frames,
                                     int channelsPerFrame, int timeoutMs,
                                     const T_ChunkInfo* chunkInfo, int* extra)
{
    if (!Usable(host)) return Critical(AIO_ERROR_HOST_NOT_INITIALISED);
    if (host->Loaded.load() == 0 || host->OutputHandle.load() < 0) return AIO_ERROR_OUTPUT_NOT_OPEN;
    T_HostLock lock(host);
    if (!host->WriteOutputSamplePoints) return AIO_ERROR_DLL_NOT_LOADED;
    // The lock is held for the whole library call, including any time the library waits, so other
    // locked calls on this host queue behind it.
    return host->WriteOutputSamplePoints(host->OutputHandle.load(), samples, frames,
                                         channelsPerFrame, timeoutMs, chunkInfo, extra);
}

// Can be called with nothing open: the library is then left alone and the handle is just set
// invalid.
void AIO_Host_CloseAudioOutput(T_AIO_Host* host)
{
    if (!Usable(host)) return;
    T_HostLock lock(host);
    if (host->Loaded.load() != 0 && host->CloseAudioOutput && host->OutputHandle.load() >= 0) {
        host->CloseAudioOutput(host->OutputHandle.load());
    }
    host->OutputHandle.store(AIO_INVALID_HANDLE);
}

// Returns 1 also when there is nothing to start, for instance on a host without the ExtIO role; 0
// means an uninitialised host or a failed StartHW. It does not call OpenHW, which is left to
// AIO_Host_OpenAudioInput.
int AIO_Host_StartHW(T_AIO_Host* host)
{
    if (!Usable(host)) return 0;
    T_HostLock lock(host);
    if (AIO_ActiveExtIOHost.load() != host || host->Ready.load() == 0 || !host->StartHW) return 1;
    // Replaces the initial -1 by the driver's own frequency, if it can tell one, before that value
    // is passed to StartHW.
    if (host->LoFrequency < 0) AIO_Host_GetHWLO(host);
    return StartRunning(host) ? 1 : 0;
}

// Unlike AIO_Host_CloseAudioInput, this calls the driver even when Running is already 0.
int AIO_Host_StopHW(T_AIO_Host* host)
{
    if (!Usable(host)) return 0;
    T_HostLock lock(host);
    if (AIO_ActiveExtIOHost.load() == host && host->StopHW) host->StopHW();
    host->Running.store(0);
    return 1;
}

int AIO_Host_SetHWLO(T_AIO_Host* host, int32_t frequency)
{
    if (!Usable(host)) return 0;
    T_HostLock lock(host);
    // Remembered before the checks, so a frequency set while the hardware is stopped reaches the
    // driver through the next StartHW. The result is 0 in that case.
    host->LoFrequency = frequency;
    if (AIO_ActiveExtIOHost.load() != host || host->Running.load() == 0 || !host->SetHWLO) return 0;
    int r = host->SetHWLO(frequency);
    // A driver that answers with a limit although it did tune to the frequency asked for is
    // taken as having succeeded, unless the frequency really lies beyond that limit.
    if (r != 0 && host->GetHWLO && host->GetHWLO() == frequency) {
        // Example with an answer of 30,000,000 and a driver that reads back what was asked: a
        // request for 7,000,000 lies within the limit and becomes 0, while one for 40,000,000
        // keeps 30,000,000 as its result.
        const bool beyondLimit = (r > 0 && frequency > r) || (r < 0 && frequency < r);
        if (!beyondLimit) r = (r > 0 && frequency < -r) ? -1 : 0;
    }
    return r;
}

// Answers from the remembered value and asks the driver only after it has reported a change or
// while no positive frequency is known. A host that is not the active one gets its remembered
// value, -1 after initialisation.
int32_t AIO_Host_GetHWLO(T_AIO_Host* host)
{
    if (!Usable(host)) return 0;
    T_HostLock lock(host);
    if ((host->LoChanged.load() != 0 || host->LoFrequency <= 0) &&
        AIO_ActiveExtIOHost.load() == host && host->GetHWLO) {
        host->LoFrequency = host->GetHWLO();
        host->LoChanged.store(0);
    }
    return host->LoFrequency;
}

bool AIO_Host_CanGetHWLO(T_AIO_Host* host)
{
    if (!Usable(host)) return false;
    T_HostLock lock(host);
    return AIO_ActiveExtIOHost.load() == host && host->GetHWLO != nullptr;
}

// 0.0 stands for an unknown rate: no active driver, no GetHWSR entry, or an answer of 0 or less.
double AIO_Host_GetHWSR(T_AIO_Host* host)
{
    if (!Usable(host)) return 0.0;
    T_HostLock lock(host);
    if (AIO_ActiveExtIOHost.load() != host || !host->GetHWSR) return 0.0;
    const int32_t rate = host->GetHWSR();
    return rate > 0 ? static_cast<double>(rate) : 0.0;
}

// Also usable with a null host, for which the nominal rate comes back.
double AIO_Host_GetInputSampleRate(T_AIO_Host* host, double nominalRate)
{
    const double hardware = AIO_Host_GetHWSR(host);
    return hardware > 0.0 ? hardware : nominalRate;
}

int AIO_Host_ShowAboutBox(T_AIO_Host* host, intptr_t parentWindow)
{
    if (!Usable(host)) return Critical(AIO_ERROR_HOST_NOT_INITIALISED);
    T_HostLock lock(host);
    if (host->Loaded.load() == 0 || !host->ShowAboutBox) return AIO_ERROR_NOT_IMPLEMENTED;
    return host->ShowAboutBox(parentWindow);
}

// ShowGUI counts only for the active host, since a passive one must not operate the driver's
// window.
bool AIO_Host_HasControlPanel(T_AIO_Host* host)
{
    if (!Usable(host)) return false;
    T_HostLock lock(host);
    return host->Loaded.load() != 0 &&
           (host->ShowControlPanel != nullptr ||
            (AIO_ActiveExtIOHost.load() == host && host->ShowGUI != nullptr));
}

int AIO_Host_IsControlPanelVisible(T_AIO_Host* host)
{
    return AIO_Host_HasControlPanel(host) ? host->ControlPanelVisible : 0;
}

// The library's own panel function takes precedence and receives all arguments. For an ExtIO
// driver, mode 1 shows and mode 2 hides the window; other modes, or a missing entry, give
// AIO_ERROR_NOT_IMPLEMENTED.
int AIO_Host_ShowControlPanel(T_AIO_Host* host, intptr_t parentWindow, intptr_t value, int mode,
                              intptr_t value2, intptr_t value3)
{
    if (!Usable(host)) return Critical(AIO_ERROR_HOST_NOT_INITIALISED);
    T_HostLock lock(host);
    if (host->Loaded.load() == 0) return AIO_ERROR_NOT_IMPLEMENTED;
    if (host->ShowControlPanel) return host->ShowControlPanel(parentWindow, value, mode, value2, value3);
    if (AIO_ActiveExtIOHost.load() == host) {
        if (mode == 1 && host->ShowGUI) {
            host->ShowGUI();
            return 0;
        }
        if (mode == 2 && host->HideGUI) {
            host->HideGUI();
            return 0;
        }
    }
    return AIO_ERROR_NOT_IMPLEMENTED;
}

// Runs on the driver's thread and takes no lock, so a driver whose StopHW waits for this thread
// cannot deadlock with a caller that holds the lock. A negative count announces a status, which is
// only noted in a flag; otherwise iqData holds samples.
int AIO_Host_ExtIOCallback(int count, int status, float /*iqOffset*/, void* iqData)
{
    // Must precede the read of the active pointer, because LeaveActive relies on that order.
    g_callbacksInside.fetch_add(1);
    T_AIO_Host* host = AIO_ActiveExtIOHost.load();
    if (host != nullptr && count < 0) {
        switch (status) {
        case EXTIO_STATUS_SAMPLERATE_CHANGED: host->SampleRateChanged.store(1); break;
        case EXTIO_STATUS_LO_CHANGED:
        case EXTIO_STATUS_LO_CHANGED_LOCKED: host->LoChanged.store(1); break;
        case EXTIO_STATUS_START: host->StartRequested.store(1); break;
        case EXTIO_STATUS_STOP: host->StopRequested.store(1); break;
        default: break;
        }
    } else if (host != nullptr && iqData != nullptr) {
        // The block holds as many pairs as StartHW promised, whatever the count says.
        const int pairs = host->PairsPerCallback.load();
        const int type = host->HardwareType.load();
        T_AIO_Buffer* fifo = &host->Fifo;
        // The write results are ignored: when the FIFO lacks room, the whole block is dropped
        // rather than split. A block of 512 pairs in the 24-bit format is 512 x 2 x 3 = 3072
        // bytes.
        if (pairs > 0) {
            switch (type) {
            case EXTIO_HW_SDR14:
                // For this type, blocks with any other status are skipped.
                if (status == 2) AIOBUF_WriteInt16(fifo, static_cast<const int16_t*>(iqData), pairs, 2);
                break;
            case EXTIO_HW_AUDIO_16:
                AIOBUF_WriteInt16(fifo, static_cast<const int16_t*>(iqData), pairs, 2);
                break;
            case EXTIO_HW_INT24:
                AIOBUF_WriteInt24(fifo, static_cast<const uint8_t*>(iqData), pairs, 2);
                break;
            case EXTIO_HW_INT32:
                AIOBUF_WriteInt32(fifo, static_cast<const int32_t*>(iqData), pairs, 2);
                break;
            case EXTIO_HW_FLOAT32: AIOBUF_WriteRaw32(fifo, iqData, pairs, 2); break;
            default: break;
            }
        }
    }
    // The last step, after the final use of the host, as LeaveActive may let the host go once the
    // count is 0. An early return above would leave the count raised and make that wait endless.
    g_callbacksInside.fetch_sub(1);
    return 0;
}
