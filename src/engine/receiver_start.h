// Starting a receiver input (SDR-IQ, Perseus) off the main thread. Without its hardware an
// SDR-IQ takes seconds to give up (the USB retries, the wait for its answers), and the window
// must not freeze meanwhile. The sound thread idles and the device set-up waits while a start
// runs; the main timer reports the outcome when it is there.
#pragma once

struct T_InputSource;

// Main thread: starts the source on a worker thread. False when no worker could be made.
bool SOUND_BeginReceiverStart(const T_InputSource* source);

// Whether a start has been begun and its outcome not yet taken.
bool SOUND_IsReceiverStarting();

// Main thread: when the start has finished, takes its outcome (the source and whether it
// runs) and returns true; false while it still runs or when none was begun.
bool SOUND_TakeFinishedReceiverStart(const T_InputSource** source, bool* started);

// Waits for a start still running and forgets its outcome (shut-down).
void SOUND_WaitForReceiverStart();
