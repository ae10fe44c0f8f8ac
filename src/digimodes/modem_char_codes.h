// The Baudot (ITA2) and Morse tables of the built-in modems and the bit patterns they send:
// a character of a code set becomes its symbols with the channel's serial framing (start,
// parity and stop bits). The asynchronous codec reads received Baudot codes back through the
// same table.
#pragma once

#include <cstdint>

#include "config/digimode_settings.h"

struct T_DigM_ModemLink;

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

// The Morse word of a character: 2-bit symbols from bit 15 on (1 dot, 2 dash, 3 end of
// character); 0 when it has no code. Lower case counts as upper case.
uint16_t MODEM_MorseWord(int character);

// A 5-bit Baudot code with the channel's framing, as MODEM_EncodeChar frames a character.
uint16_t MODEM_EncodeBaudotCode(const t_DigM_Settings& settings, int code, int* numSymbols,
                                int* bitsPerSymbol);

// The pattern of a character (DIGIM_TXITEM_IDLE for the code set's idle character) in code
// sets 0 (bit 0), 1 (Morse, 2 bits per symbol), 2 (Baudot), 3 and 4 (ASCII) and 8
// (pseudo-random); other code sets give no symbols. Baudot updates *shiftState (may be null)
// when the character is found in the other column and sends no shift code itself.
uint16_t MODEM_EncodeChar(const t_DigM_Settings& settings, int codeset, int value, int* numSymbols,
                          int* bitsPerSymbol, int* shiftState);

// The pattern as the channel's link encodes it (its EncodeChar, else MODEM_EncodeChar with the
// channel's settings; no symbols without either).
uint16_t MODEM_EncodeForLink(const T_DigM_ModemLink& link, int codeset, int value, int* numSymbols,
                             int* bitsPerSymbol, int* shiftState);
