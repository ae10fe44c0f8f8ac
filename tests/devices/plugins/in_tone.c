/* A test Winamp-style input plug-in serving ".TON" and ".MP3" files: Play starts a thread that
 * opens the output at 48000 S/s, 2 channels, 16 bits and writes the file's bytes (raw PCM) to
 * it, retrying while the output has no room. Variants: IN_TONE_NO_OUTPUT_PLUG (UsesOutputPlug
 * 0), IN_TONE_BAD_VERSION (version 0x99), IN_TONE_NO_OPEN (never opens the output),
 * IN_TONE_LONG_EXTENSIONS (an extension list of 308 characters), IN_TONE_POLLS_CANWRITE (asks the
 * output's CanWrite before each block and sleeps 20 ms while it is short, as the published
 * example plug-ins do). */
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "devices/winamp_api.h"

#define EXPORT __attribute__((visibility("default")))

#ifdef IN_TONE_LONG_EXTENSIONS
static char g_extensions[400];
#else
static char g_extensions[] = "TON;MP3\0Tone and MP3\0";
#endif

static In_Module g_module;
static pthread_t g_thread;
static int g_playing;
static int g_stop;
static char g_file[512];
static int g_initCalls;
static int g_quitCalls;

static void* PlayThread(void* unused)
{
    (void)unused;
#ifndef IN_TONE_NO_OPEN
    g_module.outMod->Open(48000, 2, 16, 500, 100);
#endif
    FILE* f = fopen(g_file, "rb");
    if (f == 0) return 0;
    char block[4096];
    size_t n;
    while (!__atomic_load_n(&g_stop, __ATOMIC_SEQ_CST) && (n = fread(block, 1, sizeof block, f)) > 0) {
#ifdef IN_TONE_POLLS_CANWRITE
        while (g_module.outMod->CanWrite() < (int)n && !__atomic_load_n(&g_stop, __ATOMIC_SEQ_CST)) {
            struct timespec sleep20 = {0, 20000000L};
            nanosleep(&sleep20, 0);
        }
#endif
        while (g_module.outMod->Write(block, (int)n) == 1) {
            if (__atomic_load_n(&g_stop, __ATOMIC_SEQ_CST)) break;
            struct timespec pause = {0, 100000L};
            nanosleep(&pause, 0);
        }
    }
    fclose(f);
    return 0;
}

static void Init(void) { __atomic_add_fetch(&g_initCalls, 1, __ATOMIC_SEQ_CST); }
static void Quit(void) { __atomic_add_fetch(&g_quitCalls, 1, __ATOMIC_SEQ_CST); }

static void Stop(void)
{
    if (!g_playing) return;
    __atomic_store_n(&g_stop, 1, __ATOMIC_SEQ_CST);
    pthread_join(g_thread, 0);
    g_playing = 0;
}

static int Play(const char* file)
{
    Stop();
    snprintf(g_file, sizeof g_file, "%s", file);
    __atomic_store_n(&g_stop, 0, __ATOMIC_SEQ_CST);
    if (pthread_create(&g_thread, 0, PlayThread, 0) != 0) return -1;
    g_playing = 1;
    return 0;
}

static int IsOurFile(const char* file)
{
    (void)file;
    return 0;
}

static int GetLength(void) { return 1000; }

EXPORT In_Module* winampGetInModule2(void)
{
#ifdef IN_TONE_LONG_EXTENSIONS
    /* Fourteen pairs of 22 characters each ("E00;X00", "Description00"): more than the
     * host's field of 256 holds. */
    memset(g_extensions, 0, sizeof g_extensions);
    for (int i = 0; i < 14; ++i) {
        char* at = g_extensions + i * 22;
        char text[40];
        snprintf(text, sizeof text, "E%02d;X%02d", i % 100, i % 100);
        memcpy(at, text, 7);
        snprintf(text, sizeof text, "Description%02d", i % 100);
        memcpy(at + 8, text, 13);
    }
#endif
    g_module.version = 0x100;
#ifdef IN_TONE_BAD_VERSION
    g_module.version = 0x99;
#endif
    g_module.description = "Tone test plug-in";
    g_module.FileExtensions = g_extensions;
    g_module.UsesOutputPlug = 1;
#ifdef IN_TONE_NO_OUTPUT_PLUG
    g_module.UsesOutputPlug = 0;
#endif
    g_module.Init = Init;
    g_module.Quit = Quit;
    g_module.IsOurFile = IsOurFile;
    g_module.Play = Play;
    g_module.Stop = Stop;
    g_module.GetLength = GetLength;
    return &g_module;
}

EXPORT int in_tone_Calls(int* init, int* quit)
{
    *init = __atomic_load_n(&g_initCalls, __ATOMIC_SEQ_CST);
    *quit = __atomic_load_n(&g_quitCalls, __ATOMIC_SEQ_CST);
    return 0;
}
