// Spectra from the transceiver's built-in scope: while the rig control delivers them, the main
// loop takes these instead of analysing the sample rings and feeds them through the same
// storage, export, graph and waterfall path.
#pragma once

#include <cstdint>

struct T_MainWindow;
struct T_RigScopeSpectrum;

// The most level values taken from one scope spectrum.
constexpr int APP_RIG_SCOPE_MAX_LEVELS = 1024;
// The channel number that marks a spectrum as coming from the transceiver's scope.
constexpr int32_t APP_RIG_SCOPE_CHANNEL = 16;

// Takes every scope spectrum received since the last call, oldest first.
void ProcessRigScopeSpectra(T_MainWindow& form);
