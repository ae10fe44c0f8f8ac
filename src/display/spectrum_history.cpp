// The spectrum history of the main window.
#include "display/spectrum_history.h"

CSpectrumBuffer SpectrumBuffer;
CSpectrumBuffer* MainSpectrumBuffer = nullptr;
