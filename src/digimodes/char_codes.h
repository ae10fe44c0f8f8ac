// The character codes of the digital modes: PSK31 Varicode (extended to 256 characters),
// Morse, Baudot (ITA2) and the serial ASCII formats with their framing, the encoder that turns
// a character into the modulators' bit pattern, and the decoders that turn received bits into
// characters for the receive ring.
#pragma once

#include <cstdint>

// Varicode words, left-aligned (first bit in bit 15), for the characters 0..255.
extern const uint16_t DIGIMODE_VaricodeTable[256];
// Received word without its last bit (right-aligned) -> character; 0 where none.
extern uint8_t DIGIMODE_VaricodeDecodeTable[2048];
void DIGIMODE_BuildVaricodeDecodeTable(uint8_t table[2048]);

// The Morse word of a character (2-bit symbols from the top: 1 dot, 2 dash, 3 end), 0 if none.
uint16_t DIGIMODE_MorseWord(int character);

uint16_t DIGIMODE_ReverseBits16(uint16_t value);

// Encodes a character (-3 idle) of the code set into a pattern whose first symbol is in the
// most significant bit; the channel's serial settings give the framing.
uint16_t DIGIMODE_EncodeChar(int channel, int codeset, int character, int* numSymbols,
                             int* bitsPerSymbol, int* shiftState);

// One received bit (value > 0 means 1), decoded by the channel's code set; value1 is the bit's
// time, which the RTCM decoder keeps with its messages (value2 is kept for the plug-ins' call).
void DIGIMODE_PutRxBit(int channel, float bitValue, double value1, double value2);
bool DIGIMODE_DecodeSerialBit(int channel, float bitValue, int* destination);
