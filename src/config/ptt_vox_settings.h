// Settings of two listeners on the digimode side of the processing chain: the VOX, which
// keys a transmitter's push-to-talk line from a signal ([PTT_VOX], with the digimode
// modulators' preamble flags), and the time-signal decoder ([DCF77]), which listens to the
// tap point of digimode channel 0; their defaults.
#pragma once

#include <cstdint>

#include "config/settings_rows.h"

// DigimodePreambleFlags bits.
constexpr int32_t CFG_DIGIMODE_NO_PREAMBLE = 0x0001;
constexpr int32_t CFG_DIGIMODE_NO_POSTAMBLE = 0x0002;

// Gives the [PTT_VOX] and [DCF77] fields their built-in defaults.
void CFG_SetPttVoxDefaults();

// The rows of [PTT_VOX] and [DCF77], in this order, with the digimode terminal's CW
// identification (no key, reached by scripts).
T_CFG_SectionList CFG_PttVoxSections();
