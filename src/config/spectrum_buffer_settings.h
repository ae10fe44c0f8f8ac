// [SPECTRUM_BUFFER]: the user's part of the spectrum history buffer's settings (its memory
// and file sizes are machine settings); the defaults.
#pragma once

#include "config/settings_rows.h"

// Gives the [SPECTRUM_BUFFER] fields their built-in defaults.
void CFG_SetSpectrumBufferDefaults();

// The rows of [SPECTRUM_BUFFER]. The machine file's [MEMORY] also carries
// MaxSpectrumBufferFftBins, written for information only; this section's key is the one read.
T_CFG_SectionList CFG_SpectrumBufferSections();
