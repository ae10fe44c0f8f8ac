// Stand-in for the audio engine until it exists: the sample rates at the nodes of the
// processing chain, the radio frequency in effect and the engine's copy of the VFO frequency.
#pragma once

#include "config/user_config.h"

// Sample rate at a node of the processing chain (samples per second); no chain runs yet.
inline double SOUND_UpdateSampleRates(int /*node*/)
{
    return 0.0;
}

// The engine's copy of the radio's VFO (receiver NCO) frequency, Hz. The main window hands
// [SDR] NcoFreqHz to it after loading settings; the receiver control tunes from it.
inline double SOUND_VfoFrequency = 0.0;

// The nominal rate at every node until the chain exists: 0 = no input. Tests set it.
inline double SOUND_StandInNodeSampleRate = 0.0;

// Nominal sample rate at a node of the processing chain.
inline double SOUND_GetNodeSampleRate(int /*node*/)
{
    return SOUND_StandInNodeSampleRate;
}

// The radio (VFO) frequency in effect: without a receiver that reports its own, the
// configured one.
inline double SOUND_GetRadioFrequency()
{
    return UConfig.NcoFreqHz;
}
