// The inputs of the sound device as input sources: a sound card (or the low-latency driver), a
// serial port, an audio-I/O library and an ExtIO receiver library. All four open, read and
// close the one sound device object (SoundDev), which tells them apart by the configured name;
// each is registered under its own name and device type, so that the engine reaches the
// configured one through the source registry like any receiver.
#pragma once

// Registers the four sources (again after a release). The device object is made by its owner.
void SOUNDDEV_RegisterSources();
// Unregisters them.
void SOUNDDEV_ReleaseSources();
