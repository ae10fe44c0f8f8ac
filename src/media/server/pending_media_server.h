// Stand-ins for the servers that are not built yet: the audio-via-TCP server. The web receiver
// is media/server/web_receiver.h; the engine hands its output to these through its hooks
// (engine/engine_hooks.h).
#pragma once

#include <cstdint>

// The audio-via-TCP ring; no server takes it yet.
inline void AudioViaTCP_EnterSamples(double /*rate*/, double /*time*/, int /*channels*/, int /*n*/,
                                     const float* /*left*/, const float* /*right*/)
{
}
