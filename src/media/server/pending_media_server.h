// Stand-ins for the servers and exports that are not built yet: the web receiver, the
// audio-via-TCP server, the stream output and the stream server, and the export. Without them
// no client is ever connected and nothing is served; the engine hands its output to them
// through its hooks (engine/engine_hooks.h).
#pragma once

#include <cstdint>

struct T_ChunkInfo;

// The web receiver: no server yet, so no client is ever connected.
inline int32_t OWRX_ConnectedClients = 0;
inline void OWRX_EnterAudio(const float* /*samples*/, const T_ChunkInfo* /*chunkInfo*/) {}
// The web receiver's service of its clients.
inline void OWRX_Service() {}

// What the HTTP server's application asks of the web receiver. Without it a request is never
// its business, its templates and version are served as plain files from the page folder, a
// WebSocket gets no greeting (so no client flag) and its messages go nowhere.
struct T_HTTP_CONNECTION;
inline int OWRX_OnHttpRequest(T_HTTP_CONNECTION* /*connection*/)
{
    return 21;
}
inline int OWRX_ServeTemplate(T_HTTP_CONNECTION* /*connection*/)
{
    return 0;
}
inline int OWRX_ServeVersion(T_HTTP_CONNECTION* /*connection*/)
{
    return 0;
}
inline int OWRX_OnWebSocketOpened(T_HTTP_CONNECTION* /*connection*/)
{
    return 14;
}
inline void OWRX_OnClientMessage(T_HTTP_CONNECTION* /*connection*/, uint8_t /*firstByte*/,
                                 int /*length*/, const uint8_t* /*payload*/)
{
}
inline int OWRX_OnIdleTimeout(T_HTTP_CONNECTION* /*connection*/)
{
    return 15;
}
inline void OWRX_SendToClient(T_HTTP_CONNECTION* /*connection*/) {}
inline void OWRX_OnConnectionClosed(T_HTTP_CONNECTION* /*connection*/) {}

// The web receiver's keyword table for its page templates (the user's entries; no built-in
// keywords without the web receiver), its client records (none) and its configuration file.
struct T_OWRX_KEYWORD {
    char sz40Keyword[41];
    char sz255Replacement[256];
};
constexpr int OWRX_MAX_USER_KEYWORDS = 100;
inline T_OWRX_KEYWORD OWRX_UserKeywords[OWRX_MAX_USER_KEYWORDS] = {};
inline int OWRX_NumUserKeywords = 0;
inline int OWRX_NumBuiltInKeywords()
{
    return 0;
}
inline const char* OWRX_BuiltInKeyword(int /*index*/, const char** replacement)
{
    *replacement = "";
    return "";
}
// The client record n (0..99): false when there is none.
inline bool OWRX_GetClientRecord(int /*n*/, uint32_t* /*address*/, int* /*state*/, double* /*firstVisit*/,
                                 double* /*lastVisit*/, const char** /*userName*/)
{
    return false;
}
inline int OWRX_SaveConfig(const char* /*path*/)
{
    return 0;
}

// The audio-via-TCP ring; no server takes it yet.
inline void AudioViaTCP_EnterSamples(double /*rate*/, double /*time*/, int /*channels*/, int /*n*/,
                                     const float* /*left*/, const float* /*right*/)
{
}


// The export of spectra: its start and its step for each new spectrum.
inline void EXPORT_Init() {}
inline void EXPORT_OnNewSpectrum() {}
