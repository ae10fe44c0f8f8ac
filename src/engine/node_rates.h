// Sample rates at the circuit nodes (nominal and calibrated), the engine's rate variables, the
// calibration table access, the radio frequency in effect, the position stamped into chunks,
// and the small maps from circuit components and nodes to source nodes and diagram markers.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/chunk_info.h"

// The calibrated input rate at L0 (the nominal one when the calibrated rate is implausible),
// the input rate after the input decimator, and the processing rate that follows the
// decimated rate only when it moved by more than 250 S/s. The main thread sets them when the
// rates change; the sound thread updates the processing rate from the calibrator (atomic).
extern std::atomic<double> SOUND_InputSampleRate;
extern std::atomic<double> SOUND_DecimatedSampleRate;
extern std::atomic<double> SOUND_ProcessingSampleRate;

// The NCO frequency the receiver reported last (Hz; atomic).
extern std::atomic<double> SOUND_ReportedNcoFrequency;

// The engine's copy of the radio's VFO (receiver NCO) frequency, Hz. The main window hands
// [SDR] NcoFreqHz to it after loading settings; the receiver control tunes from it. Main
// thread only.
extern double SOUND_VfoFrequency;

double SOUND_GetNodeSampleRateEx(bool calibrated, int node);
double SOUND_GetNodeSampleRate(int node);
double SOUND_GetCalibratedNodeSampleRate(int node);

// The calibrated rate of a nominal rate (from the receiver or the calibration table).
double SOUND_GetCalibratedSampleRate(int nominalRate);
// Stores a calibrated rate for a nominal one; false when it lies outside 0.8..1.2 times it.
bool SOUND_SetCalibratedSampleRate(int nominalRate, double calibratedRate);

// Recomputes the three rate variables and returns the rate at the node.
double SOUND_UpdateSampleRates(int node);

double SOUND_GetRadioFrequency();
int SOUND_GetComponentSourceNode(int component);
int SOUND_NodeToDiagramIndex(int node);
void SOUND_SetChunkInfoPosition(T_ChunkInfo* chunkInfo);

// True while an audio file or stream is analysed (analysis states 1, 2 and above 3).
bool SOUND_IsFileAnalysisRunning();

// Main thread: copies the state of the analysis input that the sound thread reads (its mode,
// the file's rate, the arbitrary time stamps) into the settings handed over to it.
struct T_SoundSettings;
void SOUND_CaptureAnalysisInput(T_SoundSettings* settings);
