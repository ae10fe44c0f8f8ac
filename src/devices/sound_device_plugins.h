// What the rest of the program asks of the sound device's library devices: their control
// panels, the input library's sample rate, and the device error codes of library results.
#pragma once

// Whether the sound device's input (true) or output library offers a control panel, and
// showing it (true when shown).
bool AIO_DllHasControlPanel(bool input);
bool AIO_DllShowControlPanel(bool input);
// Whether that library reports its control panel as shown.
bool AIO_DllIsControlPanelVisible(bool input);

// The input library's rate: its hardware rate when it reports one, else the nominal rate.
double SOUND_DeviceInputSampleRate(double nominalRate);

// The sound device's error codes for a library's negative result, on each side.
int SOUND_InputErrorOfLibrary(int result);
int SOUND_OutputErrorOfLibrary(int result);
