// The GPS receiver window's port list in a combo box.
#pragma once

class QComboBox;

// Fills the box with the machine's ports, a missing configured one marked "*INVALID*" (or a
// typed device path as itself), then "<None>", and selects the configured entry.
void SERIAL_FillComPortCombo(QComboBox* combo, int portNumber, const char* portText);
