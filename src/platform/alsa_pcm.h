// ALSA's PCM devices as the sound-card code reaches them: "default" reaches PipeWire or
// PulseAudio through their ALSA plug-ins, or the first sound card; other names are ALSA PCM
// names ("hw:1,0", "plughw:CARD=USB", a name from an asoundrc).
#pragma once

#include <string>

// Opens the named PCM for capture without blocking and closes it again. 0 when it opened,
// else ALSA's (negative errno) result, with ALSA's text of it in *text when given. ALSA's own
// messages (from the first call on, in any thread) go to the debug log, never to the terminal.
int PLAT_TryOpenAlsaCapture(const char* pcmName, std::string* text);
