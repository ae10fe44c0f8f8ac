// Main-thread services that bring the running chain in line with the settings: applying the
// circuit settings, switching the audio input and output and choosing their kinds, the
// component states for the circuit window, and the start of the spectrum replay.
#pragma once

#include <atomic>
#include <cstdint>

// The input device type of the configured input (CFG_INPUT_...), cached by
// SOUND_ApplyCircuitSettings.
extern std::atomic<int32_t> SOUND_CachedInputDeviceType;
// Output errors counted by the sound thread; cleared when the output is switched.
extern std::atomic<int32_t> SOUND_OutputErrorCount;

void SOUND_ApplyCircuitSettings();
void SOUND_SetInputOutputEnabled(bool inputOn, bool outputOn);

// Main thread: sets a published component state when it differs.
void SOUND_SetComponentState(int component, int32_t state);
// The state's text ("passive", "active", ...; "disabled via config" for a switched-off
// analyser; "state=%d" for values outside the list).
const char* SOUND_ComponentStateName(int component);

// Starts replaying the spectrum buffer as audio (turning the output on first); the player's
// result.
int SOUND_StartSpectrumReplay();
