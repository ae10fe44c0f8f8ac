// The spectrum history of the main window: the one spectrum buffer (with its file) that the
// analysis appends to and the waterfall, the interpreter and the servers read back. The main
// window opens it in the start-up and frees it at shut-down; the pointer is null meanwhile.
#pragma once

#include "display/spectrum_buffer.h"

extern CSpectrumBuffer SpectrumBuffer;
extern CSpectrumBuffer* MainSpectrumBuffer;
