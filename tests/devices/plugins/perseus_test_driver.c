/* A Perseus driver library for the receiver control's tests: it exports the driver's functions
 * and, from StartAsyncInput on, delivers blocks of 24-bit I/Q pairs of a tone from a thread of
 * its own. The tests steer it through the PerseusTest_ functions (found with dlsym on their own
 * handle of the same library) and read back what the control sent. */
#include <math.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "devices/perseus_driver_api.h"

/* Plays the receiver's driver from a script. The PerseusTest_ setters fill static variables that
   the driver functions return, and those functions note their arguments for the getters to read
   back. Because this state is static, it survives from one test to the next until
   PerseusTest_Reset puts the defaults back. StartAsyncInput launches StreamThread, which builds
   tone blocks and passes them to the callback until StopAsyncInput clears g_running and joins it,
   or the callback returns 0. The run flag and block counters are atomic because the thread and the
   tests both use them. */
#define EXPORT __attribute__((visibility("default")))

static int32_t g_openResult = 1;
static int32_t g_firmwareResult = 0;
/* Set by FirmwareDownload and checked by FpgaConfig, so the tests can see whether the control
   keeps that order. */
static int32_t g_firmwareLoaded = 0;
static int32_t g_startResult = 1;
static int32_t g_fpgaCalls = 0;
static char g_fpgaPath[1100];
static uint8_t g_fpgaDescriptor[8];
static uint8_t g_sio[5];
static int32_t g_sioCalls = 0;
/* -1 means no call since the reset. The driver function takes a uint8_t, so a real index of 0 to
   255 cannot be mistaken for it. */
static int32_t g_attenuatorIndex = -1;
static int32_t g_preselectorBand = -1;

/* The stream: the tone's cycles per sample, its amplitude, how many blocks to send (-1: no
 * limit) and how long to pause between blocks. */
static double g_toneCyclesPerSample = 0.125;
/* 1048576, one eighth of the 24-bit full scale of 8388608. */
static int32_t g_amplitude = 1 << 20;
static atomic_int g_blocksLeft = -1;
static int32_t g_pauseUs = 200;
static atomic_int g_blocksSent = 0;

static pthread_t g_thread;
static atomic_int g_running = 0;
static int32_t g_blockSize = 0;
static PERSEUS_InputCallback g_callback = 0;
static void* g_context = 0;

/* Leaves g_running, the thread and the callback alone, so a stream that is still running goes on
   with the default tone until StopAsyncInput. */
EXPORT void PerseusTest_Reset(void)
{
    g_openResult = 1;
    g_firmwareResult = 0;
    g_firmwareLoaded = 0;
    g_startResult = 1;
    g_fpgaCalls = 0;
    g_fpgaPath[0] = '\0';
    memset(g_fpgaDescriptor, 0, sizeof g_fpgaDescriptor);
    memset(g_sio, 0, sizeof g_sio);
    g_sioCalls = 0;
    g_attenuatorIndex = -1;
    g_preselectorBand = -1;
    g_toneCyclesPerSample = 0.125;
    g_amplitude = 1 << 20;
    atomic_store(&g_blocksLeft, -1);
    g_pauseUs = 200;
    atomic_store(&g_blocksSent, 0);
}

/* Success differs between the values: firmware counts as loaded at 0, while a start value of 0
   makes StartAsyncInput refuse. */
EXPORT void PerseusTest_SetResults(int32_t open, int32_t firmware, int32_t start)
{
    g_openResult = open;
    g_firmwareResult = firmware;
    g_startResult = start;
}

EXPORT void PerseusTest_SetStream(double cyclesPerSample, int32_t amplitude, int32_t blocks, int32_t pauseUs)
{
    g_toneCyclesPerSample = cyclesPerSample;
    g_amplitude = amplitude;
    atomic_store(&g_blocksLeft, blocks);
    g_pauseUs = pauseUs;
}

EXPORT int32_t PerseusTest_BlocksSent(void)
{
    return atomic_load(&g_blocksSent);
}

EXPORT int32_t PerseusTest_FpgaCalls(void)
{
    return g_fpgaCalls;
}

EXPORT const char* PerseusTest_LastFpgaPath(void)
{
    return g_fpgaPath;
}

EXPORT const uint8_t* PerseusTest_LastSio(void)
{
    return g_sio;
}

EXPORT int32_t PerseusTest_SioCalls(void)
{
    return g_sioCalls;
}

EXPORT int32_t PerseusTest_Attenuator(void)
{
    return g_attenuatorIndex;
}

EXPORT int32_t PerseusTest_Preselector(void)
{
    return g_preselectorBand;
}

/* --- The driver's functions --- */

EXPORT int32_t GetDLLVersion(void)
{
    /* High word 4, low word 1: 0x00040001. */
    return (4 << 16) | 1;
}

EXPORT int32_t Open(void)
{
    return g_openResult;
}

EXPORT int32_t Close(void)
{
    return 0;
}

EXPORT int32_t EepromRead(uint8_t* buffer, int32_t address, int32_t length)
{
    static const uint8_t kEeprom[12] = {0x39, 0x30, 0x01, 0x00, 2, 1, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    /* Other reads return 0 and leave the buffer untouched, so the control must ask for exactly
       these 12 bytes. */
    if (address != 8 || length != 12) return 0;
    memcpy(buffer, kEeprom, sizeof kEeprom);
    return 1;
}

EXPORT int32_t FirmwareDownload(const char* fileName)
{
    (void)fileName;
    /* A failing download also clears the flag left by an earlier good one. */
    g_firmwareLoaded = g_firmwareResult == 0;
    return g_firmwareResult;
}

EXPORT int32_t FpgaConfig(const char* fileName, const uint8_t* descriptor8)
{
    /* Count and path are noted before the checks, so a refused call shows up in the getters too. */
    ++g_fpgaCalls;
    /* Copies at most 1099 characters; the last byte of the static array stays 0 and ends the text. */
    strncpy(g_fpgaPath, fileName, sizeof g_fpgaPath - 1);
    memcpy(g_fpgaDescriptor, descriptor8, 8);
    /* 3 without firmware, 1 for a file that cannot be read, 0 on success. */
    if (!g_firmwareLoaded) return 3;
    return access(fileName, R_OK) == 0 ? 0 : 1;
}

EXPORT int32_t GetDeviceName(char* text, int32_t size)
{
    strncpy(text, "Perseus test", (size_t)size);
    return 1;
}

EXPORT int32_t GetFriendlyDeviceName(char* text, int32_t size)
{
    return GetDeviceName(text, size);
}

EXPORT int32_t SetAttenuator(uint8_t index)
{
    g_attenuatorIndex = index;
    return 1;
}

EXPORT int32_t SetPreselector(uint8_t band)
{
    g_preselectorBand = band;
    return 1;
}

EXPORT int32_t Sio(const uint8_t* control, int32_t length)
{
    /* A wrong length is neither stored nor counted. */
    if (length != 5) return -1;
    memcpy(g_sio, control, 5);
    ++g_sioCalls;
    return 0;
}

EXPORT int32_t GetInputData(void* buffer, int32_t size)
{
    (void)buffer;
    (void)size;
    return 0;
}

static void Put24(uint8_t* p, int32_t v)
{
    /* Lowest byte first, negative values in two's complement: 0x100000 becomes 00 00 10, and -2
       becomes FE FF FF. */
    p[0] = (uint8_t)(v & 0xFF);
    p[1] = (uint8_t)((v >> 8) & 0xFF);
    p[2] = (uint8_t)((v >> 16) & 0xFF);
}

static void* StreamThread(void* arg)
{
    (void)arg;
    /* 261120 bytes, the largest size StartAsyncInput accepts. One static buffer is enough since a
       second stream is refused while one runs. */
    static uint8_t block[256 * 1020];
    int64_t sample = 0;
    while (atomic_load(&g_running)) {
        /* With the budget used up the thread idles rather than ends, so a later
           PerseusTest_SetStream can resume the stream. */
        if (atomic_load(&g_blocksLeft) == 0) {
            usleep(1000);
            continue;
        }
        /* Writes whole 6-byte pairs only. The sample number runs on across blocks, which keeps the
           phase continuous; at 0.125 cycles per sample the tone repeats after 8 pairs. */
        for (int32_t at = 0; at + 6 <= g_blockSize; at += 6, ++sample) {
            /* A complex tone: I the cosine, Q the sine. */
            const double phase = 6.283185307179586 * g_toneCyclesPerSample * (double)sample;
            Put24(block + at, (int32_t)(g_amplitude * cos(phase)));
            Put24(block + at + 3, (int32_t)(g_amplitude * sin(phase)));
        }
        /* A callback returning 0 ends the thread, and that block is not counted. g_running stays
           1, so StopAsyncInput is still needed to join the thread before a new start. */
        if (!g_callback(block, g_context)) break;
        atomic_fetch_add(&g_blocksSent, 1);
        /* Counts down positive budgets only; -1 stays as it is and means endless. */
        if (atomic_load(&g_blocksLeft) > 0) atomic_fetch_sub(&g_blocksLeft, 1);
        if (g_pauseUs > 0) usleep((useconds_t)g_pauseUs);
    }
    return 0;
}

EXPORT int32_t StartAsyncInput(int32_t blockSize, PERSEUS_InputCallback callback, void* context)
{
    if (!g_startResult || atomic_load(&g_running) || blockSize <= 0 || blockSize > 256 * 1020) return 0;
    g_blockSize = blockSize;
    g_callback = callback;
    g_context = context;
    /* Must be set before the thread exists, or StreamThread could read 0 and end at once. */
    atomic_store(&g_running, 1);
    if (pthread_create(&g_thread, 0, StreamThread, 0) != 0) {
        atomic_store(&g_running, 0);
        return 0;
    }
    return 1;
}

EXPORT int32_t StopAsyncInput(void)
{
    if (!atomic_load(&g_running)) return 0;
    /* Cleared before the join, which would otherwise wait for a loop that does not end. After the
       join no more callbacks come. */
    atomic_store(&g_running, 0);
    pthread_join(g_thread, 0);
    return 1;
}
