// The host of audio-I/O and ExtIO plug-in libraries. An audio-I/O library exports the
// program's own AIO_ entry points and is read and written directly; an ExtIO receiver driver
// pushes I/Q blocks from its own thread through a callback into the host's FIFO, which the
// sound thread reads. The sound device holds one host per direction, the audio-I/O window one
// more. Every call into a library is made under the host's own lock (nesting allowed).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "devices/aio_buffer.h"
#include "devices/aio_plugin_api.h"

struct T_ChunkInfo;

struct T_AIO_Host {
    char DllPath[256] = "";
    T_AIO_Buffer Fifo;
    std::recursive_mutex Lock;
    std::atomic<int32_t> LockNesting{0};  // raised before entering, lowered after leaving
    std::atomic<int32_t> Initialised{0};

    T_AIO_ErrorCodeToString ErrorCodeToString = nullptr;
    T_AIO_GetWinampParams GetWinampParams = nullptr;
    T_AIO_GetOutputParams GetOutputParams = nullptr;
    T_AIO_ShowAboutBox ShowAboutBox = nullptr;
    T_AIO_ShowControlPanel ShowControlPanel = nullptr;
    T_AIO_OpenAudioOutput OpenAudioOutput = nullptr;
    T_AIO_CloseAudioOutput CloseAudioOutput = nullptr;
    T_AIO_CanWriteOutput CanWriteOutput = nullptr;
    T_AIO_WriteOutputSamplePoints WriteOutputSamplePoints = nullptr;
    T_AIO_OpenAudioInput OpenAudioInput = nullptr;
    T_AIO_CloseAudioInput CloseAudioInput = nullptr;
    T_AIO_ReadInputSamplePoints ReadInputSamplePoints = nullptr;
    T_AIO_CanReadInput CanReadInput = nullptr;

    std::atomic<int32_t> Loaded{0};
    int32_t ControlPanelVisible = 0;  // the host never changes it
    // Set by the driver's callback, read and cleared by their users.
    std::atomic<int32_t> SampleRateChanged{0};
    std::atomic<int32_t> LoChanged{0};
    std::atomic<int32_t> StopRequested{0};
    std::atomic<int32_t> StartRequested{0};

    void* Module = nullptr;
    std::atomic<int32_t> InputHandle{AIO_INVALID_HANDLE};
    std::atomic<int32_t> OutputHandle{AIO_INVALID_HANDLE};
    double InputSampleRate = 0.0;
    int32_t LoFrequency = -1;
    std::atomic<int32_t> PairsPerCallback{0};

    // ExtIO state: this host is the active ExtIO host; InitHW's ready flag; OpenHW succeeded;
    // between StartHW and StopHW.
    std::atomic<int32_t> IsExtIO{0};
    std::atomic<int32_t> Ready{0};
    std::atomic<int32_t> Opened{0};
    std::atomic<int32_t> Running{0};
    std::atomic<int32_t> HardwareType{0};
    char HardwareName[128] = "";
    char HardwareModel[128] = "";

    T_ExtIO_InitHW InitHW = nullptr;
    T_ExtIO_OpenHW OpenHW = nullptr;
    T_ExtIO_CloseHW CloseHW = nullptr;
    T_ExtIO_StartHW StartHW = nullptr;
    T_ExtIO_StopHW StopHW = nullptr;
    T_ExtIO_SetCallback SetCallback = nullptr;
    T_ExtIO_SetHWLO SetHWLO = nullptr;
    T_ExtIO_GetHWLO GetHWLO = nullptr;
    T_ExtIO_GetStatus GetStatus = nullptr;
    T_ExtIO_GetHWSR GetHWSR = nullptr;
    T_ExtIO_RawDataReady RawDataReady = nullptr;
    T_ExtIO_ShowGUI ShowGUI = nullptr;
    T_ExtIO_HideGUI HideGUI = nullptr;
    T_ExtIO_TuneChanged TuneChanged = nullptr;
    T_ExtIO_GetTune GetTune = nullptr;
    T_ExtIO_ModeChanged ModeChanged = nullptr;
    T_ExtIO_GetMode GetMode = nullptr;
    T_ExtIO_IFLimitsChanged IFLimitsChanged = nullptr;
    T_ExtIO_FiltersChanged FiltersChanged = nullptr;
    T_ExtIO_GetFilters GetFilters = nullptr;
};

// The one host whose ExtIO driver receives callbacks (the callback carries no context).
extern std::atomic<T_AIO_Host*> AIO_ActiveExtIOHost;

void AIO_Host_Init(T_AIO_Host* host);
void AIO_Host_Exit(T_AIO_Host* host);
// 0 when accepted; -12 when no candidate file exists; -2 when loading failed or the library
// is neither an audio-I/O output library nor an acceptable ExtIO driver; -22 before Init.
int AIO_Host_LoadDLL(T_AIO_Host* host, const char* path);
int AIO_Host_FreeDLL(T_AIO_Host* host);
bool AIO_Host_IsLoaded(const T_AIO_Host* host);
const char* AIO_Host_ErrorCodeToString(T_AIO_Host* host, int code);

int AIO_Host_OpenAudioInput(T_AIO_Host* host, const char* streamId, const char* clientName,
                            double nominalRate, double* actualRate, int channels, int timeoutMs,
                            int options, int reserved);
int AIO_Host_ReadInputSamplePoints(T_AIO_Host* host, float* destination, int frames,
                                   int channelsPerFrame, int timeoutMs, T_ChunkInfo* chunkInfo,
                                   int* extra);
void AIO_Host_CloseAudioInput(T_AIO_Host* host);
int AIO_Host_OpenAudioOutput(T_AIO_Host* host, const char* streamId, const char* clientName,
                             double sampleRate, int channels, int timeoutMs, int options);
int AIO_Host_WriteOutputSamplePoints(T_AIO_Host* host, const float* samples, int frames,
                                     int channelsPerFrame, int timeoutMs,
                                     const T_ChunkInfo* chunkInfo, int* extra);
void AIO_Host_CloseAudioOutput(T_AIO_Host* host);

// Start and stop an ExtIO driver: 1 on success (also with nothing to do), 0 on failure.
int AIO_Host_StartHW(T_AIO_Host* host);
int AIO_Host_StopHW(T_AIO_Host* host);
int AIO_Host_SetHWLO(T_AIO_Host* host, int32_t frequency);
int32_t AIO_Host_GetHWLO(T_AIO_Host* host);
bool AIO_Host_CanGetHWLO(T_AIO_Host* host);
// The hardware rate (0 = unknown); the input rate: the hardware rate when above 0, else nominal.
double AIO_Host_GetHWSR(T_AIO_Host* host);
double AIO_Host_GetInputSampleRate(T_AIO_Host* host, double nominalRate);

int AIO_Host_ShowAboutBox(T_AIO_Host* host, intptr_t parentWindow);
bool AIO_Host_HasControlPanel(T_AIO_Host* host);
int AIO_Host_IsControlPanelVisible(T_AIO_Host* host);
int AIO_Host_ShowControlPanel(T_AIO_Host* host, intptr_t parentWindow, intptr_t value, int mode,
                              intptr_t value2, intptr_t value3);

// The callback handed to the ExtIO driver's SetCallback; runs on the driver's thread.
int AIO_Host_ExtIOCallback(int count, int status, float iqOffset, void* iqData);
