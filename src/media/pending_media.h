// Stand-ins for parts of the audio-file subsystem that are not built yet: the web-stream window's
// log and requests, the web stream window and the file analysis dialog, and the audio-over-IP
// module. The servers are media/server/pending_media_server.h.
#pragma once

#include <cstdint>

// The web-stream window's connection log and its requests (1 connect, 2 disconnect).
inline void WEBSTREAM_Log(int /*flags*/, const char* /*text*/) {}
inline int32_t WEBSTREAM_ConnectRequest = 0;

// The "Audio file analysis" dialog: edits the record and returns 1 on OK. Without the window
// the values stand as they are.
struct T_AudioFileParams;
inline int AFILEPROP_RunDialog(const char* /*caption*/, T_AudioFileParams* /*record*/)
{
    return 1;
}

// The web stream window that the file menu opens; it does not exist yet.
inline int32_t StreamWindowShowRequests = 0;
inline void WEBSTREAM_ShowForm()
{
    ++StreamWindowShowRequests;
}

// --- What the main window starts, serves and ends of audio messages, streams and servers ---

// The audio-over-IP module's service of its clients. Not built yet.
inline void AUDIOVIAIP_Service() {}

// The web-stream window's connection log and status. No window yet.
inline bool WEBSTREAM_IsLogPaused()
{
    return false;
}
inline void WEBSTREAM_UpdateStatus() {}


// Starts the network module; negative on a self-test error. Nothing to start yet.
inline int INET_Init()
{
    return 0;
}
