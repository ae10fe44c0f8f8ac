// The main window's frequency fields: the VFO field Ed_VFO and the display-range fields
// Ed_DispFc and Ed_DispSpan on the "Freq" page, written with a fixed number of decimals, a
// thousands separator and the caret on a chosen digit (so the cursor keys and the wheel can
// step that digit), and read back with the SI suffixes G, M, k, m and u. Main thread only.
#pragma once

#include <string>

#include "app/main_window.h"

// The text of a frequency: right-aligned in 10 characters (without decimals) or decimals + 11,
// groups of three integer digits parted by `separator` (0: none); of a value with more than
// twelve integer digits only the lowest twelve, after one separator.
std::string FormatFrequencyText(double value, int decimals, char separator);
// The caret index before the digit whose place value is 10^caretDigit (0 units, -1 first
// decimal), at most the last character.
int FrequencyCaretPosition(const std::string& text, int caretDigit);
// The value of a text; the exponent of the digit after the caret and its step, when asked.
double ParseFrequencyText(const std::string& text, int caret, int* caretExponent, double* step);

// Writes the value into the field, fits its font and places the caret.
void ShowFrequencyInEdit(T_FreqEdit& edit, double value, int caretDigit, int decimals, char separator);
double ParseFrequencyEdit(const T_FreqEdit& edit, int* caretExponent, double* step);
// Font height for the field's size and text: min(height - 2, width x 16 / (length x 10 + 10)),
// at least 9.
void FitFontToControl(T_FreqEdit& edit);

void UpdateFreqRangeEdits(T_MainWindow& form, int section);
// VFO field, range fields and the page caption for a display section; with `push` the VFO goes
// to the radio when it follows it.
void UpdateFreqScaleControls(T_MainWindow& form, int section, int push);
// UpdateFreqScaleControls of the main window's selected section, when there is a main window.
void APP_RefreshFreqControls();
// A frequency the radio reported, taken when the VFO follows the radio.
void SetVfoFromRadio(T_MainWindow& form, double frequency);
// The main timer's look at the transceiver's VFO.
void FollowRadioVfo(T_MainWindow& form);
double GetOnePixelPerBinEndFreq(T_MainWindow& form, int section, double start);
// True when the operation may go on; asks to switch "One Pixel per FFT bin" off when it is on.
bool ConfirmOnePixelPerBinOff(T_MainWindow& form, int section);
bool IsInputDeviceTunable();
// The receivers' control panels follow a changed VFO: each retunes its receiver to NcoFreqHz and
// shows it. The panels' window layer installs them; each is called while its receiver's control
// object exists.
struct T_ReceiverPanelVfo {
    void (*SdrIq)() = nullptr;
    void (*Perseus)() = nullptr;
};
void APP_SetReceiverPanelVfo(const T_ReceiverPanelVfo& panels);
// Sets the VFO frequency: stored, the scale redrawn, the range fields rewritten and the radio
// tuned when the options ask for it; a tunable input gets it too (the field turns lime when
// taken; light red, showing the device's limit, when refused), the receivers' panels retune;
// the web receiver's clients learn it.
void SPECDISP_SetVfoFrequency(T_MainWindow& form, double frequency);
// The user edited Ed_VFO (its Text and Caret hold what the user typed): the VFO, the receivers,
// a tunable input and the web receiver's clients follow.
void Ed_VFOChange(T_MainWindow& form);
