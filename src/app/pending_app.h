// Stand-ins for the parts of the main window that are not built yet; the main loop, start-up and
// shut-down call these in their places, and the lower layers reach some of them through the
// hooks that app/layer_hooks.cpp installs.
#pragma once

#include <cstdint>

// AnalyserPaused is the Start/Stop menu's; its users found it here before.
#include "app/start_stop_menu.h"
#include "config/user_config.h"
#include "engine/circuit_switching.h"
#include "engine/node_rates.h"

struct T_MainWindow;


// --- Configuration changes, transceiver scope, frequency fields ---
// Of applying a changed configuration only the input/output switch is built: with the sound
// input switched off in the settings the chain runs on the generator alone. A file or stream
// that the command line is analysing keeps its input, and an input that is on is left as the
// device set-up made it.
inline void AdaptConfig(T_MainWindow& /*form*/)
{
    if (UConfig.StartSoundInput != 0 || SOUND_IsFileAnalysisRunning()) return;
    SOUND_SetInputOutputEnabled(false, UConfig.StartSoundOutput != 0);
}
inline void ProcessRigScopeSpectra(T_MainWindow& /*form*/) {}
inline void RedrawCompassImage(T_MainWindow& /*form*/) {}
inline void ApplyCursorTextColours(T_MainWindow& /*form*/) {}

// --- Display navigation, marker frames, palettes, cursors ---
inline void JumpToRequestedTime(T_MainWindow& /*form*/) {}
inline void UpdateTimeScrollControls(T_MainWindow& /*form*/) {}
inline void ShowReplayMarkerFrame(T_MainWindow& /*form*/) {}
inline void ResetZoomHistory(T_MainWindow& /*form*/) {}
inline void UpdateFrequencyMarkers(T_MainWindow& /*form*/) {}
inline void RefreshPaletteControls(T_MainWindow& /*form*/) {}
inline void ApplyPaletteChange(T_MainWindow& /*form*/, int /*display*/) {}
inline void CountDownCursorReadout(T_MainWindow& /*form*/) {}
// Scrolls the waterfall to the spectra this many behind the newest.
extern int32_t TimeScrollOffset;
inline void SetTimeScrollOffset(T_MainWindow& /*form*/, int32_t offset)
{
    TimeScrollOffset = offset < 0 ? 0 : offset;
}

// 1 while the system's handler of a web page is being started (the exit command warns then).
inline int32_t ShellExecuteBusy = 0;

// --- Start-up phases ---
// The input stream and the play list's entry configured to start with the program.
inline void StartConfiguredStreams(T_MainWindow& /*form*/) {}

// --- Shut-down ---
// Set when a colour palette was edited; the shut-down saves the palette then.
inline int32_t PaletteModified = 0;

// --- Marker frame ---
// True when a marked range on the waterfall is active and not being dragged.
inline bool MarkerFrameOnWaterfallActive()
{
    return false;
}

// --- Readout cursor ---
inline void UpdateReadoutCursor(T_MainWindow& /*form*/, int /*mode*/) {}


// The marker-frame shape over graph, scale or waterfall.
struct T_MainFormDisplay;
struct T_MARKER_RANGE;
inline void ShowMarkerFrame(T_MainFormDisplay* /*mainForm*/, T_MARKER_RANGE* /*range*/, int /*mode*/) {}

