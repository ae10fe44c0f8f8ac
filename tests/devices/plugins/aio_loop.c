/* A test audio-I/O library: its input delivers a counted ramp (frame k: channel 0 = (k mod
 * 65536) / 65536, channel 1 its negative), its output records the frames written to it. Built
 * with AIO_LOOP_NO_PANEL it has no control panel, only an about box. */
#include <pthread.h>
#include <string.h>

#include "devices/aio_plugin_api.h"

/* Keeps the entry points visible to dlsym even if the library is built with hidden default
   visibility. */
#define EXPORT __attribute__((visibility("default")))
/* Counts single floats, not frames: 1048576 values are 524288 stereo frames. */
#define RECORD_CAPACITY 1048576

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static long long g_nextFrame;
static int g_inputOpen;
static int g_outputOpen;
static float g_recorded[RECORD_CAPACITY];
static int g_recordedValues;
static int g_panelCalls;

/* The mask restarts the ramp every 65536 frames: frame 32768 gives 0.5, frame 65536 gives 0 again.
   A 16-bit count divided by a power of two is exact in a float, so tests can compare for equality. */
static float RampValue(long long frame, int channel)
{
    const float value = (float)(frame & 0xFFFF) * (1.0f / 65536.0f);
    return channel == 1 ? -value : value;
}

EXPORT const char* AIO_ErrorCodeToString(int errorCode)
{
    return errorCode == -5 ? "loop: invalid parameter" : 0;
}

/* The channel check comes before any state changes, so a refused open leaves a running ramp alone.
   A successful one restarts it at frame 0 and always returns handle 3. */
EXPORT int AIO_OpenAudioInput(const char* streamId, const char* clientName, double nominalRate,
                              double* actualRate, int channels, int timeoutMs, int options,
                              int reserved)
{
    (void)streamId; (void)clientName; (void)timeoutMs; (void)options; (void)reserved;
    if (channels < 1 || channels > 2) return AIO_ERROR_FORMAT_NOT_SUPPORTED;
    if (actualRate) *actualRate = nominalRate;
    pthread_mutex_lock(&g_lock);
    g_nextFrame = 0;
    g_inputOpen = 1;
    pthread_mutex_unlock(&g_lock);
    return 3;
}

/* Delivers all requested frames at once, without waiting for real time. The position carries over
   between calls: two reads of 512 give frames 0 to 511 and then 512 to 1023. */
EXPORT int AIO_ReadInputSamplePoints(int handle, float* destination, int frames,
                                     int channelsPerFrame, int timeoutMs,
                                     struct T_ChunkInfo* chunkInfo, int* extra)
{
    (void)timeoutMs; (void)chunkInfo;
    if (handle != 3 || !g_inputOpen) return AIO_ERROR_INPUT_NOT_OPEN;
    pthread_mutex_lock(&g_lock);
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channelsPerFrame; ++c) {
            destination[f * channelsPerFrame + c] = RampValue(g_nextFrame, c);
        }
        ++g_nextFrame;
    }
    pthread_mutex_unlock(&g_lock);
    if (extra) *extra = 0;
    return frames;
}

EXPORT void AIO_CloseAudioInput(int handle)
{
    if (handle == 3) g_inputOpen = 0;
}

EXPORT int AIO_OpenAudioOutput(const char* streamId, const char* clientName, double sampleRate,
                               int channels, int timeoutMs, int options)
{
    (void)streamId; (void)clientName; (void)sampleRate; (void)timeoutMs; (void)options;
    if (channels < 1 || channels > 2) return AIO_ERROR_FORMAT_NOT_SUPPORTED;
    pthread_mutex_lock(&g_lock);
    /* Resetting the count is enough to discard the old recording, since readers copy only that
       many values. */
    g_recordedValues = 0;
    g_outputOpen = 1;
    pthread_mutex_unlock(&g_lock);
    return 5;
}

EXPORT int AIO_WriteOutputSamplePoints(int handle, const float* samples, int frames,
                                       int channelsPerFrame, int timeoutMs,
                                       const struct T_ChunkInfo* chunkInfo, int* extra)
{
    (void)timeoutMs; (void)chunkInfo; (void)extra;
    if (handle != 5 || !g_outputOpen) return AIO_ERROR_OUTPUT_NOT_OPEN;
    pthread_mutex_lock(&g_lock);
    const int values = frames * channelsPerFrame;
    const int room = RECORD_CAPACITY - g_recordedValues;
    /* Values beyond the capacity are dropped, yet the full frame count is returned. With 1048570
       values recorded, 4 stereo frames bring 8 values: 6 are stored and the answer is 4. */
    const int taken = values < room ? values : room;
    memcpy(g_recorded + g_recordedValues, samples, (size_t)taken * sizeof(float));
    g_recordedValues += taken;
    pthread_mutex_unlock(&g_lock);
    return frames;
}

/* Any other handle is ignored. The recording is kept, so a test can still fetch it after the host
   has closed the output. */
EXPORT void AIO_CloseAudioOutput(int handle)
{
    if (handle == 5) g_outputOpen = 0;
}

#ifndef AIO_LOOP_NO_PANEL
EXPORT int AIO_ShowControlPanel(intptr_t parentWindow, intptr_t value, int mode, intptr_t value2,
                                intptr_t value3)
{
    (void)parentWindow; (void)value; (void)mode; (void)value2; (void)value3;
    /* Atomic, because the host may call from a different thread than the test that reads the
       counter. */
    __atomic_add_fetch(&g_panelCalls, 1, __ATOMIC_SEQ_CST);
    return 0;
}
#endif

EXPORT int AIO_ShowAboutBox(intptr_t parentWindow)
{
    (void)parentWindow;
    return 0;
}

/* For the tests: copies up to capacity recorded values; the number recorded. */
EXPORT int aio_loop_Recorded(float* destination, int capacity)
{
    pthread_mutex_lock(&g_lock);
    /* The result is the whole recorded count even if capacity was smaller, so a caller can detect
       a short copy. A null destination just asks for the count. */
    const int n = g_recordedValues < capacity ? g_recordedValues : capacity;
    if (destination) memcpy(destination, g_recorded, (size_t)n * sizeof(float));
    const int all = g_recordedValues;
    pthread_mutex_unlock(&g_lock);
    return all;
}

EXPORT int aio_loop_PanelCalls(void)
{
    return __atomic_load_n(&g_panelCalls, __ATOMIC_SEQ_CST);
}
