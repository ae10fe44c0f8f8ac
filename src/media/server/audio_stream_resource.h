// The live audio stream of the HTTP server ("_audiostream.ogg"): each listener gets an
// endless RAM file refilled from the stream server's feeder, and the stream server's log
// records who connected and left.
#pragma once

#include <cstdint>

#include "media/server/http_connection.h"

constexpr int STREAMSRV_LOG_LINES = 500;

struct STREAMSRV_LOG_LINE {
    char Text[1024];
    int32_t Reserved;  // always 0
};

extern STREAMSRV_LOG_LINE STREAMSRV_LogRing[STREAMSRV_LOG_LINES];
extern uint16_t STREAMSRV_LogWriteIndex;
extern int32_t STREAMSRV_LogLineCount;

// Adds "YYYY-MM-DD hh:mm:ss.s " (UTC) and the text to the stream server's log.
void STREAMSRV_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void STREAMSRV_ClearLog();

// The request handler's step for "_audiostream.ogg": event 2 opens the stream (1, or 14
// without memory), event 6 logs the listener's departure.
int HTTPAPP_OpenAudioStream(T_HTTP_CONNECTION* connection, int event);
bool HTTPAPP_RefillAudioStream(T_HTTP_CONNECTION* connection);

// Listeners of the audio stream: with n < 0 their count; else whether the n-th connection is
// one (and which). True when the count is above 0.
bool HTTPAPP_GetStreamClientInfo(int n, int* count, T_HTTP_CONNECTION** connection);
// Ogg pages the feeder still holds for this listener.
int HTTPAPP_GetPagesWaiting(const T_HTTP_CONNECTION* connection);
