// Stand-in for the audio engine until it exists.
#pragma once

// Sample rate at a node of the processing chain (samples per second); no chain runs yet.
inline double SOUND_UpdateSampleRates(int /*node*/)
{
    return 0.0;
}
