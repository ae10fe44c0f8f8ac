// The reference spectrum.
#include "display/reference_spectrum.h"

T_SPECTRUM* ReferenceSpectrum = nullptr;
