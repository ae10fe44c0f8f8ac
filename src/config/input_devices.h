// The kind of an input device, told from its configured name alone. The names follow one
// grammar on every system: a sound card's number and name or an ALSA PCM name, "A: " and a
// JACK server name for the low-latency driver, "COM" and a number or a serial device path,
// a plug-in library's file name, a stream address, or "None (off)".
#pragma once

#include <cstdint>
#include <string>

// Input device kinds.
constexpr int32_t CFG_INPUT_SOUNDCARD = -1;  // a sound card or the low-latency driver
constexpr int32_t CFG_INPUT_SDR_IQ = -2;     // "SDR-IQ / SDR-14"
constexpr int32_t CFG_INPUT_PERSEUS = -3;
constexpr int32_t CFG_INPUT_DLL = -4;         // audio-I/O or ExtIO plug-in library
constexpr int32_t CFG_INPUT_STREAM = -5;      // network audio stream
constexpr int32_t CFG_INPUT_SERIAL_PORT = -6;
constexpr int32_t CFG_INPUT_NAMED_PIPE = -7;  // never told from a name
constexpr int32_t CFG_INPUT_NONE = -8;        // "None (off)"

// The kind of the named device; the first of these tests that matches decides:
// "SDR-IQ / SDR-14" and "Perseus" exactly; a plug-in file ending ".dll" or ".so" (any case);
// "COM" at the start (exactly in capitals) or a device path beginning "/dev/"; a stream
// address beginning "http://", "rawtcp://" or "tcp://" (any case); "None (" at the start
// (any case); everything else is a sound card.
int32_t CFG_GetInputDeviceType(const char* deviceName);

// The display name of a kind ("Soundcard", "SDR-IQ", ...); "unknown(<code>)" for others.
std::string CFG_InputDeviceTypeToString(int32_t kind);

// True for the kinds whose samples arrive as I/Q pairs from a receiver or plug-in: DLL,
// Perseus and SDR-IQ.
bool CFG_IsIQInputDeviceType(int32_t kind);
