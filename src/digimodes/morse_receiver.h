// The receiver of on-off keyed Morse (CW) on a digimode channel: the tone at the receive
// frequency is mixed to zero and smoothed into its envelope, the envelope is keyed against a
// threshold half-way between the tone's level and the noise level, and the lengths of the key-
// down and key-up times, measured in dots of the channel's symbol rate, give dots, dashes and
// the gaps between characters and words. Characters go to the channel's receive ring.
#pragma once

#include <cstdint>

#include "digimodes/modem_channel_link.h"

struct T_ChunkInfo;

class CMorseReceiver {
public:
    CMorseReceiver() = default;
    virtual ~CMorseReceiver() = default;
    CMorseReceiver(const CMorseReceiver&) = delete;
    CMorseReceiver& operator=(const CMorseReceiver&) = delete;

    // symbolRate: dots per second (a dot and the gap after it are two symbols).
    void Init(const T_DigM_ModemLink& link, double sampleRate, double centreHz, double symbolRate);
    void SetFrequency(double centreHz);
    // Decodes the chunk's samples (one value per sample point; other chunks are ignored).
    void ProcessSamples(const float* samples, const T_ChunkInfo* chunkInfo);

    // The character of a Morse pattern: marks from the first, each 1 (dot) or 2 (dash);
    // 0 when the pattern is no character of the table.
    static int CharacterOf(const uint8_t* marks, int count);

private:
    void KeyDown();
    void KeyUp();
    void EndCharacter();

    T_DigM_ModemLink link_{};
    double sampleRate_ = 11025.0;
    double phaseStep_ = 0.0;     // radians per sample of the receive frequency
    double phase_ = 0.0;
    double smoothing_ = 0.0;     // of each of the two low-pass stages, per sample
    double i1_ = 0.0, q1_ = 0.0, i2_ = 0.0, q2_ = 0.0;
    double peak_ = 0.0;          // level of the tone, fast up and slowly down
    double floor_ = 0.0;         // level of the noise, down within a dot and slowly up
    double peakDecay_ = 0.0, floorRise_ = 0.0, floorFall_ = 0.0;
    int64_t settling_ = 0;       // samples of the first dot, which set floor and peak
    double settleSum_ = 0.0;
    double dotSamples_ = 0.0;    // one dot in samples
    bool down_ = false;
    int64_t runSamples_ = 0;     // since the last change of the key
    uint8_t marks_[8] = {};
    int markCount_ = 0;
    bool overlong_ = false;      // more marks than any character has
    bool wordSpaceSent_ = true;  // nothing received yet: no space before the first word
};
