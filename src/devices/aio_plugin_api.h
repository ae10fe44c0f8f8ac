/* The entry points of the two kinds of sample plug-ins the program loads: audio-I/O libraries
 * (the program's own AIO_ interface) and ExtIO receiver drivers (the published interface that
 * pushes I/Q samples through a callback). Plain C, so that plug-ins written in C build against
 * it; window handles travel as pointer-sized opaque values. */
#ifndef TELVORO_AIO_PLUGIN_API_H
#define TELVORO_AIO_PLUGIN_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct T_ChunkInfo; /* 256-byte record of the chunk, passed through to the library */

/* Results of audio-I/O libraries and of their host. */
enum {
    AIO_NO_ERROR = 0,
    AIO_GENERAL_ERROR = -1,
    AIO_ERROR_DLL_NOT_LOADED = -2,
    AIO_ERROR_DLL_NOT_COMPATIBLE = -3,
    AIO_ERROR_NOT_IMPLEMENTED = -4,
    AIO_ERROR_INVALID_PARAMETER = -5,
    AIO_ERROR_OUT_OF_RESOURCES = -6,
    AIO_ERROR_FORMAT_NOT_SUPPORTED = -10,
    AIO_ERROR_SAMPRATE_NOT_SUPPORTED = -11,
    AIO_ERROR_FILE_NOT_FOUND = -12,
    AIO_ERROR_INPUT_NOT_OPEN = -14,
    AIO_ERROR_OUTPUT_NOT_OPEN = -15,
    AIO_INVALID_HANDLE = -17,
    AIO_ERROR_CANCELLED = -18,
    AIO_ERROR_CANNOT_WRITE_YET = -20,
    AIO_ERROR_CANNOT_READ_YET = -21,
    AIO_ERROR_HOST_NOT_INITIALISED = -22
};

/* Audio-I/O library entry points. */
typedef const char* (*T_AIO_ErrorCodeToString)(int errorCode);
typedef int (*T_AIO_GetWinampParams)(double* sampleRate, int* channels, int* bitsPerSample,
                                     int* reserved);
typedef int (*T_AIO_GetOutputParams)(intptr_t a, intptr_t b, intptr_t c);
typedef int (*T_AIO_ShowAboutBox)(intptr_t parentWindow);
typedef int (*T_AIO_ShowControlPanel)(intptr_t parentWindow, intptr_t value, int mode,
                                      intptr_t value2, intptr_t value3);
typedef int (*T_AIO_OpenAudioOutput)(const char* streamId, const char* clientName,
                                     double sampleRate, int channels, int timeoutMs,
                                     int options);
typedef void (*T_AIO_CloseAudioOutput)(int handle);
typedef int (*T_AIO_CanWriteOutput)(int handle);
typedef int (*T_AIO_WriteOutputSamplePoints)(int handle, const float* samples, int frames,
                                             int channelsPerFrame, int timeoutMs,
                                             const struct T_ChunkInfo* chunkInfo, int* extra);
typedef int (*T_AIO_OpenAudioInput)(const char* streamId, const char* clientName,
                                    double nominalRate, double* actualRate, int channels,
                                    int timeoutMs, int options, int reserved);
typedef void (*T_AIO_CloseAudioInput)(int handle);
typedef int (*T_AIO_ReadInputSamplePoints)(int handle, float* destination, int frames,
                                           int channelsPerFrame, int timeoutMs,
                                           struct T_ChunkInfo* chunkInfo, int* extra);
typedef int (*T_AIO_CanReadInput)(int handle);

/* The ExtIO callback: a count below 0 is a status message (status in the second argument),
 * else a block of I/Q pairs in the hardware type's format. */
typedef int (*T_ExtIO_Callback)(int count, int status, float iqOffset, void* iqData);

/* ExtIO receiver-driver entry points. InitHW's and OpenHW's result is a boolean whose low
 * byte counts. Frequencies are 32-bit Hz. */
typedef int (*T_ExtIO_InitHW)(char* name, char* model, int* hardwareType);
typedef int (*T_ExtIO_OpenHW)(void);
typedef void (*T_ExtIO_CloseHW)(void);
typedef int (*T_ExtIO_StartHW)(int32_t loFrequency);
typedef void (*T_ExtIO_StopHW)(void);
typedef void (*T_ExtIO_SetCallback)(T_ExtIO_Callback callback);
typedef int (*T_ExtIO_SetHWLO)(int32_t loFrequency);
typedef int32_t (*T_ExtIO_GetHWLO)(void);
typedef int (*T_ExtIO_GetStatus)(void);
typedef int32_t (*T_ExtIO_GetHWSR)(void);
typedef void (*T_ExtIO_RawDataReady)(int32_t sampleRate, void* left, void* right, int frames);
typedef void (*T_ExtIO_ShowGUI)(void);
typedef void (*T_ExtIO_HideGUI)(void);
typedef void (*T_ExtIO_TuneChanged)(int32_t frequency);
typedef int32_t (*T_ExtIO_GetTune)(void);
typedef void (*T_ExtIO_ModeChanged)(char mode);
typedef char (*T_ExtIO_GetMode)(void);
typedef void (*T_ExtIO_IFLimitsChanged)(int32_t low, int32_t high);
typedef void (*T_ExtIO_FiltersChanged)(int lowCut, int highCut, int pitch);
typedef void (*T_ExtIO_GetFilters)(int* lowCut, int* highCut, int* pitch);

/* Hardware types InitHW reports, and the format their callback blocks carry. */
enum {
    EXTIO_HW_SDR14 = 1,       /* 16-bit integers, delivered with status 2 */
    EXTIO_HW_AUDIO_16 = 3,    /* 16-bit integers */
    EXTIO_HW_SOUNDCARD = 4,   /* samples come through a sound card */
    EXTIO_HW_INT24 = 5,       /* 3 bytes, little-endian, two's complement */
    EXTIO_HW_INT32 = 6,
    EXTIO_HW_FLOAT32 = 7
};

/* Status messages of the callback (count below 0). */
enum {
    EXTIO_STATUS_SAMPLERATE_CHANGED = 100,
    EXTIO_STATUS_LO_CHANGED = 101,
    EXTIO_STATUS_LO_CHANGED_LOCKED = 104,
    EXTIO_STATUS_START = 107,
    EXTIO_STATUS_STOP = 108
};

#ifdef __cplusplus
}
#endif

#endif
