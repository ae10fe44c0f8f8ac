// Editing a spectrum in the separate curve editor "Ostrane": the spectrum is saved to a
// reference file, the editor started on it, and the file read back once the user says the
// editor is closed.
#pragma once

#include <string>

#include "dsp/spectrum_record.h"

class QWidget;

// The editor's program file: "Ostrane" in the program's folder, else the first one on PATH;
// empty when there is none.
std::string FindOstraneProgram();

// Saves *spectrum to the file, starts the editor on it, waits five seconds (the window stays
// responsive) and asks the user to confirm; OK reloads the file into *spectrum. False when the
// user cancels, the editor cannot be started ("Could not launch the Ostrane.") or the file
// cannot be read back.
bool EditSpectrumInOstrane(QWidget* parent, const char* fileName, T_SPECTRUM** spectrum);
