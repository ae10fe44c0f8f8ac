// The user's frequency markers (definitions in UConfig, run-time state beside it) and the
// reference-spectrum settings, their defaults and their sections of the user file,
// [FREQ_MARKERS] and [SPECTRUM_REF]. Colours are Windows colour values (0x00BBGGRR).
#pragma once

#include <cstdint>

#include "config/settings_rows.h"

constexpr int CFG_NUM_FREQ_MARKERS = 40;

// One frequency marker; a marker with an empty name is not in use. Texts hold at most 255
// characters.
struct T_FreqMarker {
    char Name[256];     // shown at the marker
    char Type[256];     // letters: 's' on the frequency scale, 'w' waterfall line, 'd' no line
    int32_t Color;
    char SetProc[256];  // interpreter command run when the user moves the marker (x = frequency)
    char GetFunc[256];  // interpreter expression of the marker's frequency; empty = stored value
    int32_t FreqIncludesVFO;  // 1 = SetProc and GetFunc include the VFO frequency
    char InfoStr[256];
};

// The markers in UConfig: two switches, then the definitions.
struct T_FreqMarkersConfig {
    int32_t Hidden;            // 1 = all markers hidden
    int32_t ShowInScreenshot;  // 1 = the markers are drawn into screen captures too
    T_FreqMarker Marker[CFG_NUM_FREQ_MARKERS];
};

// The reference spectrum that can be shown in the spectrum graph or subtracted from spectra.
struct T_SpectrumRefConfig {
    char FileName[260];  // reference-spectrum file, at most 255 characters
    int32_t Visible;     // 1 = show it in the spectrum graph
    int32_t Subtract;    // 1 = subtract it from the spectra
    int32_t Color;       // colour of the reference curve
};

// The run-time state of one marker, not stored in UConfig: its values and the requests
// between the dialogs, the interpreter, the main timer and the painters.
struct T_FreqMarkerState {
    double CurrValue;       // the frequency shown (the marker's value when it has no GetFunc)
    double NewValue;        // the previous value: last set by a script or a dialog, or read back
    int32_t Valid;          // 1 = CurrValue holds a loaded or computed value
    int32_t MarkerHeld;     // 1 while the mouse holds the marker (GetFunc is not read then)
    int32_t MarkerChanged;  // 1 = a new value asks the main timer to move the marker
    int32_t ColorChanged;   // 1 = the glyphs must take the marker's new colour
};

// The state of the 40 markers. The main loop knows the same table as FreqMarkerValues.
extern T_FreqMarkerState FreqMarkerState[CFG_NUM_FREQ_MARKERS];
inline T_FreqMarkerState (&FreqMarkerValues)[CFG_NUM_FREQ_MARKERS] = FreqMarkerState;

// The default colour of marker index (0..39); also what the presets set a marker back to.
int32_t CFG_DefaultFreqMarkerColor(int index);

// Gives the markers their built-in defaults: all hidden, marker 0 following the digimode
// decoder, every marker in its default colour.
void CFG_SetFreqMarkerDefaults(T_FreqMarkersConfig* markers);
// Gives the reference spectrum its defaults ("spectrum.ref" in the data-files directory).
void CFG_SetSpectrumRefDefaults(T_SpectrumRefConfig* reference);

// The rows of [FREQ_MARKERS] (with the markers' values in FreqMarkerState) and
// [SPECTRUM_REF] of UConfig.
T_CFG_SectionList CFG_FreqMarkerSections();
