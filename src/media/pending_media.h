// Stand-ins for parts of the audio-file subsystem that are not built yet: the audio-over-IP
// module. The servers are media/server/pending_media_server.h.
#pragma once

#include <cstdint>

// --- What the main window starts, serves and ends of audio messages, streams and servers ---

// The audio-over-IP module's service of its clients. Not built yet.
inline void AUDIOVIAIP_Service() {}

// Starts the network module; negative on a self-test error. Nothing to start yet.
inline int INET_Init()
{
    return 0;
}
