// Device names as the settings keep them: a sound card's number and name (an ALSA PCM name on
// this system), "A: " and the low-latency driver's name, "SDR-IQ / SDR-14", "Perseus", a
// serial port ("COM" and a digit, or a device path), or a plug-in library's file name. A name
// maps to an identifier: a sound card's number, or a negative kind.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t DEVICE_ID_DEFAULT = -1;  // the system's default sound card
inline constexpr int32_t DEVICE_ID_SDR_IQ = -2;
inline constexpr int32_t DEVICE_ID_PERSEUS = -3;
inline constexpr int32_t DEVICE_ID_AUDIO_IO_DLL = -4;
inline constexpr int32_t DEVICE_ID_ASIO = -5;  // the low-latency driver (JACK here)
inline constexpr int32_t DEVICE_ID_COM_PORT = -6;
inline constexpr int32_t DEVICE_ID_NETWORK_STREAM = -7;

// Stores the identifier of the name and returns where the device's own name begins within
// it. Tested in this order: a plug-in library (ending ".dll" or ".so", any case, after at
// least one character) -4 and the whole name; "A: " -5 and the name after it; "SDR-IQ /
// SDR-14" -2, "Perseus" -3, "COM" and a digit or a path beginning "/dev/" (and longer) -6,
// each with the whole name; otherwise a leading signed
// number (none when a '-' follows its digits directly), blanks after it skipped, and the rest.
// So '3 Line In (USB Audio)' gives 3 and 'Line In (USB Audio)', 'hw:1' gives 0 and 'hw:1'.
const char* ParseDeviceName(const char* name, int32_t* identifier);

// The identifier of a configured name among the system's sound cards (ALSA's PCM names for
// that direction, numbered from 0 in ALSA's order): -5, -2, -3, -4 as ParseDeviceName tells
// them; else the number of the device found by name (exact, or for input a best bet: a device
// name beginning with the name, or holding it in parentheses), -7 for an input name that is a
// network stream's URL, or -1 (the default device) when nothing matched.
int32_t InputDeviceNameToDeviceID(const char* name);
int32_t OutputDeviceNameToDeviceID(const char* name);
// The same lookups over a given device list.
int32_t DeviceNameToDeviceID(const char* name, const std::vector<std::string>& devices, bool input);
// When set, the next lookup writes its enumeration to the debug log (and clears the flag).
extern std::atomic<bool> SOUND_VerboseDeviceLookup;
