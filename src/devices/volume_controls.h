// The system's recording and playback volume controls, started for the user: PulseAudio's or
// PipeWire's volume control when it is installed, else ALSA's mixer in a terminal.
#pragma once

// Start the control on its recording (input) or playback (output) page; true when a program
// was started. They never wait for it.
bool OpenAudioInputControl();
bool OpenAudioOutputControl();
// What the user is told when neither could be started.
extern const char* const kNoVolumeControlText;
