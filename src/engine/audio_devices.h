// Closing and re-opening the audio input and output devices by their configured names, on the
// main thread when the device request is served. A device that cannot be opened is reported in
// the error history and on the main window's status line, and its side's open-failed flag is
// set (shown by the circuit window).
#pragma once

#include <atomic>
#include <cstdint>

struct T_OutputSink;

// Set when the last open of that side failed. Every InitAudioDevices clears the input flag; the
// output flag blocks further output opens until the output is switched on again. The main
// thread writes them (atomic).
extern std::atomic<uint8_t> SOUND_InputOpenFailed;
extern std::atomic<uint8_t> SOUND_OutputOpenFailed;

// The sink of the output device last opened (or tried), null before the first open: the one
// the sound thread writes to and the device set-up closes. The main thread sets it while the
// sound thread is parked.
extern std::atomic<const T_OutputSink*> SOUND_OutputSink;
// Whether the output sink has its device open.
bool SOUND_IsOutputOpen();

// Whether a device that failed to open, chosen by the same settings, is still in its wait
// before the next attempt (see device_retry.h): the set-up then waits too. An episode whose
// settings changed ends here.
bool SOUND_IsDeviceRetryWaiting();

// Closes the input and the output, stops a receiver input, re-opens what the settings and the
// input and output switches ask for, starts the devices and clears the device request. The
// sound thread idles meanwhile (the device request is set).
void InitAudioDevices();

// Main timer: reports a receiver start that finished off the main thread (see receiver_start.h)
// as the open of the input.
void SOUND_ServeReceiverStart();
