// The SDR-IQ / SDR-14 and Perseus receivers as input sources: their control objects are made
// and registered with the input-source registry at start, and released at the end.
#pragma once

// Makes the receivers' control objects (SDR14Dev, PerseusDev) and registers their sources.
void RECEIVER_RegisterSources();
// Unregisters the sources and frees the control objects.
void RECEIVER_ReleaseSources();
// Retunes the front end of the configured input device when its source can be tuned.
void SDR_SetReceiverFrequency(double frequency);
