// Stand-ins for the servers and exports that are not built yet: the web receiver, the
// audio-via-TCP server, the stream output and the stream server, the built-in HTTP server and
// the export. Without them no client is ever connected and nothing is served; the engine hands
// its output to them through its hooks (engine/engine_hooks.h).
#pragma once

#include <cstdint>

struct T_ChunkInfo;

// The web receiver: no server yet, so no client is ever connected.
inline int32_t OWRX_ConnectedClients = 0;
inline void OWRX_EnterAudio(const float* /*samples*/, const T_ChunkInfo* /*chunkInfo*/) {}
// The web receiver's service of its clients.
inline void OWRX_Service() {}

// The audio-via-TCP ring; no server takes it yet. Whether its listening socket exists, and its
// stop.
inline void AudioViaTCP_EnterSamples(double /*rate*/, double /*time*/, int /*channels*/, int /*n*/,
                                     const float* /*left*/, const float* /*right*/)
{
}
inline bool AudioViaTCP_IsServerRunning()
{
    return false;
}
inline void AudioViaTCP_StopServer() {}

// The stream output: its log and its stop. The stream server: its log and its stop.
inline void STREAMOUT_Log(const char* /*text*/) {}
inline void STREAMOUT_Stop() {}
inline void STREAMSRV_ClearLog() {}
inline void STREAMSRV_Stop() {}

// The built-in HTTP server: its start (false when it could not start), timer and stop, and the
// automatic block list.
inline bool HTTPSRV_Start(int /*port*/, const char* /*webPageDir*/)
{
    return false;
}
inline void HTTPSRV_OnTimer(double /*unixTime*/) {}
inline void HTTPSRV_Stop() {}
inline void HTTPAPP_SaveAutoBlacklist() {}

// The export of spectra: its start and its step for each new spectrum.
inline void EXPORT_Init() {}
inline void EXPORT_OnNewSpectrum() {}
