// The character codes of the digital modes: PSK31 Varicode (extended to 256 characters),
// Morse, Baudot (ITA2) and the serial ASCII formats with their framing, the encoder that turns
// a character into the modulators' bit pattern, and the decoders that turn received bits into
// characters for the receive ring.
#pragma once

#include <cstdint>

#include "config/digimode_settings.h"

struct T_DigM_ModemLink;

// Varicode words, left-aligned (first bit in bit 15), for the characters 0..255.
extern const uint16_t DIGIMODE_VaricodeTable[256];
// Received word without its last bit (right-aligned) -> character; 0 where none.
extern uint8_t DIGIMODE_VaricodeDecodeTable[2048];
void DIGIMODE_BuildVaricodeDecodeTable(uint8_t table[2048]);

constexpr int MODEM_BAUDOT_LTRS = 31;
constexpr int MODEM_BAUDOT_FIGS = 27;
constexpr int MODEM_SHIFT_LETTERS = 0;
constexpr int MODEM_SHIFT_FIGURES = 1;

// The character of a 5-bit Baudot code in a shift (0 letters, 1 figures); '~' for a code
// outside 0..31. The shift codes give their table markers (tab for LTRS, line feed for FIGS).
int MODEM_BaudotChar(int code, int shift);

// The shift a character needs: MODEM_SHIFT_LETTERS when it is only in the letters column,
// MODEM_SHIFT_FIGURES when only in the figures column, -1 when in both or in none.
int MODEM_BaudotShiftNeeded(int character);

// A 5-bit Baudot code with the settings' framing, as a character of code set 2 is framed (the
// modulators send LTRS and FIGS with it).
uint16_t MODEM_EncodeBaudotCode(const t_DigM_Settings& settings, int code, int* numSymbols,
                                int* bitsPerSymbol);

// The Morse word of a character (2-bit symbols from the top: 1 dot, 2 dash, 3 end), 0 if none.
uint16_t DIGIMODE_MorseWord(int character);

uint16_t DIGIMODE_ReverseBits16(uint16_t value);

// Encodes a character (-3 idle) of the code set into a pattern whose first symbol is in the
// most significant bit; the channel's serial settings give the framing.
uint16_t DIGIMODE_EncodeChar(int channel, int codeset, int character, int* numSymbols,
                             int* bitsPerSymbol, int* shiftState);

// DIGIMODE_EncodeChar with the framing of the given settings instead of a channel's.
uint16_t MODEM_EncodeChar(const t_DigM_Settings& settings, int codeset, int value, int* numSymbols,
                          int* bitsPerSymbol, int* shiftState);

// The pattern as a modem's link encodes it (its EncodeChar, else MODEM_EncodeChar with the
// link's settings; no symbols without either).
uint16_t MODEM_EncodeForLink(const T_DigM_ModemLink& link, int codeset, int value, int* numSymbols,
                             int* bitsPerSymbol, int* shiftState);

// One received bit (value > 0 means 1), decoded by the channel's code set; value1 is the bit's
// time, which the RTCM decoder keeps with its messages (value2 is kept for the plug-ins' call).
void DIGIMODE_PutRxBit(int channel, float bitValue, double value1, double value2);
bool DIGIMODE_DecodeSerialBit(int channel, float bitValue, int* destination);
