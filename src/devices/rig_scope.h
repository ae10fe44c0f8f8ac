// The transceiver's scope: its set-up requests, the decoding of its CI-V command 0x27, the
// assembly of waveform fragments into spectra and the ring the main window reads them from.
#pragma once

#include <cstdint>

#include "devices/rig_control.h"

// Empties the ring and sets the fixed-edge table and the scope settings to "not read".
void RigCtrl_InitScope(T_RigControl* rig);
// One set-up request per call; 1 once the set-up is through (the caller reports).
int RigCtrl_ScopeSetupStep(T_RigControl* rig);
// Decodes a 0x27 frame (text: 120 bytes); its category.
int RigCtrl_DecodeScope(T_RigControl* rig, int port, const uint8_t* frame, int length, char* text);
// Counts the watchdog down by one poll period and restarts the set-up when data stopped.
void RigCtrl_ScopeWatchdog(T_RigControl* rig);
void RigCtrl_StartStopScope(T_RigControl* rig, int start);
void RigCtrl_SetScopeSpeed(T_RigControl* rig, int speed);
void RigCtrl_ProcessScopeData(T_RigControl* rig, const uint8_t* p, int n, char* text);

// Appends a complete spectrum to the ring (the assembly's last step).
void RigCtrl_AddScopeSpectrum(T_RigControl* rig, const T_RigScopeSpectrum& spectrum);
// The reader's side: *readIndex -2 starts at the newest spectrum, -1 at the oldest; null once
// the reader reaches the write index.
const T_RigScopeSpectrum* RigCtrl_GetScopeSpectrum(T_RigControl* rig, int32_t* readIndex);
int RigCtrl_GetScopeFrequencyRange(const T_RigControl* rig, double* lowest, double* highest, int* mode);
