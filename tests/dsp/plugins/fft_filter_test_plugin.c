/* A filter plug-in for the tests, built against the public header as a plug-in author would.
 * It logs every call with what it saw, keeps a copy of the block as the spectrum call saw it,
 * and lets the tests read both through two extra exports. Built in variants:
 *   FFP_TEST_INIT_RESULT  what FFP_Init returns (default 0)
 *   FFP_TEST_NO_EXIT      leaves FFP_Exit out */
#include <stdio.h>
#include <string.h>

#include "dsp/fft_filter_plugin_api.h"

#ifndef FFP_TEST_INIT_RESULT
#define FFP_TEST_INIT_RESULT 0
#endif

#define EXPORT __attribute__((visibility("default")))

static char g_log[16384];
static T_FFP_Block g_seen;
static volatile double g_sink;

static void Log(const char* format, int a, int b)
{
    size_t used = strlen(g_log);
    if (used + 64 < sizeof g_log) snprintf(g_log + used, sizeof g_log - used, format, a, b);
}

static double Energy(const float* re, const float* im, int n)
{
    double e = 0.0;
    for (int i = 0; i < n; ++i) e += re[i] * re[i] + (im != NULL ? im[i] * im[i] : 0.0);
    return e;
}

EXPORT const char* FFPTest_Log(void) { return g_log; }
EXPORT void FFPTest_ClearLog(void) { g_log[0] = '\0'; }
EXPORT const T_FFP_Block* FFPTest_Seen(void) { return &g_seen; }

EXPORT int FFP_Init(T_FFP_Block* b)
{
    Log("init(%d,%d) ", (int)(b->Flags & FFP_FLAG_SET_DEFAULTS), b->Size);
    strcpy(b->InfoText, "test plug-in 1.0");
    strcpy(b->Params[0].Name, "gain");
    b->Params[0].Minimum = 0.0;
    b->Params[0].Maximum = 10.0;
    if ((b->Flags & FFP_FLAG_SET_DEFAULTS) != 0) b->Params[0].Value = 2.5;
    /* A panel the plug-in forgets to destroy, when asked to. */
    if (b->Params[1].Value == 99.0) b->ControlPanel = 12345;
    return FFP_TEST_INIT_RESULT;
}

#ifndef FFP_TEST_NO_EXIT
EXPORT void FFP_Exit(T_FFP_Block* b)
{
    (void)b;
    Log("exit ", 0, 0);
}
#endif

EXPORT void FFP_ProcessTimeDomain(T_FFP_Block* b, float* re, float* im, int count)
{
    (void)b;
    g_sink = Energy(re, im, count);
    Log("td(%d,%d) ", count, im != NULL);
}

EXPORT void FFP_ProcessTimeDomain2(T_FFP_Block* b, int position, float* re, float* im, int count)
{
    (void)b;
    g_sink = Energy(re, im, count);
    Log("td2(%d,%d) ", position, count);
}

EXPORT void FFP_ProcessSpectrum(T_FFP_Block* b, float* re, float* im, int bins)
{
    memcpy(&g_seen, b, sizeof g_seen);
    Log("spectrum(%d,%d) ", bins, Energy(re, im, bins) > 1e-6 ? 1 : 0);
}

EXPORT int FFP_ProcessDisplaySpectrum(T_FFP_Block* b, float* values, int count, int phaseMode, int channel,
                                      double binWidth, double bin0)
{
    (void)b;
    (void)phaseMode;
    (void)binWidth;
    (void)bin0;
    if (count > 0) values[0] = 42.0f;
    return 100 + channel;
}

EXPORT void FFP_OnTimer(T_FFP_Block* b)
{
    (void)b;
    Log("timer ", 0, 0);
}

/* Besides the echo: "post <text>" posts a message, "post-full" a 256-character message without
 * its terminating zero, "reply-full" such a reply, "clear-pane" asks for a clear message pane. */
EXPORT int FFP_ExecCmd(T_FFP_Block* b, const char* command, char* reply)
{
    if (strncmp(command, "post ", 5) == 0) {
        snprintf(b->MessageText, sizeof b->MessageText, "%s", command + 5);
        ++b->MessageCounter;
        return 0;
    }
    if (strcmp(command, "post-full") == 0) {
        memset(b->MessageText, 'M', sizeof b->MessageText);
        ++b->MessageCounter;
        return 0;
    }
    if (strcmp(command, "reply-full") == 0) {
        memset(reply, 'R', 256);
        return 0;
    }
    if (strcmp(command, "clear-pane") == 0) {
        b->PaneRequest = 1;
        return 0;
    }
    snprintf(reply, 256, "ok:%s", command);
    return (int)strlen(command);
}
