// The main thread's side of the engine's settings: the least rebuild after an audio settings
// change, and the main timer's service of the requests the engine raises (settings, devices,
// circuit).
#pragma once

#include <atomic>
#include <cstdint>

// The input decimator's divisor of its last initialisation; 0 = none.
extern std::atomic<int32_t> SOUND_InputDecimatorDivisor;

// The least rebuild after a settings change: the thread is parked, the chunks rebuilt when
// the rate, the chunk duration or the input resampling changed, the rates, output resamplers,
// input decimator and FFT-input rings brought up to date.
void UpdateAudioSettings();

// The main timer's service of the engine's requests.
void SOUND_Housekeeping();
