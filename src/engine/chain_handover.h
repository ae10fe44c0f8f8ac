// Set-ups of running parts of the chain that the main thread asks for and the sound thread
// carries out before its next chunk, so that a mixer's phase, delay lines and the shared
// Hilbert FIR, and the counter's state, are only ever written by the thread that runs them.
// The main thread works the set-up out from the settings and leaves it here; while no sound
// thread exists it is carried out at once.
#pragma once

#include <cstdint>

// Main thread: re-initialise mixer 0 or 1 from UConfig.Mixer[n] and the Hilbert length.
void SOUND_RequestMixerInit(int mixer);
// Main thread: re-initialise the counter from UConfig.Counter.
void SOUND_RequestCounterInit();

// Sound thread, at the start of each chain pass: carries out what is asked. Never waits: when
// the main thread is just leaving a request, it is taken at the next pass.
void SOUND_ServeChainRequests();

// Requests left and not yet carried out (bit 0, 1 the mixers, bit 2 the counter).
uint32_t SOUND_PendingChainRequests();
