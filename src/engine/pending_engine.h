// Stand-in for the audio engine until it exists: the sample rates at the nodes of the
// processing chain, the radio frequency in effect, the engine's copy of the VFO frequency, the
// rounding of measured rates to standard ones, the output's fallback rate and the calibrated
// rate at a node.
#pragma once

#include <atomic>
#include <cstdint>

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

// Calibrated sample rate at a node of the processing chain: without a chain, the stand-in
// rate.
inline double SOUND_GetCalibratedNodeSampleRate(int /*node*/)
{
    return SOUND_StandInNodeSampleRate;
}

// The radio (VFO) frequency in effect: without a receiver that reports its own, the
// configured one.
inline double SOUND_GetRadioFrequency()
{
    return UConfig.NcoFreqHz;
}

// The standard rate within 1 S/s of the rate, else the rate unchanged. The standard rates are
// the common sound-card rates and those of receivers clocked at 66.666667 MHz, each divided
// by 2^i x 3^j (i, j 0..7); the first match in that order wins.
inline double SOUND_RoundToStandardSampleRate(double rate)
{
    static constexpr double kBaseRates[17] = {
        5512.5, 8000, 11025, 22050, 44100, 48000, 96000, 192000, 8138.0208740234375,
        16276.041748046875, 37792.89512471655, 111111.11166666666, 196078.43235294116,
        125000, 250000, 500000, 1000000};
    for (double base : kBaseRates) {
        double byTwo = base;
        for (int i = 0; i < 8; ++i, byTwo /= 2.0) {
            double candidate = byTwo;
            for (int j = 0; j < 8; ++j, candidate /= 3.0) {
                const double difference = rate - candidate;
                if (difference > -1.0 && difference < 1.0) return candidate;
            }
        }
    }
    return rate;
}

// The output rate the sound thread had to fall back to because the output device refused the
// nominal one; 0 when none. Written by the sound thread, read by the configuration.
inline std::atomic<int32_t> SoundOutputFallbackRate{0};
