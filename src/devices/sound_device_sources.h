// The inputs of the sound device as input sources: a sound card (or the low-latency driver), a
// serial port, an audio-I/O library and an ExtIO receiver library. All four open, read and
// close the one sound device object (SoundDev), which tells them apart by the configured name;
// each is registered under its own name and device type, so that the engine reaches the
// configured one through the source registry like any receiver. Its two outputs, a sound card
// (or the low-latency driver) and an audio-I/O library, are output sinks in the same way.
#pragma once

// Registers the four sources and the two sinks (again after a release). The device object is
// made by its owner.
void SOUNDDEV_RegisterSources();
// Unregisters them all.
void SOUNDDEV_ReleaseSources();
