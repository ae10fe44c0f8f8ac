// The circuit window's small source selectors: which node feeds each consumer block (the
// analysers' channels, the scope's channels, the monitors, the digimode channel, trigger, VOX,
// recorder and counter), shown as short node names, and when the refresh rewrites them: after
// any change of the user settings (noticed by their CRC-16) or of the scope channels' states.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct T_SourceSelector {
    const char* Name;     // the panel's object name ("Pnl_TrigSrc", ...)
    std::string Caption;  // short node name(s)
    int32_t State;        // the colour's component state; -1: the diagram's block colours it
};

// Every selector's caption and state from the present settings.
std::vector<T_SourceSelector> CIRCUIT_SourceSelectors();

// What the refresh compared last: the CRC-16 over the user settings and the sum of the scope
// channels' states; -1 for "never".
struct T_SettingsWatch {
    int32_t Crc = -1;
    int32_t ScopeStates = -1;
};
// True (and the watch updated) when either differs from the last refresh.
bool CIRCUIT_SettingsChanged(T_SettingsWatch* watch);
