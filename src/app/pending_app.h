// Stand-ins for the parts of the main window that are not built yet; the main loop, start-up and
// shut-down call these in their places, and the lower layers reach some of them through the
// hooks that app/layer_hooks.cpp installs.
#pragma once

#include <cstdint>

// AnalyserPaused is the Start/Stop menu's; its users found it here before.
#include "app/start_stop_menu.h"
#include "app/adapt_config.h"
#include "app/compass_image.h"
#include "app/time_navigation.h"
#include "app/colour_controls.h"
#include "app/display_mouse.h"
#include "app/rig_scope_spectra.h"
#include "config/user_config.h"
#include "engine/circuit_switching.h"
#include "engine/node_rates.h"

struct T_MainWindow;

// 1 while the system's handler of a web page is being started (the exit command warns then).
inline int32_t ShellExecuteBusy = 0;

// --- Configuration dialog ---
// Lets the user pick the station list files (a comma-separated list in `files`); the dialog's
// picker is not built yet: nothing is chosen (0).
inline int CFGDLG_SelectFrequencyListFiles(char* /*files*/, int /*size*/)
{
    return 0;
}

// --- Start-up phases ---
// The input stream and the play list's entry configured to start with the program.
inline void StartConfiguredStreams(T_MainWindow& /*form*/) {}
