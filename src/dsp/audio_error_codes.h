// The error codes of the audio and file layer and their texts: the multimedia codes (0..35)
// that the sound-card path keeps, and the program's own codes 2100..2145. Devices, the sound
// thread, audio files and streams keep the last code and ask for its text when they report it.
#pragma once

#include <cstdint>

// The multimedia codes that the sound-card path sets.
inline constexpr int32_t MMSYSERR_ERROR = 1;        // "unspecified MMSYS error"
inline constexpr int32_t MMSYSERR_BADDEVICEID = 2;  // "device ID out of range"
inline constexpr int32_t MMSYSERR_ALLOCATED = 4;    // "device already allocated"
inline constexpr int32_t MMSYSERR_NODRIVER = 6;     // "no device driver present"
inline constexpr int32_t MMSYSERR_NOMEM = 7;        // "memory allocation error"
inline constexpr int32_t MMSYSERR_INVALPARAM = 11;  // "invalid parameter passed"

// The program's own codes of the sound device.
inline constexpr int32_t SOUND_ERROR_INPUT_NOT_OPEN = 2111;   // "tried to read but input device is not open"
inline constexpr int32_t SOUND_ERROR_OUTPUT_NOT_OPEN = 2115;  // "tried to write but output device is not open"

// The text of a code; a negative code is looked up as its absolute value. Codes without a text
// of their own get the system's text (at most 127 characters, a trailing line break removed) or
// "unknown error #<code>". Such a text lives in a buffer of the calling thread until that
// thread's next lookup of such a code; the constant texts are safe from any thread.
const char* SOUND_ErrorCodeToString(int32_t code);
