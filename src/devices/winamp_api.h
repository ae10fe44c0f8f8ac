/* The records of Winamp-style input plug-ins and of the output module the host hands them, in
 * the published field order (window and instance handles pointer-sized). Plain C, so that
 * plug-ins written in C build against it. */
#ifndef TELVORO_WINAMP_API_H
#define TELVORO_WINAMP_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef intptr_t T_WA_Window;
typedef void* T_WA_Instance;

typedef struct Out_Module {
    int version; /* 0x10 */
    char* description;
    intptr_t id;
    T_WA_Window hMainWindow;
    T_WA_Instance hDllInstance;
    void (*Config)(T_WA_Window parent);
    void (*About)(T_WA_Window parent);
    void (*Init)(void);
    void (*Quit)(void);
    int (*Open)(int sampleRate, int channels, int bitsPerSample, int bufferLengthMs, int preBufferMs);
    void (*Close)(void);
    int (*Write)(char* bytes, int length); /* 0 taken, 1 not taken (retry later) */
    int (*CanWrite)(void);
    int (*IsPlaying)(void);
    int (*Pause)(int pause);
    void (*SetVolume)(int volume);
    void (*SetPan)(int pan);
    void (*Flush)(int t);
    int (*GetOutputTime)(void);
    int (*GetWrittenTime)(void);
} Out_Module;

typedef struct In_Module {
    int version; /* 0x100 in the low 24 bits */
    char* description;
    T_WA_Window hMainWindow;
    T_WA_Instance hDllInstance;
    char* FileExtensions; /* "MP3;MP2\0MPEG Audio\0" ... ending in an empty string */
    int is_seekable;
    int UsesOutputPlug;
    void (*Config)(T_WA_Window parent);
    void (*About)(T_WA_Window parent);
    void (*Init)(void);
    void (*Quit)(void);
    void (*GetFileInfo)(const char* file, char* title, int* lengthMs);
    int (*InfoBox)(const char* file, T_WA_Window parent);
    int (*IsOurFile)(const char* file);
    int (*Play)(const char* file);
    void (*Pause)(void);
    void (*UnPause)(void);
    int (*IsPaused)(void);
    void (*Stop)(void);
    int (*GetLength)(void);
    int (*GetOutputTime)(void);
    void (*SetOutputTime)(int timeMs);
    void (*SetVolume)(int volume);
    void (*SetPan)(int pan);
    void (*SAVSAInit)(int maxLatencyMs, int sampleRate);
    void (*SAVSADeInit)(void);
    void (*SAAddPCMData)(void* data, int channels, int bitsPerSample, int timestamp);
    int (*SAGetMode)(void);
    int (*SAAdd)(void* data, int timestamp, int csa);
    void (*VSAAddPCMData)(void* data, int channels, int bitsPerSample, int timestamp);
    int (*VSAGetMode)(int* specChannels, int* waveChannels);
    int (*VSAAdd)(void* data, int timestamp);
    void (*VSASetInfo)(int sampleRate, int channels);
    int (*dsp_isactive)(void);
    int (*dsp_dosamples)(short* samples, int count, int bitsPerSample, int channels, int sampleRate);
    void (*EQSet)(int on, char data[10], int preamp);
    void (*SetInfo)(int bitrate, int sampleRate, int stereo, int synched);
    Out_Module* outMod;
} In_Module;

typedef In_Module* (*T_WA_GetInModule2)(void);

#ifdef __cplusplus
}
#endif

#endif
