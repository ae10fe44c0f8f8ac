/* A mode plug-in for the digimode tests, written against the byte layout of the records it is
 * handed rather than the program's headers: DIGM_SetMode checks the layout, DIGM_DecodeAudio
 * writes "ok" into the receive ring, DIGM_GenerateAudio turns transmit characters into sample
 * values. Built in variants: complete, DIGM_SetMode only, and without DIGM_SetMode. */
#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static unsigned char* g_params __attribute__((unused));
static unsigned char* g_modem;
static unsigned char* g_rx;
static unsigned char* g_tx;

__attribute__((unused)) static int32_t I32(const unsigned char* base, int offset)
{
    int32_t v;
    memcpy(&v, base + offset, sizeof v);
    return v;
}

__attribute__((unused)) static void SetI32(unsigned char* base, int offset, int32_t v)
{
    memcpy(base + offset, &v, sizeof v);
}

__attribute__((unused)) static double F64(const unsigned char* base, int offset)
{
    double v;
    memcpy(&v, base + offset, sizeof v);
    return v;
}

#ifndef DIGM_TEST_NO_SETMODE
/* Returns 1 when every checked field is where the layout puts it. */
EXPORT int DIGM_SetMode(int channel, int request, void* params, void* modem, void* rx, void* tx)
{
    g_params = params;
    g_modem = modem;
    g_rx = rx;
    g_tx = tx;
    if (request != 0) return -1;
    int ok = I32(g_params, 0) == 304 && I32(g_params, 4) == 0 && I32(g_params, 208) == channel &&
             I32(g_params, 8) == 1 && I32(g_params, 12) == 5 && I32(g_params, 16) == 8 &&
             F64(g_params, 72) == 31.25 && F64(g_params, 96) == 75.0 && I32(g_params, 104) == 25 &&
             I32(g_params, 108) == 1 && F64(g_params, 120) == 100.0 && I32(g_params, 144) == 1 &&
             I32(g_modem, 0) == 131848 && F64(g_modem, 40) == F64(g_params, 48) &&
             I32(g_rx, 0) == 16396 && I32(g_tx, 0) == 16396 && I32(g_rx, 4) == I32(g_rx, 8) &&
             I32(g_tx, 4) == I32(g_tx, 8);
    return ok;
}
#endif

#ifndef DIGM_TEST_SETMODE_ONLY
EXPORT const char* DIGM_GetParamString(int index)
{
    return index == 0 ? "test plug-in" : "";
}

static void PutRx(int value)
{
    int32_t head = I32(g_rx, 4);
    SetI32(g_rx, 12 + 4 * head, value);
    SetI32(g_rx, 4, (head + 1) & 4095);
}

EXPORT void DIGM_DecodeAudio(float* first, float* second, int count, double time)
{
    (void)first;
    (void)second;
    (void)time;
    if (g_rx == 0 || count <= 0) return;
    PutRx('o');
    PutRx('k');
}

EXPORT void DIGM_GenerateAudio(float* left, float* right, int count, double time)
{
    (void)right;
    (void)time;
    for (int i = 0; i < count; ++i) {
        left[i] = 0.0f;
        int32_t tail = I32(g_tx, 8);
        if (tail == I32(g_tx, 4)) continue;
        left[i] = (float)I32(g_tx, 12 + 4 * tail) / 256.0f;
        SetI32(g_tx, 8, (tail + 1) & 4095);
    }
    SetI32(g_modem, 96, 3);
}
#endif
