/* A test ExtIO receiver driver with all twenty entry points. StartHW starts a thread that calls
 * back blocks of 512 I/Q pairs of a tone in the configured hardware type's format; the tests
 * configure it through extio_sim_Configure before the host loads it and read its call
 * counters afterwards. */
#include <math.h>
#include <pthread.h>
#include <stdint.h>
#include <string.h>
#include <time.h>

#include "devices/aio_plugin_api.h"

#define EXPORT __attribute__((visibility("default")))
#define PAIRS 512

typedef struct {
    int hardwareType;
    int32_t sampleRate;    /* GetHWSR's answer */
    int setLoAnswer;       /* SetHWLO's answer */
    int32_t reportedLo;    /* GetHWLO's answer; 0 = the last LO set */
    double amplitude;      /* in the type's own units */
    double cyclesPerPair;  /* the tone's frequency; 0 = a constant I = amplitude, Q = 0 */
    int blockPauseUs;      /* between callbacks */
    int fillNames;         /* InitHW fills all 128 characters, unterminated; 2: a FiFi-SDR's names */
    int startResult;       /* StartHW's answer; 0 = PAIRS */
} T_SimConfig;

static T_SimConfig g_config;
/* Set by the host while the driver thread may be reading it, hence the atomic loads and stores. */
static volatile T_ExtIO_Callback g_callback;
static int g_openCalls, g_startCalls, g_stopCalls, g_closeCalls;
static int32_t g_lo;
static pthread_t g_thread;
static int g_threadRunning;
static int g_stop;
static long long g_blocks;

EXPORT void extio_sim_Configure(int hardwareType, int32_t sampleRate, int setLoAnswer,
                                int32_t reportedLo, double amplitude, double cyclesPerPair,
                                int blockPauseUs, int fillNames, int startResult)
{
    /* The initialiser is positional, so its order has to follow the fields of T_SimConfig. */
    T_SimConfig c = {hardwareType, sampleRate, setLoAnswer, reportedLo, amplitude,
                     cyclesPerPair, blockPauseUs, fillNames, startResult};
    /* A plain copy without a lock: the driver thread reads g_config freely, so this must not run
       while that thread does. The last LO and the callback are not reset. */
    g_config = c;
    __atomic_store_n(&g_openCalls, 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&g_startCalls, 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&g_stopCalls, 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&g_closeCalls, 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&g_blocks, 0, __ATOMIC_SEQ_CST);
}

EXPORT void extio_sim_Counts(int* open, int* start, int* stop, int* close)
{
    *open = __atomic_load_n(&g_openCalls, __ATOMIC_SEQ_CST);
    *start = __atomic_load_n(&g_startCalls, __ATOMIC_SEQ_CST);
    *stop = __atomic_load_n(&g_stopCalls, __ATOMIC_SEQ_CST);
    *close = __atomic_load_n(&g_closeCalls, __ATOMIC_SEQ_CST);
}

/* Counts blocks produced, each after its callback has returned. Blocks made while no callback was
   set count too. */
EXPORT long long extio_sim_Blocks(void)
{
    return __atomic_load_n(&g_blocks, __ATOMIC_SEQ_CST);
}

/* Sends a status message through the callback, as the driver's own thread would. */
EXPORT void extio_sim_SendStatus(int status)
{
    T_ExtIO_Callback callback = __atomic_load_n(&g_callback, __ATOMIC_SEQ_CST);
    if (callback) callback(-1, status, 0.0f, 0);
}

/* Calls back one block from the caller's thread; the status argument as given. */
EXPORT void extio_sim_SendBlock(int status, const void* block)
{
    T_ExtIO_Callback callback = __atomic_load_n(&g_callback, __ATOMIC_SEQ_CST);
    if (callback) callback(PAIRS, status, 0.0f, (void*)block);
}

static void Store(uint8_t* block, int index, double value)
{
    switch (g_config.hardwareType) {
    case EXTIO_HW_INT24: {
        const int32_t v = (int32_t)lrint(value);
        block[index * 3] = (uint8_t)(v & 0xFF);
        block[index * 3 + 1] = (uint8_t)((v >> 8) & 0xFF);
        block[index * 3 + 2] = (uint8_t)((v >> 16) & 0xFF);
        break;
    }
    case EXTIO_HW_INT32: ((int32_t*)block)[index] = (int32_t)lrint(value); break;
    case EXTIO_HW_FLOAT32: ((float*)block)[index] = (float)value; break;
    default: ((int16_t*)block)[index] = (int16_t)lrint(value); break;
    }
}

static void* DriverThread(void* unused)
{
    (void)unused;
    /* Sized for the widest formats, 4 bytes per value. The buffer is refilled for the next block,
       so a host has to copy what it wants to keep before its callback returns. */
    static uint8_t block[PAIRS * 2 * 4];
    long long pair = 0;
    const int status = g_config.hardwareType == EXTIO_HW_SDR14 ? 2 : 0;
    while (!__atomic_load_n(&g_stop, __ATOMIC_SEQ_CST)) {
        for (int k = 0; k < PAIRS; ++k, ++pair) {
            const double phase = 2.0 * M_PI * g_config.cyclesPerPair * (double)pair;
            Store(block, 2 * k, g_config.amplitude * cos(phase));
            Store(block, 2 * k + 1, g_config.amplitude * sin(phase));
        }
        /* Loaded anew for each block, so a changed or cleared callback takes effect from the next
           one. */
        T_ExtIO_Callback callback = __atomic_load_n(&g_callback, __ATOMIC_SEQ_CST);
        if (callback) callback(PAIRS, status, 0.0f, block);
        __atomic_add_fetch(&g_blocks, 1, __ATOMIC_SEQ_CST);
        /* The nanosecond field must stay below one second, so the pause has to be under 1000000
           us. It alone sets the pace; the configured sample rate plays no part. */
        struct timespec pause = {0, (long)g_config.blockPauseUs * 1000L};
        nanosleep(&pause, 0);
    }
    return 0;
}

EXPORT int InitHW(char* name, char* model, int* hardwareType)
{
    if (g_config.fillNames == 2) {
        strcpy(name, "SoftRock Si570"); /* what a FiFi-SDR's driver reports */
        strcpy(model, "FiFi");
    } else if (g_config.fillNames) {
        /* No terminating zero is written, so the host needs buffers of at least 128 characters and
           has to end the strings itself. */
        memset(name, 'N', 128);
        memset(model, 'M', 128);
    } else {
        strcpy(name, "ExtIO simulator");
        strcpy(model, "Tone");
    }
    *hardwareType = g_config.hardwareType;
    return 1;
}

EXPORT int OpenHW(void)
{
    __atomic_add_fetch(&g_openCalls, 1, __ATOMIC_SEQ_CST);
    return 1;
}

/* The join guarantees that the thread makes no callback after this returns. It must not be called
   from within a callback on that thread, which cannot join itself. Without a running thread only
   the counter changes. */
EXPORT void StopHW(void)
{
    __atomic_add_fetch(&g_stopCalls, 1, __ATOMIC_SEQ_CST);
    if (g_threadRunning) {
        __atomic_store_n(&g_stop, 1, __ATOMIC_SEQ_CST);
        pthread_join(g_thread, 0);
        g_threadRunning = 0;
    }
}

EXPORT int StartHW(int32_t loFrequency)
{
    __atomic_add_fetch(&g_startCalls, 1, __ATOMIC_SEQ_CST);
    g_lo = loFrequency;
    /* Any nonzero configured answer, even a positive one, is returned without starting the thread,
       so no blocks follow. */
    if (g_config.startResult != 0) return g_config.startResult;
    if (!g_threadRunning) {
        /* Cleared before the thread is created. Left at 1 by an earlier StopHW, it would end the
           new thread at once. */
        __atomic_store_n(&g_stop, 0, __ATOMIC_SEQ_CST);
        if (pthread_create(&g_thread, 0, DriverThread, 0) != 0) return -1;
        g_threadRunning = 1;
    }
    return PAIRS;
}

EXPORT void CloseHW(void)
{
    __atomic_add_fetch(&g_closeCalls, 1, __ATOMIC_SEQ_CST);
    StopHW();
    /* Takes back the count StopHW just added, so the stop counter reflects the host's own calls:
       one StopHW and one CloseHW read as 1 and 1. */
    __atomic_sub_fetch(&g_stopCalls, 1, __ATOMIC_SEQ_CST);
}

EXPORT void SetCallback(T_ExtIO_Callback callback)
{
    __atomic_store_n(&g_callback, callback, __ATOMIC_SEQ_CST);
}

/* The LO is stored whatever the configured answer is, so GetHWLO can return it even after an
   answer the host takes as a failure. */
EXPORT int SetHWLO(int32_t loFrequency)
{
    g_lo = loFrequency;
    return g_config.setLoAnswer;
}

EXPORT int32_t GetHWLO(void)
{
    return g_config.reportedLo != 0 ? g_config.reportedLo : g_lo;
}

EXPORT int GetStatus(void) { return 0; }
EXPORT int32_t GetHWSR(void) { return g_config.sampleRate; }
EXPORT void RawDataReady(int32_t sampleRate, void* left, void* right, int frames)
{
    (void)sampleRate; (void)left; (void)right; (void)frames;
}
/* From here on most entry points do nothing and exist so that the host finds them when it looks
   them up. */
EXPORT void ShowGUI(void) {}
EXPORT void HideGUI(void) {}
EXPORT void TuneChanged(int32_t frequency) { (void)frequency; }
/* Returns the last LO, since TuneChanged does not store its frequency. */
EXPORT int32_t GetTune(void) { return g_lo; }
EXPORT void ModeChanged(char mode) { (void)mode; }
EXPORT char GetMode(void) { return 'U'; }
EXPORT void IFLimitsChanged(int32_t low, int32_t high) { (void)low; (void)high; }
EXPORT void FiltersChanged(int lowCut, int highCut, int pitch)
{
    (void)lowCut; (void)highCut; (void)pitch;
}
EXPORT void GetFilters(int* lowCut, int* highCut, int* pitch)
{
    *lowCut = 0; *highCut = 0; *pitch = 0;
}
