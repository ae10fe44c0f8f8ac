// The main thread's side of the engine's settings: the rebuild after an audio settings change
// (UpdateAudioSettings), the calibrators' re-initialisation, and the main timer's service of
// the requests that the sound thread, the device callbacks and the dialogs raise
// (SOUND_Housekeeping), with the UDP audio socket and the sample-file servers.
#pragma once

#include <atomic>
#include <cstdint>

// The input decimator's divisor of its last initialisation; 0 = not initialised (the sound
// thread sets 0 when it starts).
extern std::atomic<int32_t> SOUND_InputDecimatorDivisor;

// The restart request: the input device is started again (CSound::Start) on the next tick
// without a pending update or suspend. Any thread raises it; the main thread clears it.
extern std::atomic<int32_t> SOUND_RestartRequest;

// Rebuilds what depends on the rate, the chunk length and the channel counts while the sound
// thread is parked: chunks, rates, output resamplers, input decimator, upsampling and DAC
// output buffers, black boxes, FFT-input rings; raises the device request when the devices
// no longer match the settings, and serves the calibrator request at its end. When the thread
// does not park in time nothing is rebuilt and the update request stays for the next tick.
void UpdateAudioSettings();

// Re-initialises the sample-rate and frequency-offset calibrators while the thread is parked.
void InitFrequencyCalibrator();

// The main timer's service of the engine's requests, once per tick.
void SOUND_Housekeeping();

// Forgets the housekeeping's message counts and its divider, and the first-call state of
// UpdateAudioSettings (tests).
void SOUND_ResetHousekeeping();
