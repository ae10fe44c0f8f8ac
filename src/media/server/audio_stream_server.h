// The audio stream server: the feeder that keeps the recorder's signal as Ogg/Vorbis pages for
// the listeners of "_audiostream.ogg", and the TCP listening socket opened beside it, whose
// clients get the same pages without HTTP, or the processed output in the server's
// uncompressed format from the audio-via-TCP ring.
#pragma once

#include <cstdint>
#include <string>

#include "media/server/audio_stream_output.h"
#include "media/server/audio_via_tcp_ring.h"

// Opens the feeder and the listener; 1 when both are open.
int STREAMSRV_Start();
// Closes the feeder and the listener.
void STREAMSRV_Stop();
// The window's start: sets the server's option; a failed start marks the feeder lost and shows
// the reconnect countdown (the server is not started again by itself).
int STREAMSRV_StartOrMarkLost();
// The start-up step: starts the server when the settings say so at program start.
void STREAMSRV_StartIfConfigured();
// The feeder's message callback (user pointer, kind, text, value).
void STREAMSRV_OnStreamMessage(void* user, int kind, const char* text, long value);

// The feeder's pages for one listener, whose position is a page number.
int STREAMSRV_FeederGetStreamHeaders(uint32_t* streamPosition, uint8_t* area, uint32_t room);
int STREAMSRV_FeederReadBufferedPages(uint32_t* streamPosition, uint8_t* area, uint32_t room);
int STREAMSRV_FeederGetNumPagesWaiting(uint32_t streamPosition);
double STREAMSRV_FeederSampleRate();

// Opens the TCP listening socket on the port; 1 on success, 0 on failure (reported through the
// callback, kind 1).
int AudioViaTCP_StartListener(int port, void (*callback)(void* user, int kind, const char* text, long value));
bool AudioViaTCP_IsServerRunning();
// Closes the listening socket and every client.
void AudioViaTCP_StopServer();
// One main-timer tick: accepts new clients on the raw TCP port (10 at most) and sends each what
// the port serves: the processed output from the audio-via-TCP ring when the server's format
// is an uncompressed one and the output fills that ring, else the feeder's Ogg/Vorbis stream
// (its header pages, then its pages as they come).
void AudioViaTCP_Serve();
int AudioViaTCP_GetClientCount();
// The server window while it is visible (its pointer), else null; the feeder's and the
// listener's messages reach its event log only then.
extern void* STREAMSRV_VisibleWindow;
// The window's event log: 64 lines, dropped while it is full.
extern T_StreamOutLog StreamSrvEventLog;

// The window's status line; *highlight is set when it is shown in light red.
std::string STREAMSRV_StatusText(bool* highlight);
// The statistics page: the head line with the time (Unix seconds) and the listeners, then two
// lines for each listener.
std::string STREAMSRV_StatisticsText(double now);
// The stream's listeners: over HTTP and on the raw TCP port.
int STREAMSRV_GetListenerCount();
