// Stand-in for the audio engine until it exists: the sample rates of the processing chain and
// the engine's copy of the VFO frequency.
#pragma once

// Sample rate at a node of the processing chain (samples per second); no chain runs yet.
inline double SOUND_UpdateSampleRates(int /*node*/)
{
    return 0.0;
}

// The engine's copy of the radio's VFO (receiver NCO) frequency, Hz. The main window hands
// [SDR] NcoFreqHz to it after loading settings; the receiver control tunes from it.
inline double SOUND_VfoFrequency = 0.0;
