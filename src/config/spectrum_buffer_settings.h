// [SPECTRUM_BUFFER]: the user's part of the spectrum history buffer's settings (its memory
// and file sizes are machine settings); the defaults.
#pragma once

#include "platform/ini_file.h"

// Gives the [SPECTRUM_BUFFER] fields their built-in defaults.
void CFG_SetSpectrumBufferDefaults();

// Reads and writes [SPECTRUM_BUFFER]. The machine file's [MEMORY] also carries
// MaxSpectrumBufferFftBins, written for information only; this section's key is the one read.
void CFG_LoadSpectrumBufferSection(const CIniFile& ini);
void CFG_SaveSpectrumBufferSection(CIniFile& ini);
