// The reference spectrum: the spectrum loaded from the reference file that the graph draws
// beside the current one and that spectra may be corrected by. The main window loads and
// frees it; the graph painter and the analysis read it. Null while there is none.
#pragma once

#include "dsp/spectrum_record.h"

extern T_SPECTRUM* ReferenceSpectrum;
