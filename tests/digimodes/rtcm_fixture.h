// The RTCM fixture message (type 1 with three satellites) as transmitted 30-bit words, its
// text, and the encoding of data words with their parity, shared by the decoder's tests and the
// round trip through two digimode channels.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "digimodes/rtcm_decoder.h"

// Type 1, station 273, Z-count 1234, sequence 5, health 0; satellites 5, 12 and 29; sent after
// a word that ends with D29 = D30 = 0.
inline const std::vector<uint32_t> kFixture = {0x1981446D, 0x365AB5C0, 0x01413499, 0x00ACB4D0,
                                        0x3D8F02AD, 0x3CC8BF8C, 0x0B3FF21E};

inline const std::string kFixtureText =
    "Msg1: RefID=273 L=5 Z=12:20.4 S=5 H=0 Corrections:"
    "\r  SatID=05 UDRE:<1m PRC=+24.68m RRC=-0.006m/s IOD=77 "
    "\r  SatID=12 UDRE:<4m PRC=-50.00m RRC=+0.020m/s IOD=12 "
    "\r  SatID=29 UDRE:<8m PRC=+96.00m RRC=-0.032m/s IOD=200 ";

// Transmitted words for 24-bit data words: the six parity bits that pass after the previous
// word, and the data complemented when the previous word ended with D30 = 1.
inline std::vector<uint32_t> EncodeWords(const std::vector<uint32_t>& data, uint32_t previousBits = 0)
{
    std::vector<uint32_t> out;
    for (uint32_t d : data) {
        uint32_t sent = (d & 0xFFFFFF) ^ ((previousBits & 1u) != 0 ? 0xFFFFFFu : 0u);
        uint32_t word = 0;
        for (uint32_t p = 0; p < 64; ++p) {
            if (RTCM_CheckParity(previousBits, (sent << 6) | p, nullptr)) {
                word = (sent << 6) | p;
                break;
            }
        }
        out.push_back(word);
        previousBits = word & 3u;
    }
    return out;
}

// Words without a preamble whose parity passes and whose last word ends with D29 = D30 = 0,
// to lead into a message (sync needs two passing words first).
inline std::vector<uint32_t> Filler(int count, uint32_t seed)
{
    std::mt19937 random(seed);
    for (;;) {
        std::vector<uint32_t> data;
        for (int i = 0; i < count; ++i) data.push_back((random() & 0xFFFFFF) & ~0xFF0000u);
        std::vector<uint32_t> words = EncodeWords(data);
        if ((words.back() & 3u) == 0) return words;
    }
}
