// The frequency offset of a display section's spectra: the display's configured offset, and for
// the sections of the first two channels the radio's VFO (or the centre of the transceiver's
// scope) when the VFO is shown in displayed frequencies. The analyser writes it into every
// spectrum it makes, so a line follows the radio's tuning at the moment it is made; the display
// maps its frequencies with the same offset. Main thread only.
#pragma once

double ANALYSIS_SectionFrequencyOffset(int display, int section);
