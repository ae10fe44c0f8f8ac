// Stand-ins for parts of the audio-file subsystem that are not built yet: the file analysis
// dialog and the audio-over-IP module. The servers are media/server/pending_media_server.h.
#pragma once

#include <cstdint>

// The "Audio file analysis" dialog: edits the record and returns 1 on OK. Without the window
// the values stand as they are.
struct T_AudioFileParams;
inline int AFILEPROP_RunDialog(const char* /*caption*/, T_AudioFileParams* /*record*/)
{
    return 1;
}

// --- What the main window starts, serves and ends of audio messages, streams and servers ---

// The audio-over-IP module's service of its clients. Not built yet.
inline void AUDIOVIAIP_Service() {}

// Starts the network module; negative on a self-test error. Nothing to start yet.
inline int INET_Init()
{
    return 0;
}
