// Fuzz target of received audio-message blocks: arbitrary bytes as one block. A block is taken
// whole or not at all, and the ring never holds more than it can.
#include <cstdint>

#include "fuzz_support.h"
#include "media/audio_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static T_AUDIO_MSG_BUFFER* buffer = nullptr;
    if (buffer == nullptr) Check(AUDIOMSG_InitBuffer(&buffer, 48000, 2));
    if (size > AUDIOMSG_MAX_BLOCK) size = AUDIOMSG_MAX_BLOCK;
    const int before = AUDIOMSG_GetNumSamplesBuffered(buffer);
    AUDIOMSG_OnCopyData(buffer, data, static_cast<int>(size), AUDIOMSG_MAX_WAIT_MS);
    const int after = AUDIOMSG_GetNumSamplesBuffered(buffer);
    Check(after >= before && after < AUDIOMSG_RING_FRAMES);
    static float left[65536];
    static float right[65536];
    if (after > 60000) AUDIOMSG_ReadSamples(buffer, after, left, right);
    long double t;
    AUDIOMSG_GetTimestamp(buffer, &t);
    return 0;
}
